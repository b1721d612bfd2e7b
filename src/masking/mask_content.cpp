/*
 * Builds the drawing that masks a page and turns it into content-stream text. watermark_ops and
 * band_ops each return a self-contained list of operations wrapped in q/Q, so callers can join
 * them in any order before calling encode_content. encode_content puts each operation on its own
 * line: the operands, separated by spaces, then the operator, with numbers written by
 * format_content_number.
 */
#include "masking/mask_content.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostrel {
namespace {

constexpr double kCos35 = 0.8191520442889918;
constexpr double kSin35 = 0.573576436351046;
// Six characters at 0.62 of the font size is close enough to Helvetica-Bold's "MASKED".
constexpr double kStampHalfWidthPerPoint = 0.62 * 6 * 0.5;

}  // namespace

std::vector<ContentOp> watermark_ops(double width, double box_height, double centre_y, const std::string& font,
                                     double x0) {
    const double upper = 0.6 * std::max(box_height, 8.0);
    // The font size is 12% of the smaller side, kept between 8 and 0.6 of the box height (or of 8
    // when the box is shorter). For a 595 by 842 box that gives 71.4. For a 20-high box it gives
    // max(8, min(2.4, 12)) = 8.
    const double size = std::max(8.0, std::min(0.12 * std::min(width, box_height), upper));
    const double half_width = size * kStampHalfWidthPerPoint;
    // The baseline starts half the stamp's width back along the 35-degree direction, so the middle
    // of the text lands on the centre point.
    const double tx = x0 + width / 2 - half_width * kCos35;
    const double ty = centre_y - half_width * kSin35;
    return {
        {{}, "q"},
        {{}, "BT"},
        {{PdfName{font}, size}, "Tf"},
        {{kCos35, kSin35, -kSin35, kCos35, tx, ty}, "Tm"},
        {{PdfText{"MASKED"}}, "Tj"},
        {{}, "ET"},
        {{}, "Q"},
    };
}

std::vector<ContentOp> band_ops(double x0, double y0, double width, double height) {
    return {
        {{}, "q"},
        {{1.0, 1.0, 1.0}, "rg"},
        {{x0, y0, width, height}, "re"},
        {{}, "f"},
        {{}, "Q"},
    };
}

std::string format_content_number(float value) {
    char buf[64];
    // Fixed format without a precision writes the shortest round-tripping digits and never uses an
    // exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

Result<std::string> encode_content(const std::vector<ContentOp>& ops) {
    std::string text;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i > 0) text.push_back('\n');
        for (const auto& operand : ops[i].operands) {
            if (const auto* number = std::get_if<double>(&operand)) {
                // A double beyond float range, such as 1e39, becomes infinite here and so fails
                // instead of being written.
                const auto single = static_cast<float>(*number);
                if (!std::isfinite(single)) return fail("number out of range for a content stream");
                text += format_content_number(single);
            } else if (const auto* name = std::get_if<PdfName>(&operand)) {
                text += "/" + name->name;
            } else {
                text += "(" + std::get<PdfText>(operand).text + ")";
            }
            text.push_back(' ');
        }
        text += ops[i].op;
    }
    return text;
}

}  // namespace ostrel
