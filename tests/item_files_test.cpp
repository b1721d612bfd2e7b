#include "commands/filing/item_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/interface_source.hpp"

using namespace ostrel;

// The interface finds an item's files by the same names the filing commands write them under.
TEST(ItemFiles, InterfaceEndingsMatchTheFilingNames) {
    const std::vector<std::string> native = {item_pdf_name(""), item_record_name(""), item_masked_name("")};
    EXPECT_EQ(test::quoted_list("interface/src/native/itemFolder.ts", "ITEM_FILE_ENDINGS"), native)
        << "interface/src/native/itemFolder.ts and src/commands/filing/item_files.cpp differ";
}
