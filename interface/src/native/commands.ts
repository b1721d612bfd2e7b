// The program's own commands, by name, in the order of the native command table. The typed
// wrappers take their names from here; a native test reads this list and compares it with the
// table, so the two cannot drift apart.
export const COMMANDS = [
  "scan_extract",
  "scan_align",
  "scan_decode",
  "refine_marker_point",
  "get_page_preview",
  "store_blank_page",
  "cached_blank_page",
  "count_input_pdfs",
  "next_pending_file",
  "stray_input_files",
  "finalize_scan",
  "move_pending_item",
  "move_queue_item_to_pending",
  "move_queue_item_to_completed",
  "list_folder_items",
  "scan_folder_stats",
  "read_json",
  "write_json",
  "write_json_field",
  "pdf_page_count",
  "mask_queue_item",
  "read_file_base64",
  "write_text_file",
  "set_window_theme",
  "watch_scan_folders",
  "unwatch_scan_folders",
] as const;

export type CommandName = (typeof COMMANDS)[number];
