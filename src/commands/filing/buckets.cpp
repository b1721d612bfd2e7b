#include "commands/filing/buckets.hpp"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "commands/filing/item_files.hpp"
#include "commands/filing/already_filed.hpp"
#include "commands/filing/claims.hpp"
#include "common/echo.hpp"
#include "common/folders.hpp"
#include "common/path_names.hpp"
#include "common/utf8_text.hpp"

namespace ostrel {
namespace {

constexpr std::string_view kStagingPrefix = ".filing-";
constexpr std::string_view kStagingSuffix = ".staging";

// Makes `to` a link with the same target as the link `from`, replacing an entry of that name.
int copy_link(const std::string& from, const std::string& to) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) return errno;
    return ::symlink(target.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The path with every link resolved, or none when it does not resolve.
std::optional<std::string> real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool lies_within(std::string_view resolved, std::string_view root) {
    if (root == "/") return true;
    return resolved == root ||
           (resolved.starts_with(root) && resolved.size() > root.size() && resolved[root.size()] == '/');
}

// The output folder as the links in its own path resolve, taken once per command. A link planted
// inside it may point anywhere; moves and listings stay within this.
class OutputRoot {
public:
    explicit OutputRoot(const std::string& output_folder) : root_(real_path(output_folder)) {}

    // Whether `path` (which must exist) resolves to a place inside the output folder.
    bool holds(const std::string& path) const {
        if (!root_) return false;
        const auto resolved = real_path(path);
        return resolved && lies_within(*resolved, *root_);
    }

    // Whether the nearest existing ancestor of `path` (or the path itself) resolves inside the
    // output folder: the folders still to be made below it will be real ones, so inside too.
    bool will_hold(std::string path) const {
        if (!root_) return true;  // no output folder yet: whatever is made, is made by us
        for (;;) {
            if (const auto resolved = real_path(path)) return lies_within(*resolved, *root_);
            const std::string parent = parent_folder(path);
            if (parent == path) return false;
            path = parent;
        }
    }

    // An entry of a bucket that holds(bucket): a plain folder lies inside; a link is resolved.
    bool holds_entry(const std::string& bucket, const dirent& entry) const {
        if (entry.d_type == DT_DIR) return true;
        return holds(join_path(bucket, entry.d_name));
    }

private:
    std::optional<std::string> root_;
};

std::string outside_text(const std::string& path) {
    return "refusing to move " + echoed(path) + ": it leads outside the output folder";
}

// A fresh hidden folder in `bucket` for an item being made; listings and counts pass over it
// until it is renamed into place.
// 0 or the errno value of the failure.
int make_staging_folder(FsOps& fs, const std::string& bucket, std::string& staging) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        staging = join_path(bucket, std::string(kStagingPrefix) + random_suffix() + std::string(kStagingSuffix));
        err = fs.make_dir(staging);
    }
    return err;
}

// The file stem of a copy's PDF, or none when it has no usable one. Only PDF names are filed:
// the input folder offers nothing else, and any other file must not be pulled into an item folder.
std::optional<std::string> pdf_file_stem(std::string_view pdf_path) {
    const auto name = file_name(pdf_path);
    if (!name || !has_extension_ignoring_case(*name, "pdf")) return std::nullopt;
    const std::string_view stem = file_stem(*name);
    if (!is_valid_utf8(stem)) return std::nullopt;
    return std::string(stem);
}

Status check_item_name(const std::string& name) {
    if (!is_plain_segment(name)) return fail("invalid item name: " + echoed(name));
    return ok_status();
}

struct Move {
    std::string_view from_bucket;
    std::string_view to_bucket;
    std::string create_failure;  // prefix of the text when the target bucket path cannot be made
    bool drops_masked_pdf;
};

