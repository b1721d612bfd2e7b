#pragma once
// The texts that name the rows of a digit-grid field, shared by every reader: the field's own
// labels when the template has them (all of them, whatever their number), else the row numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "omr/template.hpp"

namespace ostrel::omr {

inline std::vector<std::string> field_labels(const DigitGridField& field) {
    if (field.labels) return *field.labels;
    std::vector<std::string> out;
    out.reserve(field.rows);
    for (std::uint32_t row = 0; row < field.rows; ++row) out.push_back(std::to_string(row));
    return out;
}

}  // namespace ostrel::omr
