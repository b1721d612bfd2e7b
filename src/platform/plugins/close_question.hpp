#pragma once
// What the window asks before it closes while the page has work in flight. The page states the
// question whenever its work starts or changes and withdraws it when the work is over; the
// window puts it to the user itself, so closing works the same whatever the page is doing, and a
// page that is gone (reloaded, crashed) asks nothing.
#include <optional>
#include <string>

#include "platform/core/router.hpp"

namespace ostrel {

struct CloseQuestion {
    std::string title;    // "Stop scanning and quit?"
    std::string message;  // what happens to the work in flight
    std::string quit;     // the button that closes
    std::string stay;     // the button that keeps the window open, the default
    bool operator==(const CloseQuestion&) const = default;
};

// Held on the main thread: set by the page, read by the window when it is asked to close.
class CloseGuard {
public:
    const std::optional<CloseQuestion>& question() const { return question_; }
    void set(std::optional<CloseQuestion> question) { question_ = std::move(question); }
    void clear() { question_.reset(); }

private:
    std::optional<CloseQuestion> question_;
};

// "window.set_close_question" {title, message, quit, stay}: asks that question before closing;
// without a title (absent or null), closing asks nothing again.
void add_close_question_command(Router& router, CloseGuard& guard);

}  // namespace ostrel
