/*
 * Refines a marker point near (x, y) on a PDF's first page, searching within search_radius on its
 * grey image, and replies the result as JSON; a failed image extraction is returned as the error.
 */
#include "commands/marker.hpp"

#include "omr/image/convert.hpp"
#include "omr/marker_point.hpp"
#include "omr/pdf/first_page_image.hpp"

namespace ostrel::commands {

Result<nlohmann::ordered_json> refine_marker_point(const std::string& pdf_path, double x, double y,
                                                   double search_radius) {
    OSTREL_TRY(image, omr::extract_first_page_image(pdf_path));
    const omr::GreyImage grey = omr::to_grey(image);
    return omr::marker_point_json(omr::refine_marker_point(grey, x, y, search_radius));
}

}  // namespace ostrel::commands
