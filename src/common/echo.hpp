#pragma once
// Input quoted back in an error text is cut to a readable length: a 64 MiB argument must not
// come back as a 64 MiB error.
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr std::size_t kEchoLimit = 256;

// The value itself when it has at most kEchoLimit bytes; otherwise its first bytes up to that
// limit, cut between UTF-8 sequences, then "… ({n} bytes)" with the whole value's length.
std::string echoed(std::string_view value);

}  // namespace ostrel
