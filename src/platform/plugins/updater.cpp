/*
 * Finds a newer release, downloads it and replaces the program file. check tries each manifest URL
 * in order under one shared deadline. The first manifest that reads and parses decides the result,
 * and it is stored in pending_ only when its version is above the running one. download fetches
 * the file within size and stall limits and verifies it. install verifies again, writes a file
 * beside the program and renames it over the program. download_and_install runs both on whatever
 * the last check recorded.
 */
#include "platform/plugins/updater.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "platform/core/http_scope.hpp"
#include "platform/plugins/semver.hpp"
#include "platform/plugins/update_signature.hpp"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxManifest = 1 << 20;
constexpr std::chrono::milliseconds kDownloadConnectTimeout{30000};

std::string errno_text() { return std::strerror(errno); }

struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// Returns an empty handle when curl_easy_init fails. Every hop of a redirect passes through
// apply_tls, so it stays on https.
Easy make_easy(const std::string& url, const ExtraCa* extra_ca) {
    Easy e(curl_easy_init());
    if (!e) return e;
    curl_easy_setopt(e.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(e.get(), CURLOPT_NOSIGNAL, 1L);
    // Release downloads usually redirect to a file host; every hop stays on https.
    curl_easy_setopt(e.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e.get(), CURLOPT_MAXREDIRS, 10L);
    apply_tls(e.get(), extra_ca);
    return e;
}

// One manifest fetch, bounded by the time left of the whole check.
Result<std::string> fetch_manifest(const std::string& url, std::chrono::milliseconds left, const ExtraCa* extra_ca) {
    Easy e = make_easy(url, extra_ca);
    if (!e) return fail("out of memory");
    std::string body;
    bool too_large = false;
    struct Sink {
        std::string* body;
        bool* too_large;
    } sink{&body, &too_large};
    // Caps the whole transfer at the time left in the check's deadline.
    curl_easy_setopt(e.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(e.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e.get(), CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* u) -> std::size_t {
        auto* sink = static_cast<Sink*>(u);
        // Returning 0 makes curl abort with a write error. too_large is tested before the curl
        // code, so the caller reports the size and not that error.
        if (sink->body->size() + s * n > kMaxManifest) {
            *sink->too_large = true;
            return 0;
        }
        sink->body->append(d, s * n);
        return s * n;
    });
    CURLcode code = curl_easy_perform(e.get());
    if (too_large) return fail("manifest too large");
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(e.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return fail("HTTP " + std::to_string(status));
    return body;
}

// Shared by the three callbacks of one transfer. It lives on receive's stack during
// curl_easy_perform.
struct DownloadState {
    CURL* easy;
    const DownloadListener* on_event;
    std::uint64_t max_download;
    std::chrono::milliseconds stall_timeout;
    std::vector<std::uint8_t> bytes;
    bool started = false;
    bool too_large = false;
    bool stalled = false;
    curl_off_t seen = 0;
    Clock::time_point last_data = Clock::now();
};

// curl calls this once per header line, including the lines of redirects and interim replies. The
// blank line that ends a head is the point where that reply's status is known.
std::size_t on_download_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    std::string_view line(data, size * count);
    if (line != "\r\n" && line != "\n") return size * count;
    long status = 0;
    curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &status);
    // Only the first successful head starts the download. For example, a 302 followed by a 200
    // emits Started once, on the 200's blank line.
    if (status / 100 != 2 || st->started) return size * count;  // a redirect's or an interim head
    st->started = true;
    st->last_data = Clock::now();
    curl_off_t length = -1;
    curl_easy_getinfo(st->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A declared length above the limit aborts before any body arrives. An unknown (-1) or zero
    // length passes, and the body callback enforces the limit instead.
    if (length > 0 && static_cast<std::uint64_t>(length) > st->max_download) {
        st->too_large = true;
        return 0;
    }
    DownloadEvent event{DownloadEvent::Kind::Started, {}, 0};
    if (length >= 0) event.content_length = static_cast<std::uint64_t>(length);
    (*st->on_event)(event);
    return size * count;
}

std::size_t on_download_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* st = static_cast<DownloadState*>(user);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &status);
    // Bodies of redirects and error replies are skipped without being stored.
    if (status / 100 != 2) return n;
    // Counts bytes already kept: with a 100-byte limit, 90 stored and a 20-byte chunk make 110,
    // which aborts.
    if (st->bytes.size() + n > st->max_download) {
        st->too_large = true;
        return 0;
    }
    st->bytes.insert(st->bytes.end(), data, data + n);
    (*st->on_event)(DownloadEvent{DownloadEvent::Kind::Progress, {}, n});
    return n;
}

