#pragma once
// What every reader returns for one digit-grid field, and the JSON form of the reading replies.
// Keys are written in fixed orders; absent optionals are written as null, never left out. Doubles
// are stored as they are: the reply writer writes a non-finite one as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "omr/align/alignment.hpp"

namespace ostrel::omr {

enum class Reader { BlankDiff, SelfReg, Nominal };

// "blankdiff", "selfreg" or "read".
const char* reader_name(Reader reader);

struct BubbleResult {
    std::uint32_t row = 0;
    double fill_ratio = 0;
    double x_px = 0;  // bubble centre, page pixels
    double y_px = 0;
};

struct ColumnResult {
    std::uint32_t column = 0;
    std::optional<std::uint32_t> selected_row;
    std::optional<std::string> selected_label;
    std::vector<BubbleResult> bubbles;  // in row order
};

struct FieldResult {
    std::string field_id;
    std::string value;
    std::string computed_value;  // the same text as value
    double confidence = 0;
    bool flagged = false;
    std::vector<ColumnResult> columns;  // in column order
    Reader reader = Reader::Nominal;
};

// Sends a field to review with its confidence held at or below `most`: a reading whose lattice or
// rows cannot be trusted must never look certain.
void flag_for_review(FieldResult& field, double most);

// {"row", "fill_ratio", "x_px", "y_px"}
nlohmann::ordered_json to_json(const BubbleResult& bubble);
// {"column", "selected_row", "selected_label", "bubbles"}
nlohmann::ordered_json to_json(const ColumnResult& column);
// {"field_id", "value", "computed_value", "confidence", "flagged", "columns", "reader"}
nlohmann::ordered_json to_json(const FieldResult& field);
// {"id", "x_px", "y_px"}
nlohmann::ordered_json to_json(const LocatedFiducial& fiducial);
// The scan_align reply: {"fiducials", "confidence"}.
nlohmann::ordered_json align_result_json(const Alignment& alignment);
// The same, as the reply of the command that aligns a page.
void to_json(nlohmann::ordered_json& json, const Alignment& alignment);

}  // namespace ostrel::omr
