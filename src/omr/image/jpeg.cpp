#include "omr/image/jpeg.hpp"

#include <algorithm>
#include <string>

#include "omr/image/cmyk.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"
#include "omr/image/jpeg_errors.hpp"

namespace ostrel::omr {
namespace {

struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    JpegErrors err{};
    bool created = false;
    bool too_large = false;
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

CmykStorage cmyk_storage(const jpeg_decompress_struct& cinfo) {
    return cinfo.saw_Adobe_marker ? CmykStorage::Inverted : CmykStorage::Plain;
}

// The rows a decode asks for at most in one call.
constexpr std::size_t kRowsAtOnce = 16;

// Decodes into `rows`, which is told the output size once it is known (`begin`), hands out
// where the next rows go (`rows_to`, at most kRowsAtOnce) and is told how many arrived. Every
// owner of memory lives in `d` or `rows`, outside the frames an error jumps over.
template <class Rows>
bool run_decode(JpegDecode& d, const std::uint8_t* data, std::size_t size, Rows& rows) {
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
    rows.begin(d.cinfo, d.out_space);
    JSAMPROW pointers[kRowsAtOnce];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const JDIMENSION first = d.cinfo.output_scanline;
        const auto asked = static_cast<JDIMENSION>(rows.rows_to(first, pointers));
        rows.arrived(first, jpeg_read_scanlines(&d.cinfo, pointers, asked));
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

std::string failure_text(const JpegDecode& d) {
    if (d.too_large) return "image too large (" + too_many_pixels_text(d.cinfo.output_width, d.cinfo.output_height) + ")";
    return d.err.message;
}

// The decoder's own samples, a row at a time into a vector that grows with them: reserved, not
// filled, so data that stops early costs what it decoded, not what its header claims.
struct SampleRows {
    std::vector<std::uint8_t> samples;
    std::size_t stride = 0;

    void begin(const jpeg_decompress_struct& cinfo, J_COLOR_SPACE) {
        stride = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
        samples.reserve(stride * cinfo.output_height);
    }
    std::size_t rows_to(JDIMENSION first, JSAMPROW* pointers) {
        samples.resize(samples.size() + stride);
        pointers[0] = samples.data() + stride * first;
        return 1;
    }
    void arrived(JDIMENSION, JDIMENSION) {}
};

// Grows a buffer taken from the spares to hold `bytes`; what it held already is not written.
void hold(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
    if (buffer.size() < bytes) buffer.resize(bytes);
}

// Both pictures of the page, each row converted while it is fresh from the decoder, into
// storage kept from earlier pages. Colour rows are decoded straight into the RGB picture and grey
// ones into the grey picture; CMYK rows pass through a few rows of their own.
class PictureRows {
public:
    explicit PictureRows(SpareBuffers& spares) : spares_(spares) {}
    PictureRows(const PictureRows&) = delete;
    PictureRows& operator=(const PictureRows&) = delete;
    // What was taken and not handed on goes back, a failed decode's included.
    ~PictureRows() {
        spares_.give_back(std::move(grey_));
        spares_.give_back(std::move(rgb_));
    }

    void begin(const jpeg_decompress_struct& cinfo, J_COLOR_SPACE space) {
        width_ = cinfo.output_width;
        height_ = cinfo.output_height;
        space_ = space;
        storage_ = cmyk_storage(cinfo);
        const std::size_t pixels = std::size_t{width_} * height_;
        grey_ = spares_.take(pixels);
        rgb_ = spares_.take(pixels * 3);
        grey_.reserve(pixels);
        rgb_.reserve(pixels * 3);
        if (space_ == JCS_CMYK) cmyk_.resize(kRowsAtOnce * width_ * 4);
    }

    std::size_t rows_to(JDIMENSION first, JSAMPROW* pointers) {
        const std::size_t count = std::min<std::size_t>(kRowsAtOnce, height_ - first);
        hold(grey_, (first + count) * width_);
        hold(rgb_, (first + count) * width_ * 3);
        for (std::size_t i = 0; i < count; ++i) {
            switch (space_) {
                case JCS_GRAYSCALE: pointers[i] = grey_.data() + (first + i) * width_; break;
                case JCS_CMYK: pointers[i] = cmyk_.data() + i * width_ * 4; break;
                default: pointers[i] = rgb_.data() + (first + i) * width_ * 3; break;
            }
        }
        return count;
    }

    void arrived(JDIMENSION first, JDIMENSION count) {
        const std::size_t pixels = std::size_t{count} * width_;
        std::uint8_t* grey = grey_.data() + std::size_t{first} * width_;
        std::uint8_t* rgb = rgb_.data() + std::size_t{first} * width_ * 3;
        switch (space_) {
            case JCS_GRAYSCALE: grey_to_rgb(grey, rgb, pixels); break;
            case JCS_CMYK:
                cmyk_pixels_to_rgb(cmyk_.data(), rgb, pixels, storage_);
                rgb_to_grey(rgb, grey, pixels);
                break;
            default: rgb_to_grey(rgb, grey, pixels); break;
        }
    }

    PagePictures finish() {
        const std::size_t pixels = std::size_t{width_} * height_;
        grey_.resize(pixels);
        rgb_.resize(pixels * 3);
        return {{width_, height_, std::move(grey_)}, {width_, height_, std::move(rgb_)}};
    }

private:
    SpareBuffers& spares_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    J_COLOR_SPACE space_ = JCS_RGB;
    CmykStorage storage_ = CmykStorage::Plain;
    std::vector<std::uint8_t> grey_;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> cmyk_;
};

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes) {
    JpegDecode d;
    d.cinfo.err = use_jpeg_errors(d.err);
    d.err.refuse_made_up_samples = true;
    SampleRows rows;
    if (!run_decode(d, bytes.data(), bytes.size(), rows)) return fail(failure_text(d));
    Image image;
    image.width = d.cinfo.output_width;
    image.height = d.cinfo.output_height;
    if (d.out_space == JCS_GRAYSCALE) {
        image.type = PixelType::Grey8;
        image.samples = std::move(rows.samples);
    } else if (d.out_space == JCS_CMYK) {
        image.type = PixelType::Rgb8;
        image.samples = cmyk_samples_to_rgb(rows.samples, cmyk_storage(d.cinfo));
    } else {
        image.type = PixelType::Rgb8;
        image.samples = std::move(rows.samples);
    }
    return image;
}

Result<PagePictures> decode_jpeg_pictures(std::span<const std::uint8_t> bytes, SpareBuffers& spares) {
    JpegDecode d;
    d.cinfo.err = use_jpeg_errors(d.err);
    d.err.refuse_made_up_samples = true;
    PictureRows rows(spares);
    if (!run_decode(d, bytes.data(), bytes.size(), rows)) return fail(failure_text(d));
    return rows.finish();
}

}  // namespace ostrel::omr
