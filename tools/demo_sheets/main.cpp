// ostrel-demo-sheets OUT_DIR: the demo answer sheet of the stand-in web service, painted by the
// project's own sheet painter: the policy template (template.json), its blank page (blank.png)
// and a few filled-in scans as a document scanner delivers them (scan-1.pdf ...).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/answer_sheet.hpp"
#include "fixtures/image_encoders.hpp"
#include "fixtures/scanned_sheet.hpp"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

// Turns the sheet template into the policy JSON. Every field is written as a digit grid with its
// geometry, its row labels, and either a system label or null.
nlohmann::json policy_template(const omr::Template& t) {
    // The fields the platform relies on carry a system label; the rest are answer fields.
    const char* labels[] = {"question_paper_id", "roll_number", nullptr, nullptr, nullptr, nullptr};
    nlohmann::json fiducials = nlohmann::json::array();
    for (const auto& f : t.fiducials) fiducials.push_back({{"id", f.id}, {"x", f.x}, {"y", f.y}, {"error_zone", f.error_zone}});
    nlohmann::json fields = nlohmann::json::array();
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        const auto& f = t.fields[i];
        nlohmann::json row_labels = nlohmann::json::array();
        // Row labels are the row numbers as text, so rows = 10 gives "0" to "9".
        for (std::uint32_t r = 0; r < f.rows; ++r) row_labels.push_back(std::to_string(r));
        fields.push_back({{"type", "digit_grid"},
                          {"id", f.id},
                          {"columns", f.columns},
                          {"rows", f.rows},
                          {"bubble_width", f.bubble_width},
                          {"top_left", {{"x", f.top_left.x}, {"y", f.top_left.y}}},
                          {"bottom_right", {{"x", f.bottom_right.x}, {"y", f.bottom_right.y}}},
                          {"labels", row_labels},
                          {"system_label", i < 6 && labels[i] ? nlohmann::json(labels[i]) : nlohmann::json(nullptr)}});
    }
    return {{"page_width", t.page_width}, {"page_height", t.page_height}, {"fiducials", fiducials}, {"fields", fields},
            {"pages_to_mask", 1},         {"total_sheets", nullptr},      {"b_copy", nullptr}};
}

// Writes to path plus .tmp and then renames that over path, so an existing file is replaced only
// after the whole content was written. A failed stream returns false, while a failed rename
// throws.
bool write(const fs::path& path, const void* data, std::size_t size) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return false;
    }
    fs::rename(tmp, path);
    return true;
}

}  // namespace

// Exit status is 2 for wrong usage, 1 when a file cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-demo-sheets OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const omr::Template tmpl = test::a4_sheet_template();
    const std::string json = policy_template(tmpl).dump(2);

    // The blank page: the printed sheet, unmarked, flat and straight, as a PNG.
    const auto layout = test::a4_sheet_layout();
    // Painted at the layout's own page size, with both trailing arguments left empty for the
    // unmarked page.
    const omr::RgbImage blank = test::paint_sheet(tmpl, layout, static_cast<std::uint32_t>(layout.page_width),
                                                  static_cast<std::uint32_t>(layout.page_height), {}, {});
    const auto png = test::encode_png_fixture(blank.pixels, blank.width, blank.height, 2, 8);

    struct Sample {
        std::vector<std::string> values;
        test::Placement placement;
    };
    // Each sample pairs the values to fill in with a placement for the scan, and scan-N.pdf comes
    // from sample N-1.
    const std::vector<Sample> samples = {
        {test::a4_sheet_values(), {1.0, 0.0, 0, 0, 0, 0}},
        {{"202311", "450732", "112233", "445566", "778899", "000111"}, {1.0, 0.6, 14, -9, 1240, 1754}},
        {{"202312", "450733", "987654", "321098", "765432", "109876"}, {0.98, -0.8, -20, 16, 1240, 1754}},
    };

    // The && and the loop's ok test stop at the first failed write, so no later file is attempted
    // once one fails.
    bool ok = write(out / "template.json", json.data(), json.size()) && write(out / "blank.png", png.data(), png.size());
    for (std::size_t i = 0; ok && i < samples.size(); ++i) {
        const auto sheet = test::scan_a4_sheet(samples[i].values, samples[i].placement, 88);
        ok = write(out / ("scan-" + std::to_string(i + 1) + ".pdf"), sheet.pdf.data(), sheet.pdf.size());
    }
    if (!ok) {
        std::fprintf(stderr, "ostrel-demo-sheets: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
