#pragma once
// zlib (RFC 1950) inflation of image streams. A few kilobytes of deflate data can expand to
// gigabytes, so the caller says how much output it can use at most; inflation stops as soon as
// the stream goes past that, without working through the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace ostrel::omr {

struct Inflated {
    std::vector<std::uint8_t> bytes;  // the whole output, or its first `limit` bytes when exceeded
    bool exceeded = false;            // the stream inflates to more than `limit` bytes
};

// Fails with "corrupt deflate stream" (bad header, bad code, wrong Adler-32, preset
// dictionary) or "incomplete deflate stream" (input ends before the end marker). Bytes after
// the end marker are ignored; faults past the limit go unseen.
Result<Inflated> inflate_zlib(std::span<const std::uint8_t> input, std::size_t limit);

}  // namespace ostrel::omr
