#pragma once
// What the importer learns about a document before it sends anything: how many
// triangles, placements and batches its walks can produce, which instances place
// a definition inside itself, and how deep placements nest. Each definition and
// group is walked once (its figures are kept and added again wherever it is
// placed), without recursion, so a definition placed a million times or a chain
// nested a hundred thousand deep costs neither repetition nor stack. Host thread only.
//
// Cycles: the walk follows instances, then groups, in the order the importer's
// walks do. An instance met while its definition already encloses it closes a
// cycle; every walk of the importer skips that instance, so what remains is a
// tree of finite size whose figures the census gives exactly.

#include "common/FunctionRef.h"
#include "platform/hostdoc/HostDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vl {

// Figures beyond this read as this: a census never overflows.
inline constexpr std::int64_t kCensusCap = std::int64_t{1} << 62;

// What the census asks of a definition.
struct DefinitionTraits {
    bool light = false;        // a light, never geometry
    bool facesCamera = false;  // its instances are billboards
};

// What a definition or group holds inside, placements counted again.
struct InsideFigures {
    std::int64_t lights = 0;      // instances of light definitions
    std::int64_t billboards = 0;  // instances of definitions that face the camera
};

// The definitions placed inside themselves, for the message.
struct CycleNote {
    std::string definition;  // the definition the skipped instances place
    std::string container;   // where the first of them sits
    std::int64_t instances = 0;
};

struct ModelCensus {
    // Polygons of every face, a definition's again for each placement of it
    // (visibility, layers, lights and billboards are not considered: what is sent
    // is at most this).
    std::int64_t triangles = 0;
    // Instances and groups, each placement of a definition adding its inside again.
    std::int64_t placements = 0;
    // Batches the surface phase sends at most: one per top-level placement, one per
    // placed instance of a definition that always faces the camera, the loose faces
    // (a placement of millions of vertices goes on in further meshes, which its
    // triangles outweigh).
    std::int64_t batches = 0;
    // Levels of placements below the model at the deepest (a top-level instance is 1).
    std::int64_t nesting = 0;
    // When nesting passes the limit given: the first placement (a definition's name)
    // beyond it, and where that chain starts at the top level.
    std::string firstTooDeep;
    // Per definition (keyed by the definition) and group: what is inside, so a walk
    // for lights or billboards passes by what holds none.
    std::unordered_map<const void*, InsideFigures> inside;
    // Instances (or groups, from a host that shares them) the walks skip, and what they place.
    std::unordered_set<const void*> cycles;
    std::vector<CycleNote> cycleNotes;
    // The census was stopped (stop answered true): the figures are incomplete.
    bool stopped = false;
};

// A definition or group as a message names it.
std::string DisplayName(const host::IComponentDefinition* definition);

// Counts the document below model. traits tells lights and billboards apart; stop is
// asked at every step (a child or a face), and true ends the census.
ModelCensus TakeCensus(const host::IEntities* model, std::int64_t nestingLimit,
                       FunctionRef<DefinitionTraits(const host::IComponentDefinition&)> traits,
                       FunctionRef<bool()> stop);

}  // namespace vl
