/*
 * Tests invoke_handler, the dispatcher that looks up a command name in command_table, decodes the
 * arguments, runs the command and answers through the request's Responder. The Dispatch fixture
 * builds a CommandEnv from shared objects, a Runtime, a temporary app and a window recorder. Its
 * call helper sends one request and pumps a QueuedUiExecutor until the reply arrives. The tests
 * pin the table's names and kinds, exact name matching, the wording and order of argument-decoding
 * failures, bytes payloads, the caller check of set_window_theme, how an exception in a command is
 * answered, reply serialisation, and several folder, page-count and masking commands end to end.
 */
#include "lib/invoke_handler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fixtures/mask_fixtures.hpp"
#include "fixtures/quiet_app.hpp"
#include "platform/core/acl.hpp"

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

using ostrel::test::TempApp;

// Window-theme port that records each (label, dark) pair it is asked to apply, or throws when
// throw_on_apply is set.
class RecordingWindows final : public WindowThemePort {
public:
    void apply_window_theme(std::string_view label, bool dark) override {
        // The throw comes before recording, so a failed apply adds nothing to applied.
        if (throw_on_apply) throw std::runtime_error("window gone");
        applied.emplace_back(std::string(label), dark);
    }
    std::vector<std::pair<std::string, bool>> applied;
    bool throw_on_apply = false;
};

class Dispatch : public ::testing::Test {
protected:
    // nullopt when invoke_handler declines the name; the responder must then be untouched.
    std::optional<Reply> call(const std::string& command, InvokePayload payload,
                              Caller caller = Caller{"main", true}) {
        // The reply slot is shared with the callback, so a reply that arrives after call has given
        // up still writes into live memory.
        auto reply = std::make_shared<std::optional<Reply>>();
        InvokeRequest request{command, std::move(payload), std::move(caller),
                              Responder(ui, [reply](Reply r) { *reply = std::move(r); })};
        // A false return means the name was declined; the request's responder must not have been
        // used, and it is swapped for a default one before returning.
        if (!invoke_handler(request, env)) {
            EXPECT_TRUE(request.responder.pending()) << command;
            request.responder = Responder();
            return std::nullopt;
        }
        // drain runs queued UI work and returns how many items ran; the sleep happens only when
        // nothing ran, and the ten-second deadline bounds a command that never answers.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!reply->has_value() && std::chrono::steady_clock::now() < deadline) {
            if (ui.drain() == 0) std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(reply->has_value()) << command << " never answered";
        // A placeholder failure stands in after the expectation above, so a missing reply still
        // fails comparisons instead of dereferencing an empty optional.
        return reply->value_or(Reply::failure("(no reply)"));
    }

    // Shorthand for a JSON text payload from the default caller, a webview window labelled main.
    std::optional<Reply> call(const std::string& command, const std::string& args_text) {
        return call(command, JsonText{args_text});
    }

    SharedObjects shared;
    Runtime runtime{2, 4};
    TempApp app;
    RecordingWindows windows;
    // Members are built in declaration order, so everything passed to env exists before env is
    // constructed.
    CommandEnv env{shared, runtime, app, windows};
    QueuedUiExecutor ui;
};

bool is_decoding_failure(const std::optional<Reply>& reply) {
    // rfind with position 0 is a prefix test: only failures whose text starts with "invalid args"
    // count as decoding failures.
    return reply && !reply->ok && reply->text.rfind("invalid args", 0) == 0;
}

}  // namespace

TEST(CommandTable, HasTheTwentySixCommandsWithTheirKinds) {
    using enum CommandKind;
    const std::map<std::string_view, CommandKind> expected = {
        {"scan_extract", task}, {"scan_align", task}, {"scan_decode", task}, {"refine_marker_point", task},
        {"get_page_preview", task}, {"store_blank_page", task_in_place}, {"cached_blank_page", task_in_place},
        {"count_input_pdfs", task}, {"next_pending_file", task}, {"stray_input_files", task}, {"finalize_scan", task},
        {"move_pending_item", task}, {"move_queue_item_to_pending", task}, {"move_queue_item_to_completed", task},
        {"list_folder_items", task}, {"scan_folder_stats", task}, {"read_json", task}, {"write_json", task},
        {"write_json_field", task}, {"pdf_page_count", task}, {"mask_queue_item", task},
        {"read_file_base64", task}, {"write_text_file", task}, {"set_window_theme", immediate},
        {"watch_scan_folders", immediate}, {"unwatch_scan_folders", immediate},
    };
    // The size check together with the lookup of every entry's name and kind ties the table to the
    // expected map.
    ASSERT_EQ(command_table().size(), expected.size());
    for (const auto& entry : command_table()) {
        const auto it = expected.find(entry.name);
        ASSERT_NE(it, expected.end()) << entry.name;
        EXPECT_EQ(entry.kind, it->second) << entry.name;
    }
}

