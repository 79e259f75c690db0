/*
 * Runs one import and holds the importer's shared helpers. Import resets the per-import state,
 * refuses early when a viewer was expected but is missing, and takes the census and its limits
 * before anything is sent. It then opens the texture folder and a command list and runs
 * ExportModel's phases, then reports what the walks met and checks the viewer once more. Every
 * walk counts work through Stopped, which calls AskStopCheck at intervals. MayEnter and Overran
 * guard each placement against the census, and only the first failure's text is kept.
 */
#include "extension/SkpImporter.h"

#include "extension/IpcInterface.h"
#include "platform/thread/ThreadPlatform.h"

#include <wx/intl.h>
#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vl {

using namespace vl::host;

// Only the first dictionary with a matching name is read. Its entries are merged into out,
// overwriting equal keys and leaving the others. It answers true even when no entry could be read,
// and false on a null entity, no dictionaries, or no match.
bool ReadAttributeDictionary(const std::string& name, const IEntity* entity, AttributeMap& out) {
    const IAttributeDictionaries* dictionaries = entity ? entity->AttributeDictionaries() : nullptr;
    if (!dictionaries) return false;
    for (int i = 0; i < dictionaries->Count(); ++i) {
        const IAttributeDictionary* d = dictionaries->Item(i);
        if (!d || d->Name() != name) continue;
        std::string key;
        HostValue value;
        for (int k = 0; k < d->Count(); ++k)
            if (d->Entry(k, key, value)) out[key] = value;
        return true;
    }
    return false;
}

// A missing key returns a reference to one static empty value, so the reference stays valid after
// the call.
const HostValue& Attribute(const AttributeMap& map, const std::string& key) {
    static const HostValue empty;
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

// A null element, a missing visibility answer, or a value of 0 or below all count as hidden.
bool IsEntityVisible(const IDrawingElement* element) {
    if (!element) return false;
    const auto visibility = element->Visibility();
    return visibility && *visibility > 0;
}

// The first behaviour of that name decides; later ones of the same name are never looked at.
bool IsAlwaysFaceCamera(const IComponentDefinition& definition) {
    std::string name;
    HostValue value;
    for (int i = 0; i < definition.BehaviourCount(); ++i)
        if (definition.Behaviour(i, name, value) && name == "AlwaysFaceCamera") return value.AsFlag();
    return false;
}

// The unsigned cast makes the shifts well defined for negative input. The high byte is ignored.
// Example: 0x00336699 gives 0x99=153, 0x66=102 and 0x33=51, so red 0.6, green 0.4 and blue 0.2.
std::array<float, 3> ColorFromPacked(std::int32_t packed) {
    const auto bits = static_cast<std::uint32_t>(packed);
    return {static_cast<float>(bits & 0xFF) / 255.0f, static_cast<float>((bits >> 8) & 0xFF) / 255.0f,
            static_cast<float>((bits >> 16) & 0xFF) / 255.0f};
}

// Example: a=(0,0,0), b=(1,0,0), c=(0,1,0) gives u=(1,0,0) and v=(0,1,0), a cross product of
// (0,0,1), and an area of 0.5. Collinear corners give 0.
float TriangleArea(const float a[3], const float b[3], const float c[3]) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}

namespace {

// Progress that moves by less than this is not sent: the viewer's gauge shows
// tenths, and a million batches would otherwise send a million updates.
constexpr float kProgressStep = 0.001f;
// Work between two stop checks: an entity visited, a triangle read or sent, each
// count 1 (about a microsecond at most), so the check comes every few milliseconds.
constexpr std::uint64_t kStopCheckInterval = 4096;

// A count at or above kCensusCap is written as "more than kCensusCap" rather than as the number
// itself.
std::string CountText(std::int64_t n) {
    return n >= kCensusCap ? "more than " + std::to_string(kCensusCap) : std::to_string(n);
}

}  // namespace

