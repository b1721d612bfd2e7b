/*
 * Drives the store.* commands through a Router the way a page would. StorePage builds an app
 * context, a StoreRegistry in a fresh temporary folder and a router, then registers the store
 * commands. call() routes one JSON request and captures its reply. The round-trip steps share one
 * store and run in order, so each expected reply depends on the steps before it. The last check
 * reads the saved file's exact text.
 */
#include "platform/plugins/store_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "lib/command_table.hpp"
#include "platform/core/app_context.hpp"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

struct StorePage {
    fs::path root;
    // Members initialise in declaration order: root before stores and ctx before router, so both
    // constructors in the init list see ready values.
    AppContext ctx = build_app_context(own_commands());
    StoreRegistry stores;
    Router router;
    DirectUiExecutor ui;

    StorePage()
        : root(make_root()), stores(root), router(ctx.access, [](InvokeRequest&) { return false; }) {
        add_store_commands(router, stores);
    }
    ~StorePage() { fs::remove_all(root); }
    static fs::path make_root() {
        std::string t = (fs::temp_directory_path() / "ostrel-storecmd-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be writable storage
        // like this string.
        return ::mkdtemp(t.data());
    }
    Reply call(const std::string& command, const std::string& json) {
        std::optional<Reply> reply;
        router.route(InvokeRequest{command, JsonText{json}, Caller{"main", true},
                                   Responder(ui, [&](Reply r) { reply = std::move(r); })});
        // If the responder never ran, the test gets a "no reply" failure instead of reading an
        // empty optional.
        return reply.value_or(Reply::failure("no reply"));
    }
};

}  // namespace

TEST(StoreCommands, PageOperationsRoundTrip) {
    StorePage page;
    // "theme" is read as [null,false] before it is set and as ["dark",true] after. The key "n" is
    // deleted before save, so only "theme" reaches the file.
    const std::tuple<const char*, const char*, Reply> steps[] = {
        {"store.load", R"({"store":"theme.json"})", Reply::success("null")},
        {"store.get", R"({"store":"theme.json","key":"theme"})", Reply::success("[null,false]")},
        {"store.set", R"({"store":"theme.json","key":"theme","value":"dark"})", Reply::success("null")},
        {"store.set", R"({"store":"theme.json","key":"n","value":{"b":1,"a":[true]}})", Reply::success("null")},
        {"store.get", R"({"store":"theme.json","key":"theme"})", Reply::success("[\"dark\",true]")},
        {"store.has", R"({"store":"theme.json","key":"n"})", Reply::success("true")},
        {"store.delete", R"({"store":"theme.json","key":"n"})", Reply::success("true")},
        {"store.keys", R"({"store":"theme.json"})", Reply::success("[\"theme\"]")},
        {"store.save", R"({"store":"theme.json"})", Reply::success("null")},
        {"store.load", R"({"store":"../auth.json"})", Reply::failure("invalid store name: ../auth.json")},
        {"store.get", R"({"store":"theme.json"})",
         Reply::failure("invalid args `key` for command `store.get`: command store.get missing required key key")},
    };
    for (const auto& [command, json, expected] : steps) {
        Reply got = page.call(command, json);
        EXPECT_EQ(got, expected) << command << " " << json << " -> " << got.text;
    }
    std::ifstream in(page.root / "theme.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\n  \"theme\": \"dark\"\n}");
}
