#pragma once
// Claims: a small file whose existence says "this station is at work on that". Several stations
// (processes on one computer, or computers sharing a folder) may look at the same input and
// output folders; a claim lets exactly one of them file an input or upload an item.
//
// A claim is made by an exclusive create (O_CREAT | O_EXCL): the file system, not the station,
// decides who made the file, in one step. Local file systems, NFS from version 3 on and SMB all
// carry out an exclusive create as one operation on the server, so two computers cannot both
// succeed. The claim names its holder; a claim left by a holder that is gone (a process of this
// computer that no longer runs, or a claim untouched for kAbandonedClaimSeconds) is taken over by
// renaming it away, which again only one station can do, and checking that what was renamed is
// the abandoned claim and not a fresh one made in the meantime.
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Who holds a claim: one process, told apart from every other on this or another computer.
struct Station {
    std::string id;    // random, drawn once per process
    std::string host;  // the computer's name
    std::int64_t pid = 0;

    // The claim file's text: one line each for the id, host and process.
    std::string claim_text() const;
};

// This process.
const Station& this_station();

// A station on another computer cannot be asked whether it still runs: its claim is taken as
// abandoned once untouched this long. Every step of the holder's work touches it again.
inline constexpr std::int64_t kAbandonedClaimSeconds = 60 * 60;
// A claim file still empty this long was made by a station that stopped before writing its name.
inline constexpr std::int64_t kUnwrittenClaimSeconds = 60;

struct ClaimOutcome {
    enum State { held, lost, failed } state;
    int err = 0;          // failed: the errno value
    std::string holder;   // lost: who holds it, as a short text
};

// Takes the claim at `path` for `station`, or finds it already held by that station (and touches
// it). A claim held by another station that still runs is lost.
ClaimOutcome take_claim(const std::string& path, const Station& station = this_station());

// Whether another station that still runs holds the claim at `path`: its holder as a short text,
// or empty when there is no claim, it is `station`'s own, or it was abandoned.
std::string claimed_elsewhere(const std::string& path, const Station& station = this_station());

// Whether `station` holds the claim at `path` now; touches it when so.
bool holds_claim(const std::string& path, const Station& station = this_station());

// Removes the claim at `path` if `station` holds it, or if it was abandoned.
void release_claim(const std::string& path, const Station& station = this_station());

}  // namespace ostrel
