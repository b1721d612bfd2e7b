/*
 * Native choosers and message boxes share one pattern. A heap record that holds the caller's
 * completion is connected as the response handler's data. The handler reads the answer, moves the
 * completion out, ends the dialog through close_answered_dialog (which disconnects by that
 * record), deletes the record, and calls the completion last. DialogFolders chooses each chooser's
 * starting folder and is told which paths were picked.
 */
#include "platform/gtk/gtk_dialogs.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "platform/plugins/home_dir.hpp"

namespace ostrel {

namespace {

// Each filter becomes one named GTK filter with one glob per extension, matching either case:
// "Pdf" gives "*.[pP][dD][fF]", and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // File systems here are case-sensitive; scanners write "PDF" as often as "pdf".
            std::string pattern = "*.";
            for (char c : ext) {
                // Only ASCII letters are bracketed, because OR-ing 0x20 or masking it off flips
                // case only for them and would turn other characters into different ones.
                bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                if (letter) {
                    pattern += '[';
                    pattern += static_cast<char>(c | 0x20);
                    pattern += static_cast<char>(c & ~0x20);
                    pattern += ']';
                } else {
                    pattern += c;
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// False when stat fails as well as when the path is not a directory, so missing paths count as no
// folder.
bool is_folder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Falls back to "/" when the home folder cannot be found.
std::string home_folder() {
    auto home = home_dir();
    return home.ok() ? *home : std::string("/");
}

// Uses the desktop's configured documents folder when there is one; otherwise home/Documents,
// whether or not it exists.
std::optional<std::string> documents_folder(const std::string& home) {
    if (const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return std::string(named);
    return (std::filesystem::path(home) / "Documents").string();
}

// Runs from the idle queue that close_answered_dialog schedules, once the event that produced the
// answer has been handled.
gboolean destroy_dialog(gpointer dialog) {
    if (GTK_IS_WIDGET(dialog)) gtk_widget_destroy(GTK_WIDGET(dialog));
    // A widget's: the reference taken when it answered; a native dialog's: its only one.
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

// Allocated in run_chooser and deleted in on_path_response; `chosen` tells the folder memory,
// `done` answers the caller.
struct PathCall {
    GtkFileChooserNative* chooser;
    GtkWindow* parent;
    std::function<void(const std::optional<std::string>&)> chosen;
    DialogService::PathDone done;
};

// Any response but accept, or an accept with no file name, leaves the path empty, so `done`
// receives no value.
void on_path_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* call = static_cast<PathCall*>(data);
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(call->chooser))) {
            // Names are shown and passed on as UTF-8, invalid bytes replaced.
            char* utf8 = g_utf8_make_valid(name, -1);
            path = utf8;
            g_free(utf8);
            g_free(name);
        }
    }
    // Moved out first so the completion survives the record being deleted, and it runs only after
    // the dialog is closed and the record freed.
    auto done = std::move(call->done);
    call->chosen(path);
    close_answered_dialog(G_OBJECT(call->chooser), call, call->parent);
    delete call;
    done(path);
}

// The chooser's only reference passes to this call; destroy_dialog drops it after the answer.
void run_chooser(GtkFileChooserNative* chooser, const DialogStart& start, GtkWindow* parent,
                 std::function<void(const std::optional<std::string>&)> chosen, DialogService::PathDone done) {
    auto* fc = GTK_FILE_CHOOSER(chooser);
    auto* call = new PathCall{chooser, parent, std::move(chosen), std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_path_response), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    // Set once the chooser is up: before, an open or folder chooser still starts on its list of
    // recent files whenever the desktop's settings say so.
    gtk_file_chooser_set_current_folder(fc, start.folder.c_str());
    if (!start.name.empty()) gtk_file_chooser_set_current_name(fc, start.name.c_str());
}

struct AnswerCall {
    GtkWindow* parent;
    DialogService::AnswerDone done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<AnswerCall*>(data);
    // Only OK and Yes count as yes; Cancel, No and closing the box all answer false.
    bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    auto done = std::move(call->done);
    close_answered_dialog(G_OBJECT(dialog), call, call->parent);
    delete call;
    done(yes);
}

}  // namespace

void close_answered_dialog(GObject* dialog, gpointer handler_data, GtkWindow* parent) {
    // A dialog answers once: a second response (a close while hiding) finds no handler.
    g_signal_handlers_disconnect_by_data(dialog, handler_data);
    // A message dialog gets an extra reference here so it stays alive, hidden, until
    // destroy_dialog destroys it and drops that reference.
    if (GTK_IS_WIDGET(dialog)) {
        g_object_ref(dialog);
        gtk_widget_hide(GTK_WIDGET(dialog));
    } else {
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    }
    // Destruction waits for idle, so the widget outlives the click or key press still being
    // handled.
    g_idle_add(destroy_dialog, dialog);
    if (parent) gtk_window_present(parent);
}

GtkDialogService::GtkDialogService()
    : folders_(home_folder(), documents_folder(home_folder()), is_folder) {}

void GtkDialogService::open(const OpenDialogOptions& o, PathDone done) {
    // A folder chooser gets no file filters (see below).
    auto action = o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = o.title ? o.title->c_str() : (o.directory ? "Choose a folder" : "Open");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent_, action, "_Open", "_Cancel");
    if (!o.directory) add_filters(GTK_FILE_CHOOSER(chooser), o.filters);
    // Copied because the options may be gone by the time the answer comes back.
    const bool directory = o.directory;
    run_chooser(chooser, folders_.for_open(o.default_path), parent_,
                [this, directory](const std::optional<std::string>& path) {
                    if (path) folders_.opened(*path, directory);
                },
                std::move(done));
}

void GtkDialogService::save(const SaveDialogOptions& o, PathDone done) {
    const char* title = o.title ? o.title->c_str() : "Save";
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* fc = GTK_FILE_CHOOSER(chooser);
    // GTK asks before an existing file is replaced, so an accepted path may name a file that
    // already exists.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    add_filters(fc, o.filters);
    run_chooser(chooser, folders_.for_save(o.default_path), parent_,
                [this](const std::optional<std::string>& path) {
                    if (path) folders_.saved(*path);
                },
                std::move(done));
}

void GtkDialogService::message(const MessageDialogOptions& o, AnswerDone done) {
    GtkMessageType type = o.kind == MessageDialogOptions::Kind::Error     ? GTK_MESSAGE_ERROR
                          : o.kind == MessageDialogOptions::Kind::Warning ? GTK_MESSAGE_WARNING
                                                                          : GTK_MESSAGE_INFO;
    GtkButtonsType buttons = o.buttons == MessageDialogOptions::Buttons::YesNo      ? GTK_BUTTONS_YES_NO
                             : o.buttons == MessageDialogOptions::Buttons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                                    : GTK_BUTTONS_OK;
    // The message goes through "%s" so any percent signs in it are shown as written.
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, type, buttons, "%s", o.message.c_str());
    if (o.title) gtk_window_set_title(GTK_WINDOW(dialog), o.title->c_str());
    // The record is the handler's data, which close_answered_dialog later uses to disconnect this
    // handler.
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), (new AnswerCall{parent_, std::move(done)}));
    // Returns at once; the answer arrives through on_message_response.
    gtk_widget_show(dialog);
}

}  // namespace ostrel
