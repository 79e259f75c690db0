#pragma once
// The corner normals a triangle is baked with: its vertex normals as the side its
// light map belongs to sees them. That side's own normal is the winding's (the
// front, as the scene intake has it), or its opposite for the back; each vertex
// normal is turned into that side's half of space, as shading turns the normal of
// a hit (renderer/FacingSide.h): a vertex normal smoothed across a hard edge, which
// points away from its own face, would light the texels by the other side's sky and
// lights. Normals within the half of space blend to normals within it, so every
// texel's normal faces the side baked.
//
// Threads: a plain function of what it is given.

#include "renderer/Mesh.h"

#include <Eigen/Core>

#include <array>

namespace vl {

// The three corners' normals of triangle `triangle` of the mesh (its corners must
// name vertices of it), for its back side or its front.
std::array<Eigen::Vector3f, 3> SideNormals(const Mesh& mesh, std::size_t triangle, bool back);

}  // namespace vl
