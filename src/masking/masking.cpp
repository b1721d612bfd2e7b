#include "masking/masking.hpp"

#include <zlib.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "masking/image_blanking.hpp"
#include "masking/mask_content.hpp"
#include "common/fs_ops.hpp"
#include "omr/pdf/pdf_file.hpp"

namespace ostrel {
namespace {

using QH = QPDFObjectHandle;

constexpr double kStampMinBand = 12;
// How far the page tree is searched for an inherited MediaBox: the page and 31 ancestors.
constexpr int kMediaBoxSearchDepth = 32;

struct PageBox {
    double x0 = 0, y0 = 0, width = 595, height = 842;
};

// ---- geometry ---------------------------------------------------------------------------

PageBox page_box(QH page) {
    QH node = page;
    for (int depth = 0; depth < kMediaBoxSearchDepth && node.isDictionary(); ++depth) {
        QH box = node.getKey("/MediaBox");
        if (box.isArray() && box.getArrayNItems() == 4) {
            double v[4];
            for (int i = 0; i < 4; ++i) {
                QH item = box.getArrayItem(i);
                if (item.isInteger()) {
                    v[i] = static_cast<float>(item.getIntValue());
                } else if (item.isReal()) {
                    v[i] = static_cast<float>(item.getNumericValue());
                } else {
                    return {};
                }
            }
            return {v[0], v[1], v[2] - v[0], v[3] - v[1]};
        }
        node = node.getKey("/Parent");
    }
    return {};
}

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This matrix applied first, then `outer` (the PDF order of "cm" against the CTM).
    Matrix then(const Matrix& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c,
                c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
    }
};

struct ImageDraw {
    QH image;
    std::string name;
    Matrix ctm;
};

// Follows the graphics state of a page's own content far enough to know where each image
// XObject lands and whether the content leaves a changed state behind for what follows it.
class DrawingScan : public QH::ParserCallbacks {
public:
    explicit DrawingScan(QH xobjects) : xobjects_(std::move(xobjects)) {}

    void handleObject(QH object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            saved_.push_back(ctm_);
        } else if (op == "Q") {
            if (saved_.empty()) {
                state_changed_ = true;
            } else {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            if (operands_.size() == 6 && std::all_of(operands_.begin(), operands_.end(), [](QH& h) { return h.isNumber(); })) {
                const Matrix m{operands_[0].getNumericValue(), operands_[1].getNumericValue(),
                               operands_[2].getNumericValue(), operands_[3].getNumericValue(),
                               operands_[4].getNumericValue(), operands_[5].getNumericValue()};
                ctm_ = m.then(ctm_);
            }
            if (saved_.empty()) state_changed_ = true;
        } else if (op == "W" || op == "W*" || op == "gs") {
            if (saved_.empty()) state_changed_ = true;
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName() && xobjects_.isDictionary()) {
            const std::string name = operands_[0].getName();
            QH x = xobjects_.getKey(name);
            if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
                draws_.push_back({x, name, ctm_});
            }
        }
        operands_.clear();
    }
    void handleEOF() override {}

    const std::vector<ImageDraw>& draws() const { return draws_; }
    bool leaves_state_changed() const { return state_changed_ || !saved_.empty(); }
    std::size_t open_saves() const { return saved_.size(); }

private:
    QH xobjects_;
    std::vector<QH> operands_;
    std::vector<Matrix> saved_;
    Matrix ctm_;
    bool state_changed_ = false;
    std::vector<ImageDraw> draws_;
};

