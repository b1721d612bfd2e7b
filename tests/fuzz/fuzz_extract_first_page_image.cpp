// Feeds arbitrary bytes, as a file, to the first-page image extraction: the PDF parser, the
// stored-order reader, zlib and the JPEG/PNG decoders all see untrusted scanner output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "omr/pdf/first_page_image.hpp"

namespace {

const std::string& scratch_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/ostrel-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    auto image = ostrel::omr::extract_first_page_image(path);
    // A returned image always holds every sample it claims.
    if (image.ok() && image->samples.size() < image->pixel_count() * image->channels()) std::abort();
    return 0;
}
