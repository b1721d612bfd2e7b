/*
 * Decodes the optional BCopyMaskConfig settings from JSON: null gives no settings, and anything
 * else is decoded by decode_record through the member table, each of whose entries assigns one
 * field from its own decoder.
 */
#include "masking/mask_config.hpp"

#include <nlohmann/json.hpp>

#include "common/echo.hpp"
#include "common/json_decode.hpp"

#include <array>

namespace ostrel {
namespace {

using json = nlohmann::json;

Result<MaskPosition> variant_named(const std::string& name) {
    if (name == "top") return MaskPosition::top;
    if (name == "bottom") return MaskPosition::bottom;
    return fail("unknown variant `" + echoed(name) + "`, expected `top` or `bottom`");
}

// A position is either the bare name "top" or "bottom", or a one-key map whose value is null, as
// in {"top": null}; anything else is rejected with a message naming the type found.
Result<MaskPosition> decode_position(const json& v) {
    if (v.is_string()) return variant_named(v.get<std::string>());
    if (v.is_object()) {
        if (v.size() != 1) return fail("invalid value: map, expected map with a single key");
        // The single member's key names the variant, and its value must be null.
        const auto member = v.items().begin();
        OSTREL_TRY(position, variant_named(member.key()));
        if (!member.value().is_null()) return fail(invalid_type(member.value(), "unit"));
        return position;
    }
    return fail(invalid_type(v, "string or map"));
}

// Members in the order the record declares them.
constexpr std::array<RecordMember<BCopyMaskConfig>, 3> kMembers{{
    {"pagesToMask", false, [](const json& v, BCopyMaskConfig& c) { return assign(c.pagesToMask, decode_f64(v)); }},
    {"maskPosition", false, [](const json& v, BCopyMaskConfig& c) { return assign(c.maskPosition, decode_position(v)); }},
    {"pagesPerBCopy", false, [](const json& v, BCopyMaskConfig& c) { return assign(c.pagesPerBCopy, decode_u32(v)); }},
}};

}  // namespace

Result<std::optional<BCopyMaskConfig>> decode_bcopy_mask_config(const json& value) {
    if (value.is_null()) return std::optional<BCopyMaskConfig>{};
    OSTREL_TRY(config, decode_record(value, "BCopyMaskConfig", kMembers));
    return std::optional(config);
}

}  // namespace ostrel
