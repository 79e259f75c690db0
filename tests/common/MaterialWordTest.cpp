/*
 * Tests that two 16-bit material ids pack into one 32-bit word and come back unchanged. Ids
 * outside 0 to 0xFFFF pack as id 0.
 */
#include "common/MaterialWord.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vl;

TEST(MaterialWord, EachPairComesBackAsItWent) {
    struct Case {
        std::int32_t front, back;
    };
    // Includes 0xFFFF in either half and the 0x7FFF / 0x8000 boundary of the top bit.
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {2, 7}, {0xFFFF, 0}, {0, 0xFFFF}, {0xFFFF, 0xFFFF}, {0x7FFF, 0x8000}};
    for (const Case& c : cases) {
        const std::int32_t word = PackMaterialIds(c.front, c.back);
        EXPECT_EQ(FrontMaterialId(word), c.front) << c.front << "/" << c.back;
        EXPECT_EQ(BackMaterialId(word), c.back) << c.front << "/" << c.back;
    }
    // A back id with the top bit set makes the word negative; it still reads unsigned.
    EXPECT_LT(PackMaterialIds(3, 0xFFFF), 0);
}

TEST(MaterialWord, IdsOutsideSixteenBitsGoAsTheDefault) {
    // Negative values, 0x10000 and both int32 extremes each give the same word as id 0.
    const std::int32_t ids[] = {-1, 0x10000, INT32_MIN, INT32_MAX};
    for (const std::int32_t id : ids) {
        EXPECT_EQ(PackMaterialIds(id, 5), PackMaterialIds(0, 5)) << id;
        EXPECT_EQ(PackMaterialIds(5, id), PackMaterialIds(5, 0)) << id;
    }
}
