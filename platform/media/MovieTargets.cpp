#include "platform/media/MovieTargets.h"

#include "platform/fs/ReplacingFile.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace vl {
namespace {

struct Target {
    std::set<std::uint64_t> underWay;
    std::uint64_t named = 0;  // the claim whose file took the name last
};

struct Registry {
    std::mutex lock;
    std::uint64_t lastClaim = 0;               // guarded by lock
    std::map<std::string, Target> targets;     // guarded by lock; by the target's full name
};

// Never destroyed: a stopped movie may still be finished as the program ends.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// One name a target, however it was spelled.
std::string Key(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(target, error);
    if (error) full = target;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(full, error);
    return (error ? full.lexically_normal() : resolved).string();
}

void EndClaim(Registry& registry, const std::string& key, std::uint64_t claim) {
    const auto found = registry.targets.find(key);
    if (found == registry.targets.end()) return;
    found->second.underWay.erase(claim);
    // Without claims under way nothing older remains to give way to a newer one.
    if (found->second.underWay.empty()) registry.targets.erase(found);
}

}  // namespace

std::uint64_t MovieTargets::Begin(const std::filesystem::path& target) {
    const std::string key = Key(target);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const std::uint64_t claim = ++registry.lastClaim;
    registry.targets[key].underWay.insert(claim);
    return claim;
}

bool MovieTargets::Finish(std::uint64_t claim, platform::ReplacingFile& file) {
    const std::string key = Key(file.Target());
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    Target& target = registry.targets[key];
    const bool newer = target.named > claim || (!target.underWay.empty() && *target.underWay.rbegin() > claim);
    const bool named = newer ? file.CommitBeside() : file.Commit();
    if (named && !newer) target.named = claim;
    EndClaim(registry, key, claim);
    return named;
}

void MovieTargets::Drop(std::uint64_t claim, const std::filesystem::path& target) {
    const std::string key = Key(target);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    EndClaim(registry, key, claim);
}

}  // namespace vl
