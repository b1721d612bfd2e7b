#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/reading/reading.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/align/alignment.hpp"

using namespace ostrel::omr;
using ostrel::test::SheetPainter;

namespace {

// The quoted words of "ALIGNMENT_FAILURE_WORDS = [...]" in the interface, by which it tells a
// page that did not match its template from a PDF that could not be read.
std::vector<std::string> interface_alignment_words() {
    std::ifstream file(OSTREL_SOURCE_DIR "/interface/src/rules/readError.ts");
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    const auto start = source.find("ALIGNMENT_FAILURE_WORDS = [");
    const auto end = source.find(']', start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string list = source.substr(start, end - start);
    std::vector<std::string> words;
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
        words.push_back((*it)[1]);
    return words;
}

// Whole words in any case, as the interface matches them.
bool says_alignment_failed(const std::vector<std::string>& words, const std::string& text) {
    std::string alternatives;
    for (const std::string& w : words) alternatives += (alternatives.empty() ? "" : "|") + w;
    return std::regex_search(text, std::regex("\\b(?:" + alternatives + ")\\b", std::regex::icase));
}

Template corner_template() {
    Template t;
    t.page_width = 800;
    t.page_height = 1100;
    t.fiducials = {{"tl", 60, 60, 40}, {"tr", 740, 60, 40}, {"bl", 60, 1040, 40}, {"br", 740, 1040, 40}};
    return t;
}

}  // namespace

TEST(ReadErrorWords, AlignmentFailuresSayOneOfTheInterfaceWords) {
    const std::vector<std::string> words = interface_alignment_words();
    ASSERT_FALSE(words.empty()) << "no ALIGNMENT_FAILURE_WORDS in interface/src/rules/readError.ts";
    const GreyImage blank = SheetPainter(800, 1100).grey();
    std::vector<Template> templates;
    templates.push_back(corner_template());  // nothing on the page to find
    templates.push_back(corner_template());
    templates.back().fiducials.resize(2);
    templates.push_back(corner_template());
    templates.back().fiducials.resize(4000, templates.back().fiducials.front());
    templates.push_back(corner_template());
    templates.back().page_width = 0;
    templates.push_back(corner_template());
    templates.back().page_height = -1;
    for (const Template& t : templates) {
        auto aligned = align_page(blank, t);
        ASSERT_FALSE(aligned);
        EXPECT_TRUE(says_alignment_failed(words, aligned.error())) << aligned.error();
    }
}

TEST(ReadErrorWords, OrderFailuresOfTheReadingCommandsDoNot) {
    const std::vector<std::string> words = interface_alignment_words();
    ASSERT_FALSE(words.empty());
    for (const char* text : {ostrel::kExtractBeforeAlignText, ostrel::kExtractBeforeDecodeText,
                             ostrel::kAlignBeforeDecodeText})
        EXPECT_FALSE(says_alignment_failed(words, text)) << text;
}
