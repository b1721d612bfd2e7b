/*
 * Serialises JSON documents into compact reply text by hand. append_value walks the document
 * recursively and hands scalars to append_integer, append_double and append_string. append_string
 * checks UTF-8 with utf8_lead and utf8_step and replaces malformed bytes with U+FFFD. Non-finite
 * numbers become null, doubles always show a decimal point or an exponent, and binary values are
 * written as arrays of byte numbers.
 */
#include "common/json_reply.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ostrel {
namespace {

struct Utf8Lead {
    std::size_t length;  // 0: not a lead byte
    unsigned char low, high;  // range of the second byte
};

// Overlong forms, surrogates and values above U+10FFFF are excluded by the second-byte ranges.
Utf8Lead utf8_lead(unsigned char lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    // E0 must be followed by A0 or more, which rules out overlong three-byte forms. ED stops at
    // 9F, which rules out surrogates, and F0 and F4 bound the four-byte forms below and above.
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Bytes of text[i..] that form a well-formed sequence (result.second true), or else the
// maximal prefix that could have started one, at least one byte: each such prefix becomes
// one U+FFFD, the usual substitution practice.
std::pair<std::size_t, bool> utf8_step(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const Utf8Lead lead = utf8_lead(byte(i));
    if (lead.length == 0) return {1, false};
    if (lead.length == 1) return {1, true};
    std::size_t k = 1;
    // Only the second byte has a lead-specific range; later ones must be continuation bytes 80 to
    // BF. The loop also stops at the end of the text.
    while (k < lead.length && i + k < text.size()) {
        const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
        if (byte(i + k) < low || byte(i + k) > high) break;
        ++k;
    }
    // With E0 80, the 80 is below A0, so k stays 1 and only E0 becomes U+FFFD; the lone 80 then
    // gets its own. With E2 82 at the end of the text, k is 2 and both bytes give one U+FFFD.
    return {k, k == lead.length};
}

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const auto [length, well_formed] = utf8_step(text, i);
            if (well_formed) {
                out.append(text.substr(i, length));
            } else {
                out += "\xEF\xBF\xBD";
            }
            i += length;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

template <class Int>
void append_integer(std::string& out, Int value) {
    // 24 chars fit any 64-bit integer, the longest of which has 20, so to_chars cannot fail and ec
    // is ignored.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

void append_double(std::string& out, double value) {
    // JSON has no NaN or infinity, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[40];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    // The shortest form drops the point of a whole number: 2.0 prints as 2 and becomes 2.0, while
    // 1e+20 already shows it is a double.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Serves both write_reply_json overloads, so Json and nlohmann::json documents are written the
// same way.
template <class Document>
void append_value(std::string& out, const Document& value) {
    using nlohmann::detail::value_t;
    switch (value.type()) {
        case value_t::null:
        case value_t::discarded:
            out += "null";
            return;
        case value_t::boolean:
            out += value.template get<bool>() ? "true" : "false";
            return;
        case value_t::number_integer:
            append_integer(out, value.template get<std::int64_t>());
            return;
        case value_t::number_unsigned:
            append_integer(out, value.template get<std::uint64_t>());
            return;
        case value_t::number_float:
            append_double(out, value.template get<double>());
            return;
        case value_t::string:
            append_string(out, value.template get_ref<const std::string&>());
            return;
        case value_t::binary: {
            out.push_back('[');
            bool first = true;
            for (const auto byte : value.get_binary()) {
                if (!first) out.push_back(',');
                first = false;
                append_integer(out, static_cast<unsigned>(byte));
            }
            out.push_back(']');
            return;
        }
        case value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                append_value(out, element);
            }
            out.push_back(']');
            return;
        }
        case value_t::object: {
            out.push_back('{');
            bool first = true;
            // Keys come in the document's iteration order; for nlohmann::json that is ascending
            // key order.
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                append_string(out, it.key());
                out.push_back(':');
                append_value(out, it.value());
            }
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

std::string write_reply_json(const Json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string write_reply_json(const nlohmann::json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

std::string shortest_double_text(double value) {
    std::string out;
    append_double(out, value);
    return out;
}

// Quotes and escapes text as append_string does, repairing malformed UTF-8 as well.
std::string json_string_literal(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

}  // namespace ostrel
