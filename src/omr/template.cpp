/*
 * Decodes the answer-sheet template from JSON and checks its size caps. Each record type has a
 * table of members: key, whether it may be absent, and a decoder that writes into the record;
 * decode_record applies the table. Reals come either as JSON numbers or as strings that
 * parse_float_literal validates and converts with from_chars. overflows decides which way an
 * out-of-range literal goes. check_template_caps applies the field-count and per-field bubble
 * caps.
 */
#include "omr/template.hpp"

#include <nlohmann/json.hpp>

#include "common/json_decode.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ostrel::omr {
namespace {

using nlohmann::json;

// Adapts a Result-returning decoder to the Status and out-parameter form that the member tables
// call.
Status decode_string(const json& v, std::string& out) { return assign(out, ostrel::decode_string(v)); }

Status decode_optional_string(const json& v, std::optional<std::string>& out) {
    // Null clears the value, and any other JSON value must decode as a string.
    if (v.is_null()) {
        out.reset();
        return ok_status();
    }
    std::string text;
    OSTREL_TRY(decode_string(v, text));
    out = std::move(text);
    return ok_status();
}

Status decode_real(const json& v, double& out) { return assign(out, decode_string_or_f64(v)); }

Status decode_u32(const json& v, std::uint32_t& out) { return assign(out, ostrel::decode_u32(v)); }

template <class T, class DecodeElement>
Status decode_list(const json& v, std::vector<T>& out, DecodeElement decode_element) {
    // Anything but an array fails; out is cleared first and decoding stops at the first element
    // that fails.
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (const json& element : v) {
        T item{};
        OSTREL_TRY(decode_element(element, item));
        out.push_back(std::move(item));
    }
    return ok_status();
}

Status decode_labels(const json& v, std::optional<std::vector<std::string>>& out) {
    // Null means no labels; otherwise every element must be a string.
    if (v.is_null()) {
        out.reset();
        return ok_status();
    }
    std::vector<std::string> labels;
    OSTREL_TRY(decode_list(v, labels, decode_string));
    out = std::move(labels);
    return ok_status();
}

template <class T>
using Member = RecordMember<T>;

Result<Point> decode_point(const json& v) {
    // Both coordinates are required members.
    static constexpr std::array<Member<Point>, 2> members{{
        {"x", false, [](const json& j, Point& p) { return decode_real(j, p.x); }},
        {"y", false, [](const json& j, Point& p) { return decode_real(j, p.y); }},
    }};
    return decode_record(v, "Point", members);
}

Status decode_point_into(const json& v, Point& out) {
    // Gives decode_point the out-parameter form used by the field table.
    OSTREL_TRY(point, decode_point(v));
    out = point;
    return ok_status();
}

Status decode_fiducial(const json& v, Fiducial& out) {
    static constexpr std::array<Member<Fiducial>, 4> members{{
        {"id", false, [](const json& j, Fiducial& f) { return decode_string(j, f.id); }},
        {"x", false, [](const json& j, Fiducial& f) { return decode_real(j, f.x); }},
        {"y", false, [](const json& j, Fiducial& f) { return decode_real(j, f.y); }},
        {"error_zone", false, [](const json& j, Fiducial& f) { return decode_real(j, f.error_zone); }},
    }};
    // The record is decoded into a temporary and moved in only on success, so out is untouched by
    // a failed decode.
    OSTREL_TRY(fiducial, decode_record(v, "Fiducial", members));
    out = std::move(fiducial);
    return ok_status();
}

Status decode_field(const json& v, DigitGridField& out) {
    using F = DigitGridField;
    // Only labels and system_label may be absent; the other seven members are required.
    static constexpr std::array<Member<F>, 9> members{{
        {"type", false, [](const json& j, F& f) { return decode_string(j, f.type); }},
        {"id", false, [](const json& j, F& f) { return decode_string(j, f.id); }},
        {"columns", false, [](const json& j, F& f) { return decode_u32(j, f.columns); }},
        {"rows", false, [](const json& j, F& f) { return decode_u32(j, f.rows); }},
        {"bubble_width", false, [](const json& j, F& f) { return decode_real(j, f.bubble_width); }},
        {"top_left", false, [](const json& j, F& f) { return decode_point_into(j, f.top_left); }},
        {"bottom_right", false, [](const json& j, F& f) { return decode_point_into(j, f.bottom_right); }},
        {"labels", true, [](const json& j, F& f) { return decode_labels(j, f.labels); }},
        {"system_label", true, [](const json& j, F& f) { return decode_optional_string(j, f.system_label); }},
    }};
    OSTREL_TRY(field, decode_record(v, "DigitGridField", members));
    out = std::move(field);
    return ok_status();
}

// ASCII digits only, so no locale or wider character is accepted.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII upper case is folded, and lower_word must already be lower case: "INF" and "Inf" both
// match "inf".
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// For a literal that from_chars reports out of range: the decimal exponent of its leading
// significant digit decides between overflow (positive) and underflow (negative), since the
// two limits (about 1e308 and 1e-324) are far apart.
bool overflows(std::string_view literal) {
    // The literal's magnitude exponent is the digit count before the point, minus 1, minus the
    // index of the first non-zero digit, plus the exponent. "1.5e400" gives 1 - 1 - 0 + 400 = 400
    // > 0, an overflow. "0.0001e-320" gives 1 - 1 - 4 - 320 = -324, an underflow.
    std::int64_t before_point = 0, first_significant = -1, digit_index = 0;
    bool seen_point = false;
    std::size_t i = 0;
    for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
        if (literal[i] == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) ++before_point;
        if (first_significant < 0 && literal[i] != '0') first_significant = digit_index;
        ++digit_index;
    }
    // A literal of zeros only has no significant digit and counts as underflow.
    if (first_significant < 0) return false;
    std::int64_t exponent = 0;
    if (i < literal.size()) {
        ++i;
        bool negative = false;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) negative = literal[i++] == '-';
        for (; i < literal.size(); ++i) {
            // Accumulation stops growing at a billion, so an exponent with many digits cannot
            // overflow int64 and still has the right sign against the digit positions.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return before_point - 1 - first_significant + exponent > 0;
}

}  // namespace

