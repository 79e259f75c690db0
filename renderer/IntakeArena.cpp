#include "renderer/IntakeArena.h"

#include "platform/thread/LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>

namespace vl::intake_arena {
namespace {

constexpr std::size_t kAlignment = 16;
constexpr std::size_t kSmallestBlock = std::size_t{2} << 20;
// A block is at most this large, so the unused end of the last one stays small
// beside the model that filled the ones before.
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

struct Block {
    platform::LargeBlock memory;
    std::size_t used = 0;  // handed out from the start, never given back in the middle
    std::size_t live = 0;  // bytes not yet freed
};

struct Arena {
    std::mutex mutex;
    std::map<std::uintptr_t, Block> blocks;  // by start address
    Block* current = nullptr;
    std::size_t live = 0;
};

// Made once, never destroyed: lists may be freed by objects that outlive statics.
Arena& TheArena(Pool pool) {
    static Arena* intake = new Arena;
    static Arena* meshes = new Arena;
    return pool == Pool::Intake ? *intake : *meshes;
}

std::size_t Rounded(std::size_t bytes) { return std::max(kAlignment, (bytes + kAlignment - 1) / kAlignment * kAlignment); }

}  // namespace

void* Allocate(Pool pool, std::size_t bytes) {
    if (bytes > kLargestInBlock) return ::operator new(bytes);
    bytes = Rounded(bytes);
    Arena& arena = TheArena(pool);
    std::lock_guard lock(arena.mutex);
    Block* block = arena.current;
    if (block == nullptr || block->memory.Size() - block->used < bytes) {
        // Blocks grow with what the arena holds: a small model takes small ones.
        const std::size_t size = std::clamp(arena.live / 16, kSmallestBlock, kLargestBlock);
        platform::LargeBlock memory(size);
        const auto start = reinterpret_cast<std::uintptr_t>(memory.Data());
        // The block before stays until its last list is freed.
        block = &arena.blocks.emplace(start, Block{std::move(memory)}).first->second;
        arena.current = block;
    }
    void* p = static_cast<char*>(block->memory.Data()) + block->used;
    block->used += bytes;
    block->live += bytes;
    arena.live += bytes;
    return p;
}

void Free(Pool pool, void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes > kLargestInBlock) {
        ::operator delete(p);
        return;
    }
    bytes = Rounded(bytes);
    Arena& arena = TheArena(pool);
    std::lock_guard lock(arena.mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    auto it = arena.blocks.upper_bound(address);
    // Not in a block (never happens): kept rather than handed out twice.
    if (it == arena.blocks.begin() || address - std::prev(it)->first >= std::prev(it)->second.memory.Size()) return;
    Block& block = std::prev(it)->second;
    block.live -= std::min(bytes, block.live);
    arena.live -= std::min(bytes, arena.live);
    if (block.live != 0) return;
    if (&block == arena.current) {
        // A small block is kept for the next lists, so a list made and freed again
        // and again does not fault a block in each time.
        if (block.memory.Size() <= kSmallestBlock) {
            block.used = 0;
            return;
        }
        arena.current = nullptr;
    }
    arena.blocks.erase(std::prev(it));
}

std::size_t BytesInUse(Pool pool) {
    Arena& arena = TheArena(pool);
    std::lock_guard lock(arena.mutex);
    return arena.live;
}

}  // namespace vl::intake_arena
