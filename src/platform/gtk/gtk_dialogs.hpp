#pragma once
// Native file choosers and message boxes, run asynchronously on the main thread.
#include <gtk/gtk.h>

#include "platform/plugins/dialog.hpp"
#include "platform/plugins/dialog_folders.hpp"

namespace ostrel {

class GtkDialogService final : public DialogService {
public:
    GtkDialogService();
    // `parent` may be null until the window exists; dialogs are then unparented.
    void set_parent(GtkWindow* parent) { parent_ = parent; }
    void open(const OpenDialogOptions& options, PathDone done) override;
    void save(const SaveDialogOptions& options, PathDone done) override;
    void message(const MessageDialogOptions& options, AnswerDone done) override;

private:
    GtkWindow* parent_ = nullptr;
    DialogFolders folders_;
};

// Ends a dialog that has answered. Its answer comes from inside the click or key press on one of
// its buttons; the dialog is hidden at once but destroyed only once that event has been handled,
// and the parent window gets the input back, so the next click on the page is not lost.
// `handler_data`: what its response handler was connected with.
void close_answered_dialog(GObject* dialog, gpointer handler_data, GtkWindow* parent);

}  // namespace ostrel