Result<std::string> move_item_folder(const ItemRef& item, const Move& move, FsOps& fs) {
    if (auto checked = check_item_name(item.item_name); !checked) return std::move(checked).take_error();
    const std::string source = join_path(bucket_dir(item.buckets, move.from_bucket), item.item_name);
    const std::string target_bucket = bucket_dir(item.buckets, move.to_bucket);
    const std::string target = join_path(target_bucket, item.item_name);
    // A link planted in the output folder would take the move (and the copy and removal it may
    // fall back on) outside it. A source that is not there fails below as before.
    const OutputRoot root(item.buckets.output_folder);
    struct stat st {};
    if (::lstat(source.c_str(), &st) == 0 && !root.holds(source)) return fail(outside_text(source));
    if (!root.will_hold(target)) return fail(outside_text(target));
    const bool leaves_queue = move.from_bucket == "queue";
    if (leaves_queue) {
        const ClaimOutcome claim = take_claim(item_claim_path(source));
        if (claim.state == ClaimOutcome::lost) return fail(lost_item_text(source, claim.holder));
    }
    // A move that fails leaves the item in the queue for any station to take up again.
    struct ReleaseUnlessMoved {
        std::string claim;
        bool moved = false;
        ~ReleaseUnlessMoved() {
            if (!moved && !claim.empty()) release_claim(claim);
        }
    } release{leaves_queue ? item_claim_path(source) : std::string()};
    if (const int err = fs.make_dirs(target_bucket); err != 0) return fail(move.create_failure + os_error_text(err));

    if (fs.rename(source, target) != 0) {
        // Other volume, or a target that already holds entries: copy, and remove the source only
        // once every copy is durable. A fresh target is copied whole into a staging folder and
        // renamed into place, so a move cut short never leaves half an item in the target bucket.
        if (is_folder(target)) {
            if (auto copied = copy_dir_recursive(fs, source, target); !copied) return std::move(copied).take_error();
        } else {
            std::string staging;
            if (const int err = make_staging_folder(fs, target_bucket, staging); err != 0)
                return fail("failed to create " + echoed(staging) + ": " + os_error_text(err));
            auto copied = copy_dir_recursive(fs, source, staging);
            if (copied) {
                if (const int err = fs.rename(staging, target); err != 0)
                    copied = fail("failed to create " + echoed(target) + ": " + os_error_text(err));
            }
            if (!copied) {
                fs.remove_tree(staging);
                return std::move(copied).take_error();
            }
        }
        fs.sync_dir(target_bucket);
        if (const int err = fs.remove_tree(source); err != 0)
            return fail("failed to remove source folder after copy: " + os_error_text(err));
    }
    if (move.drops_masked_pdf) remove_masked_pdf(fs, target, item.item_name);
    // Out of the queue, the item is nobody's upload any more.
    release.moved = true;
    if (leaves_queue) fs.remove_file(item_claim_path(target));
    return target;
}

}  // namespace

std::string sanitize_path_segment(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-';
        if (keep) out.push_back(c);
        else if ((b & 0xC0) != 0x80) out.push_back('_');  // one "_" per character, not per byte
    }
    if (out.empty()) return "window";
    if (out.size() > kMaxSegmentLength) {
        const std::string digest = name_digest(text);
        out.resize(kMaxSegmentLength - digest.size() - 1);
        out += "-" + digest;
    }
    return out;
}

std::string bucket_dir(const BucketSet& buckets, std::string_view bucket) {
    std::string path = join_path(buckets.output_folder, bucket);
    path = join_path(path, sanitize_path_segment(buckets.window_short_name));
    return join_path(path, sanitize_path_segment(buckets.format_short_name));
}

std::string item_name(std::string_view file_stem, std::string_view scanned_at) {
    return std::string(file_stem) + "_" + sanitize_path_segment(scanned_at);
}

bool is_staging_name(std::string_view name) {
    // An item name ends in its sanitized scan time, which never holds a ".", so no item ends so.
    return name.size() > kStagingPrefix.size() + kStagingSuffix.size() && name.starts_with(kStagingPrefix) &&
           name.ends_with(kStagingSuffix);
}

void to_json(nlohmann::ordered_json& json, const DestDirResult& result) {
    json = {{"dest_dir", lossy_utf8(result.dest_dir)}};
}

void to_json(nlohmann::ordered_json& json, const FolderItem& item) {
    if (!item.fault) {
        json = {{"stem", item.item_name}, {"dir", lossy_utf8(item.dir)}, {"json", item.json}};
        return;
    }
    const char* fault = *item.fault == RecordFault::missing      ? "missing"
                        : *item.fault == RecordFault::passphrase ? "passphrase"
                                                                 : "unreadable";
    json = {{"stem", lossy_utf8(item.item_name)}, {"dir", lossy_utf8(item.dir)}, {"json", nullptr},
            {"record_error", item.record_error}, {"record_fault", fault}};
}

void to_json(nlohmann::ordered_json& json, const FiledCopy& filed) {
    json = {{"dest_dir", lossy_utf8(filed.dest_dir)}};
    nlohmann::ordered_json item;
    to_json(item, filed.item);
    for (auto& [key, value] : item.items()) json[key] = std::move(value);
}

