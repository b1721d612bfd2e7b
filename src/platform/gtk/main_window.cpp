#include "platform/gtk/main_window.hpp"

#include <gdk/gdkx.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

#include "platform/core/page_permissions.hpp"
#include "platform/core/router.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/test_log.hpp"

namespace ostrel {

namespace {

GdkRGBA to_gdk(Rgba c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

std::string hex(const GdkRGBA& c) {
    char buf[8];
    auto byte = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5); };
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return buf;
}

GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                              static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pb;
}

void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    return static_cast<MainWindow*>(self)->ask_before_closing() ? TRUE : FALSE;
}

void on_close_answer(GtkDialog* dialog, gint response, gpointer self) {
    static_cast<MainWindow*>(self)->close_answered(GTK_WIDGET(dialog), response == GTK_RESPONSE_ACCEPT);
}

gboolean destroy_window(gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return G_SOURCE_REMOVE;
}

// The page (or WebDriver ending its session) asked to close: close the window, which ends the loop.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// New windows are never opened inside the program.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

bool has_scheme(const char* uri, std::string_view scheme) {
    return uri && g_ascii_strncasecmp(uri, scheme.data(), scheme.size()) == 0 && uri[scheme.size()] == ':';
}

WebKitNavigationAction* navigation_action(WebKitPolicyDecision* decision) {
    return webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
}

const char* navigation_uri(WebKitPolicyDecision* decision) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation_action(decision)));
}

// Links reach the desktop only from a click or key press, or from the main frame itself (through
// the response and load-failure paths below): a frame of another site cannot keep handing
// addresses to the desktop on its own.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
    const auto* window = static_cast<const MainWindow*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // A link with a target of its own: no new window here, the desktop opens it.
            if (webkit_navigation_action_is_user_gesture(navigation_action(decision)))
                window->hand_over(navigation_uri(decision));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // Which frame navigates is not known here. A clicked mail or phone link goes to the desktop;
            // without a click the load goes ahead and fails, which the main frame reports below and a
            // frame does not.
            const char* uri = navigation_uri(decision);
            if (!has_scheme(uri, "mailto") && !has_scheme(uri, "tel")) return FALSE;
            if (!webkit_navigation_action_is_user_gesture(navigation_action(decision))) return FALSE;
            window->hand_over(uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // The first point where the main frame is told apart: its page from elsewhere is
            // refused before it replaces the application's.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (uri && is_app_origin(uri)) return FALSE;
            window->hand_over(uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Pages that never reach the response check (about:blank and the like) are caught once they
// replace the application's page: the last address of the application is shown again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (event == WEBKIT_LOAD_FINISHED) test_log("shown %s after %d crashes", webkit_web_view_get_uri(view), window->crashes());
    if (event != WEBKIT_LOAD_COMMITTED) return;
    window->committed(webkit_web_view_get_uri(view));
}

// Device and other permission requests of the page: only the camera, as grants_capture allows.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    bool grant = false;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        const char* page = webkit_web_view_get_uri(view);
        grant = grants_capture(CaptureRequest{webkit_user_media_permission_is_for_video_device(media) != FALSE,
                                              webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                                              webkit_user_media_permission_is_for_display_device(media) != FALSE},
                               page ? page : "");
    }
    if (grant)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

// Main frame only. A page elsewhere that could not be reached gets no error page in its place:
// the application's page stays and the address goes to the desktop, which may well reach it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    if (!uri || is_app_origin(uri)) return FALSE;
    const bool refused_here = g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                              g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (!refused_here) static_cast<const MainWindow*>(self)->hand_over(uri);
    return TRUE;
}

// Only what edits or copies text is offered: going back, forward or reloading, opening links,
// frames or media elsewhere, downloads and the inspector have no place in this window.
bool offered_in_context_menu(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GList* kept = nullptr;
    for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (!webkit_context_menu_item_is_separator(item) &&
            offered_in_context_menu(webkit_context_menu_item_get_stock_action(item)))
            kept = g_list_append(kept, g_object_ref(item));
    }
    webkit_context_menu_remove_all(menu);
    for (GList* i = kept; i; i = i->next) webkit_context_menu_append(menu, WEBKIT_CONTEXT_MENU_ITEM(i->data));
    const bool empty = kept == nullptr;
    g_list_free_full(kept, g_object_unref);
    return empty ? TRUE : FALSE;  // TRUE: no menu at all
}

// A crashed page would leave the window blank: load it again. Crashes in quick succession are
// spaced out so a page that always crashes does not keep the processor busy.
gboolean reload_view(gpointer view) {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
    return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<MainWindow*>(self)->reload_after_crash(view);
}

}  // namespace