// The part of an image (drawn through `m` on the unit square) that lies in the page band
// lo <= y <= hi; only upright and quarter-turned placements are handled.
std::optional<ImageRegion> region_in_band(const Matrix& m, double lo, double hi) {
    const double scale = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    const double eps = scale * 1e-9;
    const auto span = [&](double factor) -> std::optional<std::pair<double, double>> {
        if (std::abs(factor) <= eps) return std::nullopt;
        const double t1 = (lo - m.f) / factor, t2 = (hi - m.f) / factor;
        const double from = std::max(0.0, std::min(t1, t2)), to = std::min(1.0, std::max(t1, t2));
        if (!(from < to)) return std::nullopt;
        return std::pair{from, to};
    };
    if (std::abs(m.b) <= eps && std::abs(m.c) <= eps) {
        const auto v = span(m.d);  // image space y runs up; rows are counted from the top
        if (!v) return std::nullopt;
        return ImageRegion{0, 1 - v->second, 1, 1 - v->first};
    }
    if (std::abs(m.a) <= eps && std::abs(m.d) <= eps) {
        const auto u = span(m.b);
        if (!u) return std::nullopt;
        return ImageRegion{u->first, 0, u->second, 1};
    }
    return std::nullopt;
}

// ---- image rewriting --------------------------------------------------------------------

std::optional<std::string> deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

struct Colours {
    unsigned components = 0;
    bool additive = true;
};

std::optional<Colours> colours_of(QH space) {
    std::string family;
    if (space.isName()) {
        family = space.getName();
    } else if (space.isArray() && space.getArrayNItems() >= 1 && space.getArrayItem(0).isName()) {
        family = space.getArrayItem(0).getName();
    }
    if (family == "/DeviceGray" || family == "/CalGray") return Colours{1, true};
    if (family == "/DeviceRGB" || family == "/CalRGB") return Colours{3, true};
    if (family == "/DeviceCMYK") return Colours{4, false};
    if (family == "/ICCBased" && space.getArrayNItems() >= 2 && space.getArrayItem(1).isStream()) {
        QH n = space.getArrayItem(1).getDict().getKey("/N");
        if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3)) {
            return Colours{static_cast<unsigned>(n.getIntValue()), true};
        }
        if (n.isInteger() && n.getIntValue() == 4) return Colours{4, false};
    }
    return std::nullopt;
}

std::vector<std::string> filter_names(QH filter) {
    std::vector<std::string> names;
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            QH f = filter.getArrayItem(i);
            names.push_back(f.isName() ? f.getName() : std::string("?"));
        }
    }
    return names;
}

bool default_decode(QH decode) {
    if (decode.isNull()) return true;
    if (!decode.isArray()) return false;
    for (int i = 0; i < decode.getArrayNItems(); ++i) {
        QH v = decode.getArrayItem(i);
        if (!v.isNumber() || v.getNumericValue() != (i % 2 == 0 ? 0.0 : 1.0)) return false;
    }
    return true;
}

std::optional<int> color_transform(QH parms) {
    if (parms.isArray() && parms.getArrayNItems() >= 1) parms = parms.getArrayItem(0);
    if (!parms.isDictionary()) return std::nullopt;
    QH ct = parms.getKey("/ColorTransform");
    if (!ct.isInteger()) return std::nullopt;
    return static_cast<int>(ct.getIntValue());
}

// A copy of `image` with the regions white in its data, or nullopt when the data is in a
// form that cannot be rewritten here (the band then hides it on the page only).
std::optional<QH> blanked_copy(QH image, const std::vector<ImageRegion>& regions) {
    QH dict = image.getDict();
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) return std::nullopt;
    if (!default_decode(dict.getKey("/Decode"))) return std::nullopt;
    const auto colours = colours_of(dict.getKey("/ColorSpace"));
    const auto filters = filter_names(dict.getKey("/Filter"));

    std::string data;
    QH filter = dict.getKey("/Filter"), parms = dict.getKey("/DecodeParms");
    if (filters.size() == 1 && filters[0] == "/DCTDecode") {
        if (colours && (!colours->additive || colours->components == 4)) return std::nullopt;
        const auto raw = image.getRawStreamData();
        auto blanked = blank_jpeg_regions(
            std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), regions,
            color_transform(parms));
        if (!blanked) return std::nullopt;
        data = std::move(*blanked);
    } else {
        static const std::set<std::string> general{"/FlateDecode", "/LZWDecode", "/ASCIIHexDecode",
                                                   "/ASCII85Decode", "/RunLengthDecode"};
        for (const auto& f : filters) {
            if (general.count(f) == 0) return std::nullopt;
        }
        QH width = dict.getKey("/Width"), height = dict.getKey("/Height"), bits = dict.getKey("/BitsPerComponent");
        if (!colours || !width.isInteger() || !height.isInteger() || !bits.isInteger()) return std::nullopt;
        const long long w = width.getIntValue(), h = height.getIntValue(), bpc = bits.getIntValue();
        if (w <= 0 || h <= 0 || w > UINT32_MAX || h > UINT32_MAX || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) {
            return std::nullopt;
        }
        const auto decoded = image.getStreamData(qpdf_dl_generalized);
        std::string samples(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
        const SampleLayout layout{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), colours->components,
                                  static_cast<unsigned>(bpc), colours->additive};
        if (!blank_sample_regions(samples, layout, regions)) return std::nullopt;
        auto packed = deflate(samples);
        if (!packed) return std::nullopt;
        data = std::move(*packed);
        filter = QH::newName("/FlateDecode");
        parms = QH::newNull();
    }
    QH copy = image.copyStream();
    copy.replaceStreamData(data, filter, parms);
    // Alternate versions of the image would still show what the band hides.
    copy.getDict().removeKey("/Alternates");
    return copy;
}

