#include "omr/image/jpeg.hpp"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <string>

#include "omr/image/cmyk.hpp"
#include "omr/image/decode.hpp"

namespace ostrel::omr {
namespace {

// libjpeg reports fatal errors through error_exit, which by default ends the process.
// Ours jumps back to the decode call instead. Everything that owns memory lives in
// JpegDecode (outside the jumped-over frames), so the jump skips no destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
    bool too_large = false;
    std::vector<std::uint8_t> samples;
    J_COLOR_SPACE out_space = JCS_RGB;
    ~JpegDecode() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are silent, except those after which libjpeg makes up samples: data that ends (or
// meets a marker, an early end-of-image above all) before every block is decoded, and data too
// damaged to decode. The made-up blocks come back flat grey, which the readers take as ink.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
            std::snprintf(err->message, sizeof err->message, "JPEG data ends before the last row");
            std::longjmp(err->jump, 1);
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
            (*cinfo->err->format_message)(cinfo, err->message);
            std::longjmp(err->jump, 1);
        default: return;
    }
}

// A progressive or multi-scan picture is held as coefficients, 64 per block of every
// component, until its last scan: that store is what such a decode costs, so it is what the
// pixel cap bounds.
std::uint64_t buffered_coefficients(const jpeg_decompress_struct& cinfo) {
    if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&cinfo))) return 0;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        blocks += std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
    }
    return blocks * DCTSIZE2;
}

void no_output(j_common_ptr) {}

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
        buffered_coefficients(d.cinfo) > kMaxImagePixels) {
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
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = on_error;
    d.err.pub.emit_message = on_message;
    d.err.pub.output_message = no_output;
    if (!run_decode(d, bytes.data(), bytes.size())) {
        if (d.too_large) {
            return fail("image too large (" + std::to_string(d.cinfo.output_width) + "x" +
                        std::to_string(d.cinfo.output_height) + " pixels)");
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
