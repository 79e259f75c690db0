/*
 * Writes the options of Embree's example renderer as text lines, turning the viewer's z-up camera
 * into Embree's y-up frame.
 */
#include "viewer/EmbreeCommandFile.h"

#include <locale>
#include <sstream>

namespace vl {

namespace {

// The viewer's z-up point in Embree's y-up frame, a blank after each number.
void WritePoint(std::ostream& out, float x, float y, float z) {
    // (x, y, z) becomes (-x, z, -y): for example, (1, 2, 3) is written as "-1 3 -2 ".
    out << -x << ' ' << z << ' ' << -y << ' ';
}

}  // namespace

std::string EmbreeCommandFileText(const std::string& xmlFileName, const float eye[3], const float viewDirection[3],
                                  float halfDiagonal, float fieldOfView) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "-i " << xmlFileName << '\n';
    out << "-size 800 600\n";
    out << "-vp ";
    WritePoint(out, eye[0], eye[1], eye[2]);
    out << '\n' << "-vi ";
    WritePoint(out, eye[0] + viewDirection[0] * halfDiagonal, eye[1] + viewDirection[1] * halfDiagonal,
               eye[2] + viewDirection[2] * halfDiagonal);
    // Up is Embree's y axis, which the viewer's z axis maps to in WritePoint.
    out << '\n' << "-vu 0 1 0\n";
    // Radians to degrees with pi cut to 3.141592: 1.2217 rad (70 degrees) gives about 70.0.
    out << "-angle " << fieldOfView / 3.141592f * 180.0f << '\n';
    out << "-gamma 1.7\n";
    out << "-hdrilight 1 1 1 ../1.ppm\n";
    out << "-renderer pathtracer { spp = 1 depth = 2 }\n";
    return out.str();
}

}  // namespace vl
