#pragma once
// libjpeg reports fatal errors through error_exit, which by default ends the process. This
// manager jumps back to the caller's setjmp(jump) instead, with the library's message kept.
// Warnings are silent. With `refuse_made_up_samples` set, those after which libjpeg makes up
// samples are errors: data that ends (or meets a marker, an early end-of-image above all) before
// every block is decoded, and data too damaged to decode. The made-up blocks come back flat grey,
// which the readers would take as ink.
//
// Whoever jumps must own nothing in the frames it jumps over: keep everything that owns memory
// outside them (in the object holding the manager).
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace ostrel::omr {

struct JpegErrors {
    jpeg_error_mgr pub;  // first: libjpeg's pointer to it is the manager's address
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool refuse_made_up_samples;
};

// Sets the manager up; the result goes in a decompress or compress object's `err`.
jpeg_error_mgr* use_jpeg_errors(JpegErrors& errors);

}  // namespace ostrel::omr
