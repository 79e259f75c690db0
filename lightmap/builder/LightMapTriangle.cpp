#include "lightmap/builder/LightMapTriangle.h"

#include "platform/thread/LargeBlock.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace vl {
namespace {

constexpr std::size_t kRecord = sizeof(LightMapTriangle);
// Without a reservation the arena grows by one large page at a time.
constexpr std::size_t kRecordsPerBlock = (std::size_t{2} << 20) / kRecord;

// Records are handed out from the newest block, front to back; deleted ones are
// kept on a list (linked through their own first bytes) and handed out first.
class TriangleArena {
public:
    void Reserve(std::size_t count) {
        std::lock_guard guard(lock_);
        if (count > static_cast<std::size_t>(end_ - next_) / kRecord) AddBlock(count);
    }

    void* Take() {
        void* record;
        Take(1, &record);
        return record;
    }

    // count records into out; all or none (std::bad_alloc).
    void Take(std::size_t count, void** out) {
        std::lock_guard guard(lock_);
        std::size_t taken = 0;
        try {
            for (; taken < count; ++taken) {
                if (deleted_ != nullptr) {
                    out[taken] = deleted_;
                    deleted_ = *static_cast<void**>(deleted_);
                    continue;
                }
                if (next_ == end_) AddBlock(std::max(kRecordsPerBlock, count - taken));
                out[taken] = next_;
                next_ += kRecord;
            }
        } catch (...) {
            for (std::size_t k = 0; k < taken; ++k) {
                *static_cast<void**>(out[k]) = deleted_;
                deleted_ = out[k];
            }
            throw;
        }
        live_ += count;
    }

    void Give(void* record) noexcept {
        std::lock_guard guard(lock_);
        *static_cast<void**>(record) = deleted_;
        deleted_ = record;
        if (--live_ > 0) return;
        // The last record of a bake (or a test) is gone: the blocks go too.
        blocks_.clear();
        next_ = end_ = nullptr;
        deleted_ = nullptr;
    }

private:
    void AddBlock(std::size_t records) {
        blocks_.reserve(blocks_.size() + 1);  // no throw once the block exists
        platform::LargeBlock block(records * kRecord);
        next_ = static_cast<char*>(block.Data());
        end_ = next_ + block.Size() / kRecord * kRecord;
        blocks_.push_back(std::move(block));
    }

    std::mutex lock_;
    std::vector<platform::LargeBlock> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    void* deleted_ = nullptr;
    std::size_t live_ = 0;
};

// Never destroyed: records may outlive every other static object.
TriangleArena& Arena() {
    static TriangleArena* arena = new TriangleArena;
    return *arena;
}

}  // namespace

void LightMapTriangle::Reserve(std::size_t count) { Arena().Reserve(count); }

void* LightMapTriangle::operator new(std::size_t) { return Arena().Take(); }

void LightMapTriangle::MakeMany(std::size_t count, std::vector<std::unique_ptr<LightMapTriangle>>& out) {
    std::vector<void*> records(count);
    out.reserve(out.size() + count);
    Arena().Take(count, records.data());
    for (void* record : records) out.emplace_back(::new (record) LightMapTriangle);
}

void LightMapTriangle::operator delete(void* record) noexcept {
    if (record != nullptr) Arena().Give(record);
}

}  // namespace vl
