#pragma once
// Growable array whose storage is 16-byte aligned, so Embree can read vertex and
// index records in place with vector loads. Elements are trivially copyable.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vl {

template <class T>
class AlignedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t kAlignment = 16;

    AlignedArray() = default;
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept { Swap(other); }
    AlignedArray& operator=(AlignedArray&& other) noexcept {
        if (this != &other) {
            Free();
            Swap(other);
        }
        return *this;
    }
    ~AlignedArray() { Free(); }

    // Sizes the array to n elements; new elements are zero. Existing elements
    // keep their values. Throws std::bad_alloc when memory runs out.
    void Resize(std::size_t n) {
        Reserve(n);
        if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }

    void Reserve(std::size_t n) {
        if (n <= capacity_) return;
        void* block = nullptr;
        if (n > (static_cast<std::size_t>(-1) / sizeof(T)) ||
            posix_memalign(&block, kAlignment, n * sizeof(T)) != 0)
            throw std::bad_alloc();
        if (size_ > 0) std::memcpy(block, data_, size_ * sizeof(T));
        std::free(data_);
        data_ = static_cast<T*>(block);
        capacity_ = n;
    }

    // Gives the storage back: size and capacity 0.
    void Free() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    void Swap(AlignedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vl
