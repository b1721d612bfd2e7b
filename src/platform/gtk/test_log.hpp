#pragma once
// Test builds only: what the window does is written, one line at a time, to the file named by
// OSTREL_TEST_LOG, so an end-to-end test can follow a program it cannot ask (after a crash of the
// page, or a relaunch).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace ostrel {

inline void test_log([[maybe_unused]] const char* format, ...) {
#ifdef OSTREL_TEST_HOOKS
    const char* file = std::getenv("OSTREL_TEST_LOG");
    if (!file || !*file) return;
    std::FILE* f = std::fopen(file, "ae");
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
#endif
}

}  // namespace ostrel
