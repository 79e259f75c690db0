#pragma once
// A document builder, a recording IPC client and the importer, for the
// importer's tests; plus small transforms and faces to build documents from.

#include "extension/SkpImporter.h"
#include "platform/hostdoc/DocumentBuilder.h"
#include "tests/extension/RecordingIpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace vl::test {

using hostdoc::DocumentBuilder;

inline std::vector<double> Transform(double scaleX = 1, double scaleY = 1, double scaleZ = 1, double x = 0,
                                     double y = 0, double z = 0) {
    return {scaleX, 0, 0, 0, 0, scaleY, 0, 0, 0, 0, scaleZ, 0, x, y, z, 1};
}
inline std::vector<double> Translation(double x, double y, double z) { return Transform(1, 1, 1, x, y, z); }
inline const std::vector<double> kIdentity = Transform();
// A quarter turn about +z: x goes to y.
inline std::vector<double> QuarterTurn(double x = 0, double y = 0, double z = 0) {
    return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The triangle (0,0,z) (1,0,z) (0,1,z), or with the given corners.
inline int Triangle(DocumentBuilder& doc, int container, double z = 0, std::vector<int> corners = {1, 2, 3}) {
    return doc.AddFace(container, {0, 0, z, 1, 0, z, 0, 1, z}, corners, {}, {0, 0, 1, 0, 0, 1}, {});
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto base = std::filesystem::temp_directory_path() / ("vl-import-test-" + std::to_string(::getpid()));
        root_ = base / "tmp";
        sources_ = base / "sources";
        std::filesystem::create_directories(root_);
        std::filesystem::create_directories(sources_);
    }
    void TearDown() override { std::filesystem::remove_all(root_.parent_path()); }

    // A texture image file named name (its bytes are not an image: the viewer is not here).
    std::string Source(const std::string& name) {
        const auto path = sources_ / name;
        std::ofstream(path) << "image bytes";
        return path.string();
    }

    void Import() { importer.Import(*doc.Document(), &ipc, root_.string(), "house"); }
    std::string Root() const { return root_.string(); }
    // Files left in the temporary root after the import.
    int FilesLeft() const {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::recursive_directory_iterator(root_)) ++n;
        return n;
    }
    // A material sent after the two defaults, in the order sent.
    const RecordedCall& Material(std::size_t i) const { return *ipc.Named("AppendMaterial").at(i + 2); }
    const RecordedCall& Faces(std::size_t i) const { return *ipc.Named("AppendFaces").at(i); }

    DocumentBuilder doc;
    RecordingIpc ipc;
    SkpImporter importer;

private:
    std::filesystem::path root_, sources_;
};

}  // namespace vl::test
