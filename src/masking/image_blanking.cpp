/*
 * Whites out rectangular regions of page images inside the image data. For JPEG, the quantised DCT
 * coefficients are read, blank_component edits the blocks each region covers in every component,
 * and the coefficients are written back under the same quantisation tables. For unfiltered
 * samples, the covered bits of each row are set. Both paths first turn a fractional ImageRegion
 * into a pixel span through to_pixels.
 */
#include "masking/image_blanking.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "omr/image/jpeg_errors.hpp"

namespace ostrel {
namespace {

// Guards the coefficient buffers (2 bytes per sample and component) against absurd headers.
constexpr std::uint64_t kMaxJpegPixels = std::uint64_t{1} << 28;

struct PixelSpan {
    std::uint64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Rounds outward, with floor at the start and ceil at the end: left 0.1 and right 0.25 on width 99
// give columns 9 to 25 (9.9 down, 24.75 up).
PixelSpan to_pixels(const ImageRegion& r, std::uint64_t width, std::uint64_t height) {
    const auto lo = [](double f, std::uint64_t n) {
        return static_cast<std::uint64_t>(std::floor(std::clamp(f, 0.0, 1.0) * static_cast<double>(n)));
    };
    const auto hi = [](double f, std::uint64_t n) {
        return static_cast<std::uint64_t>(std::ceil(std::clamp(f, 0.0, 1.0) * static_cast<double>(n)));
    };
    // A reversed, zero-width or NaN edge fails these tests and gives an empty span.
    if (!(r.left < r.right) || !(r.top < r.bottom)) return {};
    return {lo(r.left, width), hi(r.right, width), lo(r.top, height), hi(r.bottom, height)};
}

// ---- JPEG -------------------------------------------------------------------------------

struct JpegJob {
    omr::JpegErrors errors{};
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    bool in_created = false;
    bool out_created = false;
    unsigned char* buffer = nullptr;
    unsigned long buffer_size = 0;

    // Tears down only what was created, so after an error jump at any point the destructor still
    // cleans up.
    ~JpegJob() {
        if (out_created) jpeg_destroy_compress(&out);
        if (in_created) jpeg_destroy_decompress(&in);
        std::free(buffer);
    }
};

// The 8-point DCT basis cos((2x+1)uπ/16), indexed [sample][frequency], built once on first use.
const std::array<std::array<double, 8>, 8>& dct_cosines() {
    static const auto table = [] {
        std::array<std::array<double, 8>, 8> t{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u) t[x][u] = std::cos((2 * x + 1) * u * M_PI / 16.0);
        return t;
    }();
    return table;
}

// A block partly inside the region: back to samples, paint, forward again with the same table.
// Both transforms are done separably, rows then columns.
void paint_block_part(JCOEF* block, const UINT16* quant, int x0, int x1, int y0, int y1, int white) {
    const auto& cs = dct_cosines();
    const auto scale = [](int k) { return k == 0 ? M_SQRT1_2 : 1.0; };
    double coef[64], partial[64], sample[64];
    // Dequantises; index v*8+u has v as the vertical frequency, the same layout the quantisation
    // table is read with.
    for (int k = 0; k < 64; ++k) coef[k] = static_cast<double>(block[k]) * quant[k];
    // Inverse transform over v, then over u; the division by 4 completes the 1/4·C(u)·C(v) scale,
    // and the clamp keeps level-shifted samples in −128..127.
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int v = 0; v < 8; ++v) s += scale(v) * coef[v * 8 + u] * cs[y][v];
            partial[y * 8 + u] = s;
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) s += scale(u) * partial[y * 8 + u] * cs[x][u];
            sample[y * 8 + x] = std::clamp(s / 4.0, -128.0, 127.0);
        }
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sample[y * 8 + x] = white - 128;
    // Forward transform over y, then x, then scaled, requantised with the same table, rounded and
    // clamped to ±2047.
    for (int v = 0; v < 8; ++v) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += sample[y * 8 + x] * cs[y][v];
            partial[v * 8 + x] = s;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += partial[v * 8 + x] * cs[x][u];
            const double value = scale(u) * scale(v) * s / 4.0 / quant[v * 8 + u];
            block[v * 8 + u] = static_cast<JCOEF>(std::clamp(std::lround(value), -2047L, 2047L));
        }
    }
}

