/*
 * Tracks what nested drawing elements pass down while a model is walked: the composed transform,
 * the layer, and front and back materials with their texture handles. PushEntry adds one entry to
 * each of four parallel stacks. PushElement, PushFace and the methods that call them always reach
 * PushEntry, pushing empty values where nothing applies, so each of them is matched by one Pop.
 * The Current queries read the innermost entry holding a layer or material, and ResetTransform
 * clears only the transform stack.
 */
#include "extension/InheritanceManager.h"

namespace vl {

Matrix4 ToMatrix(const host::Transform& t) {
    Matrix4 m;
    // Copies the 16 values in their stored order, narrowing each to float.
    for (std::size_t i = 0; i < 16; ++i) m.m[i] = static_cast<float>(t[i]);
    return m;
}

InheritanceManager::InheritanceManager(host::ITextureWriter* textureWriter) : textureWriter_(textureWriter) {}

void InheritanceManager::ResetTransform() {
    transforms_.clear();
}

void InheritanceManager::PushTransform(const Matrix4& local) {
    // Composes the new local matrix with the enclosing one, local on the left; over an empty stack
    // the enclosing matrix is the identity.
    transforms_.push_back(local * CurrentTransform());
}

void InheritanceManager::PushEntry(const Matrix4& local, const host::ILayer* layer, Side front, Side back) {
    PushTransform(local);
    layers_.push_back(layer);
    front_.push_back(front);
    back_.push_back(back);
}

bool InheritanceManager::PushElement(const std::optional<host::Transform>& transform,
                                     const host::IDrawingElement* element, host::TextureHandle handle) {
    if (!transform || !element) {
        // An empty entry is pushed even on failure so that the caller's Pop stays matched; false
        // tells the caller the element was not read.
        PushEntry(Matrix4::Identity(), nullptr, {}, {});
        return false;
    }
    Side side;
    if (element->HasMaterial()) {
        side.material = element->Material();
        // A handle is kept only beside a material; with no material the handle is 0.
        side.handle = side.material ? handle : 0;
    }
    // The element's one material serves both sides.
    PushEntry(ToMatrix(*transform), element->Layer(), side, side);
    return true;
}

bool InheritanceManager::PushComponentInstance(const host::IComponentInstance& instance) {
    // Without a texture writer every handle is 0.
    const host::TextureHandle handle = textureWriter_ ? textureWriter_->HandleOfInstance(&instance) : 0;
    return PushElement(instance.InstanceTransform(), instance.DrawingElement(), handle);
}

bool InheritanceManager::PushGroup(const host::IGroup& group) {
    const host::TextureHandle handle = textureWriter_ ? textureWriter_->HandleOfGroup(&group) : 0;
    return PushElement(group.GroupTransform(), group.DrawingElement(), handle);
}

bool InheritanceManager::PushFace(const host::IFace& face) {
    const host::IDrawingElement* element = face.DrawingElement();
    Side front, back;
    // FrontMaterial fills front.material and answers whether it did; when it answers false or
    // gives null, the side is cleared so that Innermost passes over it.
    if (face.FrontMaterial(front.material) && front.material)
        front.handle = textureWriter_ ? textureWriter_->HandleOfFaceSide(&face, true) : 0;
    else
        front.material = nullptr;
    if (face.BackMaterial(back.material) && back.material)
        back.handle = textureWriter_ ? textureWriter_->HandleOfFaceSide(&face, false) : 0;
    else
        back.material = nullptr;
    // Faces add no transform of their own, so the identity is pushed to keep the stacks aligned.
    PushEntry(Matrix4::Identity(), element ? element->Layer() : nullptr, front, back);
    // The entry is pushed even when the face has no element; the answer only reports that.
    return element != nullptr;
}

void InheritanceManager::Pop() {
    // After ResetTransform the transform stack is shorter than the others.
    if (!transforms_.empty()) transforms_.pop_back();
    if (!layers_.empty()) layers_.pop_back();
    if (!front_.empty()) front_.pop_back();
    if (!back_.empty()) back_.pop_back();
}

Matrix4 InheritanceManager::CurrentTransform() const {
    return transforms_.empty() ? Matrix4::Identity() : transforms_.back();
}

int InheritanceManager::Innermost(const std::vector<Side>& stack, const host::IMaterial*& material,
                                  host::TextureHandle& handle) {
    // Searches from the top down, so the nearest enclosing material wins: with [M, empty, empty]
    // it answers index 0 and M.
    for (int i = static_cast<int>(stack.size()) - 1; i >= 0; --i) {
        const Side& s = stack[static_cast<std::size_t>(i)];
        if (s.material) {
            material = s.material;
            handle = s.handle;
            return i;
        }
    }
    // With no material anywhere both outputs are cleared and the answer is -1.
    material = nullptr;
    handle = 0;
    return -1;
}

int InheritanceManager::CurrentMaterial(const host::IMaterial*& material, host::TextureHandle& handle) const {
    return Innermost(front_, material, handle);
}

int InheritanceManager::CurrentBackMaterial(const host::IMaterial*& material, host::TextureHandle& handle) const {
    return Innermost(back_, material, handle);
}

const host::ILayer* InheritanceManager::CurrentLayer() const {
    // The innermost non-null layer wins; entries pushed without a layer are passed over.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

}  // namespace vl
