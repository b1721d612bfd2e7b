#pragma once
// The B-copy part of a masking request: which edge of every B-copy block's first page is
// blanked, how much of it, and how many pages one block spans.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/result.hpp"

namespace ostrel {

enum class MaskPosition { top, bottom };

struct BCopyMaskConfig {
    double pagesToMask = 0;  // fraction of the page height, not a page count
    MaskPosition maskPosition = MaskPosition::top;
    std::uint32_t pagesPerBCopy = 0;

    bool operator==(const BCopyMaskConfig&) const = default;
};

// Reads the `bCopy` argument: an object with the three members (others ignored) or an array
// of exactly three; null is none. The error is the reason text that the command frame puts
// after "invalid args `bCopy` for command `mask_queue_item`: ".
Result<std::optional<BCopyMaskConfig>> decode_bcopy_mask_config(const nlohmann::json& value);


}  // namespace ostrel
