/*
 * Tests decoding of the B-copy mask setting from JSON. JSON null means no setting. An object gives
 * its fields by name in any order, with unknown keys ignored. A three-element array gives them in
 * field order. Each refusal must carry an exact message naming the missing field, the wrong type,
 * the unknown variant or the bad length.
 */
#include "masking/mask_config.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace ostrel;
using nlohmann::json;

TEST(BCopyMaskConfig, ObjectAndArrayFormsDecodeAlike) {
    const BCopyMaskConfig want{0.5, MaskPosition::bottom, 2};
    const char* texts[] = {
        R"({"pagesToMask": 0.5, "maskPosition": "bottom", "pagesPerBCopy": 2})",
        R"({"pagesPerBCopy": 2, "maskPosition": {"bottom": null}, "pagesToMask": 0.5, "extra": [1]})",
        R"([0.5, "bottom", 2])",
    };
    // The position may be a bare string or a map with one key whose value is null, and both forms
    // decode to the same enum value.
    for (const char* text : texts) {
        auto got = decode_bcopy_mask_config(json::parse(text));
        ASSERT_TRUE(got.ok()) << text << ": " << got.error();
        ASSERT_TRUE(got->has_value()) << text;
        EXPECT_EQ(**got, want) << text;
    }
    // The largest u32, 4294967295, is accepted, and an integer 1 serves as pagesToMask 1.0.
    auto whole = decode_bcopy_mask_config(json::parse(R"([1, "top", 4294967295])"));
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(**whole, (BCopyMaskConfig{1.0, MaskPosition::top, 4294967295u}));
    // JSON null is a success holding no setting, not a refusal.
    auto none = decode_bcopy_mask_config(json(nullptr));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

TEST(BCopyMaskConfig, RefusalsNameTheProblem) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"maskPosition": "top", "pagesPerBCopy": 1})", "missing field `pagesToMask`"},
        {R"({"pagesToMask": 0.5, "pagesPerBCopy": 1})", "missing field `maskPosition`"},
        {R"({"pagesToMask": "0.5", "maskPosition": "top"})", "invalid type: string \"0.5\", expected f64"},
        {R"({"pagesToMask": "x", "maskPosition": "left", "pagesPerBCopy": 1})",
         "unknown variant `left`, expected `top` or `bottom`"},
        {R"([0.5, {"top": null, "bottom": null}, 1])", "invalid value: map, expected map with a single key"},
        {R"([0.5, {}, 1])", "invalid value: map, expected map with a single key"},
        {R"([0.5, {"top": 1}, 1])", "invalid type: integer `1`, expected unit"},
        {R"([0.5, 3, 1])", "invalid type: integer `3`, expected string or map"},
        {R"([0.5, "top", 2.0])", "invalid type: floating point `2.0`, expected u32"},
        {R"([0.5, "top", -1])", "invalid value: integer `-1`, expected u32"},
        {R"([0.5, "top", 4294967296])", "invalid value: integer `4294967296`, expected u32"},
        {R"([0.5, "top", true])", "invalid type: boolean `true`, expected u32"},
        {R"([0.5, "top"])", "invalid length 2, expected struct BCopyMaskConfig with 3 elements"},
        {R"([0.5, "top", 1, 9])", "invalid length 4, expected fewer elements in array"},
        {R"("top")", "invalid type: string \"top\", expected struct BCopyMaskConfig"},
        {R"(7.5)", "invalid type: floating point `7.5`, expected struct BCopyMaskConfig"},
    };
    // A text with several problems reports only the one listed for it; the case with pagesToMask
    // "x" and position left reports the position.
    for (auto [text, want] : cases) {
        auto got = decode_bcopy_mask_config(json::parse(text));
        ASSERT_FALSE(got.ok()) << text;
        EXPECT_EQ(got.error(), want) << text;
    }
}
