/*
 * Checks the Sfmt19937 generator against known output words for a single-number seed and for an
 * array seed, and checks that reseeding replays the same words. It also checks that RandomUnit
 * stays strictly between 0 and 1. The SamplingTables cases then check the tables built from such a
 * generator: 100000 unit cone directions around +z, 64 unit directions on the upper hemisphere,
 * and a log2 table in hundredth steps that is built once per process.
 */
#include "renderer/SamplingTables.h"
#include "renderer/Sfmt19937.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace vl {
namespace {

TEST(Sfmt19937, MatchesPublishedOutputsAfterSeed1234) {
    Sfmt19937 random(1234);
    const std::uint32_t expected[] = {3440181298u, 1564997079u, 1510669302u, 2930277156u, 1452439940u};
    // The first five words after seeding with 1234 must come out in exactly this order.
    for (std::uint32_t word : expected) EXPECT_EQ(random.Next(), word);
}

TEST(Sfmt19937, ArraySeedingMatchesPublishedOutputs) {
    Sfmt19937 random;
    const std::uint32_t key[] = {0x1234, 0x5678, 0x9abc, 0xdef0};
    // The second argument is the number of key words read from the array.
    random.SeedByArray(key, 4);
    EXPECT_EQ(random.Next(), 2920711183u);
    EXPECT_EQ(random.Next(), 3885745737u);
    EXPECT_EQ(random.Next(), 3501893680u);
}

TEST(Sfmt19937, ReseedingRestartsTheSequenceAcrossRefills) {
    Sfmt19937 random(1234);
    std::uint32_t first[700];
    for (auto& word : first) word = random.Next();  // crosses one regeneration
    random.Seed(1234);
    // After Seed the read index sits at kWords, the end of the buffer, so the next call to Next
    // refills the buffer before reading from it.
    EXPECT_EQ(random.Index(), Sfmt19937::kWords);
    for (std::uint32_t word : first) ASSERT_EQ(random.Next(), word);
}

TEST(Sfmt19937, RandomUnitIsStrictlyInsideTheUnitInterval) {
    Sfmt19937 random(1234);
    // The first value equals the first word after seed 1234, 3440181298, divided by 2^32 (about
    // 0.80098), to within the tolerance.
    EXPECT_NEAR(random.RandomUnit(), 0.800979626, 1e-9);
    for (int i = 0; i < 10000; ++i) {
        const double u = random.RandomUnit();
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(SamplingTables, ConeSamplesLieWithinTwelveDegrees) {
    Sfmt19937 random(99);
    SamplingTables tables;
    tables.BuildConeSamples(random);
    ASSERT_EQ(tables.coneSamples.size(), 3u * 100000u);
    double sum[3] = {0, 0, 0};
    // Each sample is three consecutive floats x, y, z, so the loop steps by 3.
    for (std::size_t i = 0; i < tables.coneSamples.size(); i += 3) {
        const float* v = &tables.coneSamples[i];
        ASSERT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-5);
        // 0.9781476 is the cosine of twelve degrees, so a z above it puts the unit vector within
        // twelve degrees of +z.
        ASSERT_GT(v[2], 0.9781476f);
        for (int c = 0; c < 3; ++c) sum[c] += v[c];
    }
    // Symmetric about +z: the mean points straight up.
    EXPECT_NEAR(sum[0] / 100000, 0.0, 2e-3);
    EXPECT_NEAR(sum[1] / 100000, 0.0, 2e-3);

    // The table does not depend on what was drawn before.
    SamplingTables again;
    Sfmt19937 other(5);
    again.BuildConeSamples(other);
    // A generator seeded with 5 instead of 99 gives the identical table, so BuildConeSamples does
    // not draw from the generator it is given.
    EXPECT_EQ(again.coneSamples, tables.coneSamples);
    EXPECT_EQ(SamplingTables::SharedConeSamples(), tables.coneSamples);
}

TEST(SamplingTables, OcclusionDirectionsCoverTheUpperHemisphere) {
    Sfmt19937 random(1234);
    SamplingTables tables;
    tables.BuildOcclusionDirections(random);
    ASSERT_EQ(tables.occlusionDirections.size(), 3u * 64u);
    for (std::size_t i = 0; i < tables.occlusionDirections.size(); i += 3) {
        const float* v = &tables.occlusionDirections[i];
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-5);
        // The hemisphere includes its rim, so z may be exactly zero.
        EXPECT_GE(v[2], 0.0f);
    }
}

TEST(SamplingTables, Log2TableHoldsHundredthSteps) {
    const float* table = BuildLog2Table();
    // Both calls return the same pointer, so the table is built only once.
    EXPECT_EQ(table, BuildLog2Table());  // one table for the whole process
    // Entry i holds log2(i / 100), except entry 0, which holds 0 because log2(0) is not finite:
    // entry 50 gives log2(0.5) = -1 and entry 200 gives log2(2) = 1.
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_FLOAT_EQ(table[50], -1.0f);
    EXPECT_FLOAT_EQ(table[100], 0.0f);
    EXPECT_FLOAT_EQ(table[200], 1.0f);
    // The last index stands for 1023.99, so the table has kLog2TableSize = 102400 entries,
    // covering values from 0 to just under 1024.
    EXPECT_NEAR(table[kLog2TableSize - 1], std::log2(1023.99), 1e-4);
}

}  // namespace
}  // namespace vl
