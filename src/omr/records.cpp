/*
 * Builds the ordered JSON objects of the reading replies. A field's object nests its columns, each
 * column nests its bubbles, and an alignment nests its located fiducials; array_of does the
 * nesting by calling the matching to_json overload for each item. Reader values are written as
 * short names, and flag_for_review caps a field's confidence when it sets the flag.
 */
#include "omr/records.hpp"

#include <nlohmann/json.hpp>

namespace ostrel::omr {

using nlohmann::ordered_json;

namespace {

// Lists keep their items' order.
template <typename Item>
ordered_json array_of(const std::vector<Item>& items) {
    ordered_json out = ordered_json::array();
    // to_json is found when the template is instantiated, by argument-dependent lookup on the item
    // type, so any overload declared in this namespace for that type serves.
    for (const Item& item : items) out.push_back(to_json(item));
    return out;
}

}  // namespace

const char* reader_name(Reader reader) {
    switch (reader) {
        case Reader::BlankDiff: return "blankdiff";
        case Reader::SelfReg: return "selfreg";
        case Reader::Nominal: return "read";
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer; it
    // then takes the nominal reader's name.
    return "read";
}

ordered_json to_json(const BubbleResult& bubble) {
    ordered_json out = ordered_json::object();
    out["row"] = bubble.row;
    out["fill_ratio"] = bubble.fill_ratio;
    out["x_px"] = bubble.x_px;
    out["y_px"] = bubble.y_px;
    return out;
}

ordered_json to_json(const ColumnResult& column) {
    ordered_json out = ordered_json::object();
    out["column"] = column.column;
    // An empty optional becomes JSON null rather than a missing key, so every column object
    // carries all four keys.
    out["selected_row"] = column.selected_row ? ordered_json(*column.selected_row) : ordered_json(nullptr);
    out["selected_label"] = column.selected_label ? ordered_json(*column.selected_label) : ordered_json(nullptr);
    out["bubbles"] = array_of(column.bubbles);
    return out;
}

ordered_json to_json(const FieldResult& field) {
    ordered_json out = ordered_json::object();
    out["field_id"] = field.field_id;
    out["value"] = field.value;
    out["computed_value"] = field.computed_value;
    out["confidence"] = field.confidence;
    out["flagged"] = field.flagged;
    out["columns"] = array_of(field.columns);
    out["reader"] = reader_name(field.reader);
    return out;
}

ordered_json to_json(const LocatedFiducial& fiducial) {
    ordered_json out = ordered_json::object();
    out["id"] = fiducial.id;
    out["x_px"] = fiducial.x;
    out["y_px"] = fiducial.y;
    return out;
}

ordered_json align_result_json(const Alignment& alignment) {
    ordered_json out = ordered_json::object();
    out["fiducials"] = array_of(alignment.fiducials);
    out["confidence"] = alignment.confidence;
    return out;
}

// nlohmann's serializer finds this overload, so assigning an Alignment to an ordered_json gives
// the same keys as align_result_json.
void to_json(nlohmann::ordered_json& json, const Alignment& alignment) { json = align_result_json(alignment); }

void flag_for_review(FieldResult& field, double most) {
    field.flagged = true;
    // Only ever lowers the confidence: with most 0.5, a confidence of 0.9 becomes 0.5 and 0.3
    // stays 0.3. The flag is set in both cases.
    if (field.confidence > most) field.confidence = most;
}

}  // namespace ostrel::omr
