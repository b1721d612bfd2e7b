/*
 * Each folder's name joins the process id with the running test's suite and name, and write()
 * returns the full path of the file it writes.
 */
#pragma once
// A fresh folder per test under the system temporary folder, removed when the test ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>

#include "fixtures/pdf_writer.hpp"

namespace ostrel::testing {

class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        // Parameterised gtest names contain '/', which would nest folders; '_' keeps the folder
        // one level deep.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / ("ostrel-" + std::to_string(::getpid()) + "-" + name);
        // Clears a leftover from an earlier run with the same pid and test name, so each test
        // starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        fixtures::write_file(path_ / name, bytes);
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

}  // namespace ostrel::testing
