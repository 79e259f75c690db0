/*
 * Records each call made through the graphics table as one text line in calls, so a test can
 * compare the exact sequence an uploader issues. Constructing an instance installs it with
 * InstallGraphicsApi and destroying it installs nullptr, so calls reach it only during its
 * lifetime. GenTexture hands out consecutive names counted in lastName, and TexImage2D keeps only
 * the pixel pointer in lastPixels, since the text line holds just the numeric arguments.
 */
#pragma once
// A graphics table that records every call as a line of text ("TexImage2D 3553 0
// ..."), names textures 1, 2, 3 ... and installs itself for its lifetime.

#include "platform/gl/GraphicsApi.h"

#include <string>
#include <vector>

namespace vl::test {

template <typename... Args>
std::string GlCall(const char* name, Args... args) {
    std::string line = name;
    ((line += ' ', line += std::to_string(args)), ...);
    return line;
}

class RecordingGraphicsApi final : public gl::GraphicsApi {
public:
    RecordingGraphicsApi() { gl::InstallGraphicsApi(this); }
    ~RecordingGraphicsApi() override { gl::InstallGraphicsApi(nullptr); }

    void ActiveTexture(gl::Enum unit) override { calls.push_back(GlCall("ActiveTexture", unit)); }
    gl::Name GenTexture() override {
        calls.push_back(GlCall("GenTexture"));
        // Pre-increment makes the first name 1, then 2, 3 and so on, so a recorded name is never
        // 0.
        return ++lastName;
    }
    void BindTexture(gl::Enum target, gl::Name texture) override {
        calls.push_back(GlCall("BindTexture", target, texture));
    }
    void TexParameter(gl::Enum target, gl::Enum parameter, int value) override {
        calls.push_back(GlCall("TexParameter", target, parameter, value));
    }
    void PixelStore(gl::Enum parameter, int value) override { calls.push_back(GlCall("PixelStore", parameter, value)); }
    void TexImage2D(gl::Enum target, int level, int internalFormat, int width, int height, int border,
                    gl::Enum format, gl::Enum type, const void* pixels) override {
        calls.push_back(GlCall("TexImage2D", target, level, internalFormat, width, height, border, format, type));
        // Only the pointer is kept, not the bytes it points to, so a test must read through it
        // while the caller's buffer still lives.
        lastPixels = pixels;
    }
    void GenerateMipmap(gl::Enum target) override { calls.push_back(GlCall("GenerateMipmap", target)); }
    void DeleteTextures(int count, const gl::Name* textures) override {
        std::string line = GlCall("DeleteTextures", count);
        // The names follow the count on the same line, so a test sees which textures were deleted
        // and in what order.
        for (int i = 0; i < count; ++i) line += ' ' + std::to_string(textures[i]);
        calls.push_back(line);
    }
    void DeleteBuffers(int count, const gl::Name* buffers) override {
        std::string line = GlCall("DeleteBuffers", count);
        for (int i = 0; i < count; ++i) line += ' ' + std::to_string(buffers[i]);
        calls.push_back(line);
    }

    std::vector<std::string> calls;
    // The name most recently returned by GenTexture; 0 until the first call.
    gl::Name lastName = 0;
    const void* lastPixels = nullptr;
};

}  // namespace vl::test
