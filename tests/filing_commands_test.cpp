// A scanned sheet's whole road through the dispatcher: filed, listed, its record read and
// updated, reviewed, uploaded, with the page's paths kept inside the output folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "fixtures/temp_folder.hpp"
#include "fixtures/quiet_app.hpp"
#include "lib/invoke_handler.hpp"

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::test::exists;
using ostrel::test::read_bytes;
using ostrel::test::TempFolder;
using ostrel::test::write_bytes;

namespace {

using ostrel::test::TempApp;

// A window-theme port that does nothing, so CommandEnv can be built without any window.
class NoWindows final : public WindowThemePort {
public:
    void apply_window_theme(std::string_view, bool) override {}
};

class FilingCommands : public ::testing::Test {
protected:
    // Sends the command through invoke_handler as caller "main", then runs the queued UI tasks
    // until the responder has stored a reply or ten seconds pass.
    Reply call(const std::string& command, const Json& args) {
        // The reply slot is shared with the responder's callback, so it stays alive even if the
        // callback runs after a timeout has ended this call.
        auto reply = std::make_shared<std::optional<Reply>>();
        InvokeRequest request{command, JsonText{args.dump()}, Caller{"main", true},
                              Responder(ui, [reply](Reply r) { *reply = std::move(r); })};
        // A false return means no handler took the command at all.
        EXPECT_TRUE(invoke_handler(request, env)) << command;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!reply->has_value() && std::chrono::steady_clock::now() < deadline) {
            // drain() reports how many tasks ran; when none did, a 1 ms sleep keeps the wait from
            // spinning.
            if (ui.drain() == 0) std::this_thread::sleep_for(1ms);
        }
        // A timeout becomes the failure "(no reply)", so comparisons fail readably instead of
        // reading an empty optional.
        return reply->value_or(Reply::failure("(no reply)"));
    }

    // The window and format names hold a space and a slash; the folder paths below show both
    // turned into underscores.
    Json item_args(const std::string& stem) const {
        return {{"outputFolder", out}, {"stem", stem}, {"windowShortName", "Mid term 1"}, {"formatShortName", "B/2"}};
    }

    TempFolder dir;
    std::string out = dir / "out";
    SharedObjects shared;
    Runtime runtime{2, 4};
    TempApp app;
    NoWindows windows;
    // env keeps the members declared above it, which exist by then because members are built in
    // declaration order.
    CommandEnv env{shared, runtime, app, windows, RecordKey::from_passphrase("dispatch-test-key")};
    QueuedUiExecutor ui;
};

}  // namespace

TEST_F(FilingCommands, FileListReadUpdateReviewAndUpload) {
    write_bytes(dir / "in/sheet.pdf", "%PDF-sheet");
    // The item name is the pdf's stem plus scannedAt, with its ':' and '.' turned into '_'.
    const std::string item = "sheet_2024-05-01T10_20_30_123Z";
    // The layout is bucket / window / format / item, each below the output folder.
    const std::string pending = out + "/pending/Mid_term_1/B_2/" + item;
    // With decision "pending", the pdf and its record are filed into the pending bucket. dest_dir
    // and dir both name the item's folder, and the result JSON comes back as a string.
    EXPECT_EQ(call("finalize_scan", {{"pdfPath", dir / "in/sheet.pdf"}, {"outputFolder", out}, {"decision", "pending"},
                                     {"resultJson", R"({"result":{"roll":"42"}})"}, {"windowShortName", "Mid term 1"},
                                     {"formatShortName", "B/2"}, {"scannedAt", "2024-05-01T10:20:30.123Z"}}),
              Reply::success(Json{{"dest_dir", pending},
                                  {"stem", item},
                                  {"dir", pending},
                                  {"json", R"({"result":{"roll":"42"}})"}}
                                 .dump()));
    // The source pdf is moved, not copied.
    EXPECT_FALSE(exists(dir / "in/sheet.pdf"));

    // A listing names its bucket in "folder" and takes no stem.
    Json listing = item_args("");
    listing.erase("stem");
    listing["folder"] = "pending";
    EXPECT_EQ(call("list_folder_items", listing),
              Reply::success(Json::array({Json{{"stem", item}, {"dir", pending}, {"json", R"({"result":{"roll":"42"}})"}}})
                                 .dump()));

    const std::string record = pending + "/" + item + ".bkl";
    // The value is stored as the string "0", and the reply body is null.
    EXPECT_EQ(call("write_json_field", {{"path", record}, {"key", "duplicate_count"}, {"value", "0"}}),
              Reply::success("null"));
    // The record comes back as a JSON string holding its text, now with duplicate_count beside the
    // original result.
    EXPECT_EQ(call("read_json", {{"path", record}}),
              Reply::success(Json(R"({"duplicate_count":"0","result":{"roll":"42"}})").dump()));

    Json accept = item_args(item);
    accept["decision"] = "accept";
    const std::string queued = out + "/queue/Mid_term_1/B_2/" + item;
    // Accepting moves the item from pending into the queue bucket under the same window and format
    // folders.
    EXPECT_EQ(call("move_pending_item", accept), Reply::success(Json{{"dest_dir", queued}}.dump()));
    // The moved pdf is still readable under its new folder, with its bytes unchanged.
    EXPECT_EQ(call("read_file_base64", {{"path", queued + "/" + item + ".pdf"}}), Reply::success("\"JVBERi1zaGVldA==\""));
    EXPECT_EQ(call("move_queue_item_to_completed", item_args(item)), Reply::success("null"));

    Json stats = item_args("");
    stats.erase("stem");
    // After the moves only the completed bucket holds the item.
    EXPECT_EQ(call("scan_folder_stats", stats), Reply::success(R"({"pending":0,"queue":0,"rejected":0,"completed":1})"));
}

TEST_F(FilingCommands, PathsFromThePageStayInside) {
    write_bytes(dir / "secret", "private");
    write_bytes(dir / "victim_masked.pdf", "keep");
    // The stem is an absolute path outside the output folder and is refused as an item name.
    Json escape = item_args(dir / "victim");
    EXPECT_EQ(call("move_queue_item_to_completed", escape), Reply::failure("invalid item name: " + (dir / "victim")));
    Json listing = item_args("");
    listing.erase("stem");
    listing["folder"] = "../..";
    // "../.." is refused as a bucket name instead of being joined to the output folder.
    EXPECT_EQ(call("list_folder_items", listing), Reply::failure("unknown bucket: ../.."));
    // Each write or read of a file outside the filing layout is refused by its name rule: a pdf
    // for reads, a .bkl for records and .csv or .txt for exports.
    EXPECT_EQ(call("read_file_base64", {{"path", dir / "secret"}}),
              Reply::failure("only pdf files can be read: " + (dir / "secret")));
    EXPECT_EQ(call("write_json", {{"path", dir / "secret"}, {"json", "{}"}}),
              Reply::failure("record paths must end in .bkl: " + (dir / "secret")));
    EXPECT_EQ(call("write_text_file", {{"path", dir / "secret"}, {"contents", "x"}}),
              Reply::failure("exports can only be written as .csv or .txt"));
    // After every refusal both outside files keep their bytes.
    EXPECT_EQ(read_bytes(dir / "secret"), "private");
    EXPECT_EQ(read_bytes(dir / "victim_masked.pdf"), "keep");
}
