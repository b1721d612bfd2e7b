#include "commands/reading/reading.hpp"

#include <memory>
#include <utility>
#include <nlohmann/json.hpp>

#include "commands/reading/blank_reference_cache.hpp"
#include "omr/blankdiff/blankdiff_reader.hpp"
#include "omr/pdf/first_page_image.hpp"
#include "omr/read/lattice_trust.hpp"
#include "omr/selfreg/selfreg_reader.hpp"

namespace ostrel {
namespace {

// The grey page is made mutable and shared as const, so that once its last holder is done with
// it its storage can go back to the spares (see keep_pictures).
ScanSession fresh_session(omr::PagePictures page) {
    ScanSession session;
    session.gray = std::make_shared<omr::GreyImage>(std::move(page.grey));
    session.rgb = std::move(page.rgb);
    return session;
}

// Hands a finished session's pictures to the cache's spare pictures for the next page. The grey page goes
// only when nothing else holds it: an alignment may still be reading the page of a session
// replaced meanwhile. The session was taken out of the cache, so no one can get a new hold on it.
void keep_pictures(ScanSession& session, SpareBuffers& spares) {
    spares.give_back(std::move(session.rgb.pixels));
    if (session.gray.use_count() == 1) {
        spares.give_back(std::move(std::const_pointer_cast<omr::GreyImage>(session.gray)->pixels));
    }
    session.gray.reset();
}

// Keeps a taken session's pictures for the next page however the decode ends.
class PicturesKept {
public:
    PicturesKept(ScanSession& session, SpareBuffers& spares) : session_(session), spares_(spares) {}
    PicturesKept(const PicturesKept&) = delete;
    PicturesKept& operator=(const PicturesKept&) = delete;
    ~PicturesKept() { keep_pictures(session_, spares_); }

private:
    ScanSession& session_;
    SpareBuffers& spares_;
};

// The readers of one decode, in order of preference: the blank-difference reader where a blank page
// is in use, else self-registration, which falls back to the nominal positions itself. The blank
// comparison's work that does not depend on the field is done once, on the first field it reads.
class FieldReaders {
public:
    FieldReaders(const ScanSession& session, const omr::Alignment& alignment, const BlankReference* blank,
                 SpareBuffers& spare_working)
        : session_(session), alignment_(alignment) {
        if (blank != nullptr) blankdiff_.emplace(*session.gray, alignment.transform, *blank, &spare_working);
    }

    // Fails only for a field with too many bubbles to read. A field whose blank lattice was not
    // where the template puts it and that no lattice found on the scan read is flagged.
    Result<omr::FieldResult> read(const omr::DigitGridField& field) {
        bool mistrusted = false;
        if (blankdiff_) {
            omr::BlankDiffRead with_blank = blankdiff_->read(field);
            if (with_blank.result) return std::move(*with_blank.result);
            mistrusted = with_blank.mistrusted;
        }
        auto result = omr::read_field_selfreg(*session_.gray, session_.rgb, alignment_, field, outline_search_);
        if (result && mistrusted && result->reader == omr::Reader::Nominal) omr::flag_mistrusted_lattice(*result);
        return result;
    }

private:
    const ScanSession& session_;
    const omr::Alignment& alignment_;
    std::optional<omr::BlankDiffReader> blankdiff_;
    omr::OutlineSearch outline_search_;  // shared by the fields of the sheet
};

}  // namespace

const char* blank_status_name(BlankStatus status) {
    switch (status) {
        case BlankStatus::used: return "used";
        case BlankStatus::failed: return "failed";
        case BlankStatus::none: break;
    }
    return "none";
}

void to_json(nlohmann::ordered_json& json, const DecodeResult& result) {
    json = nlohmann::ordered_json::object();
    json["alignment_confidence"] = result.alignment_confidence;
    auto& fiducials = json["fiducials"] = nlohmann::ordered_json::array();
    for (const auto& fiducial : result.fiducials) fiducials.push_back(omr::to_json(fiducial));
    auto& fields = json["fields"] = nlohmann::ordered_json::array();
    for (const auto& field : result.fields) fields.push_back(omr::to_json(field));
    json["blank_status"] = blank_status_name(result.blank_status);
}

Result<Unit> scan_extract(const std::string& pdf_path, ScanSessionCache& cache) {
    OSTREL_TRY(page, omr::extract_first_page_pictures(pdf_path, cache.spare_pictures(), cache.spare_files()));
    ScanSession session = fresh_session(std::move(page));
    cache.lock().insert(pdf_path, std::move(session), file_identity(pdf_path));
    return Unit{};
}

// The alignment runs on the session's page without the cache lock, so one costly alignment never
// stalls every other read; the page is shared and never changed, so a session replaced or taken
// meanwhile leaves it intact. The result is stored only in the session it was computed from: one
// replaced meanwhile by a fresh extraction is left as it is, as if the extraction came after.
Result<omr::Alignment> scan_align(const std::string& pdf_path, const omr::Template& tmpl, ScanSessionCache& cache) {
    OSTREL_TRY(omr::check_template_caps(tmpl));
    std::shared_ptr<const omr::GreyImage> page;
    std::uint64_t version = 0;
    {
        auto locked = cache.lock();
        const ScanSession* session = locked.find(pdf_path);
        if (session == nullptr) return fail(kExtractBeforeAlignText);
        page = session->gray;
        version = *locked.version(pdf_path);
    }
    OSTREL_TRY(alignment, omr::align_page(*page, tmpl));
    auto locked = cache.lock();
    ScanSession* session = locked.find(pdf_path);
    // A decode took the session meanwhile (and failed for want of an alignment): extract again.
    if (session == nullptr) return fail(kExtractBeforeAlignText);
    if (locked.version(pdf_path) == version) session->alignment = alignment;
    return alignment;
}

Result<DecodeResult> scan_decode(const std::string& pdf_path, const omr::Template& tmpl,
                                 const std::optional<std::string>& blank_path, ScanSessionCache& cache,
                                 BlankReferenceCache& blanks) {
    std::optional<ScanSession> session = cache.lock().take(pdf_path);
    if (!session) return fail(kExtractBeforeDecodeText);
    const PicturesKept kept(*session, cache.spare_pictures());
    if (!session->alignment) return fail(kAlignBeforeDecodeText);
    OSTREL_TRY(omr::check_template_caps(tmpl));
    const omr::Alignment& alignment = *session->alignment;

    DecodeResult result;
    std::shared_ptr<const BlankReference> blank;
    if (blank_path) {
        omr::StandardErrorLog log;
        blank = load_blank_reference(blanks, *blank_path, tmpl, log);
        result.blank_status = blank ? BlankStatus::used : BlankStatus::failed;
    }

    FieldReaders readers(*session, alignment, blank.get(), cache.spare_working());
    for (const auto& field : tmpl.fields) {
        if (!omr::is_digit_grid(field)) continue;
        OSTREL_TRY(read, readers.read(field));
        result.fields.push_back(std::move(read));
    }
    result.alignment_confidence = alignment.confidence;
    result.fiducials = alignment.fiducials;
    return result;
}

}  // namespace ostrel
