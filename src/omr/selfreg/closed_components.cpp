#include "omr/selfreg/closed_components.hpp"

#include <algorithm>
#include <bit>

namespace ostrel::omr {
namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};

// The bits of a row's last word that are columns of the mask.
std::uint64_t last_word_bits(std::uint32_t width) {
    const unsigned used = width % 64;
    return used == 0 ? kAll : (std::uint64_t{1} << used) - 1;
}

// Each bit becomes the max (Dilate) or the min of itself and its two neighbours in the row.
// `beyond` stands for the columns outside the row on either side: 0 leaves them out of a max,
// all ones out of a min.
template <bool Dilate>
void along_row(const std::uint64_t* in, std::uint64_t* out, std::size_t stride, std::uint64_t beyond) {
    for (std::size_t k = 0; k < stride; ++k) {
        const std::uint64_t left = (in[k] << 1) | ((k > 0 ? in[k - 1] : beyond) >> 63);
        const std::uint64_t right = (in[k] >> 1) | ((k + 1 < stride ? in[k + 1] : beyond) << 63);
        out[k] = Dilate ? (in[k] | left | right) : (in[k] & left & right);
    }
}

}  // namespace

void PackedMask::reshape(std::uint32_t w, std::uint32_t h) {
    width = w;
    height = h;
    stride = (std::size_t{w} + 63) / 64;
    words.resize(stride * h);
}

const std::vector<ComponentStats>& ClosedComponentLabeller::label(const PackedMask& mask) {
    components_.clear();
    runs_.clear();
    parent_.clear();
    const std::uint32_t h = mask.height;
    const std::size_t n = mask.stride;
    if (h == 0 || n == 0) return components_;
    const std::uint64_t tail = last_word_bits(mask.width);
    dilated_.resize(3 * n);
    eroded_.resize(3 * n);
    row_.resize(n);
    const auto dilated = [&](std::uint32_t y) { return dilated_.data() + (y % 3) * n; };
    const auto eroded = [&](std::uint32_t y) { return eroded_.data() + (y % 3) * n; };

    // The clipped 3 x 3 neighbourhood is the product of the clipped row and column ranges, so each
    // operation splits into a pass along the row and one across rows. Row y is closed once the
    // eroded rows y - 1 .. y + 1 exist, which need the dilated rows y - 2 .. y + 2: the stages run
    // one and two rows behind the mask and keep three rows each.
    std::size_t above_begin = 0;  // the first run of the row above
    for (std::uint32_t t = 0; t < h + 2; ++t) {
        if (t < h) {
            std::uint64_t* out = dilated(t);
            along_row<true>(mask.row(t), out, n, 0);
            out[n - 1] &= tail;
        }
        if (t >= 1 && t - 1 < h) {
            const std::uint32_t y = t - 1;
            const std::uint64_t* mid = dilated(y);
            const std::uint64_t* above = y > 0 ? dilated(y - 1) : mid;
            const std::uint64_t* below = y + 1 < h ? dilated(y + 1) : mid;
            for (std::size_t k = 0; k < n; ++k) row_[k] = above[k] | mid[k] | below[k];
            row_[n - 1] |= ~tail;  // columns past the width are left out of the erosion's min
            along_row<false>(row_.data(), eroded(y), n, kAll);
        }
        if (t >= 2) {
            const std::uint32_t y = t - 2;
            const std::uint64_t* mid = eroded(y);
            const std::uint64_t* above = y > 0 ? eroded(y - 1) : mid;
            const std::uint64_t* below = y + 1 < h ? eroded(y + 1) : mid;
            for (std::size_t k = 0; k < n; ++k) row_[k] = above[k] & mid[k] & below[k];
            row_[n - 1] &= tail;
            const std::size_t begin = runs_.size();
            add_runs(row_.data(), n, y);
            // 8-connected: a run touches the runs of the row above that overlap it or end or begin
            // in the column beside it. Both rows' runs go left to right.
            std::size_t q0 = above_begin;
            for (std::size_t r = begin; r < runs_.size(); ++r) {
                while (q0 < begin && runs_[q0].end < runs_[r].begin) ++q0;
                for (std::size_t q = q0; q < begin && runs_[q].begin <= runs_[r].end; ++q)
                    join(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(q));
            }
            above_begin = begin;
        }
    }

    // A set's root is its first run in raster order, which holds the component's first pixel, so
    // numbering roots in run order numbers components in raster order of their first pixel. Every
    // run's parent comes before it, so one pass in order leaves each run pointing at its root.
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

void ClosedComponentLabeller::add_runs(const std::uint64_t* closed, std::size_t stride, std::uint32_t y) {
    std::size_t k = 0;
    std::uint64_t word = closed[0];  // the columns still to look at in word k: set ones while
                                     // looking for a run, clear ones while looking for its end
    for (;;) {
        while (word == 0) {
            if (++k == stride) return;
            word = closed[k];
        }
        const auto begin = static_cast<std::uint32_t>(k * 64 + std::countr_zero(word));
        word = ~word & (kAll << std::countr_zero(word));
        while (word == 0) {
            if (++k == stride) break;
            word = ~closed[k];
        }
        const bool at_end = k == stride;
        const auto end = static_cast<std::uint32_t>(at_end ? stride * 64 : k * 64 + std::countr_zero(word));
        parent_.push_back(static_cast<std::uint32_t>(runs_.size()));
        runs_.push_back({y, begin, end});
        if (at_end) return;
        word = ~word & (kAll << std::countr_zero(word));
    }
}

std::uint32_t ClosedComponentLabeller::root(std::uint32_t run) {
    while (parent_[run] != run) {
        parent_[run] = parent_[parent_[run]];
        run = parent_[run];
    }
    return run;
}

void ClosedComponentLabeller::join(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = root(a), rb = root(b);
    if (ra < rb) parent_[rb] = ra;
    else if (rb < ra) parent_[ra] = rb;
}

}  // namespace ostrel::omr
