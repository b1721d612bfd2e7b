/*
 * Turns nlohmann::json values into typed results with uniform failure texts. describe_found
 * renders the offending value, with floats in positional form and strings quoted and escaped, and
 * invalid_type and invalid_value wrap that description for the decode_* functions. Each decoder
 * checks the value's stored kind before reading it, so a mismatch becomes a failure rather than a
 * library exception.
 */
#include "common/json_decode.hpp"

#include "common/echo.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace ostrel {
namespace {

using nlohmann::json;

// A double as the JSON reader prints it in its descriptions: shortest round-trip digits, always
// positional with a decimal point (2.0, 0.00000015), the same wording as the command frame's.
std::string positional_double(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf";
    char buffer[40];
    // Shortest round-trip digits in scientific form, such as 1.5e-07, which the steps below move
    // into positional form.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    const std::string_view exponent_text = text.substr(e + 1);
    // from_chars takes no leading '+', so it is skipped: "+01" parses as 1.
    std::from_chars(exponent_text.data() + (exponent_text[0] == '+'), exponent_text.data() + exponent_text.size(), exponent);
    std::string out;
    if (mantissa.front() == '-') {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    const long point = exponent + 1L;  // value = 0.digits x 10^point
    // For 1.5e-07 the digits are "15" and point is -6, giving 0.00000015. For 2e+00, point 1
    // equals the digit count and gives 2.0. For 1.25e+01, point 2 gives 12.5.
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Text in the JSON reader's quoted form: "a\"b", control characters as \u{1f}.
std::string quoted(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10) out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                    out.push_back('}');
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string describe_found(const json& v) {
    switch (v.type()) {
        case json::value_t::string: return "string " + quoted(echoed(v.get_ref<const std::string&>()));
        case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + positional_double(v.get<double>()) + "`";
        case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::binary: return "byte array";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::null:
        case json::value_t::discarded: return "null";
    }
    return "null";
}

std::string invalid_type(const json& found, std::string_view expected) {
    return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& found, std::string_view expected) {
    return "invalid value: " + describe_found(found) + ", expected " + std::string(expected);
}

Result<std::string> decode_string(const json& value) {
    // Checked first, since get on a value of another kind throws.
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<double> decode_f64(const json& value) {
    // is_number_integer also holds for unsigned values, so the unsigned case comes first to read
    // them without a signed conversion.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float()) return value.get<double>();
    return fail(invalid_type(value, "f64"));
}

Result<std::uint32_t> decode_u32(const json& value) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // Checked before is_number_integer, which also matches unsigned values; 5000000000 fails here
    // as an invalid value.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > max) return fail(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {  // only negative literals are stored signed
        const std::int64_t n = value.get<std::int64_t>();
        // -1 fails here as an invalid value, not an invalid type.
        if (n < 0 || n > static_cast<std::int64_t>(max)) return fail(invalid_value(value, "u32"));
        return static_cast<std::uint32_t>(n);
    }
    // Floats such as 3.0, strings and every other kind are the wrong type.
    return fail(invalid_type(value, "u32"));
}

Result<bool> decode_boolean(const json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

}  // namespace ostrel
