// Error texts of the object manager: every text byte for byte, as the error system decodes it
// once the range is registered, and no text for the numbers of the range not in use.
//
// The expected texts are the list in data/om_error_texts.txt ("number<TAB>text" a line), taken
// from the object manager's documentation, not from the table under test.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include <torvo/error.h>
#include <torvo/sys.h>

#include "objects/core/om_error_internal.h"

namespace {

std::map<int, std::string> expected_texts()
{
    std::map<int, std::string> texts;
    std::ifstream in(KV_TEST_DATA_DIR "/om_error_texts.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            texts[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return texts;
}

class OmError : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
};

TEST_F(OmError, EveryTextIsDecodedOnceRegistered)
{
    auto texts = expected_texts();
    ASSERT_EQ(texts.size(), 153u);
    EXPECT_EQ(ERROR_decode(580039), nullptr); // not registered yet
    OM__init_error_table();
    for (int n = OM_ERROR_BASE; n < OM_ERROR_BASE + OM_ERROR_COUNT; ++n) {
        const char *text = ERROR_decode(n);
        auto it = texts.find(n);
        if (it == texts.end()) {
            EXPECT_EQ(text, nullptr) << n;
            continue;
        }
        ASSERT_NE(text, nullptr) << n;
        EXPECT_EQ(std::string(text), it->second) << n;
    }
    // The numbers in use are exactly 580001-580147 and 580500-580505.
    EXPECT_EQ(texts.begin()->first, 580001);
    EXPECT_EQ(texts.count(580147), 1u);
    EXPECT_EQ(texts.count(580148), 0u);
    EXPECT_EQ(texts.count(580499), 0u);
    EXPECT_EQ(texts.rbegin()->first, 580505);
    EXPECT_STREQ(ERROR_decode(580505), "Internal error: OM initialization gone wrong");
    EXPECT_STREQ(ERROR_decode(580039), "A deleted or invalid class id was used");
    EXPECT_STREQ(ERROR_decode(580116), "OM: Unused Error Code!");
    EXPECT_EQ(ERROR_ask_base(580075), OM_ERROR_BASE);
}

} // namespace
