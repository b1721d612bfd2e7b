#include "common/spare_buffers.hpp"

#include <utility>

namespace ostrel {
namespace {

// Any buffer that holds `bytes` beats every one that does not; of those that hold it the smallest
// wins (the larger stay for larger asks), of the others the largest (it grows the least).
bool better_for(std::size_t bytes, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const bool a_fits = a.capacity() >= bytes;
    const bool b_fits = b.capacity() >= bytes;
    if (a_fits != b_fits) return a_fits;
    return a_fits ? a.capacity() < b.capacity() : a.capacity() > b.capacity();
}

}  // namespace

std::vector<std::uint8_t> SpareBuffers::take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    if (held_.empty()) return {};
    auto best = held_.begin();
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (better_for(bytes, *it, *best)) best = it;
    }
    std::vector<std::uint8_t> out = std::move(*best);
    held_.erase(best);
    return out;
}

void SpareBuffers::give_back(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() == 0 || buffer.capacity() > max_bytes_) return;
    const std::lock_guard lock(mutex_);
    if (held_.size() < max_count_) held_.push_back(std::move(buffer));
}

std::size_t SpareBuffers::held() const {
    const std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace ostrel
