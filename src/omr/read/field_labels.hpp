#pragma once
// The texts a selected row stands for in a digit-grid field's value. Every reader uses the same list.
#include <string>
#include <vector>

#include "omr/template.hpp"

namespace ostrel::omr {

// The field's `labels`, all of them in their order, whatever their number; without labels the
// decimal row numbers "0" .. "rows - 1". An empty `labels` list counts as no labels: the designer
// sends [] when no labels were typed, and reading every row of such a grid as "no label" would
// turn a filled roll-number grid into "______" without flagging it.
std::vector<std::string> field_labels(const DigitGridField& field);

}  // namespace ostrel::omr
