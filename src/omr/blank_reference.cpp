/*
 * Loads a blank sheet and prepares it as a shared reference. The file's bytes are read under a
 * size bound, then taken as a PDF's first page or as a decoded image. The page is aligned to the
 * template, and each digit-grid field is fitted on it. A trusted fit is kept whole; a mistrusted
 * one leaves only its id. Keypoint descriptors of the whole page are stored beside the grey image.
 * build_blank_reference turns any failure into one log line and a null pointer, so a caller only
 * has to check for null.
 */
#include "omr/blank_reference.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "omr/align/alignment.hpp"
#include "omr/image/convert.hpp"
#include "omr/image/decode.hpp"
#include "omr/pdf/first_page_image.hpp"

namespace ostrel::omr {
namespace {

std::string os_error(int err) { return std::generic_category().message(err); }

Result<std::vector<std::uint8_t>> read_blank_file(const std::string& path) {
    const auto failed = [&](const std::string& why) { return fail("failed to read " + path + ": " + why); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(os_error(errno));
    struct stat st {};
    // The early size check applies only when fstat succeeds on a regular file. Pipes, devices and
    // failed fstat calls are bounded by the running total in the loop instead.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxBlankFileBytes) {
        ::close(fd);
        return failed("file is larger than 512 MiB");
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A read cut short by a signal is retried, not reported.
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int err = errno;
            ::close(fd);
            return failed(os_error(err));
        }
        if (n == 0) break;
        // Not a regular file, or one that grew while read: the same bound holds.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxBlankFileBytes) {
            ::close(fd);
            return failed("file is larger than 512 MiB");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

// Linear scan where the first field with a matching id wins; nullptr when no field matches.
const BlankField* BlankReference::field(std::string_view field_id) const {
    for (const BlankField& f : fields) {
        if (f.field_id == field_id) return &f;
    }
    return nullptr;
}

bool BlankReference::mistrusts(std::string_view field_id) const {
    for (const std::string& id : mistrusted_fields) {
        if (id == field_id) return true;
    }
    return false;
}

// The newline goes into the same fwrite, and the stream is flushed, so each line reaches stderr
// whole before the call returns.
void StandardErrorLog::write_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Result<Image> load_blank_page(const std::string& path) {
    OSTREL_TRY(bytes, read_blank_file(path));
    // Only the first four bytes decide the format. A PDF is handed over by its path, not by the
    // bytes already read.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) return extract_first_page_image(path);
    auto image = decode_image(bytes);
    if (!image) return fail(path + " is neither a PDF nor a readable image: " + image.error());
    return image;
}

Result<BlankReference> prepare_blank_reference(GreyImage grey, const Template& tmpl) {
    OSTREL_TRY(alignment, align_to_template(grey, tmpl));
    BlankReference out;
    out.transform = alignment.transform;
    for (const DigitGridField& field : tmpl.fields) {
        // Fields that are not digit grids are skipped. A field whose fit fails is also dropped,
        // and appears in neither list.
        if (!is_digit_grid(field)) continue;
        auto fitted = fit_blank_field(grey, out.transform, field);
        if (!fitted) continue;
        if (blank_field_trusted(*fitted, out.transform, field))
            out.fields.push_back(std::move(*fitted));
        else
            out.mistrusted_fields.push_back(field.id);
    }
    // The sample pairs used for these descriptors are stored with them.
    out.sample_pairs = generate_sample_pairs();
    auto descriptors = compute_descriptors(grey, detect_keypoints(grey), out.sample_pairs);
    if (!descriptors) return fail("brief on blank: " + descriptors.error());
    out.descriptors = std::move(*descriptors);
    // The grey image is moved in last, after every step that reads it.
    out.image = std::move(grey);
    return out;
}

std::shared_ptr<const BlankReference> build_blank_reference(const std::string& path, const Template& tmpl, LogSink& log) {
    auto page = load_blank_page(path);
    if (!page) {
        log.write_line("[blank_reference] could not load blank " + path + ": " + page.error());
        return nullptr;
    }
    auto prepared = prepare_blank_reference(to_grey(*page), tmpl);
    if (!prepared) {
        log.write_line("[blank_reference] could not prepare blank " + path + ": " + prepared.error());
        return nullptr;
    }
    return std::make_shared<const BlankReference>(std::move(*prepared));
}

}  // namespace ostrel::omr
