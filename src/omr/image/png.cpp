/*
 * Converts between PNG bytes held in memory and 8-bit Grey8 or Rgb8 Images through libpng, with
 * callbacks that read from and append to memory instead of files. Each direction creates its
 * libpng structs into a PngRead or PngWrite, then calls run_read or run_write. A false result from
 * those means on_png_error has put libpng's message into the struct's error string, or, for
 * reading, that the size cap refused the picture. Decoding asks libpng to expand palettes and
 * small grey depths and to strip alpha, then narrows 16-bit samples itself. Encoding points
 * libpng's row pointers straight at the image's samples.
 */
#include "omr/image/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "omr/image/decode.hpp"

namespace ostrel::omr {
namespace {

// libpng reports errors by jumping back to the setjmp in the run_* functions. Everything
// that owns memory lives in the Png* structs of the callers, so no jump skips a destructor.

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::string error;
    bool too_large = false;
    std::uint32_t width = 0, height = 0;
    int channels = 0;  // after expansion and alpha stripping: 1 or 3
    bool sixteen = false;
    // One contiguous buffer of stride * height bytes; rows holds a pointer to each row's start
    // inside it, so resizing it after rows is filled would leave those pointers dangling.
    std::vector<std::uint8_t> rows_data;
    std::vector<png_bytep> rows;
    ~PngRead() {
        // When info was never created, nullptr is passed so that only the read struct is freed.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void on_png_error(png_structp png, png_const_charp message) {
    // The error pointer is the struct's error string, registered at png_create_*_struct; the
    // message is copied there before the jump leaves libpng's frames.
    auto* sink = static_cast<std::string*>(png_get_error_ptr(png));
    sink->assign(message ? message : "png error");
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    // Compares length with what remains rather than pos + length with size, so the test cannot
    // overflow, and pos never passes size: size 100, pos 95, length 8 raises the error.
    if (length > r->size - r->pos) png_error(png, "PNG data ends early");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}

bool run_read(PngRead& r) {
    // setjmp returns 0 on the first pass; a nonzero return means on_png_error jumped here, and
    // whatever libpng set up is left to PngRead's destructor.
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r, read_from_memory);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    r.width = w;
    r.height = h;
    // Checked in 64 bits before any row buffer is allocated, so 70000 x 70000 is 4.9e9 pixels
    // rather than a wrapped 32-bit product.
    if (std::uint64_t{w} * h > kMaxImagePixels) {
        // Flags the refusal, since no libpng message is stored for it.
        r.too_large = true;
        return false;
    }
    // With these three transforms grey and grey-alpha end with 1 channel, RGB, RGBA and palette
    // with 3; 16-bit depth is kept and narrowed after reading.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (colour & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(r.png);
    // Makes png_read_image deliver interlaced images as full, deinterlaced rows.
    png_set_interlace_handling(r.png);
    // Channels, depth and row bytes read after this call reflect the transforms above; read before
    // it they would describe the stored layout.
    png_read_update_info(r.png, r.info);
    r.channels = png_get_channels(r.png, r.info);
    r.sixteen = png_get_bit_depth(r.png, r.info) == 16;
    if (r.channels != 1 && r.channels != 3) png_error(r.png, "unexpected PNG channel layout");
    // Row bytes already include the sample width: width * channels, doubled for 16-bit samples.
    const std::size_t stride = png_get_rowbytes(r.png, r.info);
    r.rows_data.resize(stride * h);
    r.rows.resize(h);
    for (std::size_t y = 0; y < h; ++y) r.rows[y] = r.rows_data.data() + y * stride;
    png_read_image(r.png, r.rows.data());
    // Reads the chunks after the image data, so a file cut short after the last row still fails
    // through read_from_memory.
    png_read_end(r.png, nullptr);
    return true;
}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    std::vector<std::uint8_t> out;
    std::vector<png_bytep> rows;
    ~PngWrite() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        w->out.insert(w->out.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;  // no exception may cross libpng's frames
    }
    // Raised after the catch block has ended, so the longjmp does not skip destroying the caught
    // exception.
    if (!stored) png_error(png, "out of memory");
}

// Output goes to a vector, so there is nothing to flush.
void flush_nothing(png_structp) {}

bool run_write(PngWrite& w, const Image& image) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &w, write_to_memory, flush_nothing);
    const int colour = image.type == PixelType::Grey8 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    // Bit depth is always 8; anything not Grey8 is written as RGB, which is why encode_png refuses
    // other pixel types first.
    png_set_IHDR(w.png, w.info, image.width, image.height, 8, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A full page is tens of megabytes of samples: a fast level and one cheap filter keep the
    // preview quick, at a modest cost in size.
    png_set_compression_level(w.png, 2);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(w.png, w.info);
    png_write_image(w.png, w.rows.data());
    png_write_end(w.png, nullptr);
    return true;
}

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47;
}

Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
    PngRead r;
    r.data = bytes.data();
    r.size = bytes.size();
    // r.error is registered as the error pointer so on_png_error can write libpng's message into
    // it.
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.error, on_png_error, on_png_warning);
    if (!r.png) return fail("could not create PNG reader");
    r.info = png_create_info_struct(r.png);
    if (!r.info) return fail("could not create PNG reader");
    if (!run_read(r)) {
        if (r.too_large) {
            // A size refusal has no libpng message, so its text is built from the stored
            // dimensions.
            return fail("image too large (" + too_many_pixels_text(r.width, r.height) + ")");
        }
        return fail(r.error);
    }
    Image image;
    image.width = r.width;
    image.height = r.height;
    image.type = r.channels == 1 ? PixelType::Grey8 : PixelType::Rgb8;
    if (!r.sixteen) {
        // With 8-bit samples libpng's rows are width * channels bytes with no padding, exactly the
        // image layout, so the buffer moves over without copying.
        image.samples = std::move(r.rows_data);
        return image;
    }
    // 16-bit samples are big-endian byte pairs, scaled to 0..255 with rounding: 65535 gives 255,
    // 32768 gives 128, 128 gives 0 and 129 gives 1.
    const std::size_t n = r.rows_data.size() / 2;
    image.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned v = (unsigned{r.rows_data[2 * i]} << 8) | r.rows_data[2 * i + 1];
        image.samples[i] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    }
    return image;
}

Result<std::vector<std::uint8_t>> encode_png(const Image& image) {
    if (image.type != PixelType::Grey8 && image.type != PixelType::Rgb8) return fail("unsupported pixel layout");
    // Computed in std::size_t so that stride * height below does not wrap in 32 bits.
    const std::size_t stride = std::size_t{image.width} * image.channels();
    // A longer buffer is accepted; only the first stride * height bytes are written.
    if (image.samples.size() < stride * image.height) return fail("sample buffer shorter than the image");
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.error, on_png_error, on_png_warning);
    if (!w.png) return fail("could not create PNG writer");
    w.info = png_create_info_struct(w.png);
    if (!w.info) return fail("could not create PNG writer");
    w.rows.resize(image.height);
    // libpng's row pointer type is non-const, hence the cast; the rows point into the image's own
    // samples, so nothing is copied.
    for (std::size_t y = 0; y < image.height; ++y) w.rows[y] = const_cast<png_bytep>(image.samples.data() + y * stride);
    if (!run_write(w, image)) return fail(w.error);
    return std::move(w.out);
}

}  // namespace ostrel::omr
