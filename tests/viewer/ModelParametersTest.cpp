/*
 * Checks how the viewer reads the per-model parameter blocks a host stores. A fake host serves
 * named byte blocks through a loader callback and records each name asked for. Absent, short,
 * non-finite or out-of-range blocks must leave every field at its default, and range ends must be
 * accepted. The encoders must produce the byte layouts the decoders read.
 */
#include "viewer/ModelParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

using namespace vl;

namespace {

ParameterBytes Floats(std::initializer_list<float> values) {
    // Each value's four bytes are copied in the machine's byte order; Floats({1, 2}) gives 8
    // bytes.
    ParameterBytes out(values.size() * 4);
    size_t i = 0;
    for (float v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

ParameterBytes Ints(std::initializer_list<int32_t> values) {
    ParameterBytes out(values.size() * 4);
    size_t i = 0;
    for (int32_t v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

// A host model holding some stored blocks; records what the viewer asked for.
struct FakeHostModel {
    // Blocks the host holds, keyed by name; names that are absent act as parameters never stored.
    std::map<std::string, ParameterBytes> stored;
    // Every name asked for is recorded, including those with no stored block.
    std::vector<std::string> requests;
    ParameterLoader Loader() {
        // The lambda captures this, so the host must outlive any use of the loader. A found block
        // is returned by value.
        return [this](const char* name) -> std::optional<ParameterBytes> {
            requests.emplace_back(name);
            const auto it = stored.find(name);
            if (it == stored.end()) return std::nullopt;
            return it->second;
        };
    }
};

}  // namespace

TEST(ModelParameters, AsksForEachParameterOnceInOrder) {
    FakeHostModel host;
    // The store is empty, yet all six names must still be asked for, so a missing block does not
    // stop later lookups.
    LoadModelParameters(host.Loader());
    const std::vector<std::string> expected = {"background",    "brightness2",  "gamma",
                                               "eye_height",    "light_factors", "lightMap_settings"};
    EXPECT_EQ(host.requests, expected);
}

TEST(ModelParameters, ModelWithoutStoredParametersGetsDefaults) {
    FakeHostModel host;
    const ModelParameters p = LoadModelParameters(host.Loader());
    // Background and cube map always get values (2 and −1); the other parameters stay empty
    // optionals.
    EXPECT_EQ(p.background.backgroundId, 2);
    EXPECT_EQ(p.background.cubeMapChoice, -1);
    EXPECT_FALSE(p.brightness);
    EXPECT_FALSE(p.gamma);
    EXPECT_FALSE(p.eyeHeight);
    EXPECT_FALSE(p.lightFactors);
    EXPECT_FALSE(p.lightMapMeshSize);
}

TEST(ModelParameters, StoredBlocksAreApplied) {
    FakeHostModel host;
    // light_factors is 20 bytes: four floats, then a flag byte at offset 16.
    ParameterBytes factors = Floats({2.5f, 0.05f, 0.1f, 10.0f});
    factors.insert(factors.end(), {1, 0xAA, 0xBB, 0xCC});  // the three tail bytes mean nothing
    // The brightness2 floats are read as brightness, then contrast; background is read as id, then
    // cube map choice.
    host.stored = {{"background", Ints({8, 3})},          {"brightness2", Floats({-0.25f, 1.0f})},
                   {"gamma", Floats({2.2f})},             {"eye_height", Floats({62.5f})},
                   {"light_factors", factors},            {"lightMap_settings", Floats({12.0f})}};
    const ModelParameters p = LoadModelParameters(host.Loader());
    EXPECT_EQ(p.background.backgroundId, 8);
    EXPECT_EQ(p.background.cubeMapChoice, 3);
    ASSERT_TRUE(p.brightness);
    EXPECT_EQ(p.brightness->brightness, -0.25f);
    EXPECT_EQ(p.brightness->contrast, 1.0f);
    EXPECT_EQ(p.gamma, 2.2f);
    EXPECT_EQ(p.eyeHeight, 62.5f);
    ASSERT_TRUE(p.lightFactors);
    EXPECT_EQ(p.lightFactors->sun, 2.5f);
    EXPECT_EQ(p.lightFactors->ambient, 0.05f);
    EXPECT_EQ(p.lightFactors->point, 0.1f);
    EXPECT_EQ(p.lightFactors->lem, 10.0f);
    EXPECT_TRUE(p.lightFactors->useSkyColorForAmbient);
    EXPECT_EQ(p.lightMapMeshSize, 12.0f);
}

TEST(ModelParameters, ShortOrOutOfRangeBlocksKeepTheDefault) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    ParameterBytes factorsBadFlag = Floats({1, 1, 1, 1});
    factorsBadFlag.insert(factorsBadFlag.end(), {2, 0, 0, 0});
    ParameterBytes factorsShort = Floats({1, 1, 1, 1});  // 16 of 20 bytes
    const std::pair<const char*, ParameterBytes> bad[] = {
        {"background", Ints({2})},
        {"background", Ints({5, 0})},
        {"background", Ints({-1, 0})},
        {"background", Ints({2, -2})},
        {"brightness2", Floats({0.5f})},
        {"brightness2", Floats({1.5f, 0})},
        {"brightness2", Floats({0, nan})},
        {"gamma", {0, 0}},
        {"gamma", Floats({0.0f})},
        {"gamma", Floats({3.5f})},
        {"gamma", Floats({inf})},
        {"eye_height", Floats({0.0f})},
        {"eye_height", Floats({-70.0f})},
        {"eye_height", Floats({nan})},
        {"eye_height", {}},
        {"light_factors", factorsShort},
        {"light_factors", factorsBadFlag},
        {"light_factors", [] { auto b = Floats({6, 1, 1, 1}); b.resize(20); return b; }()},
        {"light_factors", [] { auto b = Floats({1, 0, 1, 1}); b.resize(20); return b; }()},
        {"light_factors", [] { auto b = Floats({1, 1, 1, 11}); b.resize(20); return b; }()},
        {"lightMap_settings", Floats({0.05f})},
        {"lightMap_settings", Floats({200000.0f})},
        {"lightMap_settings", {1, 2, 3}},
    };
    // Each bad block is stored alone, and every field must stay at its default. A rejected block
    // is therefore not partly applied, and it does not disturb the others.
    for (const auto& [name, bytes] : bad) {
        FakeHostModel host;
        host.stored[name] = bytes;
        const ModelParameters p = LoadModelParameters(host.Loader());
        // This labels a failure, for example "gamma of 2 bytes".
        const std::string what = std::string(name) + " of " + std::to_string(bytes.size()) + " bytes";
        EXPECT_EQ(p.background.backgroundId, 2) << what;
        EXPECT_EQ(p.background.cubeMapChoice, -1) << what;
        EXPECT_FALSE(p.brightness) << what;
        EXPECT_FALSE(p.gamma) << what;
        EXPECT_FALSE(p.eyeHeight) << what;
        EXPECT_FALSE(p.lightFactors) << what;
        EXPECT_FALSE(p.lightMapMeshSize) << what;
    }
}

TEST(ModelParameters, RangeEndsAreAccepted) {
    // Gamma from 0.1 to 3.0 is accepted with both ends inclusive, whereas 0 and 3.5 are rejected
    // above.
    EXPECT_TRUE(DecodeGamma(Floats({0.1f})));
    EXPECT_TRUE(DecodeGamma(Floats({30 / 10.0f})));
    // Light-map mesh size from 0.1 to 100000 is accepted, whereas 0.05 and 200000 are not.
    EXPECT_TRUE(DecodeLightMapMeshSize(Floats({0.1f})));
    EXPECT_TRUE(DecodeLightMapMeshSize(Floats({100000.0f})));
    EXPECT_TRUE(DecodeEyeHeight(Floats({0.5f})));
    // Background ids 0 to 4 and 8 pass with a cube map choice of −1; −2 was rejected above.
    for (int32_t id : {0, 1, 2, 3, 4, 8}) EXPECT_TRUE(DecodeBackground(Ints({id, -1}))) << id;
    for (int32_t id : {5, 6, 7, 9}) EXPECT_FALSE(DecodeBackground(Ints({id, 0}))) << id;
    // A block longer than its layout is read from its start.
    EXPECT_EQ(DecodeEyeHeight(Floats({50.0f, 99.0f})), 50.0f);
}

TEST(ModelParameters, EncodedLayouts) {
    // The background is encoded as two int32 values, id then cube map choice, the reverse of
    // DecodeBackground.
    EXPECT_EQ(EncodeBackground({8, 1}), Ints({8, 1}));
    EXPECT_EQ(EncodeBrightness({0.5f, -0.5f}), Floats({0.5f, -0.5f}));
    EXPECT_EQ(EncodeGamma(1.8f), Floats({1.8f}));
    // The expectation is written as raw bytes, so it pins the stored byte order without relying on
    // the Floats helper.
    EXPECT_EQ(EncodeEyeHeight(70.0f), (ParameterBytes{0x00, 0x00, 0x8C, 0x42}));
    EXPECT_EQ(EncodeLightMapMeshSize(2.0f), Floats({2.0f}));

    const ParameterBytes factors = EncodeLightFactors({1.5f, 2.0f, 0.5f, 3.0f, true});
    ASSERT_EQ(factors.size(), 20u);
    ParameterBytes expected = Floats({1.5f, 2.0f, 0.5f, 3.0f});
    expected.insert(expected.end(), {1, 0, 0, 0});
    EXPECT_EQ(factors, expected);
    // A default-constructed set of factors writes 0 as the flag byte.
    EXPECT_EQ(EncodeLightFactors({}).at(16), 0);

    // Decoding the encoded block must give the same fields back, with ambient as the second float.
    const auto decoded = DecodeLightFactors(factors);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ambient, 2.0f);
    EXPECT_TRUE(decoded->useSkyColorForAmbient);
}
