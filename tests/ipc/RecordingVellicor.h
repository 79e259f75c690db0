/*
 * Turns each IVellicor call into one text line that starts with the method's name and hands it to
 * Record, which a subclass supplies. The free helpers at the top do the formatting: Utf8 for wide
 * strings, Floats for arrays, and Fnv for the face arrays. ShowMessage sends its text to Act
 * first, so a subclass can take some messages as control input instead of output. The two atomic
 * fields supply the only return values: the next material index and the camera-link answer.
 */
#pragma once
// A vl::IVellicor that turns every call into one line of text, for the tests and
// the stand-in viewer. Floats print as %g, vectors comma-separated; AppendFaces
// prints the counts, an FNV-1a hash of each array and, for small batches, the data.

#include "common/TextConversion.h"
#include "viewer/IVellicor.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vl::test {

// Builds UTF-16 from the wide string, splitting code points at or above 0x10000 into a surrogate
// pair, then converts to UTF-8. For U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF
// = 0x200 gives 0xDE00. A 16-bit wchar_t never reaches the split, so its units pass through
// unchanged.
inline std::string Utf8(const wchar_t* text) {
    std::u16string utf16;
    for (; *text; ++text) {
        const auto c = static_cast<char32_t>(*text);
        if (c >= 0x10000) {
            utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(c);
        }
    }
    return Utf16ToUtf8(utf16);
}

inline std::string Floats(const float* v, int n) {
    std::ostringstream s;
    for (int i = 0; i < n; ++i) s << (i ? "," : "") << v[i];
    return s.str();
}

// Hashes the given number of bytes one at a time, XOR then multiply. Equal bytes always give equal
// text, so tests can compare large batches without printing them.
inline std::uint32_t Fnv(const void* data, std::size_t bytes) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ static_cast<const std::uint8_t*>(data)[i]) * 16777619u;
    return h;
}

// Two lowercase hex digits per byte. The three-char buffer holds the two digits plus snprintf's
// terminator.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (std::uint8_t c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

class RecordingVellicor : public IVellicor {
public:
    // Receives every line this class produces, one per interface call, already formatted.
    virtual void Record(const std::string& line) = 0;
    // A ShowMessage text the subclass acts on instead of recording it.
    virtual bool Act(const std::string& /*text*/) { return false; }

    void PrepareRendering() override { Record("PrepareRendering"); }
    void DoRendering(const float eye[3], const float direction[3], const float up[3], float fov, const float vector[3],
                     bool showProgress) override {
        std::ostringstream s;
        s << "DoRendering " << Floats(eye, 3) << " " << Floats(direction, 3) << " " << Floats(up, 3) << " " << fov
          << " " << Floats(vector, 3) << " " << showProgress;
        Record(s.str());
    }
    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, int reflectionBlur, float refractionIndex,
                       int refractionBlur, float opacity, bool hasTexture, const char* path,
                       float bumpDepth) override {
        std::ostringstream s;
        s << "AppendMaterial " << Floats(ambient, 3) << " " << Floats(diffuse, 3) << " " << Floats(specular, 3) << " "
          << diffuseFactor << " " << specularExponent << " " << reflectance << " " << reflectionBlur << " "
          << refractionIndex << " " << refractionBlur << " " << opacity << " " << hasTexture << " [" << path
          << "] " << bumpDepth;
        Record(s.str());
        // Returns the counter's value before the increment, so the indices run 0, 1, 2… from
        // whatever value a test stored in materials.
        return materials++;
    }
    void AppendPointLight(const float color[3], const float position[3]) override {
        Record("AppendPointLight " + Floats(color, 3) + " " + Floats(position, 3));
    }
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float beam,
                         float wide) override {
        std::ostringstream s;
        s << "AppendSpotLight " << Floats(color, 3) << " " << Floats(position, 3) << " " << Floats(direction, 3)
          << " " << beam << " " << wide;
        Record(s.str());
    }
    void AppendDirectionalLight(const float color[3], const float direction[3]) override {
        Record("AppendDirectionalLight " + Floats(color, 3) + " " + Floats(direction, 3));
    }
    void AppendLEMLight(const float color[3], int count, const float* corners) override {
        // Each light triangle carries three xyz corners, so count triangles mean 9 × count floats.
        Record("AppendLEMLight " + Floats(color, 3) + " " + std::to_string(count) + " " + Floats(corners, 9 * count));
    }
    void AppendFaces(int n, const float* vertices, int m, const int* triangles) override {
        std::ostringstream s;
        // The byte counts assume 10 floats (40 bytes) per vertex and 4 ints (16 bytes) per
        // triangle. The hashes print in hex, and std::dec restores decimal for the counts that
        // follow. The raw data is added only for small batches: n = 3 appends 30 floats, and m = 2
        // appends 8 ints.
        s << "AppendFaces " << n << " " << m << " " << std::hex << Fnv(vertices, 40ull * n) << " "
          << Fnv(triangles, 16ull * m) << std::dec;
        if (n <= 4) s << " " << Floats(vertices, 10 * n);
        if (m <= 4)
            for (int i = 0; i < 4 * m; ++i) s << (i ? "," : " ") << triangles[i];
        Record(s.str());
    }
    void SetModelName(const wchar_t* name) override { Record("SetModelName [" + Utf8(name) + "]"); }
    void StartBillboard() override { Record("StartBillboard"); }
    void EndBillboard(const float pivot[3], const float direction[3]) override {
        Record("EndBillboard " + Floats(pivot, 3) + " " + Floats(direction, 3));
    }
    void StartStaticMesh() override { Record("StartStaticMesh"); }
    void EndStaticMesh() override { Record("EndStaticMesh"); }
    void SetBackgroundSettings(float north, float lat, float lon, int y, int mo, int d, int h, int mi, int sec,
                               float tz) override {
        std::ostringstream s;
        s << "SetBackgroundSettings " << north << " " << lat << " " << lon << " " << y << " " << mo << " " << d << " "
          << h << " " << mi << " " << sec << " " << std::showpoint << tz;
        Record(s.str());
    }
    void ShowMessage(const wchar_t* text) override {
        const std::string t = Utf8(text);
        // The text is converted once and shared. It is recorded only when Act declines it.
        if (!Act(t)) Record("ShowMessage [" + t + "]");
    }
    void SetProgress(float progress) override {
        std::ostringstream s;
        s << "SetProgress " << progress;
        Record(s.str());
    }
    bool GetCameraLink() override {
        Record("GetCameraLink");
        // The call is recorded even though the answer comes from the test-controlled flag.
        return linked;
    }

    // Set by a test's thread and read on the command thread. The block's events
    // hand commands over through the kernel, which the thread sanitizer cannot
    // see, so these carry their own ordering.
    std::atomic<int> materials {0};
    std::atomic<bool> linked {false};
};

}  // namespace vl::test
