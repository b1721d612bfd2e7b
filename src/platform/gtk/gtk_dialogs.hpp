#pragma once
// Native file choosers and message boxes, run asynchronously on the main thread.
#include <gtk/gtk.h>

#include "platform/plugins/dialog.hpp"

namespace ostrel {

class GtkDialogService final : public DialogService {
public:
    // `parent` may be null until the window exists; dialogs are then unparented.
    void set_parent(GtkWindow* parent) { parent_ = parent; }
    void open(const OpenDialogOptions& options, PathDone done) override;
    void save(const SaveDialogOptions& options, PathDone done) override;
    void message(const MessageDialogOptions& options, AnswerDone done) override;

private:
    GtkWindow* parent_ = nullptr;
};

}  // namespace ostrel
