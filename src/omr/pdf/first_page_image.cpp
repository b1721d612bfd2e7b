#include "omr/pdf/first_page_image.hpp"

#include <algorithm>
#include <optional>

#include "omr/image/cmyk.hpp"
#include "omr/image/decode.hpp"
#include "omr/image/inflate.hpp"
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

Result<Image> image_from_samples(std::uint32_t width, std::uint32_t height, const std::optional<std::string>& colour_space,
                                 std::vector<std::uint8_t> samples, std::uint64_t sample_count) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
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
    if (pixels > kMaxImagePixels) {
        return fail("embedded image too large (" + std::to_string(width) + "x" + std::to_string(height) + " pixels)");
    }
    if (samples.size() < pixels * channels) return fail("embedded image sample buffer size mismatch");
    Image image;
    image.width = width;
    image.height = height;
    if (channels == 4) {
        image.type = PixelType::Rgb8;
        image.samples = cmyk_to_rgb(std::span(samples).first(static_cast<std::size_t>(pixels * 4)));
    } else {
        image.type = channels == 1 ? PixelType::Grey8 : PixelType::Rgb8;
        image.samples = std::move(samples);
    }
    return image;
}

Result<Image> decode_embedded(EmbeddedImage image) {
    const auto has = [&](const char* name) {
        for (const auto& f : image.filters) {
            if (f == name) return true;
        }
        return false;
    };
    std::vector<std::uint8_t> samples;
    std::uint64_t sample_count = 0;
    if (image.filters.empty()) {
        samples = std::move(image.data);
        sample_count = samples.size();
    } else if (has("DCTDecode")) {
        auto decoded = decode_image(image.data);
        if (!decoded) return fail("failed to decode embedded JPEG: " + decoded.error());
        return decoded;
    } else if (has("FlateDecode")) {
        // More than four samples a pixel is never an image; past that, the inflater only counts.
        const std::uint64_t pixels = std::min<std::uint64_t>(std::uint64_t{image.width} * image.height, kMaxImagePixels);
        auto inflated = inflate_zlib(image.data, static_cast<std::size_t>(pixels * 4));
        if (!inflated) return fail("failed to inflate embedded image stream: " + inflated.error());
        sample_count = inflated->total_size;
        samples = std::move(inflated->bytes);
    } else {
        std::string names;
        for (const auto& f : image.filters) names += (names.empty() ? "" : ", ") + f;
        return fail("unsupported embedded image filter(s): " + names);
    }
    const std::int64_t bits = image.bits_per_component.value_or(8);
    if (bits != 8) return fail("unsupported bits-per-component: " + std::to_string(bits));
    return image_from_samples(image.width, image.height, image.colour_space, std::move(samples), sample_count);
}

}  // namespace

std::vector<std::uint8_t> cmyk_to_rgb(std::span<const std::uint8_t> samples) {
    return cmyk_samples_to_rgb(samples, CmykStorage::Plain);
}

Result<Image> extract_first_page_image(const std::string& path) {
    OSTREL_TRY(images, first_page_images(path));
    if (images.empty()) return fail("no embedded image found on first page");
    return decode_embedded(std::move(images.front()));
}

}  // namespace ostrel::omr
