#include "omr/selfreg/closed_components.hpp"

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
    runs_.clear();
    const std::uint32_t h = mask.height;
    const std::size_t n = mask.stride;
    if (h == 0 || n == 0) return runs_.components();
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
            runs_.add_packed_row(row_.data(), n);
            runs_.end_row();
        }
    }
    return runs_.components();
}

}  // namespace ostrel::omr
