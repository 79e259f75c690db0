#pragma once
// A whole scene as one byte stream: the header "KVZS" and version 1, then every
// object the scene refers to, one section per type (int32 type id, int32 count,
// the objects in index order) with textures first, then materials, objects,
// nodes, cameras and lights, so that each reference names an object already read;
// the scene itself comes last and ends the stream.
//
// LoadScene gives a whole scene or throws (SerialError, or utf8_conversion_error
// for a text that is not UTF-8); nothing partial escapes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl::kvz {

class Scene;

inline constexpr char kSceneStreamMagic[4] = {'K', 'V', 'Z', 'S'};
inline constexpr std::int32_t kSceneStreamVersion = 1;

// Throws SerialError when the scene holds a kind of object the format cannot carry.
std::vector<std::uint8_t> SaveScene(const Scene& scene);
std::shared_ptr<Scene> LoadScene(const std::uint8_t* data, std::size_t size);

}  // namespace vl::kvz
