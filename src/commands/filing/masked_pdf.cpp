#include "commands/filing/masked_pdf.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "commands/filing/claims.hpp"
#include "commands/filing/item_files.hpp"
#include "common/fs_ops.hpp"
#include "common/path_names.hpp"
#include "common/utf8_text.hpp"
#include "masking/masking.hpp"
#include "omr/pdf/pdf_file.hpp"

namespace ostrel {
namespace {

// `path` with its last component replaced by `name`, as the platform's path type does it.
std::string with_file_name(std::string_view path, std::string_view name) {
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        if (path.size() < 2 || path.substr(path.size() - 2) != "/.") break;
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    std::string_view parent = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    return join_path(parent, name);
}

// A masked PDF left by an earlier call is kept only when it is whole: it opens, and has the PDF's
// page count (when the PDF itself can still be read).
bool reusable_masked_pdf(const std::string& pdf_path, const std::string& output_path) {
    auto masked_pages = omr::pdf_page_count(output_path);
    if (!masked_pages.ok()) return false;
    auto source = omr::pdf_page_count(pdf_path);
    return !source.ok() || *source == *masked_pages;
}

}  // namespace

Result<std::string> mask_queue_item(const std::string& pdf_path, std::uint32_t pages_to_mask,
                                    std::optional<std::uint32_t> total_sheets,
                                    const std::optional<BCopyMaskConfig>& b_copy) {
    const auto name = file_name(pdf_path);
    if (!name) return fail("invalid pdf filename");
    // The PDF's file stem is its item's name.
    const std::string item(file_stem(*name));
    if (!is_valid_utf8(item)) return fail("invalid pdf filename");
    OSTREL_TRY(check_item_unclaimed(pdf_path));
    const std::string output_path = with_file_name(pdf_path, item_masked_name(item));
    sweep_masked_pdf_temporaries(system_fs(), parent_folder(output_path), item);

    struct stat existing {};
    if (stat(output_path.c_str(), &existing) == 0 && reusable_masked_pdf(pdf_path, output_path)) {
        return lossy_utf8(output_path);
    }
    OSTREL_TRY(mask_pdf(pdf_path, output_path, std::max<std::uint32_t>(pages_to_mask, 1), total_sheets, b_copy));
    return lossy_utf8(output_path);
}

}  // namespace ostrel
