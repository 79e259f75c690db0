/*
 * Walks the model's containers depth first with an explicit stack of frames instead of recursion;
 * each frame holds a container, the index of its next child and the figures summed so far. A node
 * map keyed by definition or group marks each one as on the path or done. A done one's figures are
 * added again at every later placement instead of being walked again, and one met while still on
 * the path is recorded as a cycle. After the walk, a second descent along a deepest chain names
 * the first placement past the nesting limit.
 */
#include "extension/ModelCensus.h"

#include <algorithm>
#include <unordered_map>

namespace vl {

using namespace vl::host;

namespace {

// Both at most kCensusCap.
std::int64_t Sum(std::int64_t a, std::int64_t b) { return a > kCensusCap - b ? kCensusCap : a + b; }

// The figures of one definition or group, inside included.
struct Figures {
    // Every figure stays at most kCensusCap, since all additions go through Sum.
    std::int64_t triangles = 0;
    std::int64_t placements = 0;
    std::int64_t lights = 0;
    std::int64_t billboards = 0;
    std::int64_t height = 0;  // levels of placements inside
};

// One entry of a container's children: its instances first, then its groups.
struct Child {
    const void* key = nullptr;        // the definition an instance places, or the group
    const void* placement = nullptr;  // the instance or the group
    const IEntities* entities = nullptr;
    // Null for a group, and for an instance whose definition is missing; such an instance then has
    // no key, and every caller skips it.
    const IComponentDefinition* definition = nullptr;
};

// Indices below the instance count pick an instance, and the rest pick a group at the index minus
// that count: with 2 instances and 3 groups, index 3 is group 1.
Child ChildAt(const IEntities* container, int index) {
    const auto* instances = container->ComponentInstances();
    // A negative count reads as zero, as in ChildCount, so both agree on where the groups begin.
    const int instanceCount = instances ? std::max(instances->Count(), 0) : 0;
    Child child;
    if (index < instanceCount) {
        const IComponentInstance* instance = instances->Item(index);
        child.placement = instance;
        child.definition = instance ? instance->Definition() : nullptr;
        if (child.definition) {
            child.key = child.definition;
            child.entities = child.definition->Entities();
        }
    } else if (const auto* groups = container->Groups()) {
        const IGroup* group = groups->Item(index - instanceCount);
        if (group) {
            child.key = group;
            child.placement = group;
            child.entities = group->Entities();
        }
    }
    return child;
}

int ChildCount(const IEntities* container) {
    const auto* instances = container->ComponentInstances();
    const auto* groups = container->Groups();
    return (instances ? std::max(instances->Count(), 0) : 0) + (groups ? std::max(groups->Count(), 0) : 0);
}

// The triangles of the container's own faces; false when stop said so on the way.
bool FaceTriangles(const IEntities* container, FunctionRef<bool()> stop, std::int64_t& count) {
    count = 0;
    if (const auto* faces = container->Faces()) {
        for (int i = 0; i < faces->Count(); ++i) {
            if (stop()) return false;
            const IFace* face = faces->Item(i);
            // A null face or mesh adds nothing, and a negative polygon count reads as zero.
            const IPolygonMesh* mesh = face ? face->PolygonMesh(kMeshNormals, nullptr) : nullptr;
            if (mesh) count = Sum(count, std::max(mesh->PolygonCount(), 0));
        }
    }
    return true;
}

}  // namespace

std::string DisplayName(const IComponentDefinition* definition) {
    if (!definition) return "a group";
    const std::string name = definition->Name();
    return name.empty() ? "an unnamed definition" : "\"" + name + "\"";
}

ModelCensus TakeCensus(const IEntities* model, std::int64_t nestingLimit,
                       FunctionRef<DefinitionTraits(const IComponentDefinition&)> traits, FunctionRef<bool()> stop) {
    ModelCensus census;
    if (!model) return census;

    enum class State { OnPath, Done };
    struct Node {
        State state = State::OnPath;
        Figures figures;
    };
    std::unordered_map<const void*, Node> nodes;
    struct Frame {
        const void* key;
        const IEntities* entities;
        const IComponentDefinition* definition;  // null for a group or the model
        int next = 0;
        int count = 0;
        DefinitionTraits placedAs;  // the traits of the definition placed here (none for a group)
        Figures figures;
    };
    std::vector<Frame> path;
    // The model's frame has no definition and no traits. Its key is the model's entities, which no
    // child key (a definition or a group) equals.
    path.push_back({model, model, nullptr, 0, ChildCount(model), {}, {}});
    // Enters the model's node as on the path (the default state) before any child is met.
    nodes[model];

    // Adds a finished child into its container: the placement itself counts once on top of its
    // inside, and once more as a light or billboard when its definition is one. Height grows by a
    // level, so a child of height 2 makes its container at least 3.
    const auto addChild = [](Figures& to, const Figures& child, DefinitionTraits placedAs) {
        to.triangles = Sum(to.triangles, child.triangles);
        to.placements = Sum(to.placements, Sum(child.placements, 1));
        to.lights = Sum(to.lights, Sum(child.lights, placedAs.light ? 1 : 0));
        to.billboards = Sum(to.billboards, Sum(child.billboards, placedAs.facesCamera ? 1 : 0));
        to.height = std::max(to.height, child.height + 1);
    };

    while (!path.empty()) {
        // stop is asked once per step. A stopped census keeps the inside and cycle entries filled
        // so far, and its totals stay zero.
        if (stop()) {
            census.stopped = true;
            return census;
        }
        Frame& frame = path.back();
        if (frame.next == frame.count) {
            // Every child is counted: the container's own faces, and it is done.
            std::int64_t faceTriangles = 0;
            if (!FaceTriangles(frame.entities, stop, faceTriangles)) {
                census.stopped = true;
                return census;
            }
            frame.figures.triangles = Sum(frame.figures.triangles, faceTriangles);
            Node& node = nodes[frame.key];
            node.state = State::Done;
            node.figures = frame.figures;
            census.inside[frame.key] = {node.figures.lights, node.figures.billboards};
            // Copied before pop_back, which destroys the frame it lives in. node stays valid
            // because unordered_map references survive insertion.
            const DefinitionTraits placedAs = frame.placedAs;
            path.pop_back();
            if (!path.empty()) addChild(path.back().figures, node.figures, placedAs);
            continue;
        }
        // next is advanced first, so a skipped child is not met again.
        const Child child = ChildAt(frame.entities, frame.next++);
        if (!child.key || !child.entities) continue;
        const DefinitionTraits placedAs = child.definition ? traits(*child.definition) : DefinitionTraits{};
        // A key not seen before gets a frame pushed. frame is not used after push_back, which may
        // move the stack.
        auto [it, added] = nodes.try_emplace(child.key);
        if (added) {
            path.push_back({child.key, child.entities, child.definition, 0, ChildCount(child.entities), placedAs, {}});
            continue;
        }
        // A definition already walked is not walked again: its kept figures are added at this
        // placement.
        if (it->second.state == State::Done) {
            addChild(frame.figures, it->second.figures, placedAs);
            continue;
        }
        // The child encloses this container already: a cycle, which every walk skips.
        census.cycles.insert(child.placement);
        // Notes are matched by display name, so definitions sharing a name share one note. The
        // container is where the first such instance was met; a group frame names itself "a
        // group".
        const std::string name = DisplayName(child.definition);
        auto note = std::find_if(census.cycleNotes.begin(), census.cycleNotes.end(),
                                 [&](const CycleNote& n) { return n.definition == name; });
        if (note == census.cycleNotes.end()) {
            census.cycleNotes.push_back({name, frame.key == model ? "the model" : DisplayName(frame.definition), 0});
            note = census.cycleNotes.end() - 1;
        }
        ++note->instances;
    }

    const Figures& total = nodes[model].figures;
    census.triangles = total.triangles;
    census.placements = total.placements;
    census.nesting = total.height;
    // One batch per top-level child, one per billboard placement, and one for the loose faces: 3
    // top-level children and 2 billboards give 6.
    census.batches = Sum(Sum(ChildCount(model), total.billboards), 1);
    if (census.nesting <= nestingLimit) return census;

    // Down the deepest chain to the first placement past the limit, to name it.
    const IEntities* container = model;
    std::int64_t height = total.height;
    // Each level steps into the first child whose height plus one equals the height still left,
    // which lies on a deepest chain; cycle placements are skipped, as the walk skipped them. With
    // a limit of 2 and height 4, levels 1 to 3 visit heights 3, 2 and 1, and the child at level 3
    // is named.
    for (std::int64_t level = 1; level <= nestingLimit + 1 && container; ++level) {
        const IEntities* deeper = nullptr;
        for (int i = 0, n = ChildCount(container); i < n && !deeper; ++i) {
            const Child child = ChildAt(container, i);
            if (!child.key || !child.entities || census.cycles.count(child.placement)) continue;
            const auto it = nodes.find(child.key);
            if (it == nodes.end() || it->second.figures.height + 1 != height) continue;
            deeper = child.entities;
            height = it->second.figures.height;
            if (level == nestingLimit + 1) census.firstTooDeep = DisplayName(child.definition);
        }
        container = deeper;
    }
    return census;
}

}  // namespace vl
