/*
 * Implements claims as small files made by an exclusive create, each holding three lines: station
 * id, host and pid. take_claim tries the create; when the file exists it reads it back. Its own
 * text means held (and touched), a live holder means lost, and an abandoned claim is renamed
 * aside, checked and removed before the create is retried, at most four times. The other public
 * functions judge a claim with read_claim and abandoned without taking it. A claim's age is its
 * modification time, which touch refreshes.
 */
#include "common/claim.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "common/fs_ops.hpp"

namespace ostrel {
namespace {

struct ClaimFile {
    std::string text;
    std::int64_t age_seconds = 0;
};

// The claim's text and age; none when there is no claim (or it cannot be read: then nobody can
// tell whose it is, and it is treated as gone only through the age rules of its next reader).
std::optional<ClaimFile> read_claim(const std::string& path, int* err = nullptr) {
    // O_NOFOLLOW refuses a symbolic link at the claim path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (err) *err = errno;
        return std::nullopt;
    }
    ClaimFile claim;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        std::timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Age in whole seconds; it stays 0 when fstat fails, so such a claim counts as fresh.
        claim.age_seconds = static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
    std::array<char, 512> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) claim.text.assign(buffer.data(), static_cast<std::size_t>(n));
    ::close(fd);
    return claim;
}

// The value of the line starting "<key> ", or empty.
std::string field(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline ends at the end of the text: find returns npos and min
        // clamps it.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return {};
}

bool abandoned(const ClaimFile& claim, const Station& station) {
    const std::string id = field(claim.text, "station");
    const std::string host = field(claim.text, "host");
    const std::string pid_text = field(claim.text, "pid");
    // A claim lacking any field is judged by age alone: still incomplete after
    // kUnwrittenClaimSeconds means its writer stopped.
    if (id.empty() || host.empty() || pid_text.empty()) return claim.age_seconds >= kUnwrittenClaimSeconds;
    if (claim.age_seconds >= kAbandonedClaimSeconds) return true;
    // A holder on another computer cannot be asked, so only the age rule above applies to it.
    if (host != station.host) return false;
    char* end = nullptr;
    const long long pid = std::strtoll(pid_text.c_str(), &end, 10);
    if (pid <= 0 || end == pid_text.c_str()) return false;
    // An earlier process that had this process's number.
    if (pid == station.pid) return id != station.id;
    // Signal 0 only tests existence. ESRCH means no such process; EPERM means a process runs under
    // another user, so the claim stands.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string holder_text(const ClaimFile& claim) {
    const std::string host = field(claim.text, "host");
    const std::string pid = field(claim.text, "pid");
    if (host.empty()) return "another station";
    return "the station on " + host + (pid.empty() ? "" : " (process " + pid + ")");
}

// Removes a claim judged abandoned when it read `judged`. It is renamed away first, which only one
// station can do; if what was renamed is not what was judged (a station took the claim over in the
// meantime), it is put back and the claim stays.
bool clear_abandoned(const std::string& path, const std::string& judged) {
    // The random suffix gives each clearing station its own aside name, so only one rename of the
    // claim succeeds. ENOENT means another station already removed it, which counts as cleared.
    const std::string aside = path + ".gone-" + random_suffix();
    if (::rename(path.c_str(), aside.c_str()) != 0) return errno == ENOENT;
    const auto moved = read_claim(aside);
    if (moved && moved->text == judged) {
        ::unlink(aside.c_str());
        return true;
    }
    ::link(aside.c_str(), path.c_str());
    ::unlink(aside.c_str());
    return false;
}

void touch(const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW); }

int create_claim(const std::string& path, const Station& station) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    const std::string text = station.claim_text();
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A short write counts as EIO. On any error the partial file is removed so it is not left
    // behind as an unwritten claim.
    const int err = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
    ::close(fd);
    if (err != 0) ::unlink(path.c_str());
    return err;
}

}  // namespace

std::string Station::claim_text() const {
    return "station " + id + "\nhost " + host + "\npid " + std::to_string(pid) + "\n";
}

const Station& this_station() {
    static const Station station = [] {
        std::array<char, 256> host{};
        if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
        std::string name(host.data());
        for (char& c : name) {
            // A newline in the host name would break the one-line-per-field claim text.
            if (c == '\n') c = ' ';
        }
        // Two random suffixes form the id; host and pid alone would match a later process that
        // reuses the number.
        return Station{random_suffix() + random_suffix(), name.empty() ? "unnamed" : name, ::getpid()};
    }();
    return station;
}

ClaimOutcome take_claim(const std::string& path, const Station& station) {
    // Four attempts bound the loop when claims keep vanishing or being cleared between the create
    // and the read.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int err = create_claim(path, station);
        if (err == 0) return {ClaimOutcome::held, 0, {}};
        if (err != EEXIST) return {ClaimOutcome::failed, err, {}};
        int read_err = 0;
        const auto claim = read_claim(path, &read_err);
        if (!claim) {
            if (read_err == ENOENT) continue;  // released since the create failed
            return {ClaimOutcome::failed, read_err, {}};
        }
        if (claim->text == station.claim_text()) {
            touch(path);
            return {ClaimOutcome::held, 0, {}};
        }
        if (!abandoned(*claim, station)) return {ClaimOutcome::lost, 0, holder_text(*claim)};
        // A failed clear means another station renamed or replaced the claim first.
        if (!clear_abandoned(path, claim->text)) return {ClaimOutcome::lost, 0, "another station"};
    }
    return {ClaimOutcome::lost, 0, "another station"};
}

std::string claimed_elsewhere(const std::string& path, const Station& station) {
    const auto claim = read_claim(path);
    if (!claim || claim->text == station.claim_text() || abandoned(*claim, station)) return {};
    return holder_text(*claim);
}

bool holds_claim(const std::string& path, const Station& station) {
    const auto claim = read_claim(path);
    if (!claim || claim->text != station.claim_text()) return false;
    touch(path);
    return true;
}

void release_claim(const std::string& path, const Station& station) {
    const auto claim = read_claim(path);
    if (!claim) return;
    // Only the station's exact own text is unlinked directly; any other claim goes through the
    // rename check.
    if (claim->text == station.claim_text()) ::unlink(path.c_str());
    else if (abandoned(*claim, station)) clear_abandoned(path, claim->text);
}

}  // namespace ostrel