void paint_block_flat(JCOEF* block, const UINT16* quant, int white) {
    // A flat block of level-shifted value s has DC 8s, rounded away from zero: white 255 with
    // quant 10 gives 101.6, rounded up to 102, which decodes to 127.5; chroma white 128 gives 0.
    const double dc = 8.0 * (white - 128) / quant[0];
    block[0] = static_cast<JCOEF>(white > 128 ? std::ceil(dc) : white < 128 ? std::floor(dc) : 0.0);
    std::fill(block + 1, block + 64, JCOEF{0});
}

// Runs with libjpeg able to jump out of it: nothing here owns memory.
void blank_component(JpegJob& job, jvirt_barray_ptr array, int ci, const PixelSpan& image_span, int white) {
    jpeg_decompress_struct& in = job.in;
    jpeg_component_info& comp = in.comp_info[ci];
    // The table attached to the component if there is one, else the one its number names; a
    // component with neither is left as it is.
    const JQUANT_TBL* table = comp.quant_table ? comp.quant_table : in.quant_tbl_ptrs[comp.quant_tbl_no];
    if (!table) return;
    const std::uint64_t h = comp.h_samp_factor, v = comp.v_samp_factor;
    const std::uint64_t max_h = in.max_h_samp_factor, max_v = in.max_v_samp_factor;
    const std::uint64_t comp_w = comp.downsampled_width, comp_h = comp.downsampled_height;
    const std::uint64_t far = std::uint64_t{1} << 40;  // past the edge: padding samples go white too
    // Scales the span to this component's sampling, rounding outward: for chroma with h 1 and max
    // 2, image columns 10..25 become 5..13.
    std::uint64_t cx0 = image_span.x0 * h / max_h, cx1 = (image_span.x1 * h + max_h - 1) / max_h;
    std::uint64_t cy0 = image_span.y0 * v / max_v, cy1 = (image_span.y1 * v + max_v - 1) / max_v;
    // A span reaching the component's edge is stretched past it, so the padding blocks up to
    // width_in_blocks are blanked too.
    if (cx1 >= comp_w) cx1 = far;
    if (cy1 >= comp_h) cy1 = far;

    // Block rows from the one holding cy0, while they exist and start above cy1; each row is
    // fetched writable so that edits reach the coefficient arrays.
    for (std::uint64_t br = cy0 / 8; br < comp.height_in_blocks && br * 8 < cy1; ++br) {
        JBLOCKARRAY rows = in.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&in), array,
                                                      static_cast<JDIMENSION>(br), 1, TRUE);
        for (std::uint64_t bc = cx0 / 8; bc < comp.width_in_blocks && bc * 8 < cx1; ++bc) {
            const std::uint64_t bx = bc * 8, by = br * 8;
            const int x0 = static_cast<int>(std::max(cx0, bx) - bx);
            const int x1 = static_cast<int>(std::min(cx1, bx + 8) - bx);
            const int y0 = static_cast<int>(std::max(cy0, by) - by);
            const int y1 = static_cast<int>(std::min(cy1, by + 8) - by);
            if (x0 == 0 && x1 == 8 && y0 == 0 && y1 == 8) {
                paint_block_flat(rows[0][bc], table->quantval, white);
            } else {
                paint_block_part(rows[0][bc], table->quantval, x0, x1, y0, y1, white);
            }
        }
    }
}

// ---- raw samples ------------------------------------------------------------------------

void fill_bits(unsigned char* row, std::uint64_t from, std::uint64_t to, bool ones) {
    for (std::uint64_t bit = from; bit < to;) {
        unsigned char& byte = row[bit / 8];
        // Whole bytes are written only when aligned and at least 8 bits remain, and other bits one
        // at a time, most significant first: from bit 4 to bit 20, that is bits 4 to 7, then byte
        // 1, then bits 16 to 19.
        if (bit % 8 == 0 && to - bit >= 8) {
            byte = ones ? 0xFF : 0x00;
            bit += 8;
            continue;
        }
        const auto mask = static_cast<unsigned char>(0x80u >> (bit % 8));
        byte = ones ? static_cast<unsigned char>(byte | mask) : static_cast<unsigned char>(byte & ~mask);
        ++bit;
    }
}

}  // namespace

