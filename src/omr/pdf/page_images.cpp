/*
 * Reads a PDF into memory, loads it with qpdf and lists the image XObjects named in the first
 * page's own /Resources /XObject dictionary, in the order their keys are stored in the file. Each
 * entry is validated and non-image XObjects are skipped. Width, height, the colour space name,
 * bits per component and filter names come from the stream dictionary. Only the first image's
 * stream is read, undecoded, through a KeepFirst pipeline that copies up to the caller's limit and
 * counts the full length. Malformed resources throw ResourceError, which first_page_images turns
 * into an error Result, and buffers come from and go back to SpareBuffers when given.
 */
#include <cstdint>
#include "omr/pdf/page_images.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "common/fs_ops.hpp"
#include "common/echo.hpp"
#include "common/utf8_text.hpp"
#include "omr/pdf/pdf_file.hpp"
#include "omr/pdf/stored_key_order.hpp"

namespace ostrel::omr {
namespace {

// Signals a malformed page resource; becomes "failed reading images on first page: {}".
struct ResourceError {
    std::string text;
};

// Keeps the first `keep` bytes of what passes through and counts them all.
class KeepFirst final : public Pipeline {
public:
    // kept and total belong to the EmbeddedImage being filled, so the pipeline writes straight
    // into it; the null next pipeline means nothing follows this one.
    KeepFirst(std::vector<std::uint8_t>& kept, std::uint64_t& total, std::uint64_t keep)
        : Pipeline("image stream", nullptr), kept_(kept), total_(total), keep_(keep) {}
    void write(unsigned char const* data, size_t len) override {
        // Every byte is counted, including those past keep_, so a cut stream shows as total larger
        // than kept.size().
        total_ += len;
        if (kept_.size() < keep_) {
            // Takes only what still fits: with keep 100 and 60 kept, a 64-byte write keeps 40 and
            // counts 64.
            const auto take = static_cast<size_t>(std::min<std::uint64_t>(len, keep_ - kept_.size()));
            kept_.insert(kept_.end(), data, data + take);
        }
    }
    // Nothing is buffered, so finishing has nothing to flush.
    void finish() override {}

private:
    std::vector<std::uint8_t>& kept_;
    std::uint64_t& total_;
    std::uint64_t keep_;
};

// The file's bytes, in the largest spare buffer where there are spares (the last file's, so the
// stream's smaller one is left for the stream), and back to them after.
struct FileBytes {
    explicit FileBytes(SpareBuffers* spares) : spares(spares) {
        if (spares != nullptr) data = spares->take(SIZE_MAX);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (spares != nullptr) spares->give_back(std::move(data));
    }
    SpareBuffers* spares;
    std::vector<std::uint8_t> data;
};

// qpdf names carry their leading slash, dropped here before lossy_utf8.
std::string name_text(QPDFObjectHandle name) { return lossy_utf8(name.getName().substr(1)); }

// getKey follows indirect references, so a referenced dictionary passes; a missing key gives
// messages such as "page has no /Resources".
QPDFObjectHandle dictionary_entry(QPDFObjectHandle dict, const char* key, const char* what) {
    if (!dict.hasKey(key)) throw ResourceError{std::string(what) + " has no " + key};
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isDictionary()) throw ResourceError{std::string(key) + " is not a dictionary"};
    return value;
}

std::uint32_t direct_dimension(QPDFObjectHandle dict, const char* key, const std::string& entry) {
    QPDFObjectHandle value = dict.getKey(key);
    if (value.isIndirect() || !value.isInteger()) throw ResourceError{"/" + entry + " " + key + " is not a direct integer"};
    // Example: -1 gives 4294967295, and 2^32 + 5 gives 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.getIntValue()));  // the low 32 bits
}

std::optional<EmbeddedImage> read_xobject(QPDFObjectHandle value, const std::string& entry, StoredBytesLimit limit,
                                         SpareBuffers* spares) {
    if (!value.isIndirect()) throw ResourceError{"XObject /" + entry + " is not a reference"};
    if (!value.isStream()) throw ResourceError{"XObject /" + entry + " is not a stream"};
    QPDFObjectHandle dict = value.getDict();
    if (!dict.hasKey("/Subtype")) throw ResourceError{"XObject /" + entry + " has no /Subtype"};
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (subtype.isIndirect() || !subtype.isName()) throw ResourceError{"XObject /" + entry + " /Subtype is not a name"};
    // Any other subtype, such as /Form, is skipped without its stream being read.
    if (subtype.getName() != "/Image") return std::nullopt;

    EmbeddedImage image;
    image.width = direct_dimension(dict, "/Width", entry);
    image.height = direct_dimension(dict, "/Height", entry);

    QPDFObjectHandle colour_space = dict.getKey("/ColorSpace");
    // An indirect /ColorSpace, like a missing one, leaves colour_space empty; only direct names
    // and arrays are read.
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
        // Any integer is kept as is; decode_embedded refuses values other than 8.
        image.bits_per_component = bits.getIntValue();
    }

