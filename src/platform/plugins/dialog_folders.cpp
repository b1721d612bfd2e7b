/*
 * Chooses the folder a file dialog starts in and, for a save dialog, the suggested file name. A
 * path the page gives is expanded from "~" by absolute and walked up to an existing folder by
 * existing_folder. Otherwise first_folder falls back to the folder of the last choice of the same
 * kind, the documents folder for save, then home. opened and saved record those choices, so later
 * dialogs start there only if they are called once a dialog returns a path. Whether a folder
 * exists is asked only through the injected is_folder.
 */
#include "platform/plugins/dialog_folders.hpp"

#include <filesystem>

namespace ostrel {

namespace {

std::string parent_of(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

DialogFolders::DialogFolders(std::string home, std::optional<std::string> documents, IsFolder is_folder)
    : home_(std::move(home)), documents_(std::move(documents)), is_folder_(std::move(is_folder)) {}

std::string DialogFolders::absolute(const std::string& path) const {
    // Only "~" and "~/..." are expanded; "~name" and relative paths are returned as given.
    if (path == "~") return home_;
    if (path.starts_with("~/")) return (std::filesystem::path(home_) / path.substr(2)).string();
    return path;
}

// The folder itself or its nearest parent that exists; never the file system's root, which is
// no place to start looking for scans.
std::optional<std::string> DialogFolders::existing_folder(std::string path) const {
    // A relative path gives nullopt. For "/home/u/gone/x/" with gone missing, it checks
    // "/home/u/gone/x" and "/home/u/gone", then returns "/home/u".
    while (!path.empty() && path.front() == '/') {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path == "/") return std::nullopt;
        if (is_folder_(path)) return path;
        path = parent_of(path);
    }
    return std::nullopt;
}

std::string DialogFolders::first_folder(std::initializer_list<std::optional<std::string>> candidates) const {
    for (const auto& c : candidates)
        if (c && is_folder_(*c)) return *c;
    return home_;
}

DialogStart DialogFolders::for_open(const std::optional<std::string>& default_path) const {
    if (default_path && !default_path->empty())
        if (auto named = existing_folder(absolute(*default_path))) return {*named, ""};
    return {first_folder({last_opened_}), ""};
}

DialogStart DialogFolders::for_save(const std::optional<std::string>& default_path) const {
    if (!default_path || default_path->empty()) return {first_folder({last_saved_, documents_}), ""};
    const std::string path = absolute(*default_path);
    // An absolute path naming an existing folder starts there, with no suggested name.
    if (path.front() == '/' && is_folder_(path)) return {path, ""};
    const std::string name = file_name_of(path);
    if (path.front() == '/')
        if (auto parent = existing_folder(parent_of(path))) return {*parent, name};
    // A bare name such as "scan.pdf" is suggested in the last folder saved to, else documents,
    // else home.
    return {first_folder({last_saved_, documents_}), name};
}

void DialogFolders::opened(const std::string& chosen, bool directory) {
    // For a file choice, the folder that holds it is remembered.
    last_opened_ = directory ? chosen : parent_of(chosen);
}

void DialogFolders::saved(const std::string& chosen) { last_saved_ = parent_of(chosen); }

}  // namespace ostrel
