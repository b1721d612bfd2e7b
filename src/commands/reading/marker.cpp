/*
 * Extracts the PDF's first-page image, converts it to grey and hands the click point and radius to
 * the library's marker refinement; an extraction failure is returned as it came.
 */
#include "commands/reading/marker.hpp"

#include "omr/image/convert.hpp"
#include "omr/marker_point.hpp"
#include "omr/pdf/first_page_image.hpp"

namespace ostrel {

Result<std::optional<omr::MarkerPoint>> refine_marker_point(const std::string& pdf_path, double x, double y,
                                                            double search_radius) {
    OSTREL_TRY(image, omr::extract_first_page_image(pdf_path));
    const omr::GreyImage grey = omr::to_grey(image);
    return omr::refine_marker_point(grey, x, y, search_radius);
}

}  // namespace ostrel
