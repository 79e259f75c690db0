#pragma once
// A plain 3-vector for the renderer's per-triangle set-up work (float for meshes,
// double where sampling needs the precision).

#include <cmath>

namespace vl {

template <class T>
struct Vector3 {
    T x, y, z;
};

template <class T>
Vector3<T> operator-(Vector3<T> a, Vector3<T> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <class T>
Vector3<T> operator+(Vector3<T> a, Vector3<T> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <class T>
Vector3<T> operator*(Vector3<T> a, T s) { return {a.x * s, a.y * s, a.z * s}; }
template <class T>
T Dot(Vector3<T> a, Vector3<T> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class T>
Vector3<T> Cross(Vector3<T> a, Vector3<T> b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class T>
T Length(Vector3<T> a) { return std::sqrt(Dot(a, a)); }

}  // namespace vl
