#pragma once
// UTF-8 checks for texts that cross into JSON: record texts must be valid, paths handed back are
// repaired. Errors are located the way the interface's messages describe them (maximal subparts).
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// nullopt when `bytes` is valid UTF-8; otherwise "invalid utf-8 sequence of {n} bytes from index {i}"
// or "incomplete utf-8 byte sequence from index {i}" for the first fault.
std::optional<std::string> utf8_error(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return !utf8_error(bytes); }

// Every invalid sequence (maximal subpart) becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace ostrel
