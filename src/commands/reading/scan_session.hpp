#pragma once
// One scanned file on its way through extract, align and decode: the first page's picture in
// grey and in colour (the self-registration reader needs the red and green channels), and, once
// the page has been registered, its alignment. The grey picture is shared, never changed, so an
// alignment can work on it outside the cache's lock without a copy of the page.
#include <memory>
#include <optional>

#include "omr/align/alignment.hpp"
#include "omr/image/image.hpp"

namespace ostrel {

struct ScanSession {
    std::shared_ptr<const omr::GreyImage> gray;  // never null in a session in the cache
    omr::RgbImage rgb;                           // same size as gray
    // Transform, confidence and located fiducials, always set together by a successful alignment.
    std::optional<omr::Alignment> alignment;
};

}  // namespace ostrel