int on_download_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* st = static_cast<DownloadState*>(user);
    const auto now = Clock::now();
    // Any change in the received count resets the stall clock, so a slow but steady download never
    // counts as stalled.
    if (received != st->seen) {
        st->seen = received;
        st->last_data = now;
    }
    // The stall clock runs from the reply's head; reaching the server has its own limit.
    if (st->started && now - st->last_data > st->stall_timeout) {
        st->stalled = true;
        // A non-zero return makes curl abort the transfer; stalled tells receive why it stopped.
        return 1;
    }
    return 0;
}

}  // namespace

// Picked at compile time; the result selects this build's entry under the manifest's "platforms".
std::string current_update_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

Result<UpdateInfo> parse_update_manifest(std::string_view json_text, const std::string& target,
                                         const std::string& current_version) {
    auto json = nlohmann::json::parse(json_text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("manifest is not a JSON object");
    auto text_field = [&](const nlohmann::json& obj, const char* key, bool required) -> Result<std::string> {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) {
            if (required) return fail(std::string("manifest has no `") + key + "`");
            return std::string();
        }
        if (!it->is_string()) return fail(std::string("manifest `") + key + "` is not a text");
        return it->get<std::string>();
    };
    UpdateInfo info;
    info.current_version = current_version;
    OSTREL_TRY(version, text_field(json, "version", true));
    // The version only has to parse here; check parses it again to compare.
    OSTREL_TRY(parsed, parse_semver(version));
    (void)parsed;
    info.version = version;
    OSTREL_TRY(notes, text_field(json, "notes", false));
    info.notes = notes;
    OSTREL_TRY(date, text_field(json, "date", false));
    info.date = date;
    auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object()) return fail("manifest has no `platforms`");
    auto entry = platforms->find(target);
    // A manifest without this target's build is an error, not "no update".
    if (entry == platforms->end() || !entry->is_object()) return fail("manifest has no build for " + target);
    OSTREL_TRY(url, text_field(*entry, "url", true));
    OSTREL_TRY(signature, text_field(*entry, "signature", true));
    auto parsed_url = parse_url(url);
    if (!parsed_url.ok()) return fail("manifest url is not a URL: " + url);
    auto origin = url_origin(parsed_url->get());
    if (!origin.ok() || origin->scheme != "https") return fail("manifest url is not https: " + url);
    info.url = url;
    info.signature = signature;
    return info;
}

// Each Updater pairs curl's global init here with the global cleanup in its destructor.
Updater::Updater(UpdaterConfig config) : config_(std::move(config)) { curl_global_init(CURL_GLOBAL_DEFAULT); }
Updater::~Updater() { curl_global_cleanup(); }

std::optional<UpdateInfo> Updater::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

Result<std::optional<UpdateInfo>> Updater::check(std::optional<std::chrono::milliseconds> timeout) {
    auto current = parse_semver(config_.current_version);
    if (!current.ok()) return std::move(current).take_error();
    // One deadline covers every endpoint. With a 10 s limit and a first endpoint that takes 7 s to
    // fail, the second gets about 3 s.
    const auto deadline = Clock::now() + timeout.value_or(config_.check_timeout);
    std::vector<std::string> errors;
    // A fetch or parse failure moves on to the next endpoint. The first manifest that parses
    // decides, even when it offers nothing newer.
    for (const auto& endpoint : config_.endpoints) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            errors.push_back("out of time");
            break;
        }
        auto body = fetch_manifest(endpoint, left, config_.extra_ca.get());
        if (!body.ok()) {
            errors.push_back(endpoint + ": " + body.error());
            continue;
        }
        auto info = parse_update_manifest(*body, config_.target, config_.current_version);
        if (!info.ok()) {
            errors.push_back(endpoint + ": " + info.error());
            continue;
        }
        std::optional<UpdateInfo> found;
        // Parsing cannot fail here, because parse_update_manifest already accepted this version.
        // The test is strictly greater, so an equal or older version yields nullopt and clears
        // pending_.
        if (compare_semver(*parse_semver(info->version), *current) > 0) found = std::move(info).value();
        std::lock_guard lock(mutex_);
        pending_ = found;
        return found;
    }
    // Reached when no endpoint gave a usable manifest, for example "update check failed: a: HTTP
    // 404; b: …".
    std::ostringstream text;
    text << "update check failed";
    for (std::size_t i = 0; i < errors.size(); ++i) text << (i == 0 ? ": " : "; ") << errors[i];
    return fail(text.str());
}

