#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding), shared by every command that moves bytes as text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Strict decode: padded input only, no whitespace, non-zero trailing bits refused. The error
// describes the first fault: "Invalid symbol {byte}, offset {i}.", "Invalid last symbol {byte},
// offset {i}.", "Invalid padding" or "Invalid input length".
Result<std::vector<std::uint8_t>> base64_decode_checked(std::string_view text);
// The same, nullopt on any fault.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace ostrel
