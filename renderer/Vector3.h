#pragma once
// The renderer's one small 3-vector: colours, positions and directions of the scene
// records and the environment (Float3), the per-triangle set-up of meshes, and
// sampling where it needs double precision (Double3). It is a std::array, so it
// copies, compares and indexes as one; the hot packet loops keep their planes of
// floats instead.

#include <array>
#include <cmath>

namespace vl {

template <class T>
using Vector3 = std::array<T, 3>;
using Float3 = Vector3<float>;
using Double3 = Vector3<double>;

template <class To, class From>
Vector3<To> Convert(const Vector3<From>& v) {
    return {static_cast<To>(v[0]), static_cast<To>(v[1]), static_cast<To>(v[2])};
}

template <class T>
Vector3<T> operator-(const Vector3<T>& a, const Vector3<T>& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
template <class T>
Vector3<T> operator+(const Vector3<T>& a, const Vector3<T>& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
template <class T>
Vector3<T> operator*(const Vector3<T>& a, T s) { return {a[0] * s, a[1] * s, a[2] * s}; }
template <class T>
T Dot(const Vector3<T>& a, const Vector3<T>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
template <class T>
Vector3<T> Cross(const Vector3<T>& a, const Vector3<T>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
template <class T>
T Length(const Vector3<T>& a) { return std::sqrt(Dot(a, a)); }

}  // namespace vl