TEST_F(Dispatch, OnlyExactNamesMatch) {
    // Case changes, surrounding whitespace, a hyphen, the empty name and a plugin-style name are
    // all declined.
    for (const char* name : {"Scan_extract", "SCAN_EXTRACT", "scan_extract ", " scan_extract", "scan_extract\n",
                             "scan-extract", "", "plugin:store|load"}) {
        EXPECT_FALSE(call(name, "{}").has_value()) << '"' << name << '"';
    }
    EXPECT_EQ(not_found_text("Scan_extract"), "Command Scan_extract not found");
    for (const auto& entry : command_table()) {
        // Every table name is accepted even with empty arguments; the reply may be a failure, but
        // one is always given.
        EXPECT_TRUE(call(std::string(entry.name), "{}").has_value()) << entry.name;
    }
}

TEST_F(Dispatch, MissingArgumentNamesKeyAndCommand) {
    EXPECT_EQ(call("scan_extract", "{}"),
              Reply::failure("invalid args `pdfPath` for command `scan_extract`: "
                             "command scan_extract missing required key pdfPath"));
    // The cache stays empty because a decoding failure stops the command before its body runs.
    EXPECT_EQ(shared.scan_session_cache.lock().size(), 0u);
}

TEST_F(Dispatch, ArgumentsDecodeInTableOrderAndTheFirstFailureWins) {
    struct Case {
        const char* command;
        const char* args;
        const char* reply;  // nullptr: decoding succeeds and the body runs
    };
    // These cases show keys are decoded in the table's declared order and the first failure is
    // reported. An integer is accepted for an f64; a u32 rejects a float, a negative number and
    // 4294967296, one past the largest u32, but accepts 0. Explicit null is accepted for optional
    // keys, and when a required key is missing it is reported before a later bad key.
    const Case cases[] = {
        {"refine_marker_point", R"({"pdfPath":"p","x":12,"y":3.5,"searchRadius":4})", nullptr},
        {"refine_marker_point", R"({"pdfPath":"p","x":"12","y":3.5,"searchRadius":4})",
         "invalid args `x` for command `refine_marker_point`: invalid type: string \"12\", expected f64"},
        {"refine_marker_point", R"({"x":"bad","y":"bad"})",
         "invalid args `pdfPath` for command `refine_marker_point`: command refine_marker_point missing required key pdfPath"},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":2.0})",
         "invalid args `pagesToMask` for command `mask_queue_item`: invalid type: floating point `2.0`, expected u32"},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":-1})",
         "invalid args `pagesToMask` for command `mask_queue_item`: invalid value: integer `-1`, expected u32"},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":4294967296})",
         "invalid args `pagesToMask` for command `mask_queue_item`: invalid value: integer `4294967296`, expected u32"},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":0})", nullptr},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":1,"totalSheets":null,"bCopy":null})", nullptr},
        {"mask_queue_item", R"({"pdfPath":"p","pagesToMask":1,"totalSheets":2.5,"bCopy":null})",
         "invalid args `totalSheets` for command `mask_queue_item`: invalid type: floating point `2.5`, expected u32"},
        {"scan_decode", R"({"pdfPath":"p","template":{"page_width":1,"page_height":1,"fiducials":[],"fields":[]}})", nullptr},
        {"scan_decode", R"({"pdfPath":"p","template":{"page_width":1,"page_height":1,"fiducials":[],"fields":[]},"blankPath":null})", nullptr},
        {"scan_decode", R"({"pdfPath":"p","template":{"page_width":1,"page_height":1,"fiducials":[],"fields":[]},"blankPath":5})",
         "invalid args `blankPath` for command `scan_decode`: invalid type: integer `5`, expected a string"},
        {"scan_decode", R"({"pdfPath":"p","blankPath":5})",
         "invalid args `template` for command `scan_decode`: command scan_decode missing required key template"},
        {"finalize_scan", R"({"pdfPath":"p","outputFolder":"o","decision":"queue","resultJson":"{}",)"
                          R"("windowShortName":"w","formatShortName":"f","scannedAt":7})",
         "invalid args `scannedAt` for command `finalize_scan`: invalid type: integer `7`, expected a string"},
        {"watch_scan_folders", R"({"inputFolder":null,"outputFolder":1})",
         "invalid args `outputFolder` for command `watch_scan_folders`: invalid type: integer `1`, expected a string"},
        {"watch_scan_folders", R"({})", nullptr},
    };
    for (const auto& c : cases) {
        const auto reply = call(c.command, c.args);
        ASSERT_TRUE(reply.has_value());
        if (c.reply) {
            EXPECT_EQ(*reply, Reply::failure(c.reply)) << c.command << " " << c.args;
        } else {
            // Decoding passed: whatever the body answers, it is not an argument failure.
            EXPECT_FALSE(!reply->ok && reply->text.starts_with("invalid args")) << c.command << " " << c.args << ": " << reply->text;
        }
    }
}

