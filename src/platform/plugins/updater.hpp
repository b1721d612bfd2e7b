#pragma once
// Self-update from a signed feed. The feed is a manifest of our own, fetched from the endpoints in
// order within one overall time limit; the first manifest that parses decides:
//   {"version": "0.2.0", "notes": "...", "date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of the signature file>"}}}
// A download is accepted only when its signature verifies against the compiled-in key and its
// trusted comment names the manifest's version (so an old signed build cannot be replayed as a new
// one); it is then installed by atomically replacing the program file. Every failure is an error
// value for the caller to report; nothing here ends the program.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/plugins/tls_trust.hpp"

namespace ostrel {

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // https only, tried in order
    std::string pubkey;                  // base64 of the public key file
    std::string current_version;
    std::string target;  // the manifest's platform key for this build
    std::chrono::milliseconds check_timeout{10000};
    std::chrono::milliseconds stall_timeout{60000};
    std::uint64_t max_download = std::uint64_t{512} << 20;
    std::shared_ptr<const ExtraCa> extra_ca;
};

// "linux-x86_64", "linux-aarch64", ... for the build being compiled.
std::string current_update_target();

struct UpdateInfo {
    std::string version;
    std::string current_version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;
};

struct DownloadEvent {
    enum class Kind { Started, Progress, Finished } kind;
    std::optional<std::uint64_t> content_length;  // Started, when the server sent one
    std::uint64_t chunk_length = 0;               // Progress
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

class Updater {
public:
    explicit Updater(UpdaterConfig config);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // The newer update, none when the feed's version is not newer, or an error when no endpoint
    // answered with a valid manifest in time. A found update is remembered for download_and_install.
    Result<std::optional<UpdateInfo>> check(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The remembered update of the last check, if any.
    std::optional<UpdateInfo> pending() const;

    // The download's bytes, returned only once their signature has been verified.
    Result<std::vector<std::uint8_t>> download(const UpdateInfo& update, const DownloadListener& on_event) const;
    // The download's bytes as received, not yet verified: only for handing to install().
    Result<std::vector<std::uint8_t>> receive(const UpdateInfo& update, const DownloadListener& on_event) const;
    // Verifies again, then replaces `program_path` atomically; on failure the program file is untouched.
    Status install(const UpdateInfo& update, std::span<const std::uint8_t> bytes, const std::string& program_path) const;
    Status download_and_install(const DownloadListener& on_event, const std::string& program_path) const;

    Status verify(const UpdateInfo& update, std::span<const std::uint8_t> bytes) const;

private:
    UpdaterConfig config_;
    mutable std::mutex mutex_;
    std::optional<UpdateInfo> pending_;
};

// Reads a manifest; errors name what is wrong. Exposed for tests.
Result<UpdateInfo> parse_update_manifest(std::string_view json_text, const std::string& target,
                                         const std::string& current_version);

}  // namespace ostrel
