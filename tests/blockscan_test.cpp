// Each vector scan that skips bytes before the keyword test, against the same test made one
// position at a time: a position the scan skips can never begin a keyword. Every scan the
// processor runs is tested, not only the one the scanner picks.

#include "site/blockscan.h"
#include "site/linkrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Bit i of the mask for each block of `text`, compared with the plain test at t + i.
void ExpectSameAsPlain(const BlockScan& scan, const std::string& text, const char* what) {
    for (size_t p = 0; p + scan.block + 2 <= text.size(); ++p) {
        unsigned bits = scan.mask(text.data() + p);
        for (size_t i = 0; i < scan.block; ++i)
            ASSERT_EQ((bits >> i) & 1u, MayBeginKeyword(text.data() + p + i) ? 1u : 0u)
                << scan.name << ", " << what << ": block at " << p << ", bit " << i;
    }
}

TEST(BlockScan, ThisMachineRunsAtLeastTheBaseScan) {
    ASSERT_FALSE(BlockScansOnThisMachine().empty());
    EXPECT_STREQ(FastestBlockScan().name, BlockScansOnThisMachine().front().name);
}

TEST(BlockScan, EveryKeywordAtEveryOffsetIsFound) {
    for (const BlockScan& scan : BlockScansOnThisMachine()) {
        for (int r = 0; r < kLinkRuleCount; ++r) {
            const char* keyword = g_linkRules[r].pszKeyword;
            ASSERT_TRUE(MayBeginKeyword(keyword)) << keyword;
            for (size_t at = 0; at < scan.block; ++at) {
                std::string text(2 * scan.block + 2, '.');
                text.replace(at, std::strlen(keyword), keyword);
                EXPECT_TRUE((scan.mask(text.data()) >> at) & 1u)
                    << scan.name << ": " << keyword << " at " << at;
            }
        }
    }
}

TEST(BlockScan, AgreesWithThePlainTestOnEveryKindOfText) {
    std::string keywordBytes;
    for (int r = 0; r < kLinkRuleCount; ++r)
        keywordBytes += std::string(g_linkRules[r].pszKeyword, 3);
    std::mt19937 random(14);
    // Any byte at all; then bytes of keywords only, where near misses are common.
    std::string anyByte(4096, '\0'), nearMiss(4096, '\0');
    for (char& c : anyByte)
        c = char(random() & 0xFF);
    for (char& c : nearMiss)
        c = keywordBytes[random() % keywordBytes.size()];
    std::string page = "<html><a href=\"x.htm\"><img src=a.gif> <frame src=\"f.htm\">"
                       "window.open('w.htm') <body background=bg.gif> \xff\x80 ";
    for (const BlockScan& scan : BlockScansOnThisMachine()) {
        ExpectSameAsPlain(scan, anyByte, "any byte");
        ExpectSameAsPlain(scan, nearMiss, "keyword bytes");
        ExpectSameAsPlain(scan, page + page + page, "a page");
    }
}

} // namespace