Status Updater::verify(const UpdateInfo& update, std::span<const std::uint8_t> bytes) const {
    OSTREL_TRY(key, parse_public_key_base64(config_.pubkey));
    OSTREL_TRY(signature, parse_signature_base64(update.signature));
    auto verified = verify_file_signature(key, signature, bytes);
    if (!verified.ok()) return verified;
    // The trusted comment is signed; it must name the version the manifest offers.
    std::istringstream words(signature.trusted_comment);
    // The trusted comment is split on whitespace and must contain the exact token "version:1.2.3".
    // So "version:1.2.30" does not match 1.2.3.
    for (std::string word; words >> word;)
        if (word == "version:" + update.version) return ok_status();
    return fail("the update's signature is for another version than " + update.version);
}

Result<std::vector<std::uint8_t>> Updater::download(const UpdateInfo& update, const DownloadListener& on_event) const {
    // Bytes are verified before download returns them.
    OSTREL_TRY(bytes, receive(update, on_event));
    auto verified = verify(update, bytes);
    if (!verified.ok()) return std::move(verified).take_error();
    return bytes;
}

Result<std::vector<std::uint8_t>> Updater::receive(const UpdateInfo& update, const DownloadListener& on_event) const {
    Easy e = make_easy(update.url, config_.extra_ca.get());
    if (!e) return fail("out of memory");
    // Fields after stall_timeout take their defaults. curl keeps the state's address, so it must
    // not move while perform runs.
    DownloadState state{e.get(), &on_event, config_.max_download, config_.stall_timeout, {}};
    curl_easy_setopt(e.get(), CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(e.get(), CURLOPT_HEADERFUNCTION, on_download_header);
    curl_easy_setopt(e.get(), CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(e.get(), CURLOPT_WRITEFUNCTION, on_download_body);
    // A download that stops sending is abandoned after the stall limit instead of hanging start-up.
    curl_easy_setopt(e.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e.get(), CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(e.get(), CURLOPT_XFERINFOFUNCTION, on_download_progress);
    // This limit covers only connecting. The stall limit starts at the first successful head, and
    // no total timeout is set.
    curl_easy_setopt(e.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kDownloadConnectTimeout.count()));
    const CURLcode code = curl_easy_perform(e.get());
    // Stall and size are checked before the curl code, because both show up to curl only as an
    // aborted transfer.
    if (state.stalled)
        return fail("update download stalled: no data for " + std::to_string(config_.stall_timeout.count()) + " ms");
    if (state.too_large) return fail("update download is larger than " + std::to_string(config_.max_download) + " bytes");
    if (code != CURLE_OK) return fail(std::string("update download failed: ") + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(e.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return fail("update download failed: HTTP " + std::to_string(status));
    // Finished is sent only after a 200 reply, once all the bytes are held.
    on_event(DownloadEvent{DownloadEvent::Kind::Finished, {}, 0});
    return std::move(state.bytes);
}

Status Updater::install(const UpdateInfo& update, std::span<const std::uint8_t> bytes,
                        const std::string& program_path) const {
    // Verifies again because install accepts any bytes, not only those returned by download.
    auto verified = verify(update, bytes);
    if (!verified.ok()) return verified;
    const std::filesystem::path target(program_path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // The file is created in the program's own folder, so the rename stays on one filesystem and
    // replaces the program in one step.
    std::string temp = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkostemp creates the file with mode 0600; fchmod below makes it executable.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot install the update: cannot create a file beside " + program_path + ": " + errno_text());
    auto abandon = [&](const std::string& step) {
        const std::string text = "cannot install the update: " + step + ": " + errno_text();
        close(fd);
        unlink(temp.c_str());
        return fail(text);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0) return abandon("write");
        written += static_cast<std::size_t>(n);
    }
    if (fchmod(fd, 0755) != 0) return abandon("chmod");
    if (fsync(fd) != 0) return abandon("fsync");
    // close does not go through abandon, which would close fd a second time.
    if (close(fd) != 0) {
        const std::string text = "cannot install the update: close: " + errno_text();
        unlink(temp.c_str());
        return fail(text);
    }
    // rename swaps the program atomically; a process already running keeps the file it has open.
    if (rename(temp.c_str(), program_path.c_str()) != 0) {
        const std::string text = "cannot install the update: rename: " + errno_text();
        unlink(temp.c_str());
        return fail(text);
    }
    // Syncing the folder makes the rename durable. A failure here is not reported.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ok_status();
}

Status Updater::download_and_install(const DownloadListener& on_event, const std::string& program_path) const {
    // Works on a copy of what the last check recorded; without a prior check there is nothing to
    // install.
    auto update = pending();
    if (!update) return fail("no update to install");
    OSTREL_TRY(bytes, download(*update, on_event));
    return install(*update, bytes, program_path);
}

}  // namespace ostrel
