#include "omr/image/jpeg.hpp"

#include <string>

#include "omr/image/cmyk.hpp"
#include "omr/image/decode.hpp"
#include "omr/image/jpeg_errors.hpp"

namespace ostrel::omr {
namespace {

struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    JpegErrors err{};
    bool created = false;
    bool too_large = false;
    std::vector<std::uint8_t> samples;
    J_COLOR_SPACE out_space = JCS_RGB;
    ~JpegDecode() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// A progressive or multi-scan picture is held as coefficients, 64 per block of every
// component, until its last scan: that store is what such a decode costs, so it is bounded by
// what a full-colour picture at the pixel cap needs (a CMYK page at 600 dpi A3 still fits).
constexpr std::uint64_t kMaxBufferedCoefficients = 3 * kMaxImagePixels;

std::uint64_t buffered_coefficients(const jpeg_decompress_struct& cinfo) {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&cinfo))) return 0;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        blocks += std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
    }
    return blocks * DCTSIZE2;
}

bool run_decode(JpegDecode& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    switch (d.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: d.out_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: d.out_space = JCS_CMYK; break;
        default: d.out_space = JCS_RGB; break;
    }
    d.cinfo.out_color_space = d.out_space;
    jpeg_calc_output_dimensions(&d.cinfo);
    if (std::uint64_t{d.cinfo.output_width} * d.cinfo.output_height > kMaxImagePixels ||
        buffered_coefficients(d.cinfo) > kMaxBufferedCoefficients) {
        d.too_large = true;
        return false;
    }
    jpeg_start_decompress(&d.cinfo);
    const std::size_t stride = std::size_t{d.cinfo.output_width} * static_cast<std::size_t>(d.cinfo.output_components);
    // Reserved, not filled: pages are touched only as rows arrive, so data that stops early
    // costs what it decoded, not what its header claims.
    d.samples.reserve(stride * d.cinfo.output_height);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        d.samples.resize(d.samples.size() + stride);
        JSAMPROW row = d.samples.data() + stride * d.cinfo.output_scanline;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes) {
    JpegDecode d;
    d.cinfo.err = use_jpeg_errors(d.err);
    d.err.refuse_made_up_samples = true;
    if (!run_decode(d, bytes.data(), bytes.size())) {
        if (d.too_large) {
            return fail("image too large (" + too_many_pixels_text(d.cinfo.output_width, d.cinfo.output_height) + ")");
        }
        return fail(d.err.message);
    }
    Image image;
    image.width = d.cinfo.output_width;
    image.height = d.cinfo.output_height;
    if (d.out_space == JCS_GRAYSCALE) {
        image.type = PixelType::Grey8;
        image.samples = std::move(d.samples);
    } else if (d.out_space == JCS_CMYK) {
        image.type = PixelType::Rgb8;
        image.samples = cmyk_samples_to_rgb(d.samples, d.cinfo.saw_Adobe_marker ? CmykStorage::Inverted : CmykStorage::Plain);
    } else {
        image.type = PixelType::Rgb8;
        image.samples = std::move(d.samples);
    }
    return image;
}

}  // namespace ostrel::omr
