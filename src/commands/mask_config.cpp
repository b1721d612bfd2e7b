/*
 * Decodes an optional BCopyMaskConfig from JSON. Null means no config. An array gives the three
 * members by position, and an object gives them by key. decode_member routes each value to its
 * member's decoder. Error texts name the JSON that was found and the type or length that was
 * expected.
 */
#include "commands/mask_config.hpp"

#include "common/json_found.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace ostrel::commands {
namespace {

using json = nlohmann::json;

constexpr const char* kRecord = "struct BCopyMaskConfig";

Error invalid_type(const json& found, std::string_view expected) {
    return fail("invalid type: " + describe_found(found) + ", expected " + std::string(expected));
}

// Any JSON number is accepted, integers included, and converted to double.
Result<double> decode_fraction(const json& v) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

Result<std::uint32_t> decode_u32(const json& v) {
    // Parsed non-negative integers are held as unsigned, so this branch rejects values above
    // 4294967295; the signed branch refuses negatives, and floats such as 2.0 fail as the wrong
    // type.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            return fail("invalid value: " + describe_found(v) + ", expected u32");
        }
        return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < 0) return fail("invalid value: " + describe_found(v) + ", expected u32");
        return static_cast<std::uint32_t>(n);
    }
    return invalid_type(v, "u32");
}

// Matching is exact and case-sensitive: "Top" is an unknown variant.
Result<MaskPosition> variant_named(const std::string& name) {
    if (name == "top") return MaskPosition::top;
    if (name == "bottom") return MaskPosition::bottom;
    return fail("unknown variant `" + name + "`, expected `top` or `bottom`");
}

Result<MaskPosition> decode_position(const json& v) {
    if (v.is_string()) return variant_named(v.get<std::string>());
    // The object form must hold exactly one key naming the variant and a null value, e.g.
    // {"bottom": null}; {"bottom": 1} fails as a non-unit value.
    if (v.is_object()) {
        if (v.size() != 1) return fail("invalid value: map, expected map with a single key");
        const auto member = v.items().begin();
        OSTREL_TRY(position, variant_named(member.key()));
        if (!member.value().is_null()) return invalid_type(member.value(), "unit");
        return position;
    }
    return invalid_type(v, "string or map");
}

// Members in the order the record declares them.
constexpr std::array<const char*, 3> kMembers{"pagesToMask", "maskPosition", "pagesPerBCopy"};

Status decode_member(std::size_t index, const json& v, BCopyMaskConfig& out) {
    switch (index) {
        case 0: {
            OSTREL_TRY(fraction, decode_fraction(v));
            out.pagesToMask = fraction;
            break;
        }
        case 1: {
            OSTREL_TRY(position, decode_position(v));
            out.maskPosition = position;
            break;
        }
        // Index 2 and any higher index decode pagesPerBCopy.
        default: {
            OSTREL_TRY(pages, decode_u32(v));
            out.pagesPerBCopy = pages;
            break;
        }
    }
    return ok_status();
}

}  // namespace


Result<std::optional<BCopyMaskConfig>> decode_bcopy_mask_config(const json& value) {
    if (value.is_null()) return std::optional<BCopyMaskConfig>{};
    BCopyMaskConfig config;
    if (value.is_array()) {
        // Members are decoded in order before the length is judged, so [0.5, "top"] decodes two
        // members and then fails with "invalid length 2"; a bad member is reported before a short
        // length.
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (i >= value.size()) {
                return fail("invalid length " + std::to_string(value.size()) + ", expected " + kRecord +
                            " with 3 elements");
            }
            OSTREL_TRY(done, decode_member(i, value[i], config));
            (void)done;
        }
        // Extra elements are reported only after all three members decoded successfully.
        if (value.size() > kMembers.size()) {
            return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        }
        return std::optional(config);
    }
    if (!value.is_object()) return invalid_type(value, kRecord);

    // Present members are read in the byte order of their keys (the order the object
    // arrives in); a missing one is reported only after all present ones decoded.
    std::array<bool, 3> seen{};
    // Keys other than the three member names are ignored; a decode failure stops at the first
    // failing key.
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            if (key != kMembers[i]) continue;
            OSTREL_TRY(done, decode_member(i, member, config));
            (void)done;
            seen[i] = true;
        }
    }
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (!seen[i]) return fail(std::string("missing field `") + kMembers[i] + "`");
    }
    return std::optional(config);
}

}  // namespace ostrel::commands
