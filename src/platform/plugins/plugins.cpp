/*
 * Builds the list of platform plug-ins and the routes each installs on an Application's router.
 * Most routes answer at once through answer, from values captured at install time. The opener
 * routes answer from a detached thread. The HTTP and updater routes hand work to long-lived
 * objects held in function-local statics, and the process routes end or restart the program. The
 * extra trust store is read once in default_plugins and shared by the http and updater installers.
 */
#include "platform/plugins/plugins.hpp"

#include <iostream>
#include <thread>

#include "platform/core/plugin_routes.hpp"
#include "platform/core/args.hpp"
#include "platform/plugins/dialog_commands.hpp"
#include "platform/plugins/home_dir.hpp"
#include "platform/plugins/http_commands.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/plugins/os_info.hpp"
#include "platform/plugins/process.hpp"
#include "platform/plugins/store_commands.hpp"
#include "platform/plugins/tls_trust.hpp"
#include "platform/plugins/updater_commands.hpp"

namespace ostrel {

namespace {

// An operation that answers at once from its arguments.
void answer(Router& router, const char* name, std::function<Result<Json>(const ArgReader&)> op) {
    // The responder is moved out before the operation runs and is answered once, with either the
    // failure or the operation's JSON.
    router.add(name, [op = std::move(op)](InvokeRequest& request) {
        Responder responder = std::move(request.responder);
        const ArgReader args(request.command, request.payload);
        auto outcome = op(args);
        if (!outcome.ok()) return responder.fail(outcome.error());
        responder.succeed(*outcome);
    });
}

void install_opener(Application& app) {
    // xdg-open may take a while to hand over: it runs off the main thread and answers when done.
    auto launch = [](Status (*op)(UrlLauncher&, std::string_view), const char* key) {
        return [op, key](InvokeRequest& request) {
            const ArgReader args(request.command, request.payload);
            auto target = args.string(key);
            if (!target.ok()) return request.responder.fail(target.error());
            std::thread([responder = std::move(request.responder), op, target = *target]() mutable {
                XdgOpenLauncher launcher;
                auto done = op(launcher, target);
                if (done.ok())
                    responder.succeed(nullptr);
                else
                    responder.fail(done.error());
            }).detach();
        };
    };
    app.router().add(route::opener_open_url, launch(&open_url, "url"));
    app.router().add(route::opener_reveal_item, launch(&reveal_item, "path"));
}

void install_os(Application& app) {
    // The facts are read once at install and shared by every os route, so later changes to the
    // environment or to os-release are not seen.
    auto info = std::make_shared<OsInfo>(read_os_info());
    Router& r = app.router();
    answer(r, route::os_platform, [info](const ArgReader&) -> Result<Json> { return Json(info->platform); });
    answer(r, route::os_version, [info](const ArgReader&) -> Result<Json> { return Json(info->version); });
    answer(r, route::os_arch, [info](const ArgReader&) -> Result<Json> { return Json(info->arch); });
    answer(r, route::os_family, [info](const ArgReader&) -> Result<Json> { return Json(info->family); });
    answer(r, route::os_type, [info](const ArgReader&) -> Result<Json> { return Json(info->type); });
    // A missing locale is sent as JSON null, not as a string.
    answer(r, route::os_locale, [info](const ArgReader&) -> Result<Json> {
        return info->locale ? Json(*info->locale) : Json(nullptr);
    });
    answer(r, route::os_exe_extension, [info](const ArgReader&) -> Result<Json> { return Json(info->exe_extension); });
    // The application's own name and version and the home folder come with the core set.
    const AppIdentity& id = app.context().identity;
    answer(r, route::app_name, [name = id.product_name](const ArgReader&) -> Result<Json> { return Json(name); });
    answer(r, route::app_version, [v = id.version](const ArgReader&) -> Result<Json> { return Json(v); });
    answer(r, route::path_home_dir, [](const ArgReader&) -> Result<Json> {
        OSTREL_TRY(home, home_dir());
        return Json(home);
    });
}

// Read once at start and shared by every transfer (page requests and updates).
std::shared_ptr<const ExtraCa> extra_ca_from_environment() {
    // No variable means no extra store. A file that fails to load is reported on stderr and
    // likewise leaves only the system store.
    auto file = extra_ca_file_from_environment();
    if (!file) return nullptr;
    auto ca = load_extra_ca(*file);
    if (ca.ok()) return *ca;
    // Only the system store is left: requests to the stand-in then fail verification, and this
    // line says why.
    std::cerr << "OSTREL_EXTRA_CA_FILE ignored: " << ca.error() << std::endl;
    return nullptr;
}

void install_http(Application& app, std::shared_ptr<const ExtraCa> extra_ca) {
    HttpClient::Options options{app.context().http_scope, std::move(extra_ca)};
    auto client = HttpClient::create(std::move(options));
    // Without a client none of the http routes is added, so calls to them find no route.
    if (!client.ok()) return;  // the operations stay unknown: "not found"
    // Lives as long as the process: transfers may still call back while it ends.
    static std::unique_ptr<HttpClient> kept;
    kept = std::move(client).value();
    add_http_commands(app.router(), *kept);
}

void install_updater(Application& app, std::shared_ptr<const ExtraCa> extra_ca) {
    const AppContext& context = app.context();
    UpdaterConfig config;
    config.endpoints = context.updater.endpoints;
    config.pubkey = context.updater.pubkey;
    config.current_version = context.identity.version;
    config.target = current_update_target();
    config.extra_ca = std::move(extra_ca);
    struct Kept {
        Updater updater;
        WorkerPool network{WorkerPool::Options{1, false, std::chrono::seconds(30)}};
        explicit Kept(UpdaterConfig c) : updater(std::move(c)) {}
    };
    // Lives as long as the process, like the HTTP client: a download may still run while it ends.
    static std::unique_ptr<Kept> kept;
    kept = std::make_unique<Kept>(std::move(config));
    auto launch = app.launch_info();
    EventSink& events = app.handle().events();
    // The updater routes get the updater, its worker pool, app.blocking(), a sink that forwards
    // channel messages to page events, and the executable path, which is empty when launch info is
    // unavailable.
    add_updater_commands(app.router(), UpdaterPorts{kept->updater, kept->network, app.blocking(),
                                                    [&events](std::uint64_t id, const Json& m) { events.channel(id, m); },
                                                    launch.ok() ? launch->executable : std::string()});
}

void install_process(Application& app) {
    Router& r = app.router();
    r.add(route::process_exit, [&app](InvokeRequest& request) {
        const ArgReader args(request.command, request.payload);
        auto code = args.optional_u32("code");
        if (!code.ok()) return request.responder.fail(code.error());
        // Success is sent before app.exit, so the page gets its reply before the program ends.
        request.responder.succeed(nullptr);
        app.exit(static_cast<int>(code->value_or(0)));
    });
    r.add(route::process_relaunch, [&app](InvokeRequest& request) {
        auto launch = app.launch_info();
        if (!launch.ok()) return request.responder.fail(launch.error());
        ProcessControl control(*launch, ProcessControl::immediate_exit());
        // With the immediate exit, relaunch returns only when the new instance could not be
        // started. Reaching the next line is therefore a failure, and even an ok result is
        // reported as "restart failed".
        auto started = control.relaunch();  // exits on success
        request.responder.fail(started.ok() ? "restart failed" : started.error());
    });
}

}  // namespace

std::vector<Plugin> default_plugins() {
    // Loaded when the list is built, so a bad OSTREL_EXTRA_CA_FILE is reported once, even though
    // two plug-ins use the store.
    auto extra_ca = extra_ca_from_environment();
    return {
        {"opener", install_opener},
        {"http", [extra_ca](Application& app) { install_http(app, extra_ca); }},
        {"store", [](Application& app) { add_store_commands(app.router(), app.stores()); }},
        {"dialog", [](Application& app) { add_dialog_commands(app.router(), app.dialogs()); }},
        {"updater", [extra_ca](Application& app) { install_updater(app, extra_ca); }},
        {"process", install_process},
        {"os", install_os},
    };
}

}  // namespace ostrel
