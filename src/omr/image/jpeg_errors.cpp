/*
 * Hooks libjpeg's standard error manager so that fatal errors keep the library's message in
 * JpegErrors and longjmp to the caller's setjmp. Warnings that mean made-up samples do the same
 * when refuse_made_up_samples is set, and nothing is ever printed.
 */
#include "omr/image/jpeg_errors.hpp"

#include <jerror.h>

namespace ostrel::omr {
namespace {

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Negative levels are warnings. Trace messages (level 0 and up), and every warning when not
    // refusing, return quietly.
    if (level >= 0 || !errors->refuse_made_up_samples) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
            std::snprintf(errors->message, sizeof errors->message, "JPEG data ends before the last row");
            std::longjmp(errors->jump, 1);
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
            (*cinfo->err->format_message)(cinfo, errors->message);
            std::longjmp(errors->jump, 1);
        default: return;
    }
}

void no_output(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors) {
    jpeg_error_mgr* pub = jpeg_std_error(&errors.pub);
    pub->error_exit = on_error;
    pub->emit_message = on_message;
    pub->output_message = no_output;
    return pub;
}

}  // namespace ostrel::omr
