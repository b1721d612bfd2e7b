#pragma once
// One temporary file per fuzz process, rewritten with every input: the code under test reads
// paths, not bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace detail {
inline const std::string& fuzz_scratch_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/ostrel-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}
}  // namespace detail

// Writes one fuzz input to the scratch file and returns its path.
inline const std::string& write_fuzz_input(const std::uint8_t* data, std::size_t size) {
    const std::string& path = detail::fuzz_scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}
