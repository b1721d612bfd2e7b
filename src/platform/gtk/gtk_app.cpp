#include "platform/gtk/gtk_app.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/user_folders.hpp"
#include "platform/gtk/page_tls.hpp"
#include "platform/gtk/test_log.hpp"
#include "platform/plugins/opener.hpp"

namespace ostrel {

namespace {

struct AutomationTarget {
    WebKitWebView* view;
    const AppContext* context;
};

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<AutomationTarget*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* target = static_cast<AutomationTarget*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, target->context->identity.product_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 9);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// Once the view is gone, late events and replies have nowhere to go.
void on_view_destroyed(GtkWidget*, gpointer sink) { static_cast<JsEventSink*>(sink)->set_view(nullptr); }

}  // namespace

GtkApp::GtkApp(int argc, char** argv) : argc_(argc), argv_(argv), launch_(capture_launch_info(argc, argv)) {
#ifdef OSTREL_TEST_HOOKS
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automation_ = true;
#endif
    test_log("started %d", static_cast<int>(getpid()));
}

void GtkApp::plugin(Plugin plugin) { plugins_.push_back(std::move(plugin)); }
void GtkApp::invoke_handler(HandlerBinder bind) { bind_handler_ = std::move(bind); }
void GtkApp::setup(SetupHook hook) { setup_ = std::move(hook); }

Status GtkApp::build(const AppContext& context) {
    context_ = &context;
    if (!gtk_init_check(&argc_, &argv_)) return fail("failed to build the application: cannot open display");
    auto data = user_data_folder(context.identity.identifier);
    auto cache = user_cache_folder(context.identity.identifier);
    if (!data.ok()) return fail("failed to build the application: " + data.error());
    if (!cache.ok()) return fail("failed to build the application: " + cache.error());

    ui_ = std::make_unique<UiQueue>();
    runtime_ = std::make_unique<Runtime>();
    events_ = std::make_unique<JsEventSink>(*ui_);
    stores_ = std::make_unique<StoreRegistry>(*data);
    assets_ = std::make_unique<AssetServer>(*context.assets);
    // Tests script the dialogs through OSTREL_DIALOG_SCRIPT; otherwise the window's own choosers.
    auto scripted = dialog_service_from_environment();
    if (!scripted.ok()) return fail("failed to build the application: " + scripted.error());
    if (*scripted) {
        dialogs_ = std::move(scripted).value();
    } else {
        auto native = std::make_unique<GtkDialogService>();
        gtk_dialogs_ = native.get();
        dialogs_ = std::move(native);
    }
    if (bind_handler_) handler_ = bind_handler_(*this);
    router_ = std::make_unique<Router>(context.access, [this](InvokeRequest& r) { return handler_ && handler_(r); });
    for (auto& p : plugins_)
        if (p.install) p.install(*this);
    // The window module's own operation: what to ask before the window closes.
    add_close_question_command(*router_, close_guard_);

    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", (*data / "webview").c_str(), "base-cache-directory", (*cache / "webview").c_str(),
        nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    ContentPolicy policy = context.content_policy;
#ifdef OSTREL_TEST_HOOKS
    // End-to-end tests put pages of a loopback server into frames to show what a foreign frame can do.
    policy.allow("frame-src", {"http://127.0.0.1:*", "https://localhost:*"});
#endif
    scheme_ = std::make_unique<AppScheme>(AppScheme{*assets_, policy.text(), context.captcha_frame_policy.text()});
    register_app_scheme(web_context_, *scheme_);
    trust_extra_ca_in_web_view(web_context_, context.http_scope);
    content_ = webkit_user_content_manager_new();
    bridge_ = std::make_unique<ScriptBridge>(*router_, *ui_, context.window.label);
    if (automation_) webkit_web_context_set_automation_allowed(web_context_, TRUE);
    return ok_status();
}

int GtkApp::run() {
    // Within the opener's scope, off the main thread: xdg-open may take a while to hand over.
    auto hand_over = [](std::string url) {
        std::thread([url = std::move(url)] {
            XdgOpenLauncher launcher;
            (void)open_url(launcher, url);
        }).detach();
    };
    main_ = std::make_unique<MainWindow>(context_->window, context_->default_icon, web_context_, content_, automation_,
                                         hand_over, close_guard_);
    bridge_->attach(content_, main_->view());
    events_->set_view(main_->view());
    if (gtk_dialogs_) gtk_dialogs_->set_parent(main_->window());
    g_signal_connect(main_->view(), "destroy", G_CALLBACK(on_view_destroyed), events_.get());
    if (automation_) {
        static AutomationTarget target{main_->view(), context_};
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), &target);
    }
#ifdef OSTREL_TEST_HOOKS
    // Window state for end-to-end checks; only in test builds.
    router_->add("test.window_state", [this](InvokeRequest& r) { r.responder.succeed(main_->state()); });
    // Ends the web process under the page, as a crash would; the reply goes out first.
    router_->add("test.crash_web_process", [this](InvokeRequest& r) {
        r.responder.succeed(nullptr);
        g_timeout_add(200, [](gpointer view) {
            webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
            return G_SOURCE_REMOVE;
        }, main_->view());
    });
#endif
    // The start page is served at the root too: the interface's router starts from "/".
    main_->load(std::string(kAppOrigin) + "/");
    // The window exists before the setup hook runs, and is shown with its theme already applied.
    if (setup_) (void)setup_(*this);
    main_->show();
    gtk_main();
    return exit_code_;
}

void GtkApp::exit(int code) {
    exit_code_ = code;
    gtk_main_quit();
}

Result<std::filesystem::path> GtkApp::cache_dir() const {
    return user_cache_folder(context_->identity.identifier);
}

WindowPort* GtkApp::window(std::string_view label) {
    if (main_ && main_->label() == label) return main_.get();
    return nullptr;
}

}  // namespace ostrel