void to_json(nlohmann::ordered_json& json, const FolderStats& stats) {
    json = {{"pending", stats.pending}, {"queue", stats.queue}, {"rejected", stats.rejected}, {"completed", stats.completed}};
}

namespace {

enum class InputKind { file, link_to_file };

// Only a PDF file is filed, or a link to one (as a copy of the file). A folder, FIFO, device or
// socket with a PDF name, or a link to none of them, is refused: its item could never be opened.
Result<InputKind> check_input(const std::string& pdf_path) {
    struct stat st {};
    if (::lstat(pdf_path.c_str(), &st) != 0) return fail("failed to copy pdf: " + os_error_text(errno));
    if (S_ISREG(st.st_mode)) return InputKind::file;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(pdf_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return InputKind::link_to_file;
        return fail("refusing to file " + echoed(pdf_path) + ": it is a link that leads to no file");
    }
    return fail("refusing to file " + echoed(pdf_path) + ": it is not a regular file");
}

bool is_regular_entry(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The input file goes once its copy is filed; gone already is fine.
Status remove_input(FsOps& fs, const std::string& pdf_path) {
    if (const int err = fs.remove_file(pdf_path); err != 0 && err != ENOENT)
        return fail("failed to remove source pdf after copy: " + os_error_text(err));
    fs.sync_dir(parent_folder(pdf_path));
    return ok_status();
}

}  // namespace

namespace {

// Gives the input's claim up when the filing ends: the input is gone, or it stays for whichever
// station tries next.
struct InputClaim {
    std::string path;
    const Station& station;
    ~InputClaim() { release_claim(path, station); }
};

}  // namespace

Result<DestDirResult> finalize_scan(const FinalizeScanArgs& args, const RecordKey& key, FsOps& fs,
                                    const Station& station) {
    if (args.decision != "queue" && args.decision != "rejected" && args.decision != "pending")
        return fail("unknown finalize decision: " + echoed(args.decision));
    const auto pdf_stem = pdf_file_stem(args.pdf_path);
    if (!pdf_stem) return fail("invalid pdf filename");
    // Nothing below may run for an input another station is filing: not the look for an item it
    // has filed already, least of all the filing.
    const ClaimOutcome claimed = take_claim(input_claim_path(args.pdf_path), station);
    if (claimed.state == ClaimOutcome::lost) return fail(lost_input_text(args.pdf_path, claimed.holder));
    if (claimed.state == ClaimOutcome::failed)
        return fail("failed to claim " + echoed(args.pdf_path) + ": " + os_error_text(claimed.err));
    const InputClaim claim{input_claim_path(args.pdf_path), station};
    OSTREL_TRY(input, check_input(args.pdf_path));
    if (auto filed = find_filed_item(args.pdf_path, *pdf_stem, args.buckets)) {
        // This input's own filing, cut short after its item was in place: only the removal of the
        // input is left to do. The item is replied only where this decision would have put it.
        if (filed->cut_short) {
            OSTREL_TRY(remove_input(fs, args.pdf_path));
            drop_filing_stamp(fs, filed->dir);
            if (filed->bucket == args.decision) return DestDirResult{filed->dir, true};
        }
        // Another item with these bytes is that item's business: it is neither taken for this
        // filing nor touched, and the input stays where it is.
        return fail("already filed in " + std::string(filed->bucket));
    }
    const std::string item = item_name(*pdf_stem, args.scanned_at);
    const std::string bucket = bucket_dir(args.buckets, args.decision);
    const std::string item_dir = join_path(bucket, item);
    const std::string create_failure = "failed to create destination folder: ";
    if (const int err = fs.make_dirs(bucket); err != 0) return fail(create_failure + os_error_text(err));
    sweep_stale_staging(fs, bucket);
    OSTREL_TRY(record, encrypt_scan_json(key, args.result_json));

    std::string staging;
    if (const int err = make_staging_folder(fs, bucket, staging); err != 0) return fail(create_failure + os_error_text(err));
    // Until the staging folder is renamed into place, failing means: drop it, the input file stays.
    const auto abandon = [&](std::string text) {
        fs.remove_tree(staging);
        return fail(std::move(text));
    };

    const std::string record_name = item_record_name(item);
    const std::string pdf_name = item_pdf_name(item);
    const std::string staged_pdf = join_path(staging, pdf_name);
    if (const int werr = fs.write_new_file(join_path(staging, record_name), record); werr != 0)
        return abandon("failed to write result json: " + os_error_text(werr));
    // A second name (same volume) or a durable copy: the input file stays until the item is in place.
    // A link is filed as a copy of what it points at: the link itself would not resolve in the item.
    bool linked = input == InputKind::file && fs.link(args.pdf_path, staged_pdf) == 0;
    if (linked && !is_regular_entry(staged_pdf)) {  // swapped for something else since it was checked
        fs.remove_file(staged_pdf);
        linked = false;
    }
    if (!linked) {
        if (const int cerr = fs.copy_file(args.pdf_path, staged_pdf); cerr != 0)
            return abandon("failed to copy pdf: " + os_error_text(cerr));
    }
    if (const int serr = stamp_filing_source(fs, staging, args.pdf_path); serr != 0)
        return abandon("failed to write result json: " + os_error_text(serr));
    fs.sync_dir(staging);

    // The claim is touched again just before the item goes into place: a station that took it over
    // as abandoned meanwhile files the copy itself, and this one must not.
    if (!holds_claim(claim.path, station)) return abandon(lost_input_text(args.pdf_path, "another station"));
    bool fresh = true;
    if (const int rerr = fs.rename(staging, item_dir); rerr != 0) {
        if (!is_folder(item_dir)) return abandon(create_failure + os_error_text(rerr));
        // The same copy filed again in the same millisecond: its record and PDF are replaced.
        fresh = false;
        if (const int e = fs.rename(join_path(staging, record_name), join_path(item_dir, record_name)); e != 0)
            return abandon("failed to write result json: " + os_error_text(e));
        if (const int e = fs.rename(join_path(staging, pdf_name), join_path(item_dir, pdf_name)); e != 0)
            return abandon("failed to copy pdf: " + os_error_text(e));
        fs.rename(join_path(staging, kFilingStampName), join_path(item_dir, kFilingStampName));
        fs.remove_tree(staging);
    }
    fs.sync_dir(bucket);

    if (auto removed = remove_input(fs, args.pdf_path); !removed) {
        // The input file stays, so a fresh item would file the copy twice on the next run.
        if (fresh) fs.remove_tree(item_dir);
        return std::move(removed).take_error();
    }
    drop_filing_stamp(fs, item_dir);
    return DestDirResult{item_dir};
}

Result<DestDirResult> move_pending_item(const ItemRef& item, const std::string& decision, FsOps& fs) {
    std::string_view to;
    if (decision == "accept") to = "queue";
    else if (decision == "reject") to = "rejected";
    else return fail("unknown pending decision: " + echoed(decision));
    const Move move{"pending", to, "failed to create " + std::string(to) + " folder: ", to == "rejected"};
    OSTREL_TRY(target, move_item_folder(item, move, fs));
    return DestDirResult{target};
}

Result<DestDirResult> move_queue_item_to_pending(const ItemRef& item, FsOps& fs) {
    OSTREL_TRY(target, move_item_folder(item, {"queue", "pending", "failed to create pending folder: ", false}, fs));
    return DestDirResult{target};
}

Status move_queue_item_to_completed(const ItemRef& item, FsOps& fs) {
    OSTREL_TRY(move_item_folder(item, {"queue", "completed", "failed to create completed folder: ", true}, fs));
    return ok_status();
}

namespace {

// One item folder with its record opened, or with the reason it did not open: an item the console
// cannot show must still be seen, or its copy is never reviewed or uploaded.
FolderItem read_item(const std::string& path, std::string_view name, const RecordKey& key) {
    FolderItem item{std::string(name), path, {}, {}, {}};
    const auto failed = [&](RecordFault fault, std::string text) {
        item.fault = fault;
        item.record_error = std::move(text);
        return item;
    };
    if (!is_valid_utf8(name))
        return failed(RecordFault::unreadable, "the item folder's name is not valid UTF-8: " + lossy_utf8(name));
    const std::string record = join_path(path, item_record_name(name));
    const auto file = read_whole_file(record, kMaxRecordFileBytes, Links::refuse);
    if (!file) {
        // Only a failed read asks why, so a listing of readable items pays one look per record.
        struct stat st {};
        if (::lstat(record.c_str(), &st) != 0 && errno == ENOENT)
            return failed(RecordFault::missing, "no record file " + echoed(record));
        return failed(RecordFault::unreadable, "failed to read " + echoed(record) + ": " + file.error());
    }
    auto text = decrypt_scan_json(key, *file);
    if (!text) {
        const RecordFault fault = is_seal_refusal(text.error()) ? RecordFault::passphrase : RecordFault::unreadable;
        return failed(fault, text.error());
    }
    item.json = std::move(text).value();
    return item;
}

}  // namespace

Result<FiledCopy> finalize_scan_item(const FinalizeScanArgs& args, const RecordKey& key, const Station& station) {
    OSTREL_TRY(filed, finalize_scan(args, key, system_fs(), station));
    const std::string name(file_name(filed.dest_dir).value_or(""));
    // Only an earlier filing finished now may hold another record than this call's; the record
    // just written is this call's text, so it is not read and decrypted again.
    if (filed.finished_earlier || !is_valid_utf8(name))
        return FiledCopy{filed.dest_dir, read_item(filed.dest_dir, name, key)};
    return FiledCopy{filed.dest_dir, FolderItem{name, filed.dest_dir, args.result_json, std::nullopt, {}}};
}

Result<std::vector<FolderItem>> list_folder_items(const BucketSet& buckets, const std::string& folder,
                                                  const RecordKey& key) {
    if (std::find(kBuckets.begin(), kBuckets.end(), folder) == kBuckets.end())
        return fail("unknown bucket: " + echoed(folder));
    const std::string bucket = bucket_dir(buckets, folder);
    std::vector<FolderItem> items;
    FolderListing listing(bucket);
    if (!listing) return items;
    // Item folders reached through a link planted in the output folder are not listed.
    const OutputRoot root(buckets.output_folder);
    if (!root.holds(bucket)) return items;
    sweep_stale_staging(system_fs(), bucket);
    for (;;) {
        const dirent* entry = listing.next();
        if (entry == nullptr) {
            if (listing.read_error() != 0)
                return fail("failed to read " + folder + " directory entry: " + os_error_text(listing.read_error()));
            break;
        }
        const std::string_view name = entry->d_name;
        if (is_staging_name(name) || !is_folder_entry(bucket, *entry)) continue;
        if (!root.holds_entry(bucket, *entry)) continue;
        items.push_back(read_item(join_path(bucket, name), name, key));
    }
    return items;
}

namespace {

// Counted as they are listed: links out of the output folder are not items.
std::uint32_t count_item_folders(const std::string& bucket_path, const OutputRoot& root) {
    FolderListing listing(bucket_path);
    if (!listing || !root.holds(bucket_path)) return 0;
    std::uint32_t count = 0;
    while (const dirent* entry = listing.next()) {
        const bool item = !is_staging_name(entry->d_name) && is_folder_entry(bucket_path, *entry);
        if (item && root.holds_entry(bucket_path, *entry)) ++count;
    }
    return count;
}

}  // namespace

Result<FolderStats> scan_folder_stats(const BucketSet& buckets) {
    const OutputRoot root(buckets.output_folder);
    const auto count = [&](std::string_view bucket) { return count_item_folders(bucket_dir(buckets, bucket), root); };
    return FolderStats{count("pending"), count("queue"), count("rejected"), count("completed")};
}

Status copy_dir_recursive(FsOps& fs, const std::string& source, const std::string& destination) {
    // The listing opens first, so a missing source leaves no empty folder behind.
    FolderListing listing(source);
    if (!listing) return fail("failed to read " + echoed(source) + ": " + os_error_text(listing.open_error()));
    if (const int err = fs.make_dirs(destination); err != 0)
        return fail("failed to create " + echoed(destination) + ": " + os_error_text(err));
    for (;;) {
        const dirent* entry = listing.next();
        if (entry == nullptr) {
            if (listing.read_error() != 0) return fail("failed to read directory entry: " + os_error_text(listing.read_error()));
            break;
        }
        const std::string from = join_path(source, entry->d_name);
        const std::string to = join_path(destination, entry->d_name);
        struct stat st {};
        // Nor is a link already standing at the target followed: it is replaced.
        if (::lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(to.c_str());
        if (::lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link is copied as the link it is: following it would copy what it points at,
            // wherever that is, into the output folder.
            if (const int err = copy_link(from, to); err != 0)
                return fail("failed to copy " + echoed(from) + ": " + os_error_text(err));
        } else if (is_folder(from)) {
            if (auto copied = copy_dir_recursive(fs, from, to); !copied) return copied;
        } else if (const int err = fs.copy_file(from, to); err != 0) {
            return fail("failed to copy " + echoed(from) + ": " + os_error_text(err));
        }
    }
    fs.sync_dir(destination);
    return ok_status();
}

void remove_masked_pdf(FsOps& fs, const std::string& item_folder, std::string_view item) {
    fs.remove_file(join_path(item_folder, item_masked_name(item)));
    sweep_masked_pdf_temporaries(fs, item_folder, item);
}

}  // namespace ostrel
