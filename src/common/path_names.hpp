#pragma once
// Name rules shared by every command that takes a path: the file name, its stem and extension are
// worked out on the path text itself (trailing "/" and "." components ignored), never by touching
// the file system.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Last component, ignoring empty and "." components; none for "", "/" or a last component "..".
std::optional<std::string_view> file_name(std::string_view path);

// Before the last "."; the whole name when it has no "." or its only "." is the first character.
std::string_view file_stem(std::string_view name);

// After the last "."; none in the two cases where the stem is the whole name.
std::optional<std::string_view> file_extension(std::string_view name);

// True when the path's file name has an extension equal to `ext` (ASCII letters compared without case).
bool has_extension_ignoring_case(std::string_view path, std::string_view ext);

// Appends one component; an absolute `child` replaces `base`, as the platform's join does.
std::string join_path(std::string_view base, std::string_view child);

// A single plain folder or file name: non-empty, not "." or "..", no "/" and no NUL.
bool is_plain_segment(std::string_view name);

// Sixteen hex digits of a 64-bit digest (FNV-1a) of `text`: names that tell texts apart, no secret.
std::string name_digest(std::string_view text);

}  // namespace ostrel
