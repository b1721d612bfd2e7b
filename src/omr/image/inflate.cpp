#include "omr/image/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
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

Result<Inflated> inflate_zlib(std::span<const std::uint8_t> input, std::size_t keep_limit) {
    Stream s;
    if (inflateInit(&s.z) != Z_OK) return fail("corrupt deflate stream");
    s.open = true;

    Inflated out;
    std::array<std::uint8_t, 64 * 1024> scratch;
    const std::uint8_t* next_in = input.data();
    std::size_t left_in = input.size();

    for (;;) {
        if (s.z.avail_in == 0 && left_in > 0) {
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(left_in, UINT_MAX));
            s.z.next_in = const_cast<Bytef*>(next_in);
            s.z.avail_in = chunk;
            next_in += chunk;
            left_in -= chunk;
        }
        // Grow the kept buffer while under the cap; past it, inflate into scratch only to count.
        std::uint8_t* dest;
        std::size_t room;
        const std::size_t kept = out.bytes.size();
        if (kept < keep_limit) {
            const std::size_t want = std::min(keep_limit, std::max<std::size_t>(kept * 2, 64 * 1024));
            out.bytes.resize(want);
            dest = out.bytes.data() + kept;
            room = want - kept;
        } else {
            dest = scratch.data();
            room = scratch.size();
        }
        room = std::min<std::size_t>(room, UINT_MAX);
        s.z.next_out = dest;
        s.z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const std::size_t produced = room - s.z.avail_out;
        out.total_size += produced;
        if (dest != scratch.data()) out.bytes.resize(kept + produced);

        if (rc == Z_STREAM_END) return out;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) return fail("corrupt deflate stream");
        if (rc == Z_MEM_ERROR) return fail("corrupt deflate stream");
        // Z_OK or Z_BUF_ERROR: no progress possible once the input is used up.
        if (s.z.avail_in == 0 && left_in == 0 && produced == 0) return fail("incomplete deflate stream");
    }
}

}  // namespace ostrel::omr
