// Feeds arbitrary bytes, as a file, to the first-page image extraction: the PDF parser, the
// stored-order reader, zlib and the JPEG/PNG decoders all see untrusted scanner output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "omr/pdf/first_page_image.hpp"
#include "scratch_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = write_fuzz_input(data, size);
    auto image = ostrel::omr::extract_first_page_image(path);
    // A returned image always holds every sample it claims.
    if (image.ok() && image->samples.size() < image->pixel_count() * image->channels()) std::abort();
    return 0;
}
