#pragma once
// The one writer for command replies. nlohmann's own dump() is not used for replies because it
// throws on invalid UTF-8 and prints doubles with 17 significant digits; the interface needs the
// shortest text that reads back as the same double, keys in the order the result type defines,
// and null where a double is not finite.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace ostrel {

// Replies are built as ordered_json so that keys keep the order in which the body inserted them.
using Json = nlohmann::ordered_json;

// Compact JSON text: no blanks, no line breaks. Never throws on content (invalid UTF-8 in a
// string or key is written as U+FFFD).
std::string write_reply_json(const Json& value);

// The same writer for a value held in the sorted-key document type.
std::string write_reply_json(const nlohmann::json& value);

// Shortest decimal text that reads back as `value`; integral values keep ".0" so the text still
// reads as a fraction literal (1.0 -> "1.0", 1e21 -> "1e+21"). Non-finite values give "null".
std::string shortest_double_text(double value);

// `text` as a JSON string literal, quotes included.
std::string json_string_literal(std::string_view text);

}  // namespace ostrel
