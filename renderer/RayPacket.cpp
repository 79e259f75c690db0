/*
 * Allocates every worker's packets as one aligned block and gives each worker a list of pointers
 * into its own slice. Allocate frees the old pool, reserves each list and then lets Reset fill
 * them. Free empties the lists before it releases the block.
 */
#include "renderer/RayPacket.h"

#include <new>

namespace vl {

void RayPacketPool::AlignedDelete::operator()(RayPacket* p) const {
    ::operator delete(p, std::align_val_t{alignof(RayPacket)});
}

bool RayPacketPool::Allocate(int workers, int perWorker) {
    Free();
    if (workers <= 0 || workers > kMaxWorkers || perWorker <= 0) return false;
    const std::size_t count = static_cast<std::size_t>(workers) * static_cast<std::size_t>(perWorker);
    // The nothrow form returns null instead of throwing, and AlignedDelete must free the block
    // with the same alignment.
    void* block = ::operator new(count * sizeof(RayPacket), std::align_val_t{alignof(RayPacket)}, std::nothrow);
    if (block == nullptr) return false;
    try {
        // Reserving up front means Reset's push_backs do not allocate.
        for (int k = 0; k < workers; ++k) lists_[k].packets.reserve(static_cast<std::size_t>(perWorker));
    } catch (const std::bad_alloc&) {
        ::operator delete(block, std::align_val_t{alignof(RayPacket)});
        // Releasing every list leaves the pool empty on failure.
        for (auto& list : lists_) list.packets = {};
        return false;
    }
    packets_.reset(static_cast<RayPacket*>(block));
    workers_ = workers;
    perWorker_ = perWorker;
    Reset();
    return true;
}

void RayPacketPool::Free() {
    for (auto& list : lists_) list.packets = {};
    packets_.reset();
    workers_ = 0;
    perWorker_ = 0;
}

void RayPacketPool::Reset() {
    for (auto& list : lists_) list.packets.clear();
    RayPacket* base = packets_.get();
    if (base == nullptr) return;
    for (int k = 0; k < workers_; ++k) {
        // For example, with perWorker 1024, worker 1 gets base+1024 to base+2047. They are pushed
        // in ascending order, so Take hands out the highest first.
        for (int i = 0; i < perWorker_; ++i) lists_[k].packets.push_back(base + static_cast<std::size_t>(k) * perWorker_ + i);
    }
}

}  // namespace vl
