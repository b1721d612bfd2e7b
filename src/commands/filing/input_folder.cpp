#include "commands/filing/input_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "commands/filing/claims.hpp"
#include "common/folders.hpp"
#include "common/fs_ops.hpp"
#include "common/path_names.hpp"
#include "common/utf8_text.hpp"

namespace ostrel {
namespace {

// Whole seconds from `then` to `now`; negative when `then` lies in the future.
std::int64_t whole_seconds_between(const std::timespec& then, const std::timespec& now) {
    std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(then.tv_sec);
    if (now.tv_nsec < then.tv_nsec) seconds -= 1;
    return seconds;
}

// Regular files, or links that lead to one: a folder or a dangling link could never be
// filed, and being first in order it would block every later file.
bool is_regular_or_link_to_one(int dir_fd, const char* name, const struct stat& own) {
    if (S_ISREG(own.st_mode)) return true;
    if (!S_ISLNK(own.st_mode)) return false;
    struct stat target {};
    return fstatat(dir_fd, name, &target, 0) == 0 && S_ISREG(target.st_mode);
}

bool ends_with_eof_marker(int dir_fd, const char* name) {
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    bool found = false;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::size_t want = size < kEofMarkerWindow ? static_cast<std::size_t>(size) : kEofMarkerWindow;
        std::string tail(want, '\0');
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = pread(fd, tail.data() + got, want - got, static_cast<off_t>(size - want + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        tail.resize(got);
        found = tail.find("%%EOF") != std::string::npos;
    }
    close(fd);
    return found;
}

}  // namespace

std::timespec wall_clock_now() {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool is_pdf_name(std::string_view name) { return has_extension_ignoring_case(name, "pdf"); }

Result<std::uint32_t> count_input_pdfs(const std::string& input_folder) {
    FolderListing listing(input_folder);
    if (!listing) return fail("cannot read watch folder: " + os_error_text(listing.open_error()));
    std::uint32_t count = 0;
    // A failing read ends the listing (the stream cannot be resumed past it), so the count
    // stands at the entries read so far.
    while (const dirent* entry = listing.next()) {
        if (is_pdf_name(entry->d_name) && count < UINT32_MAX) ++count;
    }
    return count;
}

Result<std::optional<std::string>> next_pending_file(const std::string& input_folder,
                                                     const ReferenceClock& clock,
                                                     const std::vector<std::string>& skip,
                                                     const Station& station) {
    FolderListing listing(input_folder);
    if (!listing) return fail("failed to read input folder: " + os_error_text(listing.open_error()));
    std::vector<std::string> names;
    std::vector<std::string> claims;
    for (;;) {
        const dirent* entry = listing.next();
        if (!entry) {
            if (listing.read_error() != 0) return fail("failed to read directory entry: " + os_error_text(listing.read_error()));
            break;
        }
        if (is_pdf_name(entry->d_name)) names.emplace_back(entry->d_name);
        else if (is_input_claim_name(entry->d_name)) claims.emplace_back(entry->d_name);
    }
    // A claim whose input is gone was left by a filing cut short; once its station is gone too
    // (release_claim tells), nothing will ever clear it but this.
    for (const std::string& claim : claims) {
        const bool input_listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return file_name(input_claim_path(join_path(input_folder, name))) == claim;
        });
        if (!input_listed) release_claim(join_path(input_folder, claim), station);
    }
    // Taken once the names are in hand, so every entry is judged against the same moment.
    const std::timespec now = clock();
    const int dir_fd = listing.fd();

