#pragma once
// Native dialogs the page asks for: pick a file or folder, pick where to save, and message boxes
// (message, ask, confirm). Answers arrive through a callback so the window's implementation can
// run its dialog asynchronously on the main thread. For tests, a scripted stand-in answers from a
// script file named by OSTREL_DIALOG_SCRIPT instead of showing anything.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/plugins/os_info.hpp"

namespace ostrel {

struct DialogFilter {
    std::string name;                     // "PDF"
    std::vector<std::string> extensions;  // {"pdf"}, without dots
};

struct OpenDialogOptions {
    bool directory = false;
    std::vector<DialogFilter> filters;
    std::optional<std::string> default_path;
    std::optional<std::string> title;
};

struct SaveDialogOptions {
    std::vector<DialogFilter> filters;
    std::optional<std::string> default_path;  // a folder, or a folder and file name
    std::optional<std::string> title;
};

struct MessageDialogOptions {
    enum class Kind { Info, Warning, Error };
    enum class Buttons { Ok, OkCancel, YesNo };  // message, confirm, ask
    std::string message;
    std::optional<std::string> title;
    Kind kind = Kind::Info;
    Buttons buttons = Buttons::Ok;
};

class DialogService {
public:
    using PathDone = std::function<void(Result<std::optional<std::string>>)>;  // none: cancelled
    using AnswerDone = std::function<void(Result<bool>)>;  // Ok, Yes: true; Cancel, No, closed: false
    virtual ~DialogService() = default;
    virtual void open(const OpenDialogOptions& options, PathDone done) = 0;
    virtual void save(const SaveDialogOptions& options, PathDone done) = 0;
    virtual void message(const MessageDialogOptions& options, AnswerDone done) = 0;
};

// Answers from a script, one line per dialog, in order:
//   open <path> | open cancel | save <path> | save cancel | message ok | message yes | message no | message cancel
// A dialog of another kind than the next line, or past the end, is answered with an error.
class ScriptedDialogService : public DialogService {
public:
    explicit ScriptedDialogService(std::vector<std::string> lines);
    static Result<std::unique_ptr<ScriptedDialogService>> from_file(const std::string& path);

    void open(const OpenDialogOptions& options, PathDone done) override;
    void save(const SaveDialogOptions& options, PathDone done) override;
    void message(const MessageDialogOptions& options, AnswerDone done) override;

    // One line per dialog shown, e.g. "open directory filters=PDF:pdf", for tests to check.
    std::vector<std::string> asked() const;

private:
    Result<std::string> next(const std::string& kind, std::string description);

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::size_t at_ = 0;
    std::vector<std::string> asked_;
};

// The scripted stand-in when OSTREL_DIALOG_SCRIPT is set, else null (the window's dialogs are used).
Result<std::unique_ptr<DialogService>> dialog_service_from_environment(const EnvLookup& env = process_environment());

}  // namespace ostrel
