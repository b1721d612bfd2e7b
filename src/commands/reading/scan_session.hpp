#pragma once
// One scanned file on its way through extract, align and decode: the first page's picture in
// grey and in colour (the self-registration reader needs the red and green channels), and, once
// the page has been registered, its alignment.
#include <optional>

#include "omr/align/alignment.hpp"
#include "omr/image/image.hpp"

namespace ostrel {

struct ScanSession {
    omr::GreyImage gray;
    omr::RgbImage rgb;  // same size as gray
    // Transform, confidence and located fiducials, always set together by a successful alignment.
    std::optional<omr::Alignment> alignment;
};

}  // namespace ostrel
