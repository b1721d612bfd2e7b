#include "common/echo.hpp"

namespace ostrel {

std::string echoed(std::string_view value) {
    if (value.size() <= kEchoLimit) return std::string(value);
    std::size_t cut = kEchoLimit;
    // Back off over continuation bytes so a sequence is never split.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return std::string(value.substr(0, cut)) + "\u2026 (" + std::to_string(value.size()) + " bytes)";
}

}  // namespace ostrel
