#include "platform/gtk/gtk_dialogs.hpp"

#include <filesystem>

namespace ostrel {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // File systems here are case-sensitive; scanners write "PDF" as often as "pdf".
            std::string pattern = "*.";
            for (char c : ext) {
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

struct PathCall {
    GtkFileChooserNative* chooser;
    DialogService::PathDone done;
};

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
    auto done = std::move(call->done);
    g_object_unref(call->chooser);
    delete call;
    done(path);
}

void run_chooser(GtkFileChooserNative* chooser, DialogService::PathDone done) {
    auto* call = new PathCall{chooser, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_path_response), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct AnswerCall {
    DialogService::AnswerDone done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<AnswerCall*>(data);
    bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    auto done = std::move(call->done);
    delete call;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    done(yes);
}

}  // namespace

void GtkDialogService::open(const OpenDialogOptions& o, PathDone done) {
    auto action = o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = o.title ? o.title->c_str() : (o.directory ? "Choose a folder" : "Open");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent_, action, "_Open", "_Cancel");
    if (!o.directory) add_filters(GTK_FILE_CHOOSER(chooser), o.filters);
    if (o.default_path) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), o.default_path->c_str());
    run_chooser(chooser, std::move(done));
}

void GtkDialogService::save(const SaveDialogOptions& o, PathDone done) {
    const char* title = o.title ? o.title->c_str() : "Save";
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    add_filters(fc, o.filters);
    if (o.default_path) {
        std::error_code ec;
        std::filesystem::path p(*o.default_path);
        if (std::filesystem::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(fc, p.c_str());
        } else {
            if (p.has_parent_path()) gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
            gtk_file_chooser_set_current_name(fc, p.filename().c_str());
        }
    }
    run_chooser(chooser, std::move(done));
}

void GtkDialogService::message(const MessageDialogOptions& o, AnswerDone done) {
    GtkMessageType type = o.kind == MessageDialogOptions::Kind::Error     ? GTK_MESSAGE_ERROR
                          : o.kind == MessageDialogOptions::Kind::Warning ? GTK_MESSAGE_WARNING
                                                                          : GTK_MESSAGE_INFO;
    GtkButtonsType buttons = o.buttons == MessageDialogOptions::Buttons::YesNo      ? GTK_BUTTONS_YES_NO
                             : o.buttons == MessageDialogOptions::Buttons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                                    : GTK_BUTTONS_OK;
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, type, buttons, "%s", o.message.c_str());
    if (o.title) gtk_window_set_title(GTK_WINDOW(dialog), o.title->c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new AnswerCall{std::move(done)});
    gtk_widget_show(dialog);
}

}  // namespace ostrel
