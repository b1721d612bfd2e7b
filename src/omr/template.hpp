#pragma once
// The answer-sheet template sent by the interface with scan_align and scan_decode: page size,
// fiducial markers and digit-grid fields, all in template units (the reference image's pixels).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"

namespace ostrel::omr {

struct Point {
    double x = 0;
    double y = 0;
};

struct Fiducial {
    std::string id;
    double x = 0;
    double y = 0;
    double error_zone = 0;  // how far from (x, y) the marker may lie on the scan
};

struct DigitGridField {
    std::string type;  // only "digit_grid" fields are read
    std::string id;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double bubble_width = 0;
    Point top_left;      // centre of the first bubble (first column, first row)
    Point bottom_right;  // centre of the last bubble (last column, last row)
    std::optional<std::vector<std::string>> labels;  // one per row, in row order
    std::optional<std::string> system_label;         // carried for the platform, never read here
};

struct Template {
    double page_width = 0;
    double page_height = 0;
    std::vector<Fiducial> fiducials;
    std::vector<DigitGridField> fields;  // in the order results are reported
};

// Decodes the `template` argument. Each record comes as an object (members by key, unknown keys
// ignored, `labels`/`system_label` absent or null for none) or as an array of its members in
// declared order. The first error wins: object members in ascending key order, then the first
// missing member in declared order. The error is the bare reason; the command frame adds the
// argument and command names. No range checks: NaN, infinities, zero or negative sizes decode.
Result<Template> decode_template(const nlohmann::json& value);

// A template real: a JSON number, or a JSON string holding a decimal literal
// ([+-] digits [. digits] [e[+-]digits], ".5" and "5." included) or inf/infinity/nan in any case.
// Out-of-range literals overflow to infinity or underflow to zero.
Result<double> decode_string_or_f64(const nlohmann::json& value);
Result<double> parse_float_literal(std::string_view text);

inline bool is_digit_grid(const DigitGridField& field) { return field.type == "digit_grid"; }

// Fields of absurd size would make a reader allocate columns x rows samples and records; readers
// check this before allocating anything for a field. No printed sheet comes near the limit (a
// 300 dpi page holds well under a million bubbles of readable size).
inline constexpr std::uint64_t max_bubbles_per_field = 1'000'000;
inline std::uint64_t bubble_count(const DigitGridField& field) {
    return std::uint64_t{field.columns} * field.rows;
}
Status check_field_size(const DigitGridField& field);

// Each field is located and measured on its own, so a template's reading time grows with its
// field count. A printed sheet carries tens of fields, a few hundred at most (one per question);
// a template with tens of thousands would hold a reading thread for minutes.
inline constexpr std::size_t max_fields_per_template = 1000;
Status check_field_count(const Template& tmpl);

// Both caps, for every field whatever its type (the alignment samples the bubbles of them all):
// checked by each command that takes a template before any work on it.
Status check_template_caps(const Template& tmpl);

}  // namespace ostrel::omr
