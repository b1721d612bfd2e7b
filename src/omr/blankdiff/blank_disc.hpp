#pragma once
// What the blank page shows inside one bubble: its grey levels at the points of the disc every
// bubble is measured on (difference_fill.hpp). They depend only on the blank, the bubble's centre
// on it and the bubble size, so a prepared blank holds them and every scan is compared with the
// same ones.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::omr {

inline constexpr std::size_t kDiscPoints = 408;  // points of the disc's 24 x 24 grid inside its circle
inline constexpr std::size_t kDiscPadding = 8;   // room after the last sample for a vector load of eight

using BlankDisc = std::array<std::uint8_t, kDiscPoints + kDiscPadding>;
using BlankDiscs = std::vector<std::vector<BlankDisc>>;  // [column][row]

}  // namespace ostrel::omr
