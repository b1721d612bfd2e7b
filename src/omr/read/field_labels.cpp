/*
 * Gives the texts for a field's rows: the given labels when the list is non-empty, else decimal
 * row indices built in order.
 */
#include "omr/read/field_labels.hpp"

namespace ostrel::omr {

std::vector<std::string> field_labels(const DigitGridField& field) {
    if (field.labels && !field.labels->empty()) return *field.labels;
    std::vector<std::string> numbers;
    numbers.reserve(field.rows);
    for (std::uint32_t row = 0; row < field.rows; ++row) numbers.push_back(std::to_string(row));
    return numbers;
}

}  // namespace ostrel::omr