    QPDFObjectHandle filter = dict.getKey("/Filter");
    // An indirect /Filter is ignored like a missing one, leaving filters empty, which
    // decode_embedded treats as an unfiltered stream.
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

    // A null limit means the stream is not read at all: data stays empty and stored_size stays 0.
    if (limit != nullptr) {
        // The last page's stream (or file) buffer: refilled, not grown anew.
        if (spares != nullptr) {
            image.data = spares->take(0);
            // clear empties the taken buffer but keeps its storage, which KeepFirst then fills.
            image.data.clear();
        }
        // The limit sees the dimensions and filters read above when deciding how many bytes to
        // keep.
        KeepFirst keep(image.data, image.stored_size, limit(image));
        // qpdf_dl_none passes the stored bytes undecoded; filters are applied later by the
        // decoding roads.
        if (!value.pipeStreamData(&keep, nullptr, 0, qpdf_dl_none, true)) throw ResourceError{"XObject /" + entry + " stream cannot be read"};
    }
    return image;
}

// Every image XObject of the page's own resources, in stored order. Throws ResourceError.
std::vector<EmbeddedImage> list_page_images(QPDF& pdf, std::string_view file, QPDFObjectHandle page,
                                            StoredBytesLimit limit, SpareBuffers* spares) {
    // owner becomes the object that directly holds the XObject dictionary: the page, or the
    // nearest indirect /Resources or /XObject. It is passed to stored_key_order along with the
    // file bytes.
    QPDFObjGen owner = page.getObjGen();
    QPDFObjectHandle resources = dictionary_entry(page, "/Resources", "page");
    if (resources.isIndirect()) owner = resources.getObjGen();
    QPDFObjectHandle xobjects = dictionary_entry(resources, "/XObject", "/Resources");
    if (xobjects.isIndirect()) owner = xobjects.getObjGen();

    std::vector<EmbeddedImage> images;
    for (const std::string& key : stored_key_order(pdf, file, xobjects, owner)) {
        // Only the first image is ever decoded: the others are checked but their streams not read.
        const StoredBytesLimit read = images.empty() ? limit : nullptr;
        // Keys keep their slash for getKey; the entry name used in messages drops it.
        if (auto image = read_xobject(xobjects.getKey(key), lossy_utf8(key.substr(1)), read, spares)) {
            images.push_back(std::move(*image));
        }
    }
    return images;
}

}  // namespace

Result<std::vector<EmbeddedImage>> first_page_images(const std::string& path, StoredBytesLimit limit,
                                                     SpareBuffers* spares) {
    // Declared before the document, which reads from it, so that it is given back after.
    FileBytes bytes(spares);
    // Capped at kMaxPdfFileBytes, and read into the taken spare buffer rather than a fresh one.
    if (auto read = read_whole_file_into(path, kMaxPdfFileBytes, bytes.data); !read.ok()) {
        return fail("failed to load pdf: " + echoed(path) + ": " + read.error());
    }
    // A view over the buffer, valid while bytes lives; the document and stored_key_order both read
    // through it.
    const std::string_view file(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size());

    OSTREL_TRY(pdf, load_pdf_bytes(echoed(path), file));
    QPDFObjectHandle page;
    try {
        const std::vector<QPDFObjectHandle>& pages = pdf->getAllPages();
        // qpdf may throw while building the page list from a damaged file, hence the catch.
        if (pages.empty()) return fail("pdf has no pages");
        page = pages.front();
    } catch (const std::exception& e) {
        return fail(std::string("failed to load pdf: ") + e.what());
    }

    // A first page that is not a dictionary has no images.
    if (!page.isDictionary()) return std::vector<EmbeddedImage>{};
    try {
        // ResourceError and qpdf's own exceptions from reading objects become errors with the same
        // prefix.
        return list_page_images(*pdf, file, page, limit, spares);
    } catch (const ResourceError& e) {
        return fail("failed reading images on first page: " + e.text);
    } catch (const std::exception& e) {
        return fail(std::string("failed reading images on first page: ") + e.what());
    }
}

}  // namespace ostrel::omr
