#pragma once
// The viewer's command interface: one operation per command code, in code order.
// The command thread calls them; pointers point into the command block (or a copy
// of its fixed fields) and are valid only during the call. Counts and offsets have
// been checked against the block; what the arrays hold (indices, material words,
// numbers) has not.

namespace vl {

class IVellicor {
public:
    virtual void PrepareRendering() = 0;
    virtual void DoRendering(const float eye[3], const float direction[3], const float up[3], float fieldOfView,
                             const float vector[3], bool showProgress) = 0;
    virtual int AppendMaterial(const float ambient[3], const float diffuse[3], const float specular[3],
                               float diffuseFactor, float specularExponent, float reflectance, int reflectionBlur,
                               float refractionIndex, int refractionBlur, float opacity, bool hasTexture,
                               const char* texturePath, float bumpDepth) = 0;
    virtual void AppendPointLight(const float color[3], const float position[3]) = 0;
    virtual void AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                                 float innerAngle, float outerAngle) = 0;
    virtual void AppendDirectionalLight(const float color[3], const float direction[3]) = 0;
    // corners: 9 floats per triangle.
    virtual void AppendLEMLight(const float color[3], int triangleCount, const float* corners) = 0;
    // vertices: 10 floats each; triangles: 3 indices into this call's vertices, then the material word.
    virtual void AppendFaces(int vertexCount, const float* vertices, int triangleCount, const int* triangles) = 0;
    virtual void SetModelName(const wchar_t* name) = 0;
    virtual void StartBillboard() = 0;
    virtual void EndBillboard(const float pivot[3], const float direction[3]) = 0;
    virtual void StartStaticMesh() = 0;
    virtual void EndStaticMesh() = 0;
    virtual void SetBackgroundSettings(float northAngle, float latitude, float longitude, int year, int month, int day,
                                       int hour, int minute, int second, float timeZone) = 0;
    virtual void ShowMessage(const wchar_t* text) = 0;
    virtual void SetProgress(float progress) = 0;
    virtual bool GetCameraLink() = 0;
    virtual ~IVellicor() = default;
};

}  // namespace vl