Result<double> parse_float_literal(std::string_view text) {
    // An empty string gets its own message before the grammar check.
    if (text.empty()) return fail("cannot parse float from empty string");
    const Error invalid = fail("invalid float literal");
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    const std::string_view body = text.substr(i);
    // Infinity takes the sign; NaN ignores it, so "-nan" is a quiet NaN like "nan".
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t int_digits = 0, frac_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "." fails.
    if (int_digits + frac_digits == 0) return invalid;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exp_digits;
        // An exponent marker needs digits after its optional sign, so "1e" and "1e+" fail.
        if (exp_digits == 0) return invalid;
    }
    // Any trailing character, including space, makes the whole literal invalid.
    if (i != text.size()) return invalid;

    // from_chars is locale-independent and correctly rounded but refuses a leading '+'.
    const std::string_view unsigned_text = text.substr(text[0] == '+' || text[0] == '-' ? 1 : 0);
    double value = 0;
    const auto [end, ec] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The sign is applied after this choice, so "-1e400" becomes negative infinity and
        // "-1e-400" becomes -0.0.
        value = overflows(unsigned_text) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != unsigned_text.data() + unsigned_text.size()) {
        return invalid;
    }
    return negative ? -value : value;
}

Result<double> decode_string_or_f64(const json& value) {
    // Only numbers and strings are accepted; null, booleans, arrays and objects fail.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return parse_float_literal(value.get_ref<const std::string&>());
    return fail("data did not match any variant of untagged enum StringOrF64");
}

Result<Template> decode_template(const json& value) {
    // All four template members are required.
    static constexpr std::array<Member<Template>, 4> members{{
        {"page_width", false, [](const json& j, Template& t) { return decode_real(j, t.page_width); }},
        {"page_height", false, [](const json& j, Template& t) { return decode_real(j, t.page_height); }},
        {"fiducials", false, [](const json& j, Template& t) { return decode_list(j, t.fiducials, decode_fiducial); }},
        {"fields", false, [](const json& j, Template& t) { return decode_list(j, t.fields, decode_field); }},
    }};
    return decode_record(value, "Template", members);
}

Status check_field_size(const DigitGridField& field) {
    // bubble_count multiplies in 64 bits, so 100000 x 100000 = 1e10 is caught instead of wrapping;
    // exactly a million passes.
    if (bubble_count(field) <= max_bubbles_per_field) return ok_status();
    return fail("field '" + field.id + "' has too many bubbles to read: " + std::to_string(field.columns) + " columns x " +
                std::to_string(field.rows) + " rows");
}

Status check_field_count(const Template& tmpl) {
    if (tmpl.fields.size() <= max_fields_per_template) return ok_status();
    return fail("template has " + std::to_string(tmpl.fields.size()) + " fields; at most " +
                std::to_string(max_fields_per_template) + " can be read");
}

Status check_template_caps(const Template& tmpl) {
    // The field count is checked before any field, and the first field over its cap ends the check
    // with its error.
    OSTREL_TRY(check_field_count(tmpl));
    for (const DigitGridField& field : tmpl.fields) OSTREL_TRY(check_field_size(field));
    return ok_status();
}

}  // namespace ostrel::omr