TEST_F(Dispatch, ArgumentsThatAreNotAnObjectLeaveOnlyCommandsWithoutRequiredArguments) {
    for (const auto& entry : command_table()) {
        const std::string name(entry.name);
        const auto reply = call(name, "[1,2]");
        // The two watch commands have no required keys, so an array payload decodes for them.
        if (name == "unwatch_scan_folders" || name == "watch_scan_folders") {
            EXPECT_FALSE(is_decoding_failure(reply)) << name << ": " << reply->text;
        } else if (name != "set_window_theme") {
            ASSERT_TRUE(is_decoding_failure(reply)) << name << ": " << reply->text;
            EXPECT_NE(reply->text.find("command " + name + " missing required key"), std::string::npos) << reply->text;
        }
    }
    EXPECT_EQ(call("set_window_theme", "null"),
              Reply::failure("invalid args `dark` for command `set_window_theme`: "
                             "command set_window_theme missing required key dark"));
}

TEST_F(Dispatch, BytesPayloadFailsEveryArgument) {
    // A bytes payload fails on the first declared key, named in the error.
    EXPECT_EQ(call("scan_extract", BytesPayload{{0x25, 0x50}}),
              Reply::failure("invalid args `pdfPath` for command `scan_extract`: command scan_extract expected a "
                             "value for key pdfPath but the IPC call used a bytes payload"));
    // A bytes payload fails even when the first key is optional, as inputFolder is here.
    EXPECT_EQ(call("watch_scan_folders", BytesPayload{{1}}),
              Reply::failure("invalid args `inputFolder` for command `watch_scan_folders`: command "
                             "watch_scan_folders expected a value for key inputFolder but the IPC call used a "
                             "bytes payload"));
    // unwatch_scan_folders is not rejected as a decoding failure when given a bytes payload.
    EXPECT_FALSE(is_decoding_failure(call("unwatch_scan_folders", BytesPayload{{1}})));
}

TEST_F(Dispatch, SetWindowThemeChecksTheCallerThenDecodesThenApplies) {
    // The caller is checked before the arguments: a non-webview caller gets the same answer
    // whether dark is valid or not.
    EXPECT_EQ(call("set_window_theme", JsonText{R"({"dark":true})"}, Caller{"main", false}),
              Reply::failure("caller is not a webview window"));
    EXPECT_EQ(call("set_window_theme", JsonText{R"({"dark":"x"})"}, Caller{"main", false}),
              Reply::failure("caller is not a webview window"));
    EXPECT_EQ(call("set_window_theme", R"({"dark":"true"})"),
              Reply::failure("invalid args `dark` for command `set_window_theme`: invalid type: string \"true\", "
                             "expected a boolean"));
    // None of the rejected calls reached the window port.
    EXPECT_TRUE(windows.applied.empty());

    EXPECT_EQ(call("set_window_theme", R"({"dark":true})"), Reply::success("null"));
    // The theme goes to the calling window's label, not to a fixed window.
    EXPECT_EQ(call("set_window_theme", JsonText{R"({"dark":false})"}, Caller{"second", true}), Reply::success("null"));
    EXPECT_EQ(windows.applied, (std::vector<std::pair<std::string, bool>>{{"main", true}, {"second", false}}));
}

