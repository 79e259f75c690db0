#pragma once
// The 10-unit box that the importer's and the scene's benchmarks place a million
// times: its six sides, four corners each, and each side's two triangles.

namespace vl::bench {

struct BoxCorner {
    float position[3];
    float normal[3];  // out of the box
    float uv[2];      // across the side, 0 to 1
};

// Corner `corner` (0 to 3, around the side) of side `side` (0 at 0, 1 at 10)
// across `axis` (0 to 2).
inline BoxCorner BoxSideCorner(int axis, int side, int corner) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    BoxCorner c{{0, 0, 0}, {0, 0, 0}, {0, 0}};
    c.position[axis] = side * 10.0f;
    c.position[u] = (corner == 1 || corner == 2) ? 10.0f : 0.0f;
    c.position[v] = corner >= 2 ? 10.0f : 0.0f;
    c.normal[axis] = side ? 1.0f : -1.0f;
    c.uv[0] = c.position[u] / 10;
    c.uv[1] = c.position[v] / 10;
    return c;
}

// The corners of a side's two triangles, turned to face out of the box.
constexpr int kBoxSideTriangles[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};

}  // namespace vl::bench
