/*
 * Checks that start() drives an AppBuilder through its start-up sequence in a fixed order:
 * plugins, the handler binder and the setup hook first, then a thread from the given spawner, then
 * build and run. RecordingBuilder logs each overridden call into steps so the whole order can be
 * compared at once, and it keeps the AppContext that build receives. A failing spawner or a
 * failing build ends start() with an error, and the log then stops at the step reached.
 */
#include "lib/run.hpp"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

struct RecordingBuilder : AppBuilder {
    std::vector<std::string> steps;
    // Returned by build(); a test sets a failure here to stop start-up at build.
    Status build_outcome = ok_status();
    const AppContext* built_with = nullptr;
    HandlerBinder bind;

    void plugin(Plugin p) override { steps.push_back("plugin " + std::string(p.name)); }
    void invoke_handler(HandlerBinder b) override {
        bind = std::move(b);
        steps.push_back("invoke_handler");
    }
    void setup(SetupHook) override { steps.push_back("setup"); }
    Status build(const AppContext& ctx) override {
        built_with = &ctx;
        steps.push_back("build");
        return build_outcome;
    }
    int run() override {
        steps.push_back("run");
        return 0;
    }
};

}  // namespace

TEST(Run, StartUpOrder) {
    RecordingBuilder b;
    std::size_t stack = 0;
    // The spawner records the stack size it is asked for and logs "context thread" before
    // delegating to start_and_join, so the log places thread creation after setup and before
    // build.
    auto code = start(b, [&](std::size_t bytes, std::function<void()> body) {
        stack = bytes;
        b.steps.push_back("context thread");
        return start_and_join(bytes, std::move(body));
    });
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, 0);
    // 8388608 is 8 × 1024 × 1024, the 8MiB named in the failure text below.
    EXPECT_EQ(stack, 8388608u);
    EXPECT_EQ(b.steps, (std::vector<std::string>{"plugin opener", "plugin http", "plugin store", "plugin dialog",
                                                 "plugin updater", "plugin process", "plugin os", "invoke_handler",
                                                 "setup", "context thread", "build", "run"}));
    ASSERT_NE(b.built_with, nullptr);
    EXPECT_EQ(b.built_with->identity.product_name, "Brevana Desktop");
    EXPECT_TRUE(b.bind);
}

TEST(Run, StartUpFailures) {
    RecordingBuilder no_thread;
    // A spawner returning false counts as a failed thread creation, so build and run never appear
    // in the log.
    auto code = start(no_thread, [](std::size_t, std::function<void()>) { return false; });
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), "unable to create thread with 8MiB stack");
    EXPECT_EQ(no_thread.steps.back(), "setup");

    RecordingBuilder no_display;
    no_display.build_outcome = fail("failed to build the application: cannot open display");
    // Called without a spawner, start() still reaches build, and build's error text comes back
    // unchanged.
    code = start(no_display);
    ASSERT_FALSE(code.ok());
    EXPECT_EQ(code.error(), "failed to build the application: cannot open display");
    EXPECT_EQ(no_display.steps.back(), "build");
}
