#include "omr/align/run_components.hpp"

#include <algorithm>
#include <bit>

namespace ostrel::omr {

void RunComponents::clear() {
    row_ = 0;
    row_begin_ = above_begin_ = 0;
    runs_.clear();
    parent_.clear();
    components_.clear();
}

void RunComponents::add_packed_row(const std::uint64_t* words, std::size_t stride) {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    if (stride == 0) return;
    std::size_t k = 0;
    std::uint64_t word = words[0];  // the columns still to look at in word k: set ones while
                                    // looking for a run, clear ones while looking for its end
    for (;;) {
        while (word == 0) {
            if (++k == stride) return;
            word = words[k];
        }
        const auto begin = static_cast<std::uint32_t>(k * 64 + std::countr_zero(word));
        word = ~word & (kAll << std::countr_zero(word));
        while (word == 0) {
            if (++k == stride) break;
            word = ~words[k];
        }
        const bool at_end = k == stride;
        const auto end = static_cast<std::uint32_t>(at_end ? stride * 64 : k * 64 + std::countr_zero(word));
        add_run(begin, end);
        if (at_end) return;
        word = ~word & (kAll << std::countr_zero(word));
    }
}

void RunComponents::end_row() {
    // 8-connected: a run touches the runs of the row above that overlap it or end or begin in the
    // column beside it. Both rows' runs go left to right.
    std::size_t q0 = above_begin_;
    for (std::size_t r = row_begin_; r < runs_.size(); ++r) {
        while (q0 < row_begin_ && runs_[q0].end < runs_[r].begin) ++q0;
        for (std::size_t q = q0; q < row_begin_ && runs_[q].begin <= runs_[r].end; ++q)
            join(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(q));
    }
    above_begin_ = row_begin_;
    row_begin_ = runs_.size();
    ++row_;
}

const std::vector<ComponentStats>& RunComponents::components() {
    // A set's root is its first run in raster order, which holds the component's first pixel, so
    // numbering roots in run order numbers components in raster order of their first pixel. Every
    // run's parent comes before it, so one pass in order leaves each run pointing at its root.
    components_.clear();
    component_of_.resize(runs_.size());
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const Run& run = runs_[i];
        const std::uint32_t top = parent_[parent_[i]];
        parent_[i] = top;
        if (top == i) {
            component_of_[i] = static_cast<std::uint32_t>(components_.size());
            ComponentStats& first = components_.emplace_back();
            first.min_x = run.begin;
            first.min_y = run.y;
        }
        ComponentStats& c = components_[component_of_[top]];
        const std::uint64_t length = run.end - run.begin;
        c.count += static_cast<std::uint32_t>(length);
        // Sums of whole numbers, exact in a double below 2^53 whatever the order of adding.
        c.sum_x += static_cast<double>((std::uint64_t{run.begin} + run.end - 1) * length / 2);
        c.sum_y += static_cast<double>(std::uint64_t{run.y} * length);
        c.min_x = std::min(c.min_x, run.begin);
        c.max_x = std::max(c.max_x, run.end - 1);
        c.max_y = run.y;  // runs come row by row
    }
    return components_;
}

std::uint32_t RunComponents::root(std::uint32_t run) {
    while (parent_[run] != run) {
        parent_[run] = parent_[parent_[run]];
        run = parent_[run];
    }
    return run;
}

void RunComponents::join(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = root(a), rb = root(b);
    if (ra < rb) parent_[rb] = ra;
    else if (rb < ra) parent_[ra] = rb;
}

}  // namespace ostrel::omr