bool MainWindow::ask_before_closing() {
    if (!guard_.question()) return false;
    // A page that no longer answers cannot be asked about, and must not keep the window open.
    if (!webkit_web_view_get_is_web_process_responsive(view_)) return false;
    if (asking_) {
        gtk_window_present(GTK_WINDOW(asking_));
        return true;
    }
    const CloseQuestion& q = *guard_.question();
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", q.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", q.message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), q.stay.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* quit = gtk_dialog_add_button(GTK_DIALOG(dialog), q.quit.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_style_context_add_class(gtk_widget_get_style_context(quit), "destructive-action");
    // Enter or a stray key press keeps the work going; quitting takes a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_signal_connect(dialog, "response", G_CALLBACK(on_close_answer), this);
    asking_ = dialog;
    gtk_widget_show(dialog);
    return true;
}

void MainWindow::close_answered(GtkWidget* dialog, bool quit) {
    asking_ = nullptr;
    close_answered_dialog(G_OBJECT(dialog), this, quit ? nullptr : GTK_WINDOW(window_));
    if (quit) g_idle_add(destroy_window, window_);
}

void MainWindow::committed(const char* uri) {
    // A new page starts with nothing in flight: it states its own question when it has work.
    guard_.clear();
    if (uri && is_app_origin(uri)) {
        last_app_uri_ = uri;
        return;
    }
    ++returns_;
    load(last_app_uri_);
}

void MainWindow::reload_after_crash(WebKitWebView* view) {
    guard_.clear();
    const gint64 now = g_get_monotonic_time();
    const bool recent = last_crash_us_ != 0 && now - last_crash_us_ < 10 * G_USEC_PER_SEC;
    last_crash_us_ = now;
    ++crashes_;
    if (recent)
        g_timeout_add_seconds(5, reload_view, view);
    else
        g_idle_add(reload_view, view);
}

MainWindow::MainWindow(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* context,
                       WebKitUserContentManager* content, bool automated, HandOver hand_over, CloseGuard& guard)
    : hand_over_(std::move(hand_over)), guard_(guard), label_(config.label), maximized_(config.maximized) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, label_.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
    if (GdkPixbuf* pb = icon_pixbuf(icon)) {
        gtk_window_set_icon(GTK_WINDOW(window_), pb);
        g_object_unref(pb);
    }
    css_ = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Under test the camera is a generated picture, so capture can be driven without a device.
    if (automated) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    set_background_color(config.background);
    set_webview_background_color(config.background);
    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window_));

    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), window_);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void MainWindow::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

void MainWindow::show() {
    gtk_widget_show_all(window_);
    // Without a window manager (a bare X server) nobody honours "maximized": fill the monitor's
    // work area ourselves so the window still opens at full size.
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (GDK_IS_X11_DISPLAY(display) && maximized_) {
        const char* wm = gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(window_));
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor && (!wm || std::strcmp(wm, "unknown") == 0)) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
            gtk_window_resize(GTK_WINDOW(window_), area.width, area.height);
        }
    }
}

bool MainWindow::set_native_theme(bool dark) {
    // GTK 3 has no per-window theme; with one window the application-wide preference is the same.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    return true;
}

bool MainWindow::set_background_color(Rgba c) {
    char css[128];
    std::snprintf(css, sizeof css, "window#%s { background-color: rgba(%u,%u,%u,%.3f); }", label_.c_str(), c.r, c.g,
                  c.b, c.a / 255.0);
    return gtk_css_provider_load_from_data(css_, css, -1, nullptr);
}

bool MainWindow::set_webview_background_color(Rgba c) {
    GdkRGBA colour = to_gdk(c);
    webkit_web_view_set_background_color(view_, &colour);
    return true;
}

Json MainWindow::state() const {
    GdkRGBA window_colour{}, view_colour{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(gtk_widget_get_style_context(window_), GTK_STATE_FLAG_NORMAL,
                                           &window_colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    webkit_web_view_get_background_color(view_, &view_colour);
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    Json j = Json::object();
    j["label"] = label_;
    j["title"] = gtk_window_get_title(GTK_WINDOW(window_));
    j["maximized"] = gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
    j["width"] = width;
    j["height"] = height;
    j["dark"] = dark != FALSE;
    j["window_background"] = hex(window_colour);
    j["webview_background"] = hex(view_colour);
    j["uri"] = webkit_web_view_get_uri(view_) ? webkit_web_view_get_uri(view_) : "";
    j["crashes"] = crashes_;
    j["returns"] = returns_;
    return j;
}

}  // namespace ostrel
