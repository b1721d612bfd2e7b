#pragma once
// How a JSON value that did not fit is described inside "invalid type: {}, expected {}" and
// "invalid value: {}, expected {}": one wording for every decoder, so replies read alike.
#include <string>

#include <nlohmann/json.hpp>

namespace ostrel {

// `string "12"`, `integer \`12\``, `floating point \`2.0\``, `boolean \`true\``, `null`, `sequence`, `map`.
std::string describe_found(const nlohmann::json& value);

}  // namespace ostrel
