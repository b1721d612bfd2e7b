#pragma once
// Byte buffers kept from one use to the next, so that work repeated on pictures of one size (a
// page for every sheet) finds its storage allocated and already touched, instead of asking the
// system for fresh pages that are zero-filled and faulted in one by one.
//
// A buffer comes back with its old contents and size: whoever takes it overwrites what it uses
// and resizes it, which writes nothing where the size shrinks or stays. At most `max_count`
// buffers of at most `max_bytes` capacity each are held; one more, or a larger one, is freed when
// given back, so a single outsized picture never stays pinned. Safe to share between threads.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ostrel {

class SpareBuffers {
public:
    SpareBuffers(std::size_t max_count, std::size_t max_bytes) : max_count_(max_count), max_bytes_(max_bytes) {}

    // The held buffer of the smallest capacity that holds `bytes`, else the largest held (it will
    // have to grow), else an empty one.
    std::vector<std::uint8_t> take(std::size_t bytes);
    void give_back(std::vector<std::uint8_t> buffer);
    std::size_t held() const;

private:
    const std::size_t max_count_;
    const std::size_t max_bytes_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> held_;
};

}  // namespace ostrel
