/*
 * Implements the in-memory objects' answers: dictionary reads and writes, the single options
 * provider, 1-based mesh lookups, bounds centres, and a texture writer that maps keys to handles
 * and copies texture files. Each failing flag turns the matching request into null, false or an
 * empty optional instead of the normal answer. The texture writer's Register and HandleOf methods
 * derive the same key from a face side, instance or group, so asking after registering returns the
 * handle that registering gave, and anything not registered answers 0. WriteImage turns a handle
 * back into its material and copies that material's texture file under a size bound and a stop
 * check.
 */
#include "platform/hostdoc/MemoryDocument.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::hostdoc {

// The range check comes before the counter, so entriesRead counts only reads that returned an
// entry.
bool MemDictionary::Entry(int index, std::string& key, HostValue& value) const {
    if (index < 0 || index >= Count()) return false;
    ++entriesRead;
    key = entries[static_cast<std::size_t>(index)].first;
    value = entries[static_cast<std::size_t>(index)].second;
    return true;
}

// An existing key keeps its position and only gets the new value; an unknown key is appended, so
// entry order is first-set order and keys stay unique.
void MemDictionary::Set(const std::string& key, HostValue value) {
    for (auto& [k, v] : entries) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries.emplace_back(key, std::move(value));
}

// Finds or creates a dictionary by name. A new one goes into both owned_ (which holds it) and the
// collection the importer reads; the returned reference stays valid as more are added because
// unique_ptr objects do not move when the vector grows.
MemDictionary& MemAttributes::Dictionary(const std::string& name) {
    for (auto& d : owned_)
        if (d->name == name) return *d;
    owned_.push_back(std::make_unique<MemDictionary>());
    owned_.back()->name = name;
    dictionaries_.items.push_back(owned_.back().get());
    return *owned_.back();
}

std::optional<HostValue> MemOptions::Value(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

// The same object serves as manager and as its only provider; any other provider name finds
// nothing.
const IOptionsProvider* MemOptions::Provider(const std::string& name) const {
    return name == "RenderingOptions" ? this : nullptr;
}

// Visible or not reads 1 or 0, which fits the greater-than-0-means-visible rule of
// IDrawingElement.
std::optional<int> MemDrawingElement::Visibility() const {
    if (failing) return std::nullopt;
    return visible ? 1 : 0;
}

// An element with nothing placed, such as a face's, answers the origin.
std::optional<Point3> MemDrawingElement::BoundsPoint() const {
    if (failing) return std::nullopt;
    return placed ? placed->BoundsCentre() : Point3{};
}

// Corners are stored flat, three per polygon: polygon 2, corner 3 reads corners[5]. The stored
// sign, which marks a hidden edge, is passed through unchanged.
std::optional<int> MemMesh::Corner(int polygon, int corner) const {
    if (polygon < 1 || polygon > PolygonCount() || corner < 1 || corner > 3) return std::nullopt;
    return corners[static_cast<std::size_t>(polygon - 1) * 3 + static_cast<std::size_t>(corner - 1)];
}

// Index 1 reads v[0]. An empty vector answers every index with an empty optional, which is how a
// mesh built without normals or UVs answers for them.
std::optional<Point3> MemMesh::At(const std::vector<Point3>& v, int i) {
    if (i < 1 || i > static_cast<int>(v.size())) return std::nullopt;
    return v[static_cast<std::size_t>(i - 1)];
}

// A failing request clears the out pointer as well as returning false; otherwise a side with no
// material answers null with true.
bool MemFace::FrontMaterial(const IMaterial*& material) const {
    material = failingMaterials ? nullptr : front;
    return !failingMaterials;
}

bool MemFace::BackMaterial(const IMaterial*& material) const {
    material = failingMaterials ? nullptr : back;
    return !failingMaterials;
}

// The arguments are ignored; failingMesh makes this and PolygonMesh fail together.
const ITextureCoordinates* MemFace::TextureCoordinates(bool, bool, const ITextureWriter2*, TextureHandle) const {
    return failingMesh ? nullptr : &uvs;
}

const IPolygonMesh* MemFace::PolygonMesh(int, const ITextureCoordinates*) const {
    return failingMesh ? nullptr : &mesh;
}

// Starting lo at +infinity and hi at -infinity lets the first point set both. Points (0,0,0) and
// (2,4,6) give (1,2,3). Only faces directly in this container are looked at, not those inside its
// groups or instances; with no face points the answer is the origin.
Point3 MemEntities::BoundsCentre() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    bool any = false;
    for (const MemFace* f : faces.items) {
        for (const Point3& p : f->mesh.points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            any = true;
        }
    }
    if (!any) return {};
    return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
}

// Reads like MemDictionary::Entry but counts nothing.
bool MemDefinition::Behaviour(int index, std::string& name, HostValue& value) const {
    if (index < 0 || index >= BehaviourCount()) return false;
    name = behaviours[static_cast<std::size_t>(index)].first;
    value = behaviours[static_cast<std::size_t>(index)].second;
    return true;
}

// A null key gets 0, so a side or element without a material is never registered. A key seen
// before gets its earlier handle; a new key gets its 1-based position in materials_, so the first
// handle is 1 and a registered key never answers 0.
TextureHandle MemTextureWriter::Register(const void* key, const IMaterial* material) {
    if (!key) return 0;
    if (TextureHandle h = Find(key)) return h;
    materials_.push_back(material);
    const auto h = static_cast<TextureHandle>(materials_.size());
    handles_[key] = h;
    return h;
}

