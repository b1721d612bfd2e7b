/*
 * Answers dialogs from a script instead of showing them. from_file loads the script's non-empty
 * lines, and each open, save or message call takes the next line through next. next records a
 * description of the dialog and checks that the line begins with the dialog's kind. The callback
 * runs before the method returns, with the rest of the line as the answer.
 * dialog_service_from_environment builds this service only when OSTREL_DIALOG_SCRIPT names a file.
 */
#include "platform/plugins/dialog.hpp"

#include <fstream>

namespace ostrel {
namespace {

// Builds the suffix recorded in asked(). For filters PDF {pdf} and Images {png, jpg} it gives "
// filters=PDF:pdf,Images:png;jpg"; with no filters it is empty.
std::string describe_filters(const std::vector<DialogFilter>& filters) {
    std::string text;
    for (const auto& f : filters) {
        text += text.empty() ? " filters=" : ",";
        text += f.name + ":";
        for (std::size_t i = 0; i < f.extensions.size(); ++i) text += (i ? ";" : "") + f.extensions[i];
    }
    return text;
}

}  // namespace

ScriptedDialogService::ScriptedDialogService(std::vector<std::string> lines) : lines_(std::move(lines)) {}

Result<std::unique_ptr<ScriptedDialogService>> ScriptedDialogService::from_file(const std::string& path) {
    std::ifstream file(path);
    if (!file) return fail("cannot read the dialog script " + path);
    std::vector<std::string> lines;
    // Blank lines are dropped, so they never count as an answer.
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return std::make_unique<ScriptedDialogService>(std::move(lines));
}

Result<std::string> ScriptedDialogService::next(const std::string& kind, std::string description) {
    std::lock_guard lock(mutex_);
    // The description is recorded before any check, so a dialog answered with an error still shows
    // up in asked().
    asked_.push_back(std::move(description));
    if (at_ >= lines_.size()) return fail("dialog script: no answer left for a " + kind + " dialog");
    const std::string& line = lines_[at_];
    // The kind and a space must lead the line. For kind "open", "open /tmp/a" passes, while "save
    // /tmp/a" or "opener x" fails.
    if (!line.starts_with(kind + " "))
        return fail("dialog script: a " + kind + " dialog was shown, the script expected: " + line);
    // The position moves only on a match, so a mismatched line stays the next expected answer.
    ++at_;
    return line.substr(kind.size() + 1);
}

void ScriptedDialogService::open(const OpenDialogOptions& options, PathDone done) {
    auto answer = next("open", std::string("open") + (options.directory ? " directory" : " file") +
                                   describe_filters(options.filters));
    if (!answer.ok()) return done(std::move(answer).take_error());
    // An answer of exactly "cancel" means the user cancelled; any other text is taken as the
    // chosen path.
    if (*answer == "cancel") return done(std::optional<std::string>());
    done(std::optional<std::string>(*answer));
}

void ScriptedDialogService::save(const SaveDialogOptions& options, PathDone done) {
    auto answer = next("save", "save" + (options.default_path ? " default=" + *options.default_path : std::string()) +
                                   describe_filters(options.filters));
    if (!answer.ok()) return done(std::move(answer).take_error());
    if (*answer == "cancel") return done(std::optional<std::string>());
    done(std::optional<std::string>(*answer));
}

void ScriptedDialogService::message(const MessageDialogOptions& options, AnswerDone done) {
    auto answer = next("message", "message " + options.message);
    if (!answer.ok()) return done(std::move(answer).take_error());
    // Only "ok" and "yes" give true; "no", "cancel" and any other word give false.
    done(*answer == "ok" || *answer == "yes");
}

std::vector<std::string> ScriptedDialogService::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

Result<std::unique_ptr<DialogService>> dialog_service_from_environment(const EnvLookup& env) {
    auto script = env("OSTREL_DIALOG_SCRIPT");
    // An unset or empty variable gives null, not an error, so the caller falls back to the
    // window's dialogs.
    if (!script || script->empty()) return std::unique_ptr<DialogService>();
    OSTREL_TRY(service, ScriptedDialogService::from_file(*script));
    return std::unique_ptr<DialogService>(std::move(service));
}

}  // namespace ostrel