TEST_F(Dispatch, AFaultInAnImmediateCommandIsAnsweredNotFatal) {
    windows.throw_on_apply = true;
    // The exception from the port becomes a failure reply naming the command, not a crash.
    EXPECT_EQ(call("set_window_theme", R"({"dark":true})"), Reply::failure("command set_window_theme panicked"));
}

TEST(ReplyValue, WrapsCommandResults) {
    // Unit and an empty optional both serialise as null.
    EXPECT_EQ(write_reply_json(reply_value(Unit{})), "null");
    EXPECT_EQ(write_reply_json(reply_value(std::optional<std::string>())), "null");
    EXPECT_EQ(write_reply_json(reply_value(std::optional<std::string>("/tmp/a.pdf"))), R"("/tmp/a.pdf")");
    EXPECT_EQ(write_reply_json(reply_value(std::uint64_t{3})), "3");
    Json object = Json::object();
    object["confidence"] = std::nan("");
    object["aligned"] = true;
    // NaN has no JSON form and is written as null; the key order shows the object keeps insertion
    // order.
    EXPECT_EQ(write_reply_json(reply_value(object)), R"({"confidence":null,"aligned":true})");
}

TEST_F(Dispatch, InputFolderPageCountAndMaskingAnswerThroughTheFrame) {
    ostrel::test::TempFolder dir;
    ostrel::test::ScanPdfOptions options;
    options.pages = 3;
    const std::string pdf = dir / "scan.pdf";
    ostrel::test::write_scan_pdf(pdf, options);
    std::timespec settled{};
    // The file is stamped ten seconds before the real time, so the three-second settling rule is
    // met.
    clock_gettime(CLOCK_REALTIME, &settled);
    settled.tv_sec -= 10;
    const std::timespec times[2] = {settled, settled};
    ASSERT_EQ(utimensat(AT_FDCWD, pdf.c_str(), times, 0), 0);

    const Json folder = {{"inputFolder", dir.path()}};
    EXPECT_EQ(call("count_input_pdfs", folder.dump()), Reply::success("1"));
    EXPECT_EQ(call("stray_input_files", folder.dump()), Reply::success(R"({"count":0,"pdf_named":0,"groups":[]})"));
    EXPECT_EQ(call("next_pending_file", folder.dump()), Reply::success(Json(pdf).dump()));
    // A skip list holding the only PDF leaves nothing to offer, which is answered as null.
    EXPECT_EQ(call("next_pending_file", Json{{"inputFolder", dir.path()}, {"skip", {pdf}}}.dump()), Reply::success("null"));
    EXPECT_EQ(call("next_pending_file", Json{{"inputFolder", dir.path()}, {"skip", "x"}}.dump()),
              Reply::failure("invalid args `skip` for command `next_pending_file`: invalid type: string \"x\", expected a sequence"));
    EXPECT_EQ(call("next_pending_file", Json{{"inputFolder", dir / "none"}}.dump()),
              Reply::failure("failed to read input folder: No such file or directory"));
    EXPECT_EQ(call("pdf_page_count", Json{{"pdfPath", pdf}}.dump()), Reply::success("3"));

    // bCopy in array form is accepted, and the masked copy is written beside the input with a
    // _masked suffix.
    Json mask = {{"pdfPath", pdf}, {"pagesToMask", 1}, {"totalSheets", nullptr}, {"bCopy", {0.5, "top", 2}}};
    EXPECT_EQ(call("mask_queue_item", mask.dump()), Reply::success(Json(dir / "scan_masked.pdf").dump()));
    // Index 1 is the second page, so page indices are zero-based here.
    EXPECT_EQ(ostrel::test::page_content_streams(dir / "scan_masked.pdf", 1).size(), 2u) << "page 2 banded";

    // bCopy in object form with an unknown position is rejected, and the error lists the two
    // allowed values.
    mask["bCopy"] = {{"pagesToMask", 0.5}, {"maskPosition", "left"}, {"pagesPerBCopy", 2}};
    EXPECT_EQ(call("mask_queue_item", mask.dump()),
              Reply::failure("invalid args `bCopy` for command `mask_queue_item`: unknown variant `left`, expected "
                             "`top` or `bottom`"));
}
