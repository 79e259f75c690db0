/*
 * Tests SendFacesInParts. It splits a batch of vertices (10 floats each) and triangles (3 indices
 * and a word) into parts whose command fits a byte limit. Each part goes to a callback, and its
 * triangles index that part's own vertices. The test rebuilds every triangle from its corners'
 * floats. The parts must hold every valid triangle in order and drop those with indices outside
 * the batch.
 */
#include "extension/FaceBatchParts.h"

#include "common/IpcCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace vl;

namespace {

// One triangle as the viewer sees it: its three vertices written out, and its word.
using Corners = std::array<float, 31>;

// Copying each corner's 10 floats makes triangles compare by content, whatever numbering a part
// uses; c[30] keeps the word.
Corners Resolve(const float* vertices, const std::int32_t* triangle) {
    Corners c{};
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < 10; ++f) c[k * 10 + f] = vertices[triangle[k] * 10 + f];
    c[30] = static_cast<float>(triangle[3]);
    return c;
}

}  // namespace

TEST(FaceBatchParts, PartsFitTheBlockAndCarryEveryTriangleInOrder) {
    // A strip: triangle t uses vertices t, t + 1, t + 2 (shared with its neighbours),
    // plus triangles whose indices lie outside the batch.
    const int vertexCount = 40;
    std::vector<float> vertices(vertexCount * 10);
    // Each float gets the distinct value i * 0.5, so a wrong vertex cannot match.
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<float>(i) * 0.5f;
    std::vector<std::int32_t> triangles;
    std::vector<Corners> expected;
    for (int t = 0; t + 2 < vertexCount; ++t) {
        // The word (t << 16) | 7 differs for each triangle, so a reordered or repeated one fails
        // the comparison.
        const std::int32_t tri[4] = {t, t + 2, t + 1, (t << 16) | 7};
        triangles.insert(triangles.end(), tri, tri + 4);
        expected.push_back(Resolve(vertices.data(), tri));
        // Index vertexCount lies one past the end; neither this triangle nor the -1 one below is
        // expected to arrive.
        if (t % 9 == 4) triangles.insert(triangles.end(), {0, vertexCount, 1, 3});  // dropped, as the viewer would
        if (t % 11 == 5) triangles.insert(triangles.end(), {-1, 1, 2, 3});
    }
    const int triangleCount = static_cast<int>(triangles.size() / 4);

    // 156 bytes holds one triangle (155 holds none, as checked below); only the 1 MiB limit fits
    // the whole batch in one part.
    for (const std::size_t maxBytes : {std::size_t{156}, std::size_t{500}, std::size_t{2000}, std::size_t{1} << 20}) {
        std::vector<Corners> arrived;
        int parts = 0;
        SendFacesInParts(vertexCount, vertices.data(), triangleCount, triangles.data(), maxBytes,
                         [&](std::int32_t n, const float* v, std::int32_t m, const std::int32_t* t) {
                             ++parts;
                             EXPECT_LE(*AppendFacesCommandSize(n, m), maxBytes);
                             for (std::int32_t i = 0; i < m; ++i) {
                                 // ASSERT returns from the callback only, so later parts still
                                 // arrive and the comparison below still runs.
                                 for (int k = 0; k < 3; ++k) ASSERT_TRUE(t[i * 4 + k] >= 0 && t[i * 4 + k] < n);
                                 arrived.push_back(Resolve(v, t + i * 4));
                             }
                         });
        EXPECT_EQ(arrived, expected) << maxBytes;
        EXPECT_EQ(parts == 1, maxBytes == std::size_t{1} << 20) << maxBytes;
    }

    int parts = 0;
    // One byte below the smallest block that holds a triangle: no part may be sent.
    SendFacesInParts(vertexCount, vertices.data(), triangleCount, triangles.data(), 155,
                     [&](std::int32_t, const float*, std::int32_t, const std::int32_t*) { ++parts; });
    EXPECT_EQ(parts, 0) << "a block that cannot hold one triangle gets nothing";
}
