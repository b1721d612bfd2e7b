#pragma once
// zlib (RFC 1950) inflation of image streams. The output kept in memory is capped by the
// caller, because a few megabytes of deflate data can expand to gigabytes; bytes past the
// cap are only counted, so the caller still learns the exact inflated size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/result.hpp"

namespace ostrel::omr {

struct Inflated {
    std::vector<std::uint8_t> bytes;  // the first min(total_size, keep_limit) bytes
    std::uint64_t total_size = 0;     // every byte the stream inflates to
    bool complete() const { return bytes.size() == total_size; }
};

// Fails with "corrupt deflate stream" (bad header, bad code, wrong Adler-32, preset
// dictionary) or "incomplete deflate stream" (input ends before the end marker).
// Bytes after the end marker are ignored.
Result<Inflated> inflate_zlib(std::span<const std::uint8_t> input, std::size_t keep_limit);

}  // namespace ostrel::omr
