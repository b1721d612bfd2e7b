#include "commands/reading/blank_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/folders.hpp"
#include "common/fs_ops.hpp"
#include "common/utf8_text.hpp"
#include "common/base64.hpp"
#include "common/echo.hpp"

namespace ostrel {

bool is_blank_page_identifier(std::string_view uuid) {
    if (uuid.empty()) return false;
    for (const char c : uuid) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

Result<std::string> blank_page_path(const CacheFolder& cache_folder, std::string_view uuid) {
    auto cache = cache_folder();
    if (!cache) return fail("no app cache dir: " + cache.error());
    const std::string folder = (*cache / "blank_pages").string();
    if (const int err = system_fs().make_dirs(folder); err != 0) {
        return fail("failed to create " + folder + ": " + os_error_text(err));
    }
    if (!is_blank_page_identifier(uuid)) return fail("invalid blank page identifier");
    return folder + "/" + std::string(uuid);
}

Result<std::string> store_blank_page(const CacheFolder& cache_folder, std::string_view uuid, std::string_view base64_bytes) {
    OSTREL_TRY(path, blank_page_path(cache_folder, uuid));
    // Not only at start-up: a process that runs commands alone never starts up the window.
    sweep_blank_page_temporaries(cache_folder);
    auto bytes = base64_decode_checked(base64_bytes);
    if (!bytes) return fail("blank page was not valid base64: " + bytes.error());
    if (bytes->empty()) return fail("blank page was empty: nothing was stored");
    const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (const auto failure = write_file_atomic(system_fs(), path, contents)) {
        return fail("failed to write " + echoed(path) + ": " + os_error_text(failure->err));
    }
    return lossy_utf8(path);
}

Result<std::optional<std::string>> cached_blank_page(const CacheFolder& cache_folder, std::string_view uuid) {
    OSTREL_TRY(path, blank_page_path(cache_folder, uuid));
    // Only a stored file is a cached page: a folder or other entry in the way is a miss, and the
    // store that follows says why it cannot write there.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::optional<std::string>();
    return std::optional<std::string>(lossy_utf8(path));
}

void sweep_blank_page_temporaries(const CacheFolder& cache_folder) {
    const auto cache = cache_folder();
    if (!cache) return;
    const std::string folder = (*cache / "blank_pages").string();
    sweep_left_behind(system_fs(), folder, EntryKind::file, [](std::string_view name) {
        // An identifier never holds ".", so "<identifier>.tmp.<suffix>" is only ever a temporary.
        const auto dot = name.find(".tmp.");
        return dot != std::string_view::npos && is_blank_page_identifier(name.substr(0, dot));
    });
}

}  // namespace ostrel
