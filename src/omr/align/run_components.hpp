#pragma once
// 8-connected components gathered from the runs of set pixels of a mask, handed over row by row:
// each row's runs are joined to the runs of the row above (union-find), so no component is ever
// walked pixel by pixel and no pixel is visited twice. Components are numbered in raster order of
// their first pixel (top row first, left to right), which decides every "first listed wins" tie
// downstream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::omr {

struct ComponentStats {
    std::uint32_t count = 0;
    double sum_x = 0;  // sums of column and row indices; exact in a double below 2^53
    double sum_y = 0;
    std::uint32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// Its buffers are kept from one mask to the next, so labelling window after window allocates
// nothing once they have grown.
class RunComponents {
public:
    // Starts a mask; its rows follow from row 0 on, every row in turn, an empty one included.
    void clear();
    // A run of set pixels of the current row, columns begin .. end - 1; a row's runs come left to
    // right and do not touch.
    void add_run(std::uint32_t begin, std::uint32_t end) {
        parent_.push_back(static_cast<std::uint32_t>(runs_.size()));
        runs_.push_back({row_, begin, end});
    }
    // The runs of set bits of the current row packed one bit per pixel (bit i of word k is column
    // 64 k + i), `stride` words; bits past the row's width must be clear.
    void add_packed_row(const std::uint64_t* words, std::size_t stride);
    // Joins the current row's runs to the row above's and moves on to the next row.
    void end_row();
    // The components of the mask so far. Valid until the next clear.
    const std::vector<ComponentStats>& components();

private:
    struct Run {
        std::uint32_t y;
        std::uint32_t begin, end;
    };
    void join(std::uint32_t a, std::uint32_t b);
    std::uint32_t root(std::uint32_t run);

    std::uint32_t row_ = 0;
    std::size_t row_begin_ = 0;    // the current row's first run
    std::size_t above_begin_ = 0;  // the row above's first run
    std::vector<Run> runs_;                    // in raster order
    std::vector<std::uint32_t> parent_;        // per run; a set's root is its first run
    std::vector<std::uint32_t> component_of_;  // per root run
    std::vector<ComponentStats> components_;
};

}  // namespace ostrel::omr
