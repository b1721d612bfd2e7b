/*
 * Wires up start-up in order: default plug-ins, a request handler that gives each Application its
 * own command environment, a setup hook that sweeps blank-page temporaries and restores the theme,
 * the application context built on its own large-stack thread, then build and the event loop.
 * Objects that requests may reach live in function-local static std::lists, whose elements never
 * move, so references to them stay valid.
 */
#include "lib/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <list>
#include <optional>

#include "commands/reading/blank_store.hpp"
#include "lib/command_table.hpp"
#include "lib/invoke_handler.hpp"
#include "lib/shared_objects.hpp"
#include "lib/theme.hpp"
#include "platform/plugins/plugins.hpp"

namespace ostrel {

namespace {

// arg is the address of start_and_join's body, which stays alive until the join returns.
void* thread_body(void* arg) {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
}

// The window theme as the set_window_theme command reaches it: through the application's windows.
class AppWindowThemes final : public WindowThemePort {
public:
    explicit AppWindowThemes(WindowDirectory& windows) : windows_(windows) {}
    void apply_window_theme(std::string_view window_label, bool dark) override {
        if (WindowPort* window = windows_.window(window_label)) ostrel::apply_window_theme(*window, dark);
    }

private:
    WindowDirectory& windows_;
};

// The command environment of one application; it refers to its own window-theme port.
struct BoundCommands {
    BoundCommands(SharedObjects& shared, Application& app)
        : themes(app.windows()), env{shared, app.runtime(), app.handle(), themes} {}
    AppWindowThemes themes;
    CommandEnv env;
};

}  // namespace

bool start_and_join(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    // When the stack size is refused, no thread is created, and the attributes are still
    // destroyed.
    bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                   pthread_create(&thread, &attr, thread_body, &body) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

Result<int> start(AppBuilder& builder, const ThreadStarter& start_thread) {
    for (auto& plugin : default_plugins()) builder.plugin(std::move(plugin));
    // Kept for the life of the process and never torn down by it: command tasks, blocking jobs
    // and the watcher thread may still use them while the process ends.
    static std::list<SharedObjects> shared_objects;
    SharedObjects& shared = shared_objects.emplace_back();
    builder.invoke_handler([&shared](Application& app) -> RequestHandler {
        static std::list<BoundCommands> bound;
        BoundCommands& commands = bound.emplace_back(shared, app);
        return [&env = commands.env](InvokeRequest& request) { return invoke_handler(request, env); };
    });
    builder.setup([](Application& app) {
        sweep_blank_page_temporaries([&app] { return app.handle().cache_dir(); });
        return restore_window_theme(app.stores(), app.windows());
    });

    static std::list<AppContext> contexts;
    std::optional<AppContext> built_context;
    // The context is built on another thread and left in built_context, so start_thread must have
    // finished the body before it returns. A thread that started but left nothing built gets the
    // same message as one that never started.
    if (!start_thread(kContextThreadStack, [&built_context] { built_context.emplace(build_app_context(own_commands())); }) ||
        !built_context)
        return fail("unable to create thread with 8MiB stack");
    const AppContext& context = contexts.emplace_back(std::move(*built_context));

    if (auto built = builder.build(context); !built.ok()) return std::move(built).take_error();
    return builder.run();
}

void run(AppBuilder& builder) {
    auto outcome = start(builder);
    std::cout.flush();
    // _exit skips stdio flushing and static destructors, so output is flushed by hand first.
    std::fflush(nullptr);
    if (!outcome.ok()) {
        std::cerr << outcome.error() << std::endl;
        ::_exit(1);
    }
    ::_exit(*outcome);
}

}  // namespace ostrel
