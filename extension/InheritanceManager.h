#pragma once
// What inner entities inherit from outer ones while the importer descends
// through instances, groups and faces: the accumulated transform, the front and
// back materials with their texture handles, and the layer. One entry per push
// on every stack; every Push is matched by a Pop in the walk that made it.
// A copy starts a batch with the surrounding materials and layer but, after
// ResetTransform, its own coordinate system. Host thread only.

#include "platform/hostdoc/HostDocument.h"
#include "extension/Matrix4.h"

#include <vector>

namespace vl {

class InheritanceManager {
public:
    explicit InheritanceManager(host::ITextureWriter* textureWriter);
    InheritanceManager(const InheritanceManager&) = default;
    InheritanceManager& operator=(const InheritanceManager&) = default;
    ~InheritanceManager() = default;

    void ResetTransform();
    void PushTransform(const Matrix4& local);
    // Each push adds one entry to every stack, also when the host fails to answer
    // (identity, no material, no layer); it returns false then, and the caller
    // skips the entity (and still pops).
    bool PushComponentInstance(const host::IComponentInstance& instance);
    bool PushGroup(const host::IGroup& group);
    bool PushFace(const host::IFace& face);
    void Pop();

    Matrix4 CurrentTransform() const;
    // The innermost material and its handle; the stack position, or -1 with none.
    int CurrentMaterial(const host::IMaterial*& material, host::TextureHandle& handle) const;
    int CurrentBackMaterial(const host::IMaterial*& material, host::TextureHandle& handle) const;
    // The innermost layer, or null.
    const host::ILayer* CurrentLayer() const;

private:
    struct Side {
        const host::IMaterial* material = nullptr;
        host::TextureHandle handle = 0;
    };
    bool PushElement(const std::optional<host::Transform>& transform, const host::IDrawingElement* element,
                     host::TextureHandle handle);
    void PushEntry(const Matrix4& local, const host::ILayer* layer, Side front, Side back);
    static int Innermost(const std::vector<Side>& stack, const host::IMaterial*& material,
                         host::TextureHandle& handle);

    std::vector<Matrix4> transforms_;
    std::vector<const host::ILayer*> layers_;
    std::vector<Side> front_;
    std::vector<Side> back_;
    host::ITextureWriter* textureWriter_;
};

// A host transform (16 doubles) as the importer's float matrix.
Matrix4 ToMatrix(const host::Transform& t);

}  // namespace vl
