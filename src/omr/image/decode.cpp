#include "omr/image/decode.hpp"

#include "omr/image/jpeg.hpp"
#include "omr/image/png.hpp"

namespace ostrel::omr {

Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
    if (looks_like_jpeg(bytes)) return decode_jpeg(bytes);
    if (looks_like_png(bytes)) return decode_png(bytes);
    return fail("the image format could not be determined");
}

}  // namespace ostrel::omr
