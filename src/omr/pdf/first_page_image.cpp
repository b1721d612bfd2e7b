#include "omr/pdf/first_page_image.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "omr/image/cmyk.hpp"
#include "omr/image/decode.hpp"
#include "omr/image/inflate.hpp"
#include "omr/pdf/stored_key_order.hpp"

namespace ostrel::omr {
namespace {

struct EmbeddedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::string> colour_space;
    std::optional<std::int64_t> bits_per_component;
    std::vector<std::string> filters;
    std::vector<std::uint8_t> data;  // the stream's stored bytes, no filter applied
};

// Signals a malformed page resource; becomes "failed reading images on first page: {}".
struct ResourceError {
    std::string text;
};

Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) return fail(path + ": " + std::strerror(error));
    return bytes;
}

// Name bytes as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            out += bytes[i++];
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        std::size_t good = len == 0 ? 0 : 1;  // bytes of a valid prefix, the lead included
        while (good > 0 && good < len && i + good < n) {
            const auto c = static_cast<unsigned char>(bytes[i + good]);
            const unsigned first_lo = good == 1 ? lo : 0x80, first_hi = good == 1 ? hi : 0xBF;
            if (c < first_lo || c > first_hi) break;
            ++good;
        }
        if (len != 0 && good == len) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += good == 0 ? 1 : good;
        }
    }
    return out;
}

std::string name_text(QPDFObjectHandle name) { return lossy_utf8(name.getName().substr(1)); }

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

QPDFObjectHandle dictionary_entry(QPDFObjectHandle dict, const char* key, const char* what) {
    if (!dict.hasKey(key)) throw ResourceError{std::string(what) + " has no " + key};
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isDictionary()) throw ResourceError{std::string(key) + " is not a dictionary"};
    return value;
}

std::uint32_t direct_dimension(QPDFObjectHandle dict, const char* key, const std::string& entry) {
    QPDFObjectHandle value = dict.getKey(key);
    if (value.isIndirect() || !value.isInteger()) throw ResourceError{"/" + entry + " " + key + " is not a direct integer"};
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.getIntValue()));  // the low 32 bits
}

std::optional<EmbeddedImage> read_xobject(QPDFObjectHandle value, const std::string& entry) {
    if (!value.isIndirect()) throw ResourceError{"XObject /" + entry + " is not a reference"};
    if (!value.isStream()) throw ResourceError{"XObject /" + entry + " is not a stream"};
    QPDFObjectHandle dict = value.getDict();
    if (!dict.hasKey("/Subtype")) throw ResourceError{"XObject /" + entry + " has no /Subtype"};
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (subtype.isIndirect() || !subtype.isName()) throw ResourceError{"XObject /" + entry + " /Subtype is not a name"};
    if (subtype.getName() != "/Image") return std::nullopt;

    EmbeddedImage image;
    image.width = direct_dimension(dict, "/Width", entry);
    image.height = direct_dimension(dict, "/Height", entry);

    QPDFObjectHandle colour_space = dict.getKey("/ColorSpace");
    if (!colour_space.isIndirect()) {
        if (colour_space.isName()) {
            image.colour_space = name_text(colour_space);
        } else if (colour_space.isArray() && colour_space.getArrayNItems() > 0) {
            QPDFObjectHandle first = colour_space.getArrayItem(0);
            if (first.isIndirect() || !first.isName()) throw ResourceError{"/" + entry + " /ColorSpace array does not start with a name"};
            image.colour_space = name_text(first);
        }
        // An empty array, like any other kind of value, names no colour space.
    }

    if (dict.hasKey("/BitsPerComponent")) {
        QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
        if (bits.isIndirect() || !bits.isInteger()) throw ResourceError{"/" + entry + " /BitsPerComponent is not a direct integer"};
        image.bits_per_component = bits.getIntValue();
    }

    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (!filter.isIndirect()) {
        if (filter.isName()) {
            image.filters.push_back(name_text(filter));
        } else if (filter.isArray()) {
            for (QPDFObjectHandle item : filter.getArrayAsVector()) {
                if (item.isIndirect() || !item.isName()) throw ResourceError{"/" + entry + " /Filter array holds a non-name"};
                image.filters.push_back(name_text(item));
            }
        }
    }

    std::shared_ptr<Buffer> stored = value.getRawStreamData();
    if (stored && stored->getSize() > 0) image.data.assign(stored->getBuffer(), stored->getBuffer() + stored->getSize());
    return image;
}

// Every image XObject of the page's own resources, in stored order. Throws ResourceError.
std::vector<EmbeddedImage> list_page_images(QPDF& pdf, std::span<const std::uint8_t> file, QPDFObjectHandle page) {
    QPDFObjGen owner = page.getObjGen();
    QPDFObjectHandle resources = dictionary_entry(page, "/Resources", "page");
    if (resources.isIndirect()) owner = resources.getObjGen();
    QPDFObjectHandle xobjects = dictionary_entry(resources, "/XObject", "/Resources");
    if (xobjects.isIndirect()) owner = xobjects.getObjGen();

    std::vector<EmbeddedImage> images;
    for (const std::string& key : stored_key_order(pdf, file, xobjects, owner)) {
        if (auto image = read_xobject(xobjects.getKey(key), lossy_utf8(key.substr(1)))) images.push_back(std::move(*image));
    }
    return images;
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
    auto file = read_whole_file(path);
    if (!file) return fail("failed to load pdf: " + file.error());

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    QPDFObjectHandle page;
    try {
        pdf.processMemoryFile(path.c_str(), reinterpret_cast<const char*>(file->data()), file->size());
        const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
        if (pages.empty()) return fail("pdf has no pages");
        page = pages.front();
    } catch (const std::exception& e) {
        return fail(std::string("failed to load pdf: ") + e.what());
    }

    std::vector<EmbeddedImage> images;
    try {
        if (page.isDictionary()) images = list_page_images(pdf, *file, page);
    } catch (const ResourceError& e) {
        return fail("failed reading images on first page: " + e.text);
    } catch (const std::exception& e) {
        return fail(std::string("failed reading images on first page: ") + e.what());
    }
    if (images.empty()) return fail("no embedded image found on first page");
    return decode_embedded(std::move(images.front()));
}

}  // namespace ostrel::omr
