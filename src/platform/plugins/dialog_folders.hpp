#pragma once
// Where the file dialogs open. Never on the chooser's list of recent files, where a typed path
// does not navigate and no folder can be chosen, but on a real folder: the one the page names,
// else the one last chosen in a dialog of the same kind, else the user's own folders.
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

struct DialogStart {
    std::string folder;
    std::string name;  // the suggested file name of a save dialog; empty for none
};

class DialogFolders {
public:
    using IsFolder = std::function<bool(const std::string&)>;
    // `documents`: the user's documents folder, when the desktop names one.
    DialogFolders(std::string home, std::optional<std::string> documents, IsFolder is_folder);

    // `default_path` as the page gives it: a folder or file, absolute or "~/..." (the form the
    // stored scan folders take); a folder that no longer exists starts at its nearest parent.
    DialogStart for_open(const std::optional<std::string>& default_path) const;
    // `default_path` may be a bare file name: it is suggested in the last folder saved to, else in
    // the documents folder, else at home.
    DialogStart for_save(const std::optional<std::string>& default_path) const;

    void opened(const std::string& chosen, bool directory);
    void saved(const std::string& chosen);

private:
    std::string absolute(const std::string& path) const;
    std::optional<std::string> existing_folder(std::string path) const;
    std::string first_folder(std::initializer_list<std::optional<std::string>> candidates) const;

    std::string home_;
    std::optional<std::string> documents_;
    IsFolder is_folder_;
    std::optional<std::string> last_opened_;
    std::optional<std::string> last_saved_;
};

}  // namespace ostrel