bool SkpImporter::Import(IHostDocument& document, IpcInterface* ipc, const std::string& temporaryRoot,
                         const std::string& title) {
    document_ = &document;
    ipc_ = ipc;
    refusal_.clear();
    failure_.clear();
    stopped_ = false;
    hadViewer_ = ipc_ && ipc_->HasViewer();
    // A null ipc is allowed: every send is guarded, so the walk runs without output. An ipc
    // without a viewer fails before the census.
    if (ipc_ && !hadViewer_) {
        failure_ = kNoViewerFailure;
        return false;
    }
    if (!TakeCensusOf(document)) return false;
    ReportLeftOut();
    // The folder is made only once the census has passed, so a refused document leaves nothing on
    // disk.
    temporaryFolder_.emplace(temporaryRoot);
    // Commands without an answer travel in lists: a model of small batches would
    // otherwise wait for the viewer three times per batch. The walk goes on while the
    // viewer takes in the list before.
    struct CommandList {
        explicit CommandList(IpcInterface* ipc) : ipc_(ipc) {
            if (ipc_) ipc_->BeginCommandList(true);
        }
        ~CommandList() {
            if (ipc_) ipc_->EndCommandList();
        }
        IpcInterface* ipc_;
    } list(ipc_);
    // The command list's destructor runs at return, after the folder is removed and the reports
    // are printed.
    if (ipc_) ipc_->SetModelName(title);
    const ICollection<ILayer>* layers = document.Layers();
    // The first layer is taken as the default layer that PassesLayerRule compares against.
    defaultLayer_ = layers ? layers->Item(0) : nullptr;
    const bool result = ExportModel();
    temporaryFolder_.reset();
    ReportCyclesMet();
    ReportChangesMet();
    // A viewer lost after the last check: the model did not arrive whole either.
    LostViewer();
    // A light refusal set during the export does not make this false; a stop or any noted failure
    // does.
    return result && !stopped_ && failure_.empty();
}

bool SkpImporter::AskStopCheck() {
    // The next check is scheduled from the current count: at work_ 4100, the next comes at 8196.
    // Stopped returns early once stopped_ is set, so a stop sticks.
    nextStopCheck_ = work_ + kStopCheckInterval;
    // A viewer that is gone takes nothing more: the rest of the walk would be wasted.
    stopped_ = LostViewer() || (stopCheck_ && stopCheck_());
    return stopped_;
}

bool SkpImporter::LostViewer() {
    // hadViewer_ is true only with a non-null ipc_, so the dereference is guarded. An import that
    // began without a viewer never fails here.
    if (!hadViewer_ || ipc_->HasViewer()) return false;
    if (failure_.empty())
        failure_ = "the viewer ended or stopped answering during the import; it did not receive the whole model";
    return true;
}

// Example: met 10, more 1, counted 10 gives met 11, which is over 10, so the import stops. The
// failure text and the stderr line come only on the first overrun; later overruns just stop again.
bool SkpImporter::Overran(std::int64_t& met, std::int64_t more, std::int64_t counted) {
    met += more;
    if (met <= counted) return false;
    if (failure_.empty()) {
        failure_ = "the document changed during the import: it holds more than the " +
                   std::to_string(census_.placements) + " placements and " + std::to_string(census_.triangles) +
                   " triangles counted before; the rest was left out";
        std::fprintf(stderr, "Vellicor: %s\n", failure_.c_str());
    }
    stopped_ = true;
    return true;
}

bool SkpImporter::MayEnter(const void* key, const void* placement, const IComponentDefinition* definition) {
    // ForEachChild has already skipped census-known cycles, so a key found on the path here means
    // the document changed.
    if (path_.count(key)) {
        // Found here, not by the census: the document changed since it was counted.
        // The walk goes on without it, but the model that arrives is not the document.
        if (cyclesMet_.insert(placement).second) {
            const std::string name = DisplayName(definition);
            if (failure_.empty())
                failure_ = "the document changed during the import: " + name +
                           " was placed inside itself; such placements were left out";
            auto note = std::find_if(cycleMetNotes_.begin(), cycleMetNotes_.end(),
                                     [&](const CycleNote& n) { return n.definition == name; });
            if (note == cycleMetNotes_.end())
                note = cycleMetNotes_.insert(cycleMetNotes_.end(), CycleNote{name, {}, 0});
            ++note->instances;
        }
        return false;
    }
    return !Overran(walkPlacements_, 1, census_.placements);
}

