#pragma once
// The drawing that masks a page: the white band and the "MASKED" stamp, as content
// operations and as the text of a content stream.
#include <string>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

struct PdfName {
    std::string name;  // without the leading "/"
};
struct PdfText {
    std::string text;  // written in parentheses; only plain ASCII without ( ) \ is used here
};
using ContentOperand = std::variant<double, PdfName, PdfText>;

struct ContentOp {
    std::vector<ContentOperand> operands;
    std::string op;
};

// The stamp, turned 35 degrees about (x0 + width / 2, centre_y), sized for a box `box_height` high.
std::vector<ContentOp> watermark_ops(double width, double box_height, double centre_y,
                                     const std::string& font = "F1", double x0 = 0);

// A white rectangle, inside its own q/Q so the page's fill colour is left alone.
std::vector<ContentOp> band_ops(double x0, double y0, double width, double height);

// Numbers go through single precision and are written as the shortest decimal that reads back
// as the same single-precision value, never with an exponent. A number that is not finite has
// no content-stream form and fails.
Result<std::string> encode_content(const std::vector<ContentOp>& ops);
std::string format_content_number(float value);

}  // namespace ostrel
