/*
 * Turns the first image XObject of a PDF's first page into an Image, or into a grey-and-colour
 * PagePictures pair. first_page_images is given stored_bytes_needed to cap how much of the stream
 * is copied. decode_embedded then picks a road by filter: no filter takes the stored bytes as raw
 * samples, DCTDecode hands them to decode_image, FlateDecode inflates them under a size cap, and
 * any other filter fails. Raw and inflated samples go through image_from_samples, which infers the
 * channel count from samples per pixel. The pictures entry point decodes kept JPEG streams
 * straight into spare buffers and returns the stream buffer for reuse.
 */
#include "omr/pdf/first_page_image.hpp"

#include <algorithm>
#include <optional>

#include "omr/image/cmyk.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"
#include "omr/image/inflate.hpp"
#include "omr/image/jpeg.hpp"
#include "omr/image/png.hpp"
#include "omr/pdf/page_images.hpp"

namespace ostrel::omr {
namespace {

// None, or Some("name") with quotes and backslashes escaped.
std::string colour_space_text(const std::optional<std::string>& colour_space) {
    if (!colour_space) return "None";
    std::string out = "Some(\"";
    for (char c : *colour_space) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\")";
}

std::string too_large_text(std::uint32_t width, std::uint32_t height) {
    return "embedded image too large (" + too_many_pixels_text(width, height) + ")";
}

Result<Image> image_from_samples(std::uint32_t width, std::uint32_t height, const std::optional<std::string>& colour_space,
                                 std::vector<std::uint8_t> samples, std::uint64_t sample_count) {
    // A 64-bit product, so width * height cannot wrap before the checks below.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // sample_count is tested rather than samples.size(): for unfiltered streams it is the full
    // stored length, which may exceed what was kept. Zero pixels is refused here, so the division
    // below never divides by zero. Example: 10x10 with 300 samples gives 3 channels, while 301
    // fails.
    if (pixels == 0 || sample_count % pixels != 0) {
        return fail("embedded image sample buffer (" + std::to_string(sample_count) + " bytes) does not divide into " +
                    std::to_string(width) + "x" + std::to_string(height) + " pixels (colour space " +
                    colour_space_text(colour_space) + "); predictors or packed samples are not supported");
    }
    const std::uint64_t channels = sample_count / pixels;
    if (channels != 1 && channels != 3 && channels != 4) {
        return fail("unsupported embedded image with " + std::to_string(channels) + " channels (colour space " +
                    colour_space_text(colour_space) + ")");
    }
    // Checked after the channel test, so an oversized picture whose count does not divide is
    // reported by its count first.
    if (pixels > kMaxImagePixels) {
        return fail(too_large_text(width, height));
    }
    // Catches a stream whose stored length divides evenly while only part of it was kept.
    if (samples.size() < pixels * channels) return fail("embedded image sample buffer size mismatch");
    Image image;
    image.width = width;
    image.height = height;
    if (channels == 4) {
        image.type = PixelType::Rgb8;
        // Only the first pixels * 4 bytes are converted, each 4-byte group becoming 3 RGB bytes.
        image.samples = cmyk_to_rgb(std::span(samples).first(static_cast<std::size_t>(pixels * 4)));
    } else {
        image.type = channels == 1 ? PixelType::Grey8 : PixelType::Rgb8;
        image.samples = std::move(samples);
    }
    return image;
}

bool has_filter(const EmbeddedImage& image, const char* name) {
    // Exact, case-sensitive match against the names as read, which carry no leading slash.
    return std::find(image.filters.begin(), image.filters.end(), name) != image.filters.end();
}

// No scanned page within the pixel cap needs a JPEG stream larger than this.
constexpr std::uint64_t kMaxJpegStreamBytes = std::uint64_t{256} << 20;

// What each decoding road can use of the stored stream. More than four samples a pixel is
// never an image, and deflate never needs to be much larger than what it inflates to; the
// rest of a longer stream is only counted, never copied.
std::uint64_t stored_bytes_needed(const EmbeddedImage& image) {
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    // Zero for a picture over the pixel cap, so no stream bytes are copied for one that will be
    // refused anyway; 2000x3000 gives 24,000,000.
    const std::uint64_t most_samples = pixels > kMaxImagePixels ? 0 : pixels * 4;
    if (image.filters.empty()) return most_samples;
    // A JPEG's size does not follow from its pixel count, so it gets the fixed cap.
    if (has_filter(image, "DCTDecode")) return kMaxJpegStreamBytes;
    // Example: 24,000,000 samples allow 24,000,000 + 23,437 + 1,024 = 24,024,461 stored bytes.
    if (has_filter(image, "FlateDecode")) return most_samples == 0 ? 0 : most_samples + most_samples / 1024 + 1024;
    // Other filters fail in decode_embedded, so none of their stream is kept.
    return 0;
}

// The "DCTDecode" road decodes whatever picture the bytes hold; its failure names the format found.
std::string dct_failure(std::span<const std::uint8_t> data, const std::string& error) {
    return std::string(looks_like_png(data) ? "failed to decode embedded PNG: " : "failed to decode embedded JPEG: ") + error;
}

Result<Image> decode_embedded(EmbeddedImage image) {
    std::vector<std::uint8_t> samples;
    std::uint64_t sample_count = 0;
    if (image.filters.empty()) {
        // A stream longer than what was kept fails the sample count tests below by its length alone.
        samples = std::move(image.data);
        sample_count = image.stored_size;
    } else if (has_filter(image, "DCTDecode")) {
        // stored_size counts every byte of the stream, data only the kept ones; a longer stream
        // was cut at kMaxJpegStreamBytes and would decode as truncated.
        if (image.stored_size > image.data.size()) {
            return fail("failed to decode embedded JPEG: stream too large (" + std::to_string(image.stored_size) + " bytes)");
        }
        auto decoded = decode_image(image.data);
        if (!decoded) return fail(dct_failure(image.data, decoded.error()));
        return decoded;
    } else if (has_filter(image, "FlateDecode")) {
        const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
        // Checked before inflating, so the output cap pixels * 4 is bounded by the pixel cap.
        if (pixels > kMaxImagePixels) return fail(too_large_text(image.width, image.height));
        if (image.stored_size > image.data.size()) {
            return fail("embedded image stream too large (" + std::to_string(image.stored_size) + " bytes) for " +
                        std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels");
        }
        // Four samples a pixel is the most any accepted layout uses, so that is the output cap.
        auto inflated = inflate_zlib(image.data, static_cast<std::size_t>(pixels * 4));
        if (!inflated) return fail("failed to inflate embedded image stream: " + inflated.error());
        if (inflated->exceeded) {
            // When the output overflows, a bits-per-component other than 8 is named before the
            // size.
            const std::int64_t bits = image.bits_per_component.value_or(8);
            if (bits != 8) return fail("unsupported bits-per-component: " + std::to_string(bits));
            return fail("embedded image stream inflates to more than " + std::to_string(pixels * 4) + " bytes, more than " +
                        std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels can hold (colour space " +
                        colour_space_text(image.colour_space) + ")");
        }
        samples = std::move(inflated->bytes);
        sample_count = samples.size();
    } else {
        std::string names;
        // Example: filters LZW and ASCII85 give "LZW, ASCII85".
        for (const auto& f : image.filters) names += (names.empty() ? "" : ", ") + f;
        return fail("unsupported embedded image filter(s): " + names);
    }
    const std::int64_t bits = image.bits_per_component.value_or(8);
    // Shared by the raw and inflated roads; the DCTDecode road has already returned and never
    // reaches it.
    if (bits != 8) return fail("unsupported bits-per-component: " + std::to_string(bits));
    return image_from_samples(image.width, image.height, image.colour_space, std::move(samples), sample_count);
}

}  // namespace

std::vector<std::uint8_t> cmyk_to_rgb(std::span<const std::uint8_t> samples) {
    return cmyk_samples_to_rgb(samples, CmykStorage::Plain);
}

Result<Image> extract_first_page_image(const std::string& path) {
    // Only the first image's stream is read, with stored_bytes_needed setting how much of it is
    // kept.
    OSTREL_TRY(images, first_page_images(path, stored_bytes_needed));
    if (images.empty()) return fail("no embedded image found on first page");
    // Images after the first are listed but never decoded.
    return decode_embedded(std::move(images.front()));
}

// A scanner's JPEG, by far the most common picture, is decoded straight into both pictures, and
// its stored bytes are kept for the next page's; every other road goes through the decoded samples.
Result<PagePictures> extract_first_page_pictures(const std::string& path, SpareBuffers& pictures, SpareBuffers& files) {
    // files supplies the buffers for both the PDF file's bytes and the image stream.
    OSTREL_TRY(images, first_page_images(path, stored_bytes_needed, &files));
    if (images.empty()) return fail("no embedded image found on first page");
    EmbeddedImage& image = images.front();
    // Only a stream kept whole that starts like a JPEG takes the direct road; a cut stream, or one
    // holding another format, goes through decode_embedded, which reports or decodes it.
    if (has_filter(image, "DCTDecode") && image.stored_size <= image.data.size() && looks_like_jpeg(image.data)) {
        auto decoded = decode_jpeg_pictures(image.data, pictures);
        // The stream buffer goes back whether decoding succeeded or not, so the next page's stream
        // can reuse it.
        files.give_back(std::move(image.data));
        if (!decoded) return fail("failed to decode embedded JPEG: " + decoded.error());
        return decoded;
    }
    OSTREL_TRY(decoded, decode_embedded(std::move(image)));
    return page_pictures(std::move(decoded), pictures);
}

}  // namespace ostrel::omr
