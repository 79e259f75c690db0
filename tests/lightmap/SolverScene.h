#pragma once
// Tiny scenes for the light solver's tests: panes and boxes as triangles, pages
// of a few tiles, and a page run waited for with a time limit.

#include "lightmap/lm/Lighting.h"

#include <array>
#include <vector>

namespace vl::lm::test {

// A square pane at height z over [x0, x1] x [y0, y1], facing down (-z) when
// faceDown, UVs 0..1 across it.
void AddPane(Lighting& lighting, float z, float x0, float x1, float y0, float y1, int material,
             bool faceDown = true);
// A closed cube of half-size h around the point c, facing inward.
void AddBox(Lighting& lighting, const std::array<float, 3>& c, float h, int material);
// A material that blocks (opacity 1) or lets (1 - opacity) through, without texture.
int AddPlainMaterial(Lighting& lighting, float opacity = 1.0f);

// Sets a page of the given size with every texel empty.
void EmptyPage(Lighting& lighting, int width, int height);
// Puts a surface texel at (x, y) of the page.
void SetTexel(Lighting& lighting, int x, int y, const std::array<float, 3>& position,
              const std::array<float, 3>& normal, int material = 0);
std::array<float, 3> TexelColor(const Lighting& lighting, int x, int y);

// Starts the page and waits (at most 30 s) until it is no longer busy.
RunOutcome RunPage(Lighting& lighting);

}  // namespace vl::lm::test
