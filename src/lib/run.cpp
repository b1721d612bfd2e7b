#include "lib/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <list>
#include <optional>

#include "commands/blank_store.hpp"
#include "lib/invoke_handler.hpp"
#include "lib/shared_objects.hpp"
#include "lib/theme.hpp"
#include "platform/plugins/plugins.hpp"

namespace ostrel {

namespace {

void* thread_body(void* arg) {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

bool start_and_join(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                   pthread_create(&thread, &attr, thread_body, &body) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

Result<int> start(AppBuilder& builder, const ThreadStarter& start_thread) {
    for (auto& plugin : default_plugins()) builder.plugin(std::move(plugin));
    builder.invoke_handler([](InvokeRequest& request, CommandEnv& env) { return invoke_handler(request, env); });
    // Kept for the life of the process and never torn down by it: command tasks, blocking jobs
    // and the watcher thread may still use them while the process ends.
    static std::list<SharedObjects> shared_objects;
    builder.manage(shared_objects.emplace_back());
    builder.setup([](Application& app) {
        commands::sweep_blank_page_temporaries(app.handle());
        return restore_window_theme(app.stores(), app.windows());
    });

    static std::list<AppContext> contexts;
    std::optional<AppContext> built_context;
    if (!start_thread(kContextThreadStack, [&built_context] { built_context.emplace(build_app_context()); }) ||
        !built_context)
        return fail("unable to create thread with 8MiB stack");
    const AppContext& context = contexts.emplace_back(std::move(*built_context));

    if (auto built = builder.build(context); !built.ok()) return std::move(built).take_error();
    return builder.run();
}

void run(AppBuilder& builder) {
    auto outcome = start(builder);
    std::cout.flush();
    std::fflush(nullptr);
    if (!outcome.ok()) {
        std::cerr << outcome.error() << std::endl;
        ::_exit(1);
    }
    ::_exit(*outcome);
}

}  // namespace ostrel
