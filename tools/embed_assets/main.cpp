// Build-time generator: compresses every file under the given folders with brotli and writes
//   <out>/assets_blob.bin   the compressed files back to back
//   <out>/assets_table.cpp  the path table, linked into the program (the blob via .incbin)
//   <out>/assets.d          a depfile naming every input file and folder
// Files are written only when their content changes, so an unchanged interface rebuilds nothing.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
    return s.str();
}

void write_if_changed(const fs::path& p, const std::string& content) {
    std::error_code ec;
    if (fs::exists(p, ec)) {
        if (read_file(p) == content) return;
    }
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
}

std::string base64(const unsigned char* data, std::size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::string sha256(const std::string& data, unsigned char digest[32]) {
    unsigned int len = 32;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    std::string hex;
    char buf[3];
    for (unsigned i = 0; i < 32; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

std::string compress(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) size = plain.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    // Prove the stored form decodes to the original before it is linked in.
    std::string back(plain.size(), '\0');
    std::size_t back_size = back.size();
    if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const uint8_t*>(out.data()), &back_size,
                                reinterpret_cast<uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        back_size != plain.size() || back != plain)
        throw std::runtime_error("brotli round trip failed");
    return out;
}

std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string depfile_path(const std::string& p) {
    std::string out;
    for (char c : p) {
        if (c == ' ' || c == '#' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: embed_assets <out-dir> <folder>...\n";
        return 2;
    }
    try {
        fs::path out_dir = fs::absolute(argv[1]);
        fs::create_directories(out_dir);
        std::map<std::string, fs::path> files;  // served path -> source file
        std::vector<std::string> inputs;
        for (int i = 2; i < argc; ++i) {
            fs::path root = fs::absolute(argv[i]);
            if (!fs::is_directory(root)) throw std::runtime_error("not a folder: " + root.string());
            inputs.push_back(root.string());
            for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
                if (it->is_directory()) {
                    inputs.push_back(it->path().string());
                    continue;
                }
                if (!it->is_regular_file()) continue;
                std::string served = "/" + fs::relative(it->path(), root).generic_string();
                auto [pos, fresh] = files.emplace(served, it->path());
                if (!fresh) throw std::runtime_error("two files serve " + served + ": " + pos->second.string());
                inputs.push_back(it->path().string());
            }
        }

        std::string blob;
        std::ostringstream table, hashes;
        std::size_t count = 0, hash_count = 0;
        for (const auto& [served, source] : files) {
            std::string plain = read_file(source);
            std::string packed = compress(plain);
            unsigned char digest[32];
            std::string hex = sha256(plain, digest);
            while (blob.size() % 16) blob.push_back('\0');
            table << "    {" << c_string(served) << ", ostrel_asset_blob + " << blob.size() << ", " << packed.size()
                  << ", " << plain.size() << "},  // sha256 " << hex << "\n";
            blob += packed;
            ++count;
            if (served.ends_with(".js") || served.ends_with(".mjs")) {
                hashes << "    \"'sha256-" << base64(digest, 32) << "'\",\n";
                ++hash_count;
            }
        }
        if (blob.empty()) blob.push_back('\0');

        fs::path blob_path = out_dir / "assets_blob.bin";
        std::ostringstream cpp;
        cpp << "// Generated by embed_assets; do not edit.\n"
            << "#include \"platform/core/assets.hpp\"\n\n"
            << "extern \"C\" const std::uint8_t ostrel_asset_blob[];\n"
            << "__asm__(\".pushsection .rodata\\n.balign 16\\n.local ostrel_asset_blob\\nostrel_asset_blob:\\n"
            << ".incbin \\\"" << blob_path.string() << "\\\"\\n.popsection\\n\");\n\n"
            << "namespace ostrel {\nnamespace {\n"
            << "const AssetEntry kEntries[] = {\n"
            << (count ? table.str() : "    {\"\", nullptr, 0, 0},\n") << "};\n"
            << "constexpr std::string_view kScriptHashes[] = {\n"
            << (hash_count ? hashes.str() : "    \"\",\n") << "};\n"
            << "}  // namespace\n\n"
            << "const AssetTable& embedded_assets() {\n"
            << "    static const AssetTable table{std::span<const AssetEntry>(kEntries, " << count << "),\n"
            << "                                  std::span<const std::string_view>(kScriptHashes, " << hash_count
            << ")};\n"
            << "    return table;\n}\n\n}  // namespace ostrel\n";

        write_if_changed(blob_path, blob);
        fs::path cpp_path = out_dir / "assets_table.cpp";
        write_if_changed(cpp_path, cpp.str());
        std::ostringstream dep;
        dep << depfile_path(cpp_path.string()) << ":";
        for (const auto& in : inputs) dep << " \\\n  " << depfile_path(in);
        dep << "\n";
        write_if_changed(out_dir / "assets.d", dep.str());
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
