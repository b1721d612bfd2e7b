/*
 * Keeps JSON key-value stores on disk, one file each, and hands out one shared instance per file
 * name. StoreRegistry validates the name, then either reuses an open instance or loads the file
 * from its folder. KvStore guards its in-memory object with a mutex and touches disk only in save.
 * save writes a 0600 temporary file in a 0700 folder, fsyncs it and renames it over the store, so
 * a reader sees either the whole old file or the whole new one.
 */
#include "platform/plugins/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// Loops because write may take only part of the buffer. EINTR is retried; any other error returns
// false with errno left for the caller.
bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Parent folders get default permissions, and errors creating them are ignored; only the last
// folder is made 0700. An existing folder keeps its mode.
Status ensure_private_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
    if (!fs::is_directory(folder, ec)) return fail("not a folder");
    return ok_status();
}

}  // namespace

Result<std::shared_ptr<KvStore>> KvStore::load(fs::path file) {
    std::shared_ptr<KvStore> store(new KvStore(file));
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // ifstream does not promise to set errno, so the exists check backs it up. Either way, a
        // missing file gives an empty store.
        if (errno == ENOENT || !fs::exists(file)) return store;
        return fail("failed to read store " + file.filename().string() + ": " + errno_text(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail("failed to read store " + file.filename().string() + ": read error");
    // Parses without exceptions. Anything that is not an object, an array for example, is moved
    // aside.
    auto parsed = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        store->data_ = std::move(parsed);
        return store;
    }
    // Keep the unreadable content for inspection instead of overwriting it on the next save.
    fs::path aside = file;
    aside += ".corrupt";
    std::error_code ec;
    fs::rename(file, aside, ec);
    return store;
}

std::optional<nlohmann::ordered_json> KvStore::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

void KvStore::set(std::string_view key, nlohmann::ordered_json value) {
    std::lock_guard lock(mutex_);
    data_[std::string(key)] = std::move(value);
}

bool KvStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    return data_.erase(std::string(key)) > 0;
}

bool KvStore::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return data_.contains(key);
}

std::vector<std::string> KvStore::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : data_.items()) out.push_back(k);
    return out;
}

Status KvStore::save() const {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        // Serialises under the lock and writes without it, so get and set never wait on disk I/O.
        // Invalid UTF-8 is replaced instead of throwing.
        text = data_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    const std::string name = file_.filename().string();
    auto failed = [&](const std::string& why) { return fail("failed to save store " + name + ": " + why); };
    if (auto st = ensure_private_folder(file_.parent_path()); !st.ok()) return failed(st.error());

    std::string tmp = (file_.parent_path() / ("." + name + ".XXXXXX")).string();
    // mkstemp rewrites the XXXXXX inside tmp, so tmp holds the real name used by rename and
    // unlink.
    int fd = ::mkstemp(tmp.data());  // created 0600
    if (fd < 0) return failed(errno_text(errno));
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    // Captured before close can overwrite errno.
    int err = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        if (ok) err = errno;
        ::unlink(tmp.c_str());
        return failed(errno_text(err));
    }
    // Syncing the folder makes the rename durable. A failure here is not reported, because the
    // file is already in place.
    int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok_status();
}

Status validate_store_name(std::string_view name) {
    bool all_dots = true;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain) return fail("invalid store name: " + std::string(name));
        if (c != '.') all_dots = false;
    }
    // Checked after the loop so that "", "." and ".." are refused. Slashes fail the character
    // test, which keeps the file inside the folder.
    if (name.empty() || all_dots) return fail("invalid store name: " + std::string(name));
    return ok_status();
}

Result<std::shared_ptr<KvStore>> StoreRegistry::open(std::string_view name) {
    if (auto st = validate_store_name(name); !st.ok()) return std::move(st).take_error();
    std::lock_guard lock(mutex_);
    // The lock is held across the load, so two concurrent opens of one name end up with the same
    // instance.
    if (auto it = open_.find(name); it != open_.end()) return it->second;
    auto store = KvStore::load(folder_ / name);
    if (!store.ok()) return store;
    open_.emplace(std::string(name), *store);
    return store;
}

}  // namespace ostrel
