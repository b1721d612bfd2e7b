/*
 * GtkApp fills four roles at once: the builder that collects plugins, a handler binder and a setup
 * hook; the application that plugins and commands reach their services through; the handle for
 * cache and events; and the directory of its one window. The calls must come in order:
 * constructor, then plugin, invoke_handler and setup, then build, then run. The accessors
 * dereference objects that build creates, and window() can find "main" only once run has created
 * it.
 */
#pragma once
// The application on GTK 3 and WebKitGTK: builds the web context (embedded interface scheme,
// persistent storage, bridge), the window "main", and runs the GTK main loop.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugins/application.hpp"
#include "platform/core/runtime.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/scheme_handler.hpp"
#include "platform/gtk/script_bridge.hpp"
#include "platform/gtk/ui_queue.hpp"

namespace ostrel {

class GtkApp final : public AppBuilder, public Application, public AppHandle, public WindowDirectory {
public:
    GtkApp(int argc, char** argv);

    // AppBuilder
    void plugin(Plugin plugin) override;
    void invoke_handler(HandlerBinder bind) override;
    void setup(SetupHook hook) override;
    Status build(const AppContext& context) override;
    int run() override;

    // Application
    const AppContext& context() const override { return *context_; }
    Router& router() override { return *router_; }
    UiExecutor& ui() override { return *ui_; }
    Runtime& runtime() override { return *runtime_; }
    BlockingPool& blocking() override { return runtime_->blocking; }
    AppHandle& handle() override { return *this; }
    StoreRegistry& stores() override { return *stores_; }
    WindowDirectory& windows() override { return *this; }
    DialogService& dialogs() override { return *dialogs_; }
    void exit(int code) override;
    Result<LaunchInfo> launch_info() const override { return launch_; }

    // AppHandle
    Result<std::filesystem::path> cache_dir() const override;
    EventSink& events() override { return *events_; }

    // WindowDirectory
    WindowPort* window(std::string_view label) override;

private:
    int argc_;
    char** argv_;
    // Set only in builds with test hooks, when "--automation" is among the arguments.
    bool automation_ = false;
    int exit_code_ = 0;
    // Captured in the constructor from the raw arguments, before build's gtk_init_check can strip
    // GTK's own options from them.
    Result<LaunchInfo> launch_;
    std::vector<Plugin> plugins_;
    HandlerBinder bind_handler_;
    // Produced by bind_handler_ during build; the router hands it any request it does not handle
    // itself, and fails the request when it is empty.
    RequestHandler handler_;
    SetupHook setup_;
    // Points at the context passed to build, so that context must outlive the application.
    const AppContext* context_ = nullptr;

    CloseGuard close_guard_;  // outlives the window, which reads it
    std::unique_ptr<UiQueue> ui_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<StoreRegistry> stores_;
    std::unique_ptr<AssetServer> assets_;
    std::unique_ptr<AppScheme> scheme_;
    std::unique_ptr<JsEventSink> events_;
    std::unique_ptr<ScriptBridge> bridge_;
    std::unique_ptr<DialogService> dialogs_;
    GtkDialogService* gtk_dialogs_ = nullptr;  // dialogs_ when the window's own dialogs are used
    WebKitWebContext* web_context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    // Created in run, after build, with the web context and content manager that build made.
    std::unique_ptr<MainWindow> main_;
};

}  // namespace ostrel
