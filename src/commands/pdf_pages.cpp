/*
 * Opens PDFs with qpdf and counts their pages, turning every qpdf exception into a failed Result;
 * pdf_page_count loads the file and then counts.
 */
#include "commands/pdf_pages.hpp"

#include <qpdf/QPDF.hh>

#include <exception>

namespace ostrel::commands {

Result<std::unique_ptr<QPDF>> load_pdf(const std::string& path) {
    try {
        auto pdf = std::make_unique<QPDF>();
        // Warnings are silenced and recovery is attempted, so damaged files still load where qpdf
        // can repair them.
        pdf->setSuppressWarnings(true);
        pdf->setAttemptRecovery(true);
        pdf->processFile(path.c_str());
        return pdf;
    } catch (const std::exception& e) {
        return fail(std::string("failed to load pdf: ") + e.what());
    }
}

Result<std::uint64_t> page_count(QPDF& pdf) {
    try {
        // A trailer without a dictionary /Root counts as zero pages rather than a failure.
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

}  // namespace ostrel::commands
