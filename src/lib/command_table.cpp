#include "lib/command_table.hpp"

#include <algorithm>

#include "commands/blank_store.hpp"
#include "commands/buckets.hpp"
#include "commands/files.hpp"
#include "commands/input_folder.hpp"
#include "commands/marker.hpp"
#include "commands/mask_config.hpp"
#include "commands/masking.hpp"
#include "commands/pdf_pages.hpp"
#include "commands/preview.hpp"
#include "commands/reading.hpp"
#include "commands/record_store.hpp"
#include "omr/template.hpp"

namespace ostrel {
namespace {

// The reader hands only non-null values to a custom decoder, so none never comes back here.
Result<commands::BCopyMaskConfig> b_copy_config(const nlohmann::json& value) {
    OSTREL_TRY(decoded, commands::decode_bcopy_mask_config(value));
    if (!decoded) return fail("invalid type: null, expected struct BCopyMaskConfig");
    return *decoded;
}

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
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    return body([pdf_path, &cache = c.env.shared.scan_session_cache] { return commands::scan_extract(pdf_path, cache); });
}

Result<CommandBody> scan_align(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    OSTREL_TRY(layout, c.args.custom<omr::Template>("template", omr::decode_template));
    return body([pdf_path, layout = std::move(layout), &cache = c.env.shared.scan_session_cache] {
        return commands::scan_align(pdf_path, layout, cache);
    });
}

Result<CommandBody> scan_decode(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    OSTREL_TRY(layout, c.args.custom<omr::Template>("template", omr::decode_template));
    OSTREL_TRY(blank_path, c.args.optional_string("blankPath"));
    return body([pdf_path, layout = std::move(layout), blank_path, &cache = c.env.shared.scan_session_cache,
                 &blanks = c.env.shared.blank_reference_cache] {
        return commands::scan_decode(pdf_path, layout, blank_path, cache, blanks);
    });
}

Result<CommandBody> refine_marker_point(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    OSTREL_TRY(x, c.args.number("x"));
    OSTREL_TRY(y, c.args.number("y"));
    OSTREL_TRY(search_radius, c.args.number("searchRadius"));
    return body([pdf_path, x, y, search_radius] { return commands::refine_marker_point(pdf_path, x, y, search_radius); });
}

Result<CommandBody> get_page_preview(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    return body([pdf_path] { return commands::get_page_preview(pdf_path); });
}

// Blank-page store.

Result<CommandBody> store_blank_page(CommandCall& c) {
    auto& app = c.env.app;
    OSTREL_TRY(uuid, c.args.string("uuid"));
    OSTREL_TRY(base64_bytes, c.args.string("base64Bytes"));
    return body([&app, uuid, base64_bytes = std::move(base64_bytes)] {
        return commands::store_blank_page(app, uuid, base64_bytes);
    });
}

Result<CommandBody> cached_blank_page(CommandCall& c) {
    auto& app = c.env.app;
    OSTREL_TRY(uuid, c.args.string("uuid"));
    return body([&app, uuid] { return commands::cached_blank_page(app, uuid); });
}

// Input folder.

Result<CommandBody> count_input_pdfs(CommandCall& c) {
    OSTREL_TRY(input_folder, c.args.string("inputFolder"));
    return body([input_folder] { return commands::count_input_pdfs(input_folder); });
}

Result<CommandBody> next_pending_file(CommandCall& c) {
    OSTREL_TRY(input_folder, c.args.string("inputFolder"));
    OSTREL_TRY(skip, c.args.optional_custom<std::vector<std::string>>("skip", string_list));
    return body([input_folder, skip = skip.value_or(std::vector<std::string>{})] {
        return commands::next_pending_file(input_folder, commands::wall_clock_now, skip);
    });
}

// Output buckets.

Result<CommandBody> finalize_scan(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(decision, c.args.string("decision"));
    OSTREL_TRY(result_json, c.args.string("resultJson"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    OSTREL_TRY(scanned_at, c.args.string("scannedAt"));
    return body([&key = c.env.record_key,
                 args = FinalizeScanArgs{pdf_path, output_folder, decision, result_json, window_short_name,
                                         format_short_name, scanned_at}] { return ostrel::finalize_scan(args, key); });
}

Result<CommandBody> move_pending_item(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(stem, c.args.string("stem"));
    OSTREL_TRY(decision, c.args.string("decision"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([item = ItemRef{output_folder, stem, window_short_name, format_short_name}, decision] {
        return ostrel::move_pending_item(item, decision);
    });
}

Result<CommandBody> move_queue_item_to_pending(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(stem, c.args.string("stem"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([item = ItemRef{output_folder, stem, window_short_name, format_short_name}] {
        return ostrel::move_queue_item_to_pending(item);
    });
}

Result<CommandBody> move_queue_item_to_completed(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(stem, c.args.string("stem"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([item = ItemRef{output_folder, stem, window_short_name, format_short_name}] {
        return ostrel::move_queue_item_to_completed(item);
    });
}

Result<CommandBody> list_folder_items(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(folder, c.args.string("folder"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([&key = c.env.record_key, output_folder, folder, window_short_name, format_short_name] {
        return ostrel::list_folder_items(output_folder, folder, window_short_name, format_short_name, key);
    });
}

Result<CommandBody> scan_folder_stats(CommandCall& c) {
    OSTREL_TRY(output_folder, c.args.string("outputFolder"));
    OSTREL_TRY(window_short_name, c.args.string("windowShortName"));
    OSTREL_TRY(format_short_name, c.args.string("formatShortName"));
    return body([output_folder, window_short_name, format_short_name] {
        return ostrel::scan_folder_stats(output_folder, window_short_name, format_short_name);
    });
}

// Records.

Result<CommandBody> read_json(CommandCall& c) {
    OSTREL_TRY(path, c.args.string("path"));
    return body([&key = c.env.record_key, path] { return ostrel::read_json(key, path); });
}

Result<CommandBody> write_json(CommandCall& c) {
    OSTREL_TRY(path, c.args.string("path"));
    OSTREL_TRY(json, c.args.string("json"));
    return body([&key = c.env.record_key, path, json] { return ostrel::write_json(key, path, json); });
}

Result<CommandBody> write_json_field(CommandCall& c) {
    OSTREL_TRY(path, c.args.string("path"));
    OSTREL_TRY(key, c.args.string("key"));
    OSTREL_TRY(value, c.args.string("value"));
    return body([&record_key = c.env.record_key, path, key, value] {
        return ostrel::write_json_field(record_key, path, key, value);
    });
}

// PDF pages.

Result<CommandBody> pdf_page_count(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    return body([pdf_path] { return commands::pdf_page_count(pdf_path); });
}

Result<CommandBody> mask_queue_item(CommandCall& c) {
    OSTREL_TRY(pdf_path, c.args.string("pdfPath"));
    OSTREL_TRY(pages_to_mask, c.args.u32("pagesToMask"));
    OSTREL_TRY(total_sheets, c.args.optional_u32("totalSheets"));
    OSTREL_TRY(b_copy, c.args.optional_custom<commands::BCopyMaskConfig>("bCopy", b_copy_config));
    return body([pdf_path, pages_to_mask, total_sheets, b_copy] {
        return commands::mask_queue_item(pdf_path, pages_to_mask, total_sheets, b_copy);
    });
}

// Files.

Result<CommandBody> read_file_base64(CommandCall& c) {
    OSTREL_TRY(path, c.args.string("path"));
    return body([path] { return ostrel::read_file_base64(path); });
}

// The path is checked here, in the task, before any job starts.
Result<CommandBody> write_text_file(CommandCall& c) {
    OSTREL_TRY(path, c.args.string("path"));
    OSTREL_TRY(contents, c.args.string("contents"));
    if (auto checked = check_export_path(path); !checked) return std::move(checked).take_error();
    return body([path, contents] { return ostrel::write_text_file(path, contents); });
}

// Window and folder watch.

Result<CommandBody> set_window_theme(CommandCall& c) {
    if (!c.caller.plain_webview_window) return fail("caller is not a webview window");
    OSTREL_TRY(dark, c.args.boolean("dark"));
    return body([&windows = c.env.windows, label = c.caller.window_label, dark] {
        windows.apply_window_theme(label, dark);
        return ok_status();
    });
}

Result<CommandBody> watch_scan_folders(CommandCall& c) {
    auto& app = c.env.app;
    auto& state = c.env.shared.folder_watcher;
    OSTREL_TRY(input_folder, c.args.optional_string("inputFolder"));
    OSTREL_TRY(output_folder, c.args.optional_string("outputFolder"));
    return body([&app, &state, input_folder, output_folder]() -> Result<Json> {
        EventSink& events = app.events();
        auto emit = [&events](std::string_view name, const Json& payload) { events.emit(name, payload); };
        OSTREL_TRY(status, ostrel::watch_scan_folders(emit, state, input_folder, output_folder));
        return Json(status);
    });
}

Result<CommandBody> unwatch_scan_folders(CommandCall& c) {
    auto& state = c.env.shared.folder_watcher;
    return body([&state] { return ostrel::unwatch_scan_folders(state); });
}

using enum CommandKind;

constexpr CommandEntry kCommands[] = {
    {"scan_extract", task, scan_extract},
    {"scan_align", task, scan_align},
    {"scan_decode", task, scan_decode},
    {"refine_marker_point", task, refine_marker_point},
    {"get_page_preview", task, get_page_preview},
    {"store_blank_page", task_in_place, store_blank_page},
    {"cached_blank_page", task_in_place, cached_blank_page},
    {"count_input_pdfs", task, count_input_pdfs},
    {"next_pending_file", task, next_pending_file},
    {"finalize_scan", task, finalize_scan},
    {"move_pending_item", task, move_pending_item},
    {"move_queue_item_to_pending", task, move_queue_item_to_pending},
    {"move_queue_item_to_completed", task, move_queue_item_to_completed},
    {"list_folder_items", task, list_folder_items},
    {"scan_folder_stats", task, scan_folder_stats},
    {"read_json", task, read_json},
    {"write_json", task, write_json},
    {"write_json_field", task, write_json_field},
    {"pdf_page_count", task, pdf_page_count},
    {"mask_queue_item", task, mask_queue_item},
    {"read_file_base64", task, read_file_base64},
    {"write_text_file", task, write_text_file},
    {"set_window_theme", immediate, set_window_theme},
    {"watch_scan_folders", immediate, watch_scan_folders},
    {"unwatch_scan_folders", immediate, unwatch_scan_folders},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const CommandEntry& entry) { return entry.name == name; });
    return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace ostrel