std::optional<std::string> blank_jpeg_regions(std::string_view jpeg, const std::vector<ImageRegion>& regions,
                                              std::optional<int> color_transform) {
    auto job = std::make_unique<JpegJob>();
    job->in.err = omr::use_jpeg_errors(job->errors);
    // Every libjpeg error, in decompression or compression, jumps back here; the unique_ptr then
    // frees the job on return.
    if (setjmp(job->errors.jump)) return std::nullopt;

    jpeg_create_decompress(&job->in);
    job->in_created = true;
    jpeg_mem_src(&job->in, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&job->in, TRUE);
    jpeg_decompress_struct& in = job->in;
    // Computed in 64 bits so the product cannot wrap; the limit is 2^28 pixels.
    if (std::uint64_t{in.image_width} * in.image_height > kMaxJpegPixels) return std::nullopt;

    // White per component, as a PDF reader will interpret the samples: an Adobe marker decides
    // the colour transform; without one the stream's /ColorTransform (default 1) does.
    std::array<int, 3> white{255, 255, 255};
    if (in.num_components == 3) {
        // YCbCr white is Y 255 with neutral chroma 128; RGB white keeps 255 in all three
        // components.
        const bool ycc = in.saw_Adobe_marker ? in.jpeg_color_space == JCS_YCbCr : color_transform.value_or(1) != 0;
        if (ycc) white = {255, 128, 128};
    } else if (in.num_components != 1) {
        return std::nullopt;
    }

    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    for (const auto& region : regions) {
        const PixelSpan span = to_pixels(region, in.image_width, in.image_height);
        if (span.empty()) continue;
        for (int ci = 0; ci < in.num_components; ++ci) blank_component(*job, coefficients[ci], ci, span, white[ci]);
    }

    jpeg_compress_struct& out = job->out;
    out.err = &job->errors.pub;
    jpeg_create_compress(&out);
    job->out_created = true;
    jpeg_mem_dest(&out, &job->buffer, &job->buffer_size);
    // Copies the quantisation tables and sampling factors, which the edited coefficients depend
    // on.
    jpeg_copy_critical_parameters(&in, &out);
    // Keep the marker that tells readers how to interpret the colours; other markers (an
    // EXIF thumbnail of the unmasked page, say) are left behind on purpose.
    out.write_JFIF_header = in.saw_JFIF_marker;
    out.write_Adobe_marker = in.saw_Adobe_marker;
    // The standard Huffman tables: an optimising pass would double the encoding time for a
    // few percent of size on the banded pages only.
    out.optimize_coding = FALSE;
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    return std::string(reinterpret_cast<const char*>(job->buffer), job->buffer_size);
}

bool blank_sample_regions(std::string& samples, const SampleLayout& layout, const std::vector<ImageRegion>& regions) {
    const std::uint64_t bits_per_pixel = std::uint64_t{layout.components} * layout.bits_per_component;
    const std::uint64_t row_bytes = (std::uint64_t{layout.width} * bits_per_pixel + 7) / 8;
    // Dividing the size by row_bytes, with max keeping a zero width from dividing by zero, checks
    // that there are height whole rows: width 10 of 8-bit RGB has 30-byte rows, so 5 rows need 150
    // bytes.
    if (bits_per_pixel == 0 || samples.size() / std::max<std::uint64_t>(row_bytes, 1) < layout.height) return false;
    auto* data = reinterpret_cast<unsigned char*>(samples.data());
    for (const auto& region : regions) {
        const PixelSpan span = to_pixels(region, layout.width, layout.height);
        if (span.empty()) continue;
        for (std::uint64_t y = span.y0; y < span.y1; ++y) {
            fill_bits(data + y * row_bytes, span.x0 * bits_per_pixel, span.x1 * bits_per_pixel, layout.white_is_ones);
        }
    }
    return true;
}

}  // namespace ostrel