void SkpImporter::ReportCyclesMet() const {
    for (const CycleNote& note : cycleMetNotes_) {
        std::fprintf(stderr,
                     "Vellicor: %s was placed inside itself during the import: %lld such placement%s left out\n",
                     note.definition.c_str(), static_cast<long long>(note.instances),
                     note.instances == 1 ? " is" : "s are");
    }
}

void SkpImporter::ReportChangesMet() const {
    for (const ChangeNote& note : changeNotes_) {
        std::fprintf(stderr,
                     "Vellicor: %s changed during the import after it was first sent: %lld further placement%s it as it "
                     "was then\n",
                     DisplayName(note.definition).c_str(), static_cast<long long>(note.placements),
                     note.placements == 1 ? " shows" : "s show");
    }
}

// The facts are cached per definition pointer. A light needs the kAttributeDictionary dictionary
// with a "light-type" key. The returned reference stays valid as facts_ grows, since unordered_map
// keeps element references across rehashing.
const SkpImporter::DefinitionFacts& SkpImporter::FactsOf(const IComponentDefinition& definition) {
    auto [it, added] = facts_.try_emplace(&definition);
    if (added) {
        AttributeMap attributes;
        it->second.light =
            ReadAttributeDictionary(kAttributeDictionary, &definition, attributes) && attributes.count("light-type") > 0;
        it->second.lightType = Attribute(attributes, "light-type").AsText();
        it->second.facesCamera = IsAlwaysFaceCamera(definition);
    }
    return it->second;
}

bool SkpImporter::HoldsInside(const void* key, std::int64_t InsideFigures::*what) const {
    const auto it = census_.inside.find(key);
    // A key the census never saw answers true, so something added after the census is still
    // walked.
    return it == census_.inside.end() || it->second.*what > 0;
}

bool SkpImporter::TakeCensusOf(const IHostDocument& document) {
    // The census uses the same FactsOf cache the walks use later. Its stop callback counts census
    // work too, so a stop here ends Import with no refusal set.
    census_ = TakeCensus(
        document.Entities(), kMaxNesting,
        [this](const IComponentDefinition& definition) {
            const DefinitionFacts& facts = FactsOf(definition);
            return DefinitionTraits{facts.light, facts.facesCamera};
        },
        [this] { return Stopped(); });
    return !census_.stopped && FitsTheViewer();
}

bool SkpImporter::FitsTheViewer() {
    // The limits are tested in order and the first broken one sets the refusal. The memory test is
    // skipped when the platform answers 0. Example: 10,000,000 triangles in 1,000 batches need
    // 640,000,000 + 1,400,000 = 641,400,000 bytes, reported as 611 MB.
    if (census_.triangles > kMaxModelTriangles) {
        refusal_ = "the model has " + CountText(census_.triangles) + " triangles; the viewer holds at most " +
                   std::to_string(kMaxModelTriangles);
    } else if (census_.placements > kMaxModelPlacements) {
        refusal_ = "the model places components and groups " + CountText(census_.placements) +
                   " times; the viewer holds at most " + std::to_string(kMaxModelPlacements);
    } else if (const std::size_t memory = platform::PhysicalMemoryBytes(); memory > 0) {
        // Below the caps above, neither product nor sum can overflow.
        const std::int64_t needed = census_.triangles * kViewerBytesPerTriangle + census_.batches * kViewerBytesPerBatch;
        if (static_cast<std::uint64_t>(needed) > memory) {
            refusal_ = "the model needs about " + std::to_string(needed >> 20) + " MB in the viewer (" +
                       std::to_string(census_.triangles) + " triangles in up to " + std::to_string(census_.batches) +
                       " meshes); this machine has " + std::to_string(memory >> 20) + " MB";
        }
    }
    if (refusal_.empty()) return true;
    std::fprintf(stderr, "Vellicor: the model is not imported: %s\n", refusal_.c_str());
    return false;
}