// ---- page edits -------------------------------------------------------------------------

QH new_font(QPDF& pdf) {
    return pdf.makeIndirectObject(QH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"));
}

Status check_page_object(QH page) {
    if (!page.isInitialized()) return fail("failed to load page object: no such object");
    if (!page.isDictionary()) {
        return fail(std::string("page object is not a dictionary: expected dictionary, found ") + page.getTypeName());
    }
    return ok_status();
}

// Adds the text as a new uncompressed stream after the page's content. A Contents that is
// (a reference to) an array is extended, so its streams stay in the page's drawing.
void append_content(QPDF& pdf, QH page, const std::string& text) {
    QH stream = pdf.newStream(text);
    QH contents = page.getKey("/Contents");
    QH updated = QH::newArray();
    if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) updated.appendItem(contents.getArrayItem(i));
    } else if (contents.isStream()) {
        updated.appendItem(contents);
    }
    updated.appendItem(stream);
    page.replaceKey("/Contents", updated);
}

void prepend_content(QPDF& pdf, QH page, const std::string& text) {
    QH contents = page.getKey("/Contents");
    QH updated = QH::newArray();
    updated.appendItem(pdf.newStream(text));
    if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) updated.appendItem(contents.getArrayItem(i));
    } else if (contents.isStream()) {
        updated.appendItem(contents);
    }
    page.replaceKey("/Contents", updated);
}

// A page's own pictures of what it showed: a thumbnail, and annotations drawn over it.
void drop_page_extras(QH page, bool annotations) {
    page.removeKey("/Thumb");
    if (annotations) page.removeKey("/Annots");
}

Status mask_full_page(QPDF& pdf, QH page) {
    const PageBox box = page_box(page);
    QH font = new_font(pdf);
    QH fonts = QH::newDictionary();
    fonts.replaceKey("/F1", font);
    QH resources = QH::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources = pdf.makeIndirectObject(resources);
    QH empty = pdf.newStream(std::string());
    OSTREL_TRY(check_page_object(page));

    page.replaceKey("/Contents", empty);
    page.replaceKey("/Resources", resources);
    drop_page_extras(page, true);

    auto text = encode_content(watermark_ops(box.width, box.height, box.y0 + box.height * 0.5, "F1", box.x0));
    if (!text.ok()) return fail("failed to encode watermark content: " + text.error());
    try {
        append_content(pdf, page, *text);
    } catch (const std::exception& e) {
        return fail(std::string("failed to add watermark content: ") + e.what());
    }
    return ok_status();
}

std::string unused_font_name(QH fonts) {
    if (!fonts.hasKey("/F1")) return "F1";
    for (int i = 1;; ++i) {
        std::string name = "F1_" + std::to_string(i);
        if (!fonts.hasKey("/" + name)) return name;
    }
}

// The band in page space: `fraction` of the page height (NaN stays NaN and masks nothing),
// from the top or the bottom edge.
struct Band {
    double y = 0;
    double height = 0;
};

