#pragma once
// The masked PDF uploaded beside a scanned PDF: the leading pages (the A-copy) replaced by
// a blank page stamped "MASKED", and optionally a white band across the first page of every
// B-copy block.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "masking/mask_config.hpp"
#include "common/result.hpp"

namespace ostrel {

enum class PageMaskKind { none, full, band };

struct PageMask {
    PageMaskKind kind = PageMaskKind::none;
    MaskPosition position = MaskPosition::top;
    double fraction = 0;  // of the page height, for a band

    bool operator==(const PageMask&) const = default;
};

// One entry per page. The first max(leading, 1) pages are masked whole; with a B copy of
// k > 0 pages per block, pages s, s + k, ... get a band, where s = max(total_sheets, A) when
// total_sheets is given (A = pages masked whole) and max(leading, 1) when not.
std::vector<PageMask> mask_plan(std::uint64_t pages, std::uint32_t leading, std::optional<std::uint32_t> total_sheets,
                                const std::optional<BCopyMaskConfig>& b_copy);

// Applies the plan to the PDF at `pdf_path` and saves the result at `output_path` (through a
// temporary file beside it, renamed into place). Nothing is written on failure.
Status mask_pdf(const std::string& pdf_path, const std::string& output_path, std::uint32_t leading,
                std::optional<std::uint32_t> total_sheets, const std::optional<BCopyMaskConfig>& b_copy);

}  // namespace ostrel
