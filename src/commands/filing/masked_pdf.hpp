#pragma once
// mask_queue_item: the masked PDF uploaded beside a scanned PDF, written once per item.
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "masking/mask_config.hpp"

namespace ostrel {

// Writes "<item name>_masked.pdf" beside the PDF unless a sound one is already there (one that
// opens and has as many pages as the PDF); replies its path. Temporaries of earlier
// writes of it that were killed midway are removed first.
Result<std::string> mask_queue_item(const std::string& pdf_path, std::uint32_t pages_to_mask,
                                    std::optional<std::uint32_t> total_sheets,
                                    const std::optional<BCopyMaskConfig>& b_copy);

}  // namespace ostrel
