/*
 * Keeps blank pages as files in a "blank_pages" folder under the app cache dir, one file per
 * identifier. Both store_blank_page and cached_blank_page get their path from blank_page_path,
 * which creates that folder and checks the identifier first. Storing decodes base64 and writes the
 * bytes atomically. Lookup only checks that the file exists.
 */
#include "commands/blank_store.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "commands/fs_ops.hpp"
#include "commands/utf8_text.hpp"
#include "platform/core/base64.hpp"

namespace ostrel::commands {

// Allows only ASCII letters, digits and "-", so an identifier can never hold "/" or "." and name a
// place outside the folder. An empty identifier is refused.
bool is_blank_page_identifier(std::string_view uuid) {
    if (uuid.empty()) return false;
    for (const char c : uuid) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

Result<std::string> blank_page_path(const AppHandle& app, std::string_view uuid) {
    auto cache = app.cache_dir();
    if (!cache) return fail("no app cache dir: " + cache.error());
    const std::string folder = (*cache / "blank_pages").string();
    if (const int err = system_fs().make_dirs(folder); err != 0) {
        return fail("failed to create " + folder + ": " + os_error_text(err));
    }
    if (!is_blank_page_identifier(uuid)) return fail("invalid blank page identifier");
    // For example, identifier "ab-12" gives "<cache>/blank_pages/ab-12".
    return folder + "/" + std::string(uuid);
}

Result<std::string> store_blank_page(const AppHandle& app, std::string_view uuid, std::string_view base64_bytes) {
    OSTREL_TRY(path, blank_page_path(app, uuid));
    auto bytes = base64_decode_checked(base64_bytes);
    if (!bytes) return fail("blank page was not valid base64: " + bytes.error());
    // Decoded bytes of length zero are refused, so no empty file is ever stored.
    if (bytes->empty()) return fail("blank page was empty: nothing was stored");
    const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (const auto failure = write_file_atomic(system_fs(), path, contents)) {
        return fail("failed to write " + path + ": " + os_error_text(failure->err));
    }
    return lossy_utf8(path);
}

Result<std::optional<std::string>> cached_blank_page(const AppHandle& app, std::string_view uuid) {
    OSTREL_TRY(path, blank_page_path(app, uuid));
    struct stat st {};
    // Any stat failure, not only a missing file, is answered as "not cached" rather than as an
    // error.
    if (::stat(path.c_str(), &st) != 0) return std::optional<std::string>();
    return std::optional<std::string>(lossy_utf8(path));
}

}  // namespace ostrel::commands
