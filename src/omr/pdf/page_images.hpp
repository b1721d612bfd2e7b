#pragma once
// The image objects of a PDF's first page, read with qpdf. Kept free of C++20 library
// features: some compilers cannot build qpdf's headers in C++20 mode, so the fuzzing build
// compiles the files that include them as C++17.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "common/spare_buffers.hpp"

namespace ostrel::omr {

struct EmbeddedImage {
    std::uint32_t width = 0;   // low 32 bits of /Width
    std::uint32_t height = 0;  // low 32 bits of /Height
    std::optional<std::string> colour_space;
    std::optional<std::int64_t> bits_per_component;
    std::vector<std::string> filters;
    std::vector<std::uint8_t> data;  // the stream's stored bytes, no filter applied (see below)
    std::uint64_t stored_size = 0;   // every stored byte, kept or not
};

// How many stored bytes decoding `image` can use at most, judged from its entries.
using StoredBytesLimit = std::uint64_t (*)(const EmbeddedImage& image);

// The image XObjects of page 1's own Resources, in the order the file stores them (an empty
// list when there are none). Only the first image's stream is read, and of it only the first
// `limit(image)` bytes are kept; the rest is counted in `stored_size`, never copied. Fails with
// "failed to load pdf: {}", "pdf has no pages" or "failed reading images on first page: {}".
// With `spares`, the file is read into the largest buffer held there and the stream's bytes kept into
// the smallest (the file's goes back once read), so hold only buffers of files and streams there.
Result<std::vector<EmbeddedImage>> first_page_images(const std::string& path, StoredBytesLimit limit,
                                                     SpareBuffers* spares = nullptr);

}  // namespace ostrel::omr
