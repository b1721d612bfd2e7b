#pragma once
// The one window: a GtkWindow holding a single WebKitWebView, built from the configuration.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/core/app_context.hpp"
#include "common/json_reply.hpp"
#include "platform/core/window_port.hpp"
#include "platform/plugins/close_question.hpp"

namespace ostrel {

// The window shows only the application's own pages: the main frame never leaves
// app://localhost/. A link elsewhere, or one meant for a new window, is handed to `hand_over`
// (the opener, which applies its own scope) instead; frames inside the page may load from elsewhere.
class MainWindow final : public WindowPort {
public:
    using HandOver = std::function<void(std::string url)>;

    // `automated`: the view may be driven by WebKit's WebDriver. `guard`: what the page asks
    // before the window closes (it outlives the window).
    MainWindow(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* context,
               WebKitUserContentManager* content, bool automated, HandOver hand_over, CloseGuard& guard);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return GTK_WINDOW(window_); }
    void load(const std::string& uri);
    void show();

    std::string_view label() const override { return label_; }
    bool is_plain_webview_window() const override { return true; }
    bool set_native_theme(bool dark) override;
    bool set_background_color(Rgba colour) override;
    bool set_webview_background_color(Rgba colour) override;

    // What the window shows now, for end-to-end checks.
    Json state() const;

    // The main frame now shows `uri`: anything but the application's own page is replaced by the
    // last address of the application.
    void committed(const char* uri);
    // The web process ended under the page: show the page again.
    void reload_after_crash(WebKitWebView* view);
    int crashes() const { return crashes_; }

    // The user asked to close the window: true when the page's question is put first (the window
    // then closes only on its answer).
    bool ask_before_closing();
    void close_answered(GtkWidget* dialog, bool quit);

    void hand_over(const char* url) const {
        if (url && hand_over_) hand_over_(url);
    }

private:
    HandOver hand_over_;
    CloseGuard& guard_;
    GtkWidget* asking_ = nullptr;  // the close question while it shows
    std::string label_;
    bool maximized_;
    GtkWidget* window_;
    WebKitWebView* view_;
    GtkCssProvider* css_;
    std::string last_app_uri_ = "app://localhost/";
    int returns_ = 0;
    gint64 last_crash_us_ = 0;
    int crashes_ = 0;
};

}  // namespace ostrel
