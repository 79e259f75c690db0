#pragma once
// Which side of a triangle a ray meets, and which way its shading normal then
// points. The side is the winding's: the front is where the triangle's own normal
// (v1 - v0) x (v2 - v0) points, as the scene intake has it, so a ray against that
// normal meets the front. The shading normal (the vertex normals blended) is then
// turned into the half of space of the side met. Models often smooth their vertex
// normals across hard edges; such a normal may point away from its own face, and
// must not show the back of a face whose front is seen. Only a triangle without a
// usable normal of its own (none a ray can hit, but for rounding) leaves the side
// to the shading normal, which is then turned to face the ray.
//
// The Quick pass's wide lanes (QuickShading.cpp) decide alike, lane for lane.
// Plain functions of their arguments; any thread.

namespace vl {

struct FacingSide {
    bool back = false;  // the ray meets the back of the face
    bool turn = false;  // the shading normal (and the view cosine) is to be negated
};

// direction: the ray's; face: the triangle's own normal (any length); normal: the
// shading normal; viewCosine: direction . normal.
inline FacingSide SideOf(float dx, float dy, float dz, float fx, float fy, float fz, float nx, float ny, float nz,
                         float viewCosine) {
    const float facing = dx * fx + dy * fy + dz * fz;
    const float across = nx * fx + ny * fy + nz * fz;
    // NaN counts as a normal of the triangle's own: it meets the front.
    const bool own = facing != 0.0f;
    FacingSide side;
    side.back = (own ? facing : viewCosine) > 0.0f;
    side.turn = own ? (across > 0.0f && side.back) || (across < 0.0f && !side.back) : side.back;
    return side;
}

}  // namespace vl
