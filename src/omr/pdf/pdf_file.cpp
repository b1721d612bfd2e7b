#include "omr/pdf/pdf_file.hpp"

#include <qpdf/QPDF.hh>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "common/fs_ops.hpp"
#include "common/echo.hpp"

namespace ostrel::omr {

namespace {

// Warnings stay quiet (the native side logs nothing) and a damaged cross-reference section is
// rebuilt, as scanners often write bad offsets.
template <class Process>
Result<std::unique_ptr<QPDF>> load_quietly(Process process) {
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        pdf->setAttemptRecovery(true);
        process(*pdf);
        return pdf;
    } catch (const std::exception& e) {
        return fail(std::string("failed to load pdf: ") + e.what());
    }
}

}  // namespace

Result<std::unique_ptr<QPDF>> load_pdf(const std::string& path) {
    // Opened here rather than by the library, which would wait forever on a FIFO and read a
    // device to its end. The texts keep the library's own form for a file that cannot be opened.
    auto file = open_regular_file(path, kMaxPdfFileBytes);
    if (!file) return fail("failed to load pdf: open " + echoed(path) + ": " + file.error());
    std::FILE* stream = ::fdopen(file->fd(), "rb");
    if (stream == nullptr) return fail("failed to load pdf: open " + echoed(path) + ": " + os_error_text(errno));
    file->release();  // the stream owns the descriptor now
    return load_quietly([&](QPDF& pdf) { pdf.processFile(echoed(path).c_str(), stream, /*close_file=*/true); });
}

Result<std::unique_ptr<QPDF>> load_pdf_bytes(const std::string& name, std::string_view bytes) {
    return load_quietly([&](QPDF& pdf) { pdf.processMemoryFile(name.c_str(), bytes.data(), bytes.size()); });
}

Result<std::uint64_t> page_count(QPDF& pdf) {
    try {
        if (!pdf.getTrailer().getKey("/Root").isDictionary()) return std::uint64_t{0};
        return static_cast<std::uint64_t>(pdf.getAllPages().size());
    } catch (const std::exception& e) {
        return fail(std::string("failed to load pdf: ") + e.what());
    }
}

Result<std::uint64_t> pdf_page_count(const std::string& path) {
    OSTREL_TRY(pdf, load_pdf(path));
    return page_count(*pdf);
}

}  // namespace ostrel::omr
