/*
 * Turns each named command into a two-stage call: a parser reads and checks the arguments, then
 * returns a body closure that does the work later, so argument errors fail the call before any
 * body exists. Bodies hold parsed values by copy or move. They hold shared state (scan session
 * cache, blank reference cache, record key, app handle, window list, folder watcher) by reference,
 * so that state must outlive every body. The static table pairs each name with its kind, grant and
 * parser, and lookup and the command list both read it in order.
 */
#include "lib/command_table.hpp"

#include <algorithm>

#include "commands/filing/buckets.hpp"
#include "commands/filing/files.hpp"
#include "commands/filing/input_folder.hpp"
#include "commands/filing/masked_pdf.hpp"
#include "commands/filing/record_store.hpp"
#include "commands/reading/blank_store.hpp"
#include "commands/reading/marker.hpp"
#include "commands/reading/preview.hpp"
#include "commands/reading/reading.hpp"
#include "commands/window/folder_watch.hpp"
#include "masking/mask_config.hpp"
#include "omr/pdf/pdf_file.hpp"
#include "omr/template.hpp"

namespace ostrel {
namespace {

// The reader hands only non-null values to a custom decoder, so none never comes back here.
Result<BCopyMaskConfig> b_copy_config(const nlohmann::json& value) {
    // Any decoder error is returned as is; a success still carries an optional, which the next
    // line checks before it is dereferenced.
    OSTREL_TRY(decoded, decode_bcopy_mask_config(value));
    if (!decoded) return fail("invalid type: null, expected struct BCopyMaskConfig");
    return *decoded;
}

// An empty array gives an empty list; the first non-string item fails the whole list, and the
// message describes that item rather than the array.
Result<std::vector<std::string>> string_list(const nlohmann::json& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) return fail(invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Reading.

Result<CommandBody> scan_extract(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    // The path is copied into the closure while the scan session cache is captured by reference,
    // so every scan body shares one cache.
    return body([pdf_path, &cache = c.env.shared.scan_session_cache] { return ostrel::scan_extract(pdf_path, cache); });
}

Result<CommandBody> scan_align(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    // The template is decoded during parsing, so a malformed layout fails the call; it is then
    // moved into the closure rather than copied.
    OSTREL_TRY(layout, c.args.custom<omr::Template>("template", omr::decode_template));
    return body([pdf_path, layout = std::move(layout), &cache = c.env.shared.scan_session_cache] {
        return ostrel::scan_align(pdf_path, layout, cache);
    });
}

Result<CommandBody> scan_decode(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    OSTREL_TRY(layout, c.args.custom<omr::Template>("template", omr::decode_template));
    // An absent blankPath stays an empty optional and goes to the decode unchanged; the blank
    // reference cache is shared like the scan cache.
    OSTREL_TRY(blank_path, c.args.optional_path("blankPath"));
    return body([pdf_path, layout = std::move(layout), blank_path, &cache = c.env.shared.scan_session_cache,
                 &blanks = c.env.shared.blank_reference_cache] {
        return ostrel::scan_decode(pdf_path, layout, blank_path, cache, blanks);
    });
}

Result<CommandBody> refine_marker_point(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    OSTREL_TRY(x, c.args.number("x"));
    OSTREL_TRY(y, c.args.number("y"));
    // The three numbers are passed on with no range check here, so a negative radius reaches the
    // marker search as given.
    OSTREL_TRY(search_radius, c.args.number("searchRadius"));
    return body([pdf_path, x, y, search_radius] { return ostrel::refine_marker_point(pdf_path, x, y, search_radius); });
}

Result<CommandBody> get_page_preview(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    return body([pdf_path] { return ostrel::get_page_preview(pdf_path); });
}

// Blank-page store.

CacheFolder cache_folder(const AppHandle& app) {
    // The folder is asked for each time the returned callable runs, not now, and the handle is
    // held by reference.
    return [&app] { return app.cache_dir(); };
}

Result<CommandBody> store_blank_page(CommandCall& c) {
    OSTREL_TRY(uuid, c.args.string("uuid"));
    OSTREL_TRY(base64_bytes, c.args.string("base64Bytes"));
    // The encoded bytes are moved into the closure, so the parsed text is not copied a second
    // time.
    return body([cache = cache_folder(c.env.app), uuid, base64_bytes = std::move(base64_bytes)] {
        return ostrel::store_blank_page(cache, uuid, base64_bytes);
    });
}

Result<CommandBody> cached_blank_page(CommandCall& c) {
    OSTREL_TRY(uuid, c.args.string("uuid"));
    return body([cache = cache_folder(c.env.app), uuid] { return ostrel::cached_blank_page(cache, uuid); });
}

// Input folder.

Result<CommandBody> count_input_pdfs(CommandCall& c) {
    OSTREL_TRY(input_folder, c.args.path("inputFolder"));
    return body([input_folder] { return ostrel::count_input_pdfs(input_folder); });
}

Result<CommandBody> stray_input_files(CommandCall& c) {
    OSTREL_TRY(input_folder, c.args.path("inputFolder"));
    return body([input_folder] { return ostrel::stray_input_files(input_folder); });
}

Result<CommandBody> next_pending_file(CommandCall& c) {
    OSTREL_TRY(input_folder, c.args.path("inputFolder"));
    OSTREL_TRY(skip, c.args.optional_custom<std::vector<std::string>>("skip", string_list));
    // An absent skip list becomes an empty one, so the body never sees a missing list.
    return body([input_folder, skip = skip.value_or(std::vector<std::string>{})] {
        return ostrel::next_pending_file(input_folder, wall_clock_now, skip);
    });
}

// Output buckets.

Result<CommandBody> finalize_scan(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    OSTREL_TRY(decision, c.args.string("decision"));
    OSTREL_TRY(result_json, c.args.string("resultJson"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    OSTREL_TRY(scanned_at, c.args.string("scannedAt"));
    // The seven strings are read in order, and the first failure ends parsing. They are packed
    // into one FinalizeScanArgs whose middle group is the bucket set, while the record key is held
    // by reference.
    return body([&key = c.env.record_key,
                 args = FinalizeScanArgs{pdf_path, {output_folder, window_short_name, format_short_name}, decision,
                                         result_json, scanned_at}] { return ostrel::finalize_scan_item(args, key); });
}

Result<CommandBody> move_pending_item(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    // The argument is named "stem" in the call but is used as the item's name inside ItemRef.
    OSTREL_TRY(item_name, c.args.string("stem"));
    OSTREL_TRY(decision, c.args.string("decision"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([item = ItemRef{{output_folder, window_short_name, format_short_name}, item_name}, decision] {
        return ostrel::move_pending_item(item, decision);
    });
}

Result<CommandBody> move_queue_item_to_pending(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    OSTREL_TRY(item_name, c.args.string("stem"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    // The two queue moves take no decision and need no record key.
    return body([item = ItemRef{{output_folder, window_short_name, format_short_name}, item_name}] {
        return ostrel::move_queue_item_to_pending(item);
    });
}

Result<CommandBody> move_queue_item_to_completed(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    OSTREL_TRY(item_name, c.args.string("stem"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([item = ItemRef{{output_folder, window_short_name, format_short_name}, item_name}] {
        return ostrel::move_queue_item_to_completed(item);
    });
}

Result<CommandBody> list_folder_items(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    OSTREL_TRY(folder, c.args.string("folder"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    // Listing needs the record key as well as the bucket set, while scan_folder_stats below works
    // from the bucket set alone.
    return body([&key = c.env.record_key, buckets = BucketSet{output_folder, window_short_name, format_short_name},
                 folder] { return ostrel::list_folder_items(buckets, folder, key); });
}

Result<CommandBody> scan_folder_stats(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.path("outputFolder"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([buckets = BucketSet{output_folder, window_short_name, format_short_name}] {
        return ostrel::scan_folder_stats(buckets);
    });
}

// Records.

Result<CommandBody> read_json(CommandCall& c) {
    OSTREL_TRY(path, c.args.path("path"));
    // claimUpload may be absent; it is decoded with the boolean decoder and defaults to false in
    // the body.
    OSTREL_TRY(claim_upload, c.args.optional_custom<bool>("claimUpload", decode_boolean));
    return body([&key = c.env.record_key, path, claim = claim_upload.value_or(false)] {
        return ostrel::read_json(key, path, claim);
    });
}

Result<CommandBody> write_json(CommandCall& c) {
    OSTREL_TRY(path, c.args.path("path"));
    OSTREL_TRY(json, c.args.string("json"));
    return body([&key = c.env.record_key, path, json] { return ostrel::write_json(key, path, json); });
}

Result<CommandBody> write_json_field(CommandCall& c) {
    OSTREL_TRY(path, c.args.path("path"));
    // Here key is the field name to write, so the record key is captured under the name record_key
    // to keep the two apart.
    OSTREL_TRY(key, c.args.string("key"));
    OSTREL_TRY(value, c.args.string("value"));
    return body([&record_key = c.env.record_key, path, key, value] {
        return ostrel::write_json_field(record_key, path, key, value);
    });
}

// PDF pages.

Result<CommandBody> pdf_page_count(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    return body([pdf_path] { return omr::pdf_page_count(pdf_path); });
}

Result<CommandBody> mask_queue_item(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.path("pdfPath"));
    OSTREL_TRY(pages_to_mask, c.args.u32("pagesToMask"));
    // totalSheets and bCopy are optional and reach the masking step as empty optionals when
    // absent; bCopy goes through b_copy_config above.
    OSTREL_TRY(total_sheets, c.args.optional_u32("totalSheets"));
    OSTREL_TRY(b_copy, c.args.optional_custom<BCopyMaskConfig>("bCopy", b_copy_config));
    return body([pdf_path, pages_to_mask, total_sheets, b_copy] {
        return ostrel::mask_queue_item(pdf_path, pages_to_mask, total_sheets, b_copy);
    });
}

// Files.

Result<CommandBody> read_file_base64(CommandCall& c) {
    OSTREL_TRY(path, c.args.path("path"));
    return body([path] { return ostrel::read_file_base64(path); });
}

// The path is checked here, in the task, before any job starts.
Result<CommandBody> write_text_file(CommandCall& c) {
    OSTREL_TRY(path, c.args.path("path"));
    OSTREL_TRY(contents, c.args.string("contents"));
    // Only the check's error is used: on success its value is dropped, and the path as given is
    // what the body writes to.
    if (auto checked = check_export_path(path); !checked) return std::move(checked).take_error();
    return body([path, contents] { return ostrel::write_text_file(path, contents); });
}

// Window and folder watch.

Result<CommandBody> set_window_theme(CommandCall& c) {
    // The caller is checked before any argument is read, so a caller that is not a plain webview
    // window gets this text even when its arguments are also bad.
    if (!c.caller.plain_webview_window) return fail("caller is not a webview window");
    OSTREL_TRY(dark, c.args.boolean("dark"));
    // The label comes from the caller, not from the arguments, so a call can name only its own
    // window.
    return body([&windows = c.env.windows, label = c.caller.window_label, dark] {
        return ostrel::set_window_theme(windows, label, dark);
    });
}

Result<CommandBody> watch_scan_folders(CommandCall& c) {
    auto& app = c.env.app;
    auto& state = c.env.shared.folder_watcher;
    OSTREL_TRY(input_folder, c.args.optional_path("inputFolder"));
    OSTREL_TRY(output_folder, c.args.optional_path("outputFolder"));
    // The return type is spelled out because the try macro returns an Error and the last line a
    // Json, and both must convert to one Result.
    return body([&app, &state, input_folder, output_folder]() -> Result<Json> {
        EventSink& events = app.events();
        // The event sink is fetched when the body runs and wrapped in a callable, so the watcher
        // is handed an emit function rather than the app.
        auto emit = [&events](std::string_view name, const Json& payload) { events.emit(name, payload); };
        OSTREL_TRY(status, ostrel::watch_scan_folders(emit, state, input_folder, output_folder));
        return Json(status);
    });
}

Result<CommandBody> unwatch_scan_folders(CommandCall& c) {
    auto& state = c.env.shared.folder_watcher;
    // The command reads no arguments; the body works on the shared watcher state alone.
    return body([&state] { return ostrel::unwatch_scan_folders(state); });
}

using enum CommandKind;
// Every entry below uses this value, so own_commands reports each of the 26 commands as granted.
constexpr bool kGranted = true;

// Names are unique and compared exactly; find_command takes the first match, so a duplicate added
// later would never be found.
constexpr CommandEntry kCommands[] = {
    {"scan_extract", task, kGranted, scan_extract},
    {"scan_align", task, kGranted, scan_align},
    {"scan_decode", task, kGranted, scan_decode},
    {"refine_marker_point", task, kGranted, refine_marker_point},
    {"get_page_preview", task, kGranted, get_page_preview},
    {"store_blank_page", task_in_place, kGranted, store_blank_page},
    {"cached_blank_page", task_in_place, kGranted, cached_blank_page},
    {"count_input_pdfs", task, kGranted, count_input_pdfs},
    {"next_pending_file", task, kGranted, next_pending_file},
    {"stray_input_files", task, kGranted, stray_input_files},
    {"finalize_scan", task, kGranted, finalize_scan},
    {"move_pending_item", task, kGranted, move_pending_item},
    {"move_queue_item_to_pending", task, kGranted, move_queue_item_to_pending},
    {"move_queue_item_to_completed", task, kGranted, move_queue_item_to_completed},
    {"list_folder_items", task, kGranted, list_folder_items},
    {"scan_folder_stats", task, kGranted, scan_folder_stats},
    {"read_json", task, kGranted, read_json},
    {"write_json", task, kGranted, write_json},
    {"write_json_field", task, kGranted, write_json_field},
    {"pdf_page_count", task, kGranted, pdf_page_count},
    {"mask_queue_item", task, kGranted, mask_queue_item},
    {"read_file_base64", task, kGranted, read_file_base64},
    {"write_text_file", task, kGranted, write_text_file},
    {"set_window_theme", immediate, kGranted, set_window_theme},
    {"watch_scan_folders", immediate, kGranted, watch_scan_folders},
    {"unwatch_scan_folders", immediate, kGranted, unwatch_scan_folders},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const CommandEntry> command_table() { return kCommands; }

std::vector<OwnCommand> own_commands() {
    std::vector<OwnCommand> commands;
    // Entries are listed in table order, with each name copied into an owned string.
    for (const CommandEntry& entry : kCommands) commands.push_back({std::string(entry.name), entry.granted});
    return commands;
}

const CommandEntry* find_command(std::string_view name) {
    // A linear scan with exact, case-sensitive comparison; an unknown name gives null rather than
    // an error, and a found entry is a pointer into the static table.
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const CommandEntry& entry) { return entry.name == name; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace ostrel
