#pragma once
// Path and file-name texts as the commands see them: byte-exact name rules (no path
// normalisation), UTF-8 checks, and the lossy text form in which paths are replied.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::commands {

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence (its maximal valid prefix) becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Last component, ignoring trailing separators and "." components; none for "", "/" or "..".
std::optional<std::string> file_name(std::string_view path);
// Name up to its last "."; the whole name when it has none or its only "." comes first.
std::string file_stem(std::string_view name);
// Text after the last "."; none in the same two cases.
std::optional<std::string> file_extension(std::string_view name);
// The folder joined with a plain name ("" + name is the name itself).
std::string join_path(std::string_view folder, std::string_view name);
// `path` with its file name replaced by `name`; `path` must have a file name.
std::string with_file_name(std::string_view path, std::string_view name);

// The file system's description of an errno value.
std::string os_error_text(int error_number);

}  // namespace ostrel::commands
