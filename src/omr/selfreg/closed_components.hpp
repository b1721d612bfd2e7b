#pragma once
// Components of a bit-packed mask closed by a 3 x 3 square, found in one pass over its rows: each
// row is closed as soon as the rows it depends on are known and its runs are joined to the runs of
// the row above, so neither the closed mask nor a byte per pixel is ever held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "omr/align/run_components.hpp"

namespace ostrel::omr {

// One bit per pixel, row by row: bit i of word k of a row is column 64 k + i. Bits past the
// width are 0.
struct PackedMask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;  // words per row
    std::vector<std::uint64_t> words;

    // Sizes the mask for width x height; the contents are left for the caller to write.
    void reshape(std::uint32_t w, std::uint32_t h);
    std::uint64_t* row(std::uint32_t y) { return words.data() + y * stride; }
    const std::uint64_t* row(std::uint32_t y) const { return words.data() + y * stride; }
};

// Closing by a 3 x 3 square (dilation, then erosion; a pixel's neighbourhood is clipped to the
// mask, so pixels beyond the border count neither as set nor as clear and the border does not
// erode), then 8-connected labelling of the closed mask, numbered in raster order of each
// component's first pixel. Its buffers are kept between calls.
class ClosedComponentLabeller {
public:
    // The result stays valid until the next call.
    const std::vector<ComponentStats>& label(const PackedMask& mask);

private:
    std::vector<std::uint64_t> dilated_;  // three rows, dilated along the row
    std::vector<std::uint64_t> eroded_;   // three rows, dilated and then eroded along the row
    std::vector<std::uint64_t> row_;      // one row in the making
    RunComponents runs_;
};

}  // namespace ostrel::omr
