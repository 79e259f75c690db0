/*
 * Serialises a light-emitting-material light as its kind, its colour, then a count followed by
 * that many vectors for the vertices and again for the normals. Reading follows the same order.
 */
#include "lightmap/kvz/LEMLight.h"

#include "lightmap/kvz/SerialReader.h"
#include "lightmap/kvz/SerialWriter.h"

namespace vl::kvz {

namespace {

void WriteVectors(SerialWriter& writer, const std::vector<Eigen::Vector3f>& list) {
    writer.writeCount(list.size());
    for (const Eigen::Vector3f& v : list) writer.writeVec3(v);
}

std::vector<Eigen::Vector3f> ReadVectors(SerialReader& reader, const char* what) {
    // 12 is the per-element byte size passed to readCount, three floats per vector; what names the
    // list in its messages.
    std::vector<Eigen::Vector3f> list(reader.readCount(12, what));
    for (Eigen::Vector3f& v : list) v = reader.readVec3();
    return list;
}

}  // namespace

void LEMLight::write(SerialWriter& writer) const {
    writer.writeInt32(kind_);
    writer.writeVec3(colour_);
    WriteVectors(writer, vertices_);
    WriteVectors(writer, normals_);
}

void LEMLight::read(SerialReader& reader) {
    kind_ = reader.readInt32();
    colour_ = reader.readVec3();
    vertices_ = ReadVectors(reader, "light vertices");
    normals_ = ReadVectors(reader, "light normals");
}

}  // namespace vl::kvz
