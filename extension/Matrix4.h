#pragma once
// The importer's 4x4 float matrix: rows of four, points as row vectors, so a
// point p maps to (p, 1) x M and the translation is the fourth row. A x B
// applies A first, then B.

#include <array>
#include <cmath>

namespace vl {

struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Identity() { return {}; }

    float operator()(int row, int column) const { return m[static_cast<std::size_t>(row * 4 + column)]; }
    float& operator()(int row, int column) { return m[static_cast<std::size_t>(row * 4 + column)]; }

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
                r(i, j) = s;
            }
        return r;
    }

    // (x, y, z, w) x M.
    std::array<float, 4> Apply(const std::array<float, 4>& v) const {
        std::array<float, 4> r{};
        for (int j = 0; j < 4; ++j)
            r[static_cast<std::size_t>(j)] = v[0] * (*this)(0, j) + v[1] * (*this)(1, j) + v[2] * (*this)(2, j) +
                                             v[3] * (*this)(3, j);
        return r;
    }

    // The first three components of p x M, divided by the fourth when that is
    // not 1 (a projective transform somewhere) and can divide.
    std::array<float, 3> Point(const std::array<float, 4>& p) const { return Projected(Apply(p)); }

    static std::array<float, 3> Projected(const std::array<float, 4>& r) {
        if (r[3] == 1.0f || r[3] == 0.0f || !std::isfinite(r[3])) return {r[0], r[1], r[2]};
        return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    }

    // v x the upper-left 3 x 3.
    std::array<float, 3> Direction(const std::array<float, 3>& v) const {
        return {v[0] * m[0] + v[1] * m[4] + v[2] * m[8], v[0] * m[1] + v[1] * m[5] + v[2] * m[9],
                v[0] * m[2] + v[1] * m[6] + v[2] * m[10]};
    }

    // A mirroring transform (the upper-left 3 x 3's determinant negative) turns a
    // triangle's winding around: its corners are sent in the other order, so that
    // the viewer, which takes the winding for the front, shows the same side.
    bool Mirrors() const {
        const auto a = [&](int r, int c) { return (*this)(r, c); };
        return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) + a(0, 1) * (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) +
                   a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) <
               0;
    }

    // The matrix that carries normals: the inverse transpose of the upper-left
    // 3 x 3 up to a positive factor (its cofactors, signed by the determinant),
    // so it also serves a singular matrix. Normalise what it gives.
    Matrix4 NormalMatrix() const {
        const auto a = [&](int r, int c) { return (*this)(r, c); };
        Matrix4 n;
        n(0, 0) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
        n(0, 1) = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
        n(0, 2) = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
        n(1, 0) = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
        n(1, 1) = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
        n(1, 2) = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
        n(2, 0) = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
        n(2, 1) = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
        n(2, 2) = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
        if (Mirrors())
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) n(r, c) = -n(r, c);
        return n;
    }
};

// Unit length, or unchanged when zero.
inline std::array<float, 3> Normalised(std::array<float, 3> v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0 && std::isfinite(l))
        for (float& c : v) c /= l;
    return v;
}

}  // namespace vl
