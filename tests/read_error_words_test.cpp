#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "commands/reading/reading.hpp"
#include "fixtures/corner_template.hpp"
#include "fixtures/interface_source.hpp"
#include "fixtures/sheet_painter.hpp"
#include "omr/align/alignment.hpp"
#include "omr/align/turned_page.hpp"

using namespace ostrel::omr;
using ostrel::test::corner_template;
using ostrel::test::SheetPainter;

namespace {

// The words by which the interface tells a page that did not match its template from a PDF
// that could not be read.
std::vector<std::string> interface_alignment_words() {
    return ostrel::test::quoted_list("interface/src/rules/readError.ts", "ALIGNMENT_FAILURE_WORDS");
}

// Whole words in any case, as the interface matches them.
bool says_alignment_failed(const std::vector<std::string>& words, const std::string& text) {
    std::string alternatives;
    for (const std::string& w : words) alternatives += (alternatives.empty() ? "" : "|") + w;
    return std::regex_search(text, std::regex("\\b(?:" + alternatives + ")\\b", std::regex::icase));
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
    // A sheet fed turned: its markers were found, but it does not match the template upright.
    EXPECT_TRUE(says_alignment_failed(words, kTurnedPageText)) << kTurnedPageText;
}

TEST(ReadErrorWords, OrderFailuresOfTheReadingCommandsDoNot) {
    const std::vector<std::string> words = interface_alignment_words();
    ASSERT_FALSE(words.empty());
    for (const char* text : {ostrel::kExtractBeforeAlignText, ostrel::kExtractBeforeDecodeText,
                             ostrel::kAlignBeforeDecodeText})
        EXPECT_FALSE(says_alignment_failed(words, text)) << text;
}
