#pragma once
// Where a model's meshes and their intake lists live: large blocks, each faulted
// in when it is made (by several threads once blocks are large), shared by every
// mesh of the process. A model of a million small meshes would otherwise take
// them from the heap a page fault at a time on the command thread, with a heap
// record each; most of its intake went to the kernel's faults. Two pools, so that
// the intake, which the scene build frees, never holds a block beside the meshes
// that stay. A request larger than kLargestInBlock comes from the ordinary heap.
// A block goes back to the system once everything in it is freed. Any thread may
// allocate and free.

#include <cstddef>
#include <new>

namespace vl {

namespace intake_arena {

enum class Pool { Intake, Meshes };

inline constexpr std::size_t kLargestInBlock = std::size_t{1} << 20;

// bytes aligned to 16 (at most); throws std::bad_alloc when no memory is left.
void* Allocate(Pool pool, std::size_t bytes);
// p from Allocate with the same pool and bytes.
void Free(Pool pool, void* p, std::size_t bytes) noexcept;
// The bytes in use in the pool's blocks now; for tests.
std::size_t BytesInUse(Pool pool);

}  // namespace intake_arena

// The allocator of a pool. Stateless: everything in a pool shares it, so lists
// swap and move freely.
template <class T, intake_arena::Pool P>
struct ArenaAllocator {
    static_assert(alignof(T) <= 16);
    using value_type = T;
    template <class U>
    struct rebind {
        using other = ArenaAllocator<U, P>;
    };

    ArenaAllocator() = default;
    template <class U>
    ArenaAllocator(const ArenaAllocator<U, P>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(intake_arena::Allocate(P, n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { intake_arena::Free(P, p, n * sizeof(T)); }

    template <class U>
    bool operator==(const ArenaAllocator<U, P>&) const noexcept {
        return true;
    }
};

template <class T>
using IntakeAllocator = ArenaAllocator<T, intake_arena::Pool::Intake>;
template <class T>
using MeshAllocator = ArenaAllocator<T, intake_arena::Pool::Meshes>;

}  // namespace vl
