#pragma once
// Key-value store files: one JSON object per file, kept under the application's data folder.
// The page and the native side share one instance per file, so a native read sees the page's writes.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

class KvStore {
public:
    // Reads the file: a missing file gives an empty store; a file that is not a JSON object is
    // moved aside to "<file>.corrupt" and the store starts empty, so later saves still work.
    static Result<std::shared_ptr<KvStore>> load(std::filesystem::path file);

    std::optional<nlohmann::ordered_json> get(std::string_view key) const;
    void set(std::string_view key, nlohmann::ordered_json value);
    bool remove(std::string_view key);  // false when the key was absent
    bool has(std::string_view key) const;
    std::vector<std::string> keys() const;

    // Writes the whole store atomically (temporary file, fsync, rename), readable by the owner only.
    Status save() const;

    const std::filesystem::path& file() const { return file_; }

private:
    explicit KvStore(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::ordered_json data_ = nlohmann::ordered_json::object();
};

// Store names are plain file names ("theme.json"): letters, digits, ".", "_" and "-", not all dots.
Status validate_store_name(std::string_view name);

class StoreRegistry {
public:
    // `folder`: the application's data folder ("$XDG_DATA_HOME/com.ostrel-desktop").
    explicit StoreRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Result<std::shared_ptr<KvStore>> open(std::string_view name);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<KvStore>, std::less<>> open_;
};

}  // namespace ostrel
