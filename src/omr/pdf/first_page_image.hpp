#pragma once
// The scanner's picture of the sheet, taken out of the first page of a PDF without rendering.
#include <span>
#include <string>
#include <vector>

#include "common/spare_buffers.hpp"
#include "omr/image/image.hpp"
#include "common/result.hpp"

namespace ostrel::omr {

Result<Image> extract_first_page_image(const std::string& path);

// The same picture in grey and in colour, in storage taken from `pictures`, the file and its
// stream read into buffers from `files`; same errors.
Result<PagePictures> extract_first_page_pictures(const std::string& path, SpareBuffers& pictures, SpareBuffers& files);

// 4-byte CMYK groups to 3-byte RGB; a trailing partial group is dropped.
std::vector<std::uint8_t> cmyk_to_rgb(std::span<const std::uint8_t> samples);

}  // namespace ostrel::omr
