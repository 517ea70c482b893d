// The statistics' key tables and ordering, on keys that share their first bytes, are prefixes of
// each other, repeat, or hold bytes above 127.
#include "StatisticsReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using namespace StatisticsReading;

// Checks orderOfKeys and CodeTable against plain references: a stable sort of indices by
// std::string order, and the values first inserted. Keys around eight characters long, with
// embedded zero bytes or high bytes, probe where a shortened comparison could differ from a full
// one.
TEST(StatisticsOrderOfKeys, GivesStdStringOrderWithEqualKeysInTheirPlaces)
{
    // The explicit lengths keep the zero bytes, at which a plain literal would end.
    const std::vector<std::string> texts = {"100002",     "abcdefgh2",  "abcdefgh",  "abcdefgh10", "abcdefgh1",
                                            "",           "ab",         std::string("ab\0", 3),
                                            std::string("ab\0c", 4),    "\xe9\x98\xbf", "z",
                                            "100002",     "abcdefghij", "1000",      "abcdefgh1",  "\x7f"};
    std::vector<std::string_view> keys(texts.begin(), texts.end());
    std::vector<std::uint32_t> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0u);
    // Stability fixes the order of repeats: "100002" stands at 0 and 11, so 0 must come first.
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    EXPECT_EQ(orderOfKeys(keys), expected);
}

TEST(StatisticsCodeTable, FindOrInsertKeepsTheFirstValueOfShortAndLongKeys)
{
    CodeTable table(4);
    const std::vector<std::string> keys = {"a", "ab", "abcdefgh", "abcdefghi", "abcdefghij", std::string("a\0", 2)};
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(table.findOrInsert(keys[i], i), i);
    for (std::uint32_t i = 0; i < 5000; ++i) // past several growths
        table.findOrInsert("k" + std::to_string(i), 100 + i);
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        // 999 must be ignored, because the key already holds i.
        EXPECT_EQ(table.findOrInsert(keys[i], 999), i);
        ASSERT_NE(table.find(keys[i]), nullptr);
        EXPECT_EQ(*table.find(keys[i]), i);
    }
    for (std::uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(*table.find("k" + std::to_string(i)), 100 + i);
    // One character short of, or past, stored keys: neither may match.
    EXPECT_EQ(table.find("abcdefg"), nullptr);
    EXPECT_EQ(table.find("abcdefghijk"), nullptr);
}
