// The command file written beside an exported Embree XML scene.

#include "viewer/EmbreeCommandFile.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace vl;

TEST(EmbreeCommandFile, LinesWithTheCameraInEmbreesFrame) {
    const float eye[3] = {1, 2, 3};
    const float direction[3] = {0, 1, 0};
    // Embree's frame maps (x, y, z) to (-x, z, -y). The eye (1, 2, 3) gives -vp -1 3 -2. The
    // direction (0, 1, 0) maps to (0, 0, -1), so -vi lies 50 along it, at z -52. The angle π/4 is
    // written as 45 degrees.
    EXPECT_EQ(EmbreeCommandFileText("cottage.xml", eye, direction, 50.0f, 3.141592f / 4),
              "-i cottage.xml\n"
              "-size 800 600\n"
              "-vp -1 3 -2 \n"
              "-vi -1 3 -52 \n"
              "-vu 0 1 0\n"
              "-angle 45\n"
              "-gamma 1.7\n"
              "-hdrilight 1 1 1 ../1.ppm\n"
              "-renderer pathtracer { spp = 1 depth = 2 }\n");
}

TEST(EmbreeCommandFile, DecimalPointWhateverTheLocale) {
    const float eye[3] = {0.5f, 0, 0};
    const float direction[3] = {1, 0, 0};
    // A locale with a decimal comma, when this machine has one.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::string text = EmbreeCommandFileText("a.xml", eye, direction, 1.0f, 1.0f);
    // The locale goes back to C before the checks, so a failing expectation cannot leave later
    // tests in a decimal-comma locale.
    std::setlocale(LC_ALL, "C");
    // The -0 is the negated y of 0.
    EXPECT_NE(text.find("-vp -0.5 0 -0 \n"), std::string::npos) << text << (comma ? "" : " (no decimal-comma locale)");
    EXPECT_EQ(text.find(','), std::string::npos);
}