    struct Settled {
        std::string text, path, name;  // path text, path, name in the folder
    };
    std::vector<Settled> settled;
    for (const std::string& entry_name : names) {
        const char* name = entry_name.c_str();
        struct stat own {};
        if (fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            // Filed, moved or deleted since the listing: it is no longer waiting.
            if (errno == ENOENT) continue;
            return fail("failed to read file metadata: " + os_error_text(errno));
        }
        const std::int64_t age = whole_seconds_between(own.st_mtim, now);
        if (age < kSettleSeconds) continue;
        if (!is_valid_utf8(name) || !is_regular_or_link_to_one(dir_fd, name, own)) continue;
        if (age < kUnfinishedFileGraceSeconds && !ends_with_eof_marker(dir_fd, name)) continue;

        std::string path = lossy_utf8(join_path(input_folder, name));
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) continue;
        settled.push_back({std::move(path), join_path(input_folder, name), entry_name});
    }
    std::sort(settled.begin(), settled.end(), [](const Settled& a, const Settled& b) { return a.text < b.text; });
    for (auto& [text, path, name] : settled) {
        // A claim that cannot be made at all (a folder this computer may only read) is not this
        // command's to report: the filing meets the same fault and says what it is.
        const std::string claim = input_claim_path(path);
        const ClaimOutcome outcome = take_claim(claim, station);
        if (outcome.state == ClaimOutcome::lost) continue;
        // Another station may have filed the input and released its claim between the listing and
        // our claim: the claim is then ours, but the sheet is already filed.
        struct stat own {};
        if (outcome.state == ClaimOutcome::held && fstatat(dir_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            release_claim(claim, station);
            continue;
        }
        return std::optional<std::string>(std::move(text));
    }
    return std::optional<std::string>();
}

namespace {

std::string_view reason_text(StrayReason reason) {
    switch (reason) {
        case StrayReason::not_pdf: return "not_pdf";
        case StrayReason::name_not_utf8: return "name_not_utf8";
        case StrayReason::folder: return "folder";
        case StrayReason::not_a_file: return "not_a_file";
    }
    return "not_a_file";
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const StrayFiles& strays) {
    auto groups = nlohmann::ordered_json::array();
    for (const StrayGroup& group : strays.groups)
        groups.push_back({{"reason", reason_text(group.reason)}, {"count", group.count}, {"names", group.names}});
    json = {{"count", strays.count}, {"pdf_named", strays.pdf_named}, {"groups", std::move(groups)}};
}

Result<StrayFiles> stray_input_files(const std::string& input_folder, const ReferenceClock& clock) {
    FolderListing listing(input_folder);
    if (!listing) return fail("cannot read watch folder: " + os_error_text(listing.open_error()));
    std::vector<std::string> names;
    while (const dirent* entry = listing.next()) names.emplace_back(entry->d_name);
    const std::timespec now = clock();
    const int dir_fd = listing.fd();

    std::vector<std::pair<StrayReason, std::string>> found;
    StrayFiles strays;
    for (const std::string& entry_name : names) {
        const char* name = entry_name.c_str();
        const bool pdf = is_pdf_name(name);
        if (!pdf && entry_name.front() == '.') continue;
        struct stat own {};
        if (fstatat(dir_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (whole_seconds_between(own.st_mtim, now) < kSettleSeconds) continue;
        StrayReason reason;
        if (is_folder(join_path(input_folder, entry_name))) reason = StrayReason::folder;
        else if (!pdf) reason = StrayReason::not_pdf;
        else if (!is_regular_or_link_to_one(dir_fd, name, own)) reason = StrayReason::not_a_file;
        else if (!is_valid_utf8(entry_name)) reason = StrayReason::name_not_utf8;
        else continue;
        found.emplace_back(reason, lossy_utf8(entry_name));
        ++strays.count;
        if (pdf) ++strays.pdf_named;
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const StrayReason reason :
         {StrayReason::not_pdf, StrayReason::name_not_utf8, StrayReason::folder, StrayReason::not_a_file}) {
        StrayGroup group{reason, 0, {}};
        for (const auto& [why, name] : found) {
            if (why != reason) continue;
            if (group.names.size() < kStrayNamesPerGroup) group.names.push_back(name);
            ++group.count;
        }
        if (group.count > 0) strays.groups.push_back(std::move(group));
    }
    return strays;
}

}  // namespace ostrel
