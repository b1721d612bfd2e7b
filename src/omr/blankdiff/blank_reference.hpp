#pragma once
// A prepared blank page, shared read-only by every decode that uses it: the unfilled sheet in
// grey, its bubble lattices, its keypoint descriptors and its page transform. Built once per
// blank-page path by the blank-reference cache and never changed afterwards.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omr/align/affine.hpp"
#include "omr/blankdiff/blank_field.hpp"
#include "omr/blankdiff/brief.hpp"
#include "omr/blankdiff/keypoints.hpp"
#include "omr/image/image.hpp"
#include "omr/template.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

struct BlankReference {
    GreyImage image;
    // One per digit-grid field of the template it was prepared with whose lattice was fitted and
    // is where the template puts it.
    std::vector<BlankField> fields;
    // Ids of the digit-grid fields whose lattice was fitted but lies elsewhere than the template
    // says (a frame or boxes printed around the field drew it off): read without the blank, and
    // flagged unless a lattice found on the scan can be trusted.
    std::vector<std::string> mistrusted_fields;
    std::vector<KeypointDescriptor> descriptors;  // at most 1500
    std::vector<SamplePair> sample_pairs;         // the 256 tests, used for every scan compared with it
    AffineTransform transform;                    // template units to blank pixels

    // The lattice of the field with this id (the first one), or null.
    const BlankField* field(std::string_view field_id) const;
    bool mistrusts(std::string_view field_id) const;
};

// Where the two lines about an unusable blank page go: standard error in the program, a
// recorder in tests.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write_line(std::string_view line) = 0;
};

// Writes each line to standard error in one write, so lines of concurrent decodes never mix.
class StandardErrorLog final : public LogSink {
public:
    void write_line(std::string_view line) override;
};

// The blank page's picture: the first-page image of a file starting with "%PDF" (errors as
// that extraction words them), else the file decoded as an image. Fails with
// "failed to read {}: {}" or "{} is neither a PDF nor a readable image: {}".
Result<Image> load_blank_page(const std::string& path);

// Aligns the grey blank to the template, fits every digit-grid field in template order and
// describes its keypoints. A field whose lattice cannot be fitted, or is not where the template
// puts it, is left out: its reading does without the blank while every other field still uses
// it. Fails with the alignment's text or "brief on blank: {}".
Result<BlankReference> prepare_blank_reference(GreyImage grey, const Template& tmpl);

// Loads and prepares the blank at `path`. On failure writes one line to `log` —
// "[blank_reference] could not load blank {}: {}" or "[blank_reference] could not prepare
// blank {}: {}" — and returns null.
std::shared_ptr<const BlankReference> build_blank_reference(const std::string& path, const Template& tmpl, LogSink& log);

}  // namespace ostrel::omr

namespace ostrel {

using omr::BlankReference;

}  // namespace ostrel