Band band_of(const PageBox& box, MaskPosition position, double fraction) {
    const double f = std::isnan(fraction) ? fraction : std::clamp(fraction, 0.0, 1.0);
    const double height = box.height * f;
    return {box.y0 + (position == MaskPosition::top ? box.height - height : 0), height};
}

// The page's resources as a copy, so pages sharing the source dictionaries are not affected,
// with a fresh font for the stamp; the font's name in them.
std::string add_stamp_font(QPDF& pdf, QH page, QH& resources) {
    QH font = new_font(pdf);
    QH own = page.getKey("/Resources");
    resources = own.isDictionary() ? own.shallowCopy() : QH::newDictionary();
    QH old_fonts = resources.getKey("/Font");
    QH fonts = old_fonts.isDictionary() ? old_fonts.shallowCopy() : QH::newDictionary();
    const std::string font_name = unused_font_name(fonts);
    fonts.replaceKey("/" + font_name, font);
    resources.replaceKey("/Font", fonts);
    return font_name;
}

// False when the page's content cannot be read; what was read until then stays in `scan`.
bool scan_drawing(QH page, DrawingScan& scan) {
    try {
        QPDFPageObjectHelper(page).parseContents(&scan);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What the band covers goes from the page images themselves, not only from the view: every
// image drawn into the band is replaced, in the copied resources, by a copy with the covered
// part blanked. An image that cannot be blanked keeps its data (the band still covers it).
void blank_images_in_band(QH resources, const DrawingScan& scan, const Band& band) {
    std::map<QPDFObjGen, std::pair<QH, std::vector<ImageRegion>>> regions;
    std::map<QPDFObjGen, std::set<std::string>> names;
    for (const auto& draw : scan.draws()) {
        if (const auto region = region_in_band(draw.ctm, band.y, band.y + band.height)) {
            auto& entry = regions[draw.image.getObjGen()];
            entry.first = draw.image;
            entry.second.push_back(*region);
            names[draw.image.getObjGen()].insert(draw.name);
        }
    }
    if (regions.empty()) return;
    QH updated = resources.getKey("/XObject").shallowCopy();
    for (auto& [id, entry] : regions) {
        std::optional<QH> copy;
        try {
            copy = blanked_copy(entry.first, entry.second);
        } catch (const std::exception&) {
            copy.reset();
        }
        if (!copy) continue;
        for (const auto& name : names[id]) updated.replaceKey(name, *copy);
    }
    resources.replaceKey("/XObject", updated);
}

// The white band, and the stamp when the band is tall enough, drawn over the page's content.
// Content that leaves a transformation, clip or open save behind (or could not be read) would
// move or hide the band; it is then enclosed so the band is drawn in the page's own space.
Status draw_band(QPDF& pdf, QH page, const PageBox& box, const Band& band, const std::string& font_name,
                 const DrawingScan& scan, bool understood) {
    std::vector<ContentOp> ops = band_ops(box.x0, band.y, box.width, band.height);
    if (band.height >= kStampMinBand) {
        auto stamp = watermark_ops(box.width, band.height, band.y + band.height * 0.5, font_name, box.x0);
        ops.insert(ops.end(), stamp.begin(), stamp.end());
    }
    auto text = encode_content(ops);
    if (!text.ok()) return fail("failed to encode mask content: " + text.error());
    try {
        if (!understood || scan.leaves_state_changed()) {
            prepend_content(pdf, page, "q");
            std::string restore;
            for (std::size_t i = 0; i <= scan.open_saves(); ++i) restore += "Q\n";
            *text = restore + *text;
        }
        append_content(pdf, page, *text);
    } catch (const std::exception& e) {
        return fail(std::string("failed to add mask content: ") + e.what());
    }
    return ok_status();
}

Status mask_band_page(QPDF& pdf, QH page, MaskPosition position, double fraction) {
    const PageBox box = page_box(page);
    const Band band = band_of(box, position, fraction);
    QH resources;
    const std::string font_name = add_stamp_font(pdf, page, resources);
    DrawingScan scan(resources.getKey("/XObject"));
    const bool understood = scan_drawing(page, scan);
    if (understood && band.height > 0) blank_images_in_band(resources, scan, band);

    resources = pdf.makeIndirectObject(resources);
    OSTREL_TRY(check_page_object(page));
    page.replaceKey("/Resources", resources);
    drop_page_extras(page, false);
    return draw_band(pdf, page, box, band, font_name, scan, understood);
}

// ---- saving -----------------------------------------------------------------------------

Status save_pdf(QPDF& pdf, const std::string& output_path) {
    std::shared_ptr<Buffer> bytes;
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        bytes = writer.getBufferSharedPointer();
    } catch (const std::exception& e) {
        return fail(std::string("failed to save masked pdf: ") + e.what());
    }
    // A masked PDF is whole or absent: a cut-off one would otherwise be uploaded on every later call.
    const std::string_view data(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
    if (const auto failure = write_file_atomic(system_fs(), output_path, data)) {
        return fail("failed to save masked pdf: " + os_error_text(failure->err));
    }
    return ok_status();
}

}  // namespace

std::vector<PageMask> mask_plan(std::uint64_t pages, std::uint32_t leading, std::optional<std::uint32_t> total_sheets,
                                const std::optional<BCopyMaskConfig>& b_copy) {
    std::vector<PageMask> plan(pages);
    const std::uint64_t lead = std::max<std::uint32_t>(leading, 1);
    const std::uint64_t whole = std::min(lead, pages);
    for (std::uint64_t i = 0; i < whole; ++i) plan[i].kind = PageMaskKind::full;
    if (b_copy && b_copy->pagesPerBCopy > 0) {
        const std::uint64_t start = total_sheets ? std::max<std::uint64_t>(*total_sheets, whole) : lead;
        for (std::uint64_t i = start; i < pages; i += b_copy->pagesPerBCopy) {
            plan[i] = {PageMaskKind::band, b_copy->maskPosition, b_copy->pagesToMask};
        }
    }
    return plan;
}

// Runs one page's masking. The library throws where a damaged file leaves it no way on (no
// object number left for a new object, say); that ends the call with its text like any failure.
template <class MaskPage>
Status guarded(const char* failure, MaskPage&& mask_page) {
    try {
        return mask_page();
    } catch (const std::exception& e) {
        return fail(failure + std::string(e.what()));
    }
}

Status mask_pdf(const std::string& pdf_path, const std::string& output_path, std::uint32_t leading,
                std::optional<std::uint32_t> total_sheets, const std::optional<BCopyMaskConfig>& b_copy) {
    OSTREL_TRY(pdf, omr::load_pdf(pdf_path));
    OSTREL_TRY(count, omr::page_count(*pdf));
    std::vector<QH> pages;
    if (count > 0) {
        try {
            // Inherited resources and boxes become each page's own, so a page's edits never
            // reach its neighbours through a shared ancestor.
            QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
            pages = pdf->getAllPages();
        } catch (const std::exception& e) {
            return fail(std::string("failed to load pdf: ") + e.what());
        }
    }
    const auto plan = mask_plan(pages.size(), leading, total_sheets, b_copy);
    bool masked_any = false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        switch (plan[i].kind) {
            case PageMaskKind::none: continue;
            case PageMaskKind::full: {
                OSTREL_TRY(guarded("failed to add watermark content: ", [&] { return mask_full_page(*pdf, pages[i]); }));
                break;
            }
            case PageMaskKind::band: {
                OSTREL_TRY(guarded("failed to add mask content: ", [&] {
                    return mask_band_page(*pdf, pages[i], plan[i].position, plan[i].fraction);
                }));
                break;
            }
        }
        masked_any = true;
    }
    if (masked_any) {
        try {
            // Resource dictionaries shared between pages would otherwise keep a masked page's
            // images reachable, and so written, through its neighbours.
            QPDFPageDocumentHelper(*pdf).removeUnreferencedResources();
        } catch (const std::exception& e) {
            return fail(std::string("failed to save masked pdf: ") + e.what());
        }
    }
    return save_pdf(*pdf, output_path);
}

}  // namespace ostrel
