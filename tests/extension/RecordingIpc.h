/*
 * Test double for IpcInterface that keeps everything in memory. Each override flattens its
 * arguments into a RecordedCall and hands it to Record, which appends it to calls and then runs
 * the afterCall hook. Tests read the result through calls, Named or Names. HasViewer reports the
 * public viewer flag. AppendMaterial is the only method that answers: it returns answerId applied
 * to a running count of material calls.
 */
#pragma once
// An IPC client that records the commands the importer writes instead of
// sending them. AppendMaterial answers ids from a counter (or from answerId),
// and notes whether the texture file existed while the command ran.

#include "extension/IpcInterface.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vl::test {

// Arguments flattened by type: floats in argument order, integer and bool arguments in ints, one
// string argument in text; textureExisted is set only by AppendMaterial.
struct RecordedCall {
    std::string name;
    std::vector<float> floats;
    std::vector<std::int32_t> ints;
    std::string text;
    bool textureExisted = false;
};

class RecordingIpc final : public IpcInterface {
public:
    // Every recorded call in order. Growing the vector can move its elements, so pointers from
    // Named and the reference passed to afterCall stay valid only until the next call is recorded.
    std::vector<RecordedCall> calls;
    // Maps the zero-based material index to the id returned; by default the index itself, so ids
    // run 0, 1, 2 and so on.
    std::function<int(int)> answerId = [](int n) { return n; };
    // Whether a viewer is held; a test clears it to lose the viewer.
    bool viewer = true;
    // Called after each recorded call (a test changes the document or the viewer there).
    std::function<void(const RecordedCall&)> afterCall;

    // Pointers into calls, in recording order; an empty result means no call of that name was
    // made.
    std::vector<const RecordedCall*> Named(const std::string& name) const {
        std::vector<const RecordedCall*> out;
        for (const auto& c : calls)
            if (c.name == name) out.push_back(&c);
        return out;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.name);
        return out;
    }

    int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3], float diffuseFactor,
                       float specularExponent, float reflectance, std::int32_t reflectionBlur,
                       float refractionIndex, std::int32_t refractionBlur, float opacity, bool hasTexture,
                       std::string_view texturePath, float bumpDepth) override {
        // ints hold reflectionBlur, refractionBlur, then 1 or 0 for hasTexture; text holds the
        // texture path.
        RecordedCall c{"AppendMaterial", {}, {reflectionBlur, refractionBlur, hasTexture ? 1 : 0},
                       std::string(texturePath)};
        c.floats.insert(c.floats.end(), ambient, ambient + 3);
        c.floats.insert(c.floats.end(), diffuse, diffuse + 3);
        c.floats.insert(c.floats.end(), specular, specular + 3);
        // The three colours come first (nine floats), then six scalars in this order, so index 9
        // is diffuseFactor and index 14 is bumpDepth.
        c.floats.insert(c.floats.end(),
                        {diffuseFactor, specularExponent, reflectance, refractionIndex, opacity, bumpDepth});
        std::error_code error;
        // Checked while the command runs, so a test can tell whether the texture file existed at
        // that moment. The error_code overload returns false rather than throwing, and an empty
        // path counts as absent.
        c.textureExisted = !c.text.empty() && std::filesystem::is_regular_file(c.text, error);
        Record(c);
        // The counter goes up on every call, whatever answerId returns.
        return answerId(materials_++);
    }
    void AppendPointLight(const float color[3], const float position[3]) override {
        Add("AppendPointLight", {color[0], color[1], color[2], position[0], position[1], position[2]});
    }
    void AppendSpotLight(const float color[3], const float position[3], const float direction[3], float beam,
                         float wide) override {
        Add("AppendSpotLight", {color[0], color[1], color[2], position[0], position[1], position[2], direction[0],
                                direction[1], direction[2], beam, wide});
    }
    void AppendLEMLight(const float color[3], std::int32_t triangleCount, const float* corners) override {
        RecordedCall c{"AppendLEMLight", {color[0], color[1], color[2]}, {triangleCount}, {}};
        // Nine floats per triangle follow the three colour floats; with triangleCount 2, floats
        // ends up holding 3 + 18 values.
        c.floats.insert(c.floats.end(), corners, corners + triangleCount * 9);
        Record(c);
    }
    void AppendFaces(std::int32_t vertexCount, const float* vertices, std::int32_t triangleCount,
                     const std::int32_t* triangles) override {
        // Copies ten floats per vertex and four ints per triangle from the caller's buffers, so
        // the caller may free them afterwards.
        Record({"AppendFaces", std::vector<float>(vertices, vertices + vertexCount * 10),
                         std::vector<std::int32_t>(triangles, triangles + triangleCount * 4), {}});
    }
    void SetModelName(std::string_view name) override { Record({"SetModelName", {}, {}, std::string(name)}); }
    void StartBillboard() override { Add("StartBillboard", {}); }
    void EndBillboard(const float pivot[3], const float direction[3]) override {
        Add("EndBillboard", {pivot[0], pivot[1], pivot[2], direction[0], direction[1], direction[2]});
    }
    void StartStaticMesh() override { Add("StartStaticMesh", {}); }
    void EndStaticMesh() override { Add("EndStaticMesh", {}); }
    void ShowMessage(std::string_view text) override { Record({"ShowMessage", {}, {}, std::string(text)}); }
    void SetProgress(float progress) override { Add("SetProgress", {progress}); }

    bool HasViewer() const override { return viewer; }

private:
    void Add(const char* name, std::vector<float> floats) { Record({name, std::move(floats), {}, {}}); }
    // The call is appended before the hook runs, so the hook already sees it in calls and can
    // change the test's state before the importer's next call.
    void Record(RecordedCall call) {
        calls.push_back(std::move(call));
        if (afterCall) afterCall(calls.back());
    }
    int materials_ = 0;
};

}  // namespace vl::test
