/*
 * Tests ScriptedDialogService and dialog_service_from_environment. Each script line names a dialog
 * kind and its answer. open, save and message use the lines in order: "cancel" yields no path, and
 * "yes" or "no" yields a bool. A dialog of the wrong kind fails and leaves the line for the next
 * call. In the first test every dialog shown, including one past the script's end, is recorded as
 * text in asked(). The environment lookup gives a null service when nothing is set, a scripted one
 * reading the named file, and an error when that file cannot be read.
 */
#include "platform/plugins/dialog.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures/https_test_server.hpp"

using namespace ostrel;

namespace {

// Calls `ask` with a callback that stores the result. If the callback has not run when `ask`
// returns, the answer is the failure "test: no answer", so these checks depend on the scripted
// service answering at once.
template <class T>
Result<T> answer_of(const std::function<void(std::function<void(Result<T>)>)>& ask) {
    std::optional<Result<T>> got;
    ask([&](Result<T> r) { got.emplace(std::move(r)); });
    if (!got) return fail("test: no answer");
    return std::move(*got);
}

TEST(ScriptedDialogs, AnswerInScriptOrderAndRecordWhatWasAsked) {
    // Five answers for six dialogs: the last open call runs past the script.
    ScriptedDialogService dialogs({"open /scans/inbox", "open cancel", "save /exports/history.csv", "message yes", "message no"});
    using Path = std::optional<std::string>;
    OpenDialogOptions folder_options;
    folder_options.directory = true;
    OpenDialogOptions pdf_options;
    pdf_options.filters = {{"PDF", {"pdf"}}};
    SaveDialogOptions csv_options;
    csv_options.filters = {{"CSV", {"csv"}}};
    csv_options.default_path = "scan-history.csv";

    auto folder = answer_of<Path>([&](auto done) { dialogs.open(folder_options, done); });
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(*folder, "/scans/inbox");

    auto cancelled = answer_of<Path>([&](auto done) { dialogs.open(pdf_options, done); });
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(*cancelled, std::nullopt);

    auto saved = answer_of<Path>([&](auto done) {
        dialogs.save(csv_options, done);
    });
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, "/exports/history.csv");

    MessageDialogOptions ask{"Discard changes?", {}, MessageDialogOptions::Kind::Warning, MessageDialogOptions::Buttons::YesNo};
    EXPECT_TRUE(*answer_of<bool>([&](auto done) { dialogs.message(ask, done); }));
    EXPECT_FALSE(*answer_of<bool>([&](auto done) { dialogs.message(ask, done); }));

    auto past_end = answer_of<Path>([&](auto done) { dialogs.open({}, done); });
    ASSERT_FALSE(past_end.ok());
    EXPECT_EQ(past_end.error(), "dialog script: no answer left for a open dialog");

    // The records show "directory" or "file" for open dialogs, the default path, and filters as
    // name:extensions.
    EXPECT_EQ(dialogs.asked(), (std::vector<std::string>{"open directory", "open file filters=PDF:pdf",
                                                          "save default=scan-history.csv filters=CSV:csv",
                                                          "message Discard changes?", "message Discard changes?",
                                                          "open file"}));
}

TEST(ScriptedDialogs, WrongKindIsAnErrorAndTheScriptStays) {
    ScriptedDialogService dialogs({"save /x.csv"});
    auto wrong = answer_of<std::optional<std::string>>([&](auto done) { dialogs.open({}, done); });
    ASSERT_FALSE(wrong.ok());
    // The error quotes the pending line, and that line stays, so the save that follows gets it.
    EXPECT_EQ(wrong.error(), "dialog script: a open dialog was shown, the script expected: save /x.csv");
    auto right = answer_of<std::optional<std::string>>([&](auto done) { dialogs.save({}, done); });
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(*right, "/x.csv");
}

TEST(ScriptedDialogs, SelectedByTheEnvironment) {
    // The lookup gives no value for any name, so the result succeeds but holds a null service.
    auto none = dialog_service_from_environment([](const std::string&) { return std::optional<std::string>(); });
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->get(), nullptr);

    const std::filesystem::path dir = ostrel::test::make_temp_dir();
    std::ofstream(dir / "script") << "open /a.pdf\n";
    // Only OSTREL_DIALOG_SCRIPT is answered, with the path of a one-line script.
    auto scripted = dialog_service_from_environment([&](const std::string& name) {
        return name == "OSTREL_DIALOG_SCRIPT" ? std::optional<std::string>((dir / "script").string()) : std::nullopt;
    });
    ASSERT_TRUE(scripted.ok()) << scripted.error();
    ASSERT_NE(scripted->get(), nullptr);
    auto picked = answer_of<std::optional<std::string>>([&](auto done) { (*scripted)->open({}, done); });
    EXPECT_EQ(*picked, "/a.pdf");

    // Every name gets a path to a file that cannot be read, and the error names that path.
    auto missing = dialog_service_from_environment([](const std::string&) { return std::optional<std::string>("/nonexistent/script"); });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot read the dialog script /nonexistent/script");
    std::filesystem::remove_all(dir);
}

}  // namespace