// 0 is the answer for a key never registered.
TextureHandle MemTextureWriter::Find(const void* key) const {
    auto it = handles_.find(key);
    return it == handles_.end() ? 0 : it->second;
}

// A distorted face side is keyed by the face's address (the back side by the
// byte after it), everything else by its material.
const void* MemTextureWriter::KeyOf(const IFace* face, bool front, const IMaterial* material) {
    // Only a MemFace can carry ownTextureMapping; any other IFace is keyed by its material.
    const auto* mem = dynamic_cast<const MemFace*>(face);
    if (mem && mem->ownTextureMapping) return reinterpret_cast<const char*>(face) + (front ? 0 : 1);
    return material;
}

// The request's result is ignored: a failing request leaves the material null, which then keys to
// 0. A null face also gives null.
static const IMaterial* SideMaterial(const IFace* face, bool front) {
    const IMaterial* material = nullptr;
    if (face) front ? face->FrontMaterial(material) : face->BackMaterial(material);
    return material;
}

// An element without a material, or a null element, gives null.
static const IMaterial* ElementMaterial(const IDrawingElement* element) {
    return element && element->HasMaterial() ? element->Material() : nullptr;
}

// RegisterFaceSide and HandleOfFaceSide compute the key the same way, so they agree while the
// face's material and mapping stay unchanged.
TextureHandle MemTextureWriter::RegisterFaceSide(const IFace* face, bool front) {
    const IMaterial* material = SideMaterial(face, front);
    return Register(KeyOf(face, front, material), material);
}

// Instances and groups are keyed by their material alone, so an instance, a group and an
// undistorted face side with the same material share one handle.
TextureHandle MemTextureWriter::RegisterInstance(const IComponentInstance* instance) {
    const IMaterial* material = ElementMaterial(instance ? instance->DrawingElement() : nullptr);
    return Register(material, material);
}

TextureHandle MemTextureWriter::RegisterGroup(const IGroup* group) {
    const IMaterial* material = ElementMaterial(group ? group->DrawingElement() : nullptr);
    return Register(material, material);
}

TextureHandle MemTextureWriter::HandleOfFaceSide(const IFace* face, bool front) const {
    return Find(KeyOf(face, front, SideMaterial(face, front)));
}

TextureHandle MemTextureWriter::HandleOfInstance(const IComponentInstance* instance) const {
    return Find(ElementMaterial(instance ? instance->DrawingElement() : nullptr));
}

TextureHandle MemTextureWriter::HandleOfGroup(const IGroup* group) const {
    return Find(ElementMaterial(group ? group->DrawingElement() : nullptr));
}

namespace {

// Closes the descriptor on every return path; a failed open's -1 is not closed.
struct FileDescriptor {
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// A piece of a copy: long enough that the copy runs at the disk's pace, short
// enough that a stop is heard within milliseconds.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Copies source to a new file at target, a piece at a time; false (and no target
// left) when source is not a regular file of at most maxBytes, target exists, a
// read or write fails, or stop says so.
bool CopyBoundedFile(const std::string& source, const std::string& target, std::uint64_t maxBytes,
                     const std::function<bool()>& stop) {
    // Not blocking: a FIFO put in the file's place would otherwise hold the open
    // until a writer comes.
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // fstat works on the opened descriptor, so the type and size checked belong to the file that
    // will be read. The check runs before the target is created, so a source that is too large
    // leaves no target.
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > maxBytes)
        return false;
    // O_EXCL makes an existing target fail here. No target is created at this point, and the later
    // unlink is never reached, so an existing file is left alone.
    const FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return false;
    std::uint64_t copied = 0;
    bool done = false;
    for (;;) {
        // A null offset makes sendfile read from and advance the source's own file offset, at most
        // one piece per call.
        const ssize_t n = ::sendfile(out.fd, in.fd, nullptr, kCopyPiece);
        if (n < 0 && errno == EINTR) continue;
        // 0 bytes means the end of the source: the only way the copy counts as done.
        if (n == 0) {
            done = true;
            break;
        }
        // Any other error leaves done false, so the partial target is removed below.
        if (n < 0) break;
        copied += static_cast<std::uint64_t>(n);
        // A file that grows while it is copied is held to the same bound.
        if (copied > maxBytes || (stop && stop())) break;
    }
    if (!done) ::unlink(target.c_str());
    return done;
}

}  // namespace

// Handles run from 1 to the number registered; 0, negative and unknown handles write nothing.
bool MemTextureWriter::WriteImage(TextureHandle handle, const std::string& path, std::uint64_t maxBytes,
                                  const std::function<bool()>& stop) {
    if (handle < 1 || handle > static_cast<TextureHandle>(materials_.size())) return false;
    const IMaterial* material = materials_[static_cast<std::size_t>(handle - 1)];
    // A missing material or texture gives no source name and so no write; writes counts only
    // successful copies.
    const ITexture* texture = material ? material->Texture() : nullptr;
    const auto source = texture ? texture->FileName() : std::nullopt;
    if (!source || !CopyBoundedFile(*source, path, maxBytes, stop)) return false;
    ++writes;
    return true;
}

// The default layer is added first, so it is item 0 of the layers, and the two face colour options
// are set so a document read without the builder's colours still answers them.
MemDocument::MemDocument() {
    ownedLayers.push_back(std::make_unique<MemLayer>());
    ownedLayers.back()->name = "Layer0";
    layers.items.push_back(ownedLayers.back().get());
    options.values["FaceFrontColor"] = HostValue(std::int32_t{0xFFFFFF});
    options.values["FaceBackColor"] = HostValue(std::int32_t{0xC0C0C0});
}

}  // namespace vl::hostdoc