// These are what the census left out before sending: cycles it found and placements nested past
// kMaxNesting.
void SkpImporter::ReportLeftOut() const {
    for (const CycleNote& note : census_.cycleNotes) {
        std::fprintf(stderr, "Vellicor: %s is placed inside itself (in %s): %lld such instance%s left out\n",
                     note.definition.c_str(), note.container.c_str(), static_cast<long long>(note.instances),
                     note.instances == 1 ? " is" : "s are");
    }
    if (census_.nesting > kMaxNesting) {
        std::fprintf(stderr,
                     "Vellicor: placements nest %lld levels deep; what lies deeper than %d levels is left out, "
                     "from %s on\n",
                     static_cast<long long>(census_.nesting), kMaxNesting, census_.firstTooDeep.c_str());
    }
}

void SkpImporter::ShowStatus(const char* text) {
    if (!ipc_) return;
    // Empty text sends an empty message, which clears the status, without a translation lookup.
    // Other text is translated and sent as UTF-8.
    const wxString translated = *text ? wxGetTranslation(wxString::FromUTF8(text)) : wxString();
    ipc_->ShowMessage(std::string(translated.utf8_str()));
}

void SkpImporter::SendProgress(bool last) {
    if (!ipc_) return;
    // Example: last sent 0.25 and now 0.2505 differ by 0.0005, below kProgressStep, so nothing is
    // sent. With last set, anything but an exact repeat is sent. A zero total reports 0.
    const double fraction = totalTriangles_ > 0 ? static_cast<double>(sentTriangles_) / totalTriangles_ : 0.0;
    const auto progress = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
    if (last ? progress == lastProgress_ : progress - lastProgress_ < kProgressStep) return;
    ipc_->SetProgress(progress);
    lastProgress_ = progress;
}

bool SkpImporter::ExportModel() {
    // The extension shows no windows of its own, so there is no busy cursor to show.
    textureWriter_ = document_->TextureWriter();
    textureWriter2_ = textureWriter_ ? document_->TextureWriter2() : nullptr;
    // Without the texture writer no handle, texture or mesh coordinate can be had.
    if (!textureWriter_) return true;

    // A stopped phase ends the import; the status and progress are cleared all the same.
    ShowStatus("Exporting materials...");
    ExportMaterials();
    // The bar is reset after materials so that the surface progress starts from 0 and SendProgress
    // measures from there.
    if (ipc_) ipc_->SetProgress(0.0f);
    lastProgress_ = 0.0f;
    if (!stopped_) {
        ShowStatus("Exporting sufaces...");
        ExportSurfaces();
    }
    if (!stopped_) {
        ShowStatus("Exporting lights...");
        InheritanceManager manager(textureWriter_);
        // Each phase gets a fresh manager and zeroed counters, so its placements are compared
        // against the census afresh.
        StartWalk();
        ExportLights(document_->Entities(), manager);
    }
    if (!stopped_) {
        ShowStatus("Exporting LEM lights...");
        InheritanceManager manager(textureWriter_);
        StartWalk();
        walkTriangles_ = 0;
        // Without a light-emitting material no face emits: nothing to walk for.
        if (!lemMaterials_.empty()) ExportLemLights(document_->Entities(), manager);
    }
    // The status and the bar are cleared whether or not a phase stopped.
    ShowStatus("");
    if (ipc_) ipc_->SetProgress(0.0f);
    return true;
}

bool SkpImporter::PassesLayerRule(const InheritanceManager& manager, const IEntities* container) const {
    const ILayer* layer = manager.CurrentLayer();
    if (!hiddenLayers_.count(layer)) return true;
    // A layer that is not hidden always passes. A hidden layer passes only when it is the default
    // layer and the container is not the document's top level.
    return container != document_->Entities() && layer == defaultLayer_;
}

}  // namespace vl
