/*
 * Inflates a zlib stream into a growing vector and stops once the output passes the caller's
 * limit. Input is fed in chunks that zlib's 32-bit counts can hold. Stream ends the zlib state on
 * every return path.
 */
#include "omr/image/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace ostrel::omr {
namespace {

struct Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

}  // namespace

Result<Inflated> inflate_zlib(std::span<const std::uint8_t> input, std::size_t limit) {
    Stream s;
    // A failed init is reported with the same text as bad data.
    if (inflateInit(&s.z) != Z_OK) return fail("corrupt deflate stream");
    s.open = true;

    Inflated out;
    // One byte of room past the limit tells a stream that ends exactly there from a longer one.
    const std::size_t room_total = limit == SIZE_MAX ? limit : limit + 1;
    const std::uint8_t* next_in = input.data();
    std::size_t left_in = input.size();

    for (;;) {
        if (s.z.avail_in == 0 && left_in > 0) {
            // avail_in is a uInt, so larger inputs are fed in UINT_MAX pieces.
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(left_in, UINT_MAX));
            s.z.next_in = const_cast<Bytef*>(next_in);
            s.z.avail_in = chunk;
            next_in += chunk;
            left_in -= chunk;
        }
        const std::size_t kept = out.bytes.size();
        // The buffer doubles from at least 64 KiB, never beyond limit + 1. With limit 100000 it
        // grows to 65536 and then 100001.
        const std::size_t want = std::min(room_total, std::max<std::size_t>(kept * 2, 64 * 1024));
        out.bytes.resize(want);
        const std::size_t room = std::min<std::size_t>(want - kept, UINT_MAX);
        s.z.next_out = out.bytes.data() + kept;
        s.z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const std::size_t produced = room - s.z.avail_out;
        out.bytes.resize(kept + produced);

        // Output past the limit is cut back to exactly limit bytes and flagged, not failed.
        if (out.bytes.size() > limit) {
            out.bytes.resize(limit);
            out.exceeded = true;
            return out;
        }
        if (rc == Z_STREAM_END) return out;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
            return fail("corrupt deflate stream");
        }
        // Z_OK or Z_BUF_ERROR: no progress possible once the input is used up.
        if (s.z.avail_in == 0 && left_in == 0 && produced == 0) return fail("incomplete deflate stream");
    }
}

}  // namespace ostrel::omr
