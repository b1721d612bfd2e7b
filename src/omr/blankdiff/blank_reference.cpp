/*
 * Loads a blank page from a PDF or image file, aligns it to the template, fits and vets the bubble
 * lattice of each digit-grid field, and describes the page's keypoints, packing it all into one
 * shared read-only reference. build_blank_reference chains load_blank_page, to_grey and
 * prepare_blank_reference, and turns either failure into one log line and a null pointer. Both
 * lookups by field id walk their vector in order, so the first entry with that id wins.
 */
#include "omr/blankdiff/blank_reference.hpp"

#include <cstdio>
#include <span>

#include "common/fs_ops.hpp"
#include "common/echo.hpp"
#include "omr/align/alignment.hpp"
#include "omr/blankdiff/difference_fill.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"
#include "omr/pdf/first_page_image.hpp"

namespace ostrel::omr {
namespace {

Result<std::string> read_blank_file(const std::string& path) {
    // The size limit goes to read_whole_file, and its error text is kept after the echoed path.
    auto bytes = read_whole_file(path, kMaxBlankFileBytes);
    if (!bytes) return fail("failed to read " + echoed(path) + ": " + bytes.error());
    return bytes;
}

}  // namespace

// The pointer addresses an element of `fields`, so it stays usable only while this reference lives
// unchanged.
const BlankField* BlankReference::field(std::string_view field_id) const {
    for (const BlankField& f : fields) {
        if (f.field_id == field_id) return &f;
    }
    return nullptr;
}

bool BlankReference::mistrusts(std::string_view field_id) const {
    for (const std::string& id : mistrusted_fields) {
        if (id == field_id) return true;
    }
    return false;
}

void StandardErrorLog::write_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    // Line and newline go out in one fwrite, and the flush makes the line appear at once.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Result<Image> load_blank_page(const std::string& path) {
    OSTREL_TRY(bytes, read_blank_file(path));
    // Only the first four bytes decide PDF, and the PDF branch reads the file again by path
    // instead of using the bytes already read.
    if (bytes.starts_with("%PDF")) return extract_first_page_image(path);
    auto image = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) return fail(echoed(path) + " is neither a PDF nor a readable image: " + image.error());
    return image;
}

Result<BlankReference> prepare_blank_reference(GreyImage grey, const Template& tmpl) {
    OSTREL_TRY(alignment, align_to_template(grey, tmpl));
    BlankReference out;
    out.transform = alignment.transform;
    for (const DigitGridField& field : tmpl.fields) {
        if (!is_digit_grid(field)) continue;
        auto fitted = fit_blank_field(grey, out.transform, field);
        // A field that cannot be fitted is dropped without a record: it is neither in `fields` nor
        // mistrusted, so it is read without the blank and is not flagged.
        if (!fitted) continue;
        // A fitted but untrusted field keeps only its id; its discs are never sampled.
        if (!blank_field_trusted(grey, *fitted, out.transform, field)) {
            out.mistrusted_fields.push_back(field.id);
            continue;
        }
        // Every scan compared with this blank looks at the same blank discs: sampled here, once.
        fitted->discs = sample_blank_discs(grey, *fitted);
        out.fields.push_back(std::move(*fitted));
    }
    // The pairs must exist before the descriptors are computed with them, and the same pairs are
    // kept so that scans are described with identical tests.
    out.sample_pairs = generate_sample_pairs();
    auto descriptors = compute_descriptors(grey, detect_keypoints(grey), out.sample_pairs);
    if (!descriptors) return fail("brief on blank: " + descriptors.error());
    out.descriptors = std::move(*descriptors);
    // The grey image is moved in last, after every step that reads it.
    out.image = std::move(grey);
    return out;
}

std::shared_ptr<const BlankReference> build_blank_reference(const std::string& path, const Template& tmpl, LogSink& log) {
    auto page = load_blank_page(path);
    if (!page) {
        log.write_line("[blank_reference] could not load blank " + echoed(path) + ": " + page.error());
        return nullptr;
    }
    auto prepared = prepare_blank_reference(to_grey(*page), tmpl);
    if (!prepared) {
        log.write_line("[blank_reference] could not prepare blank " + echoed(path) + ": " + prepared.error());
        return nullptr;
    }
    return std::make_shared<const BlankReference>(std::move(*prepared));
}

}  // namespace ostrel::omr
