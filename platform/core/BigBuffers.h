#pragma once
// Buffers of 128 KiB and more (rasters, grey pictures, file contents) on the system's huge
// pages where it offers them. Fresh memory reaches a process one page at a time, and on 4 KiB
// pages the kernel's work per page costs more than a whole pass over a large picture: a 4000 x
// 3000 photograph touched 1,300 pages before. Smaller buffers come from the usual heap.

#include <cstddef>
#include <new>
#include <vector>

// Size from which a buffer is placed on huge pages.
inline constexpr std::size_t BigBufferThreshold = std::size_t{1} << 17;

// Bytes of memory, at least 16-byte aligned; throws std::bad_alloc when there is none.
void* AllocateBuffer(std::size_t Bytes);
// Releases what AllocateBuffer gave for the same size.
void ReleaseBuffer(void* Pointer, std::size_t Bytes) noexcept;

template <typename T>
struct TBigAllocator {
    using value_type = T;
    TBigAllocator() = default;
    template <typename U>
    TBigAllocator(const TBigAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t Count)
    {
        if (Count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(AllocateBuffer(Count * sizeof(T)));
    }
    void deallocate(T* Pointer, std::size_t Count) noexcept { ReleaseBuffer(Pointer, Count * sizeof(T)); }
    friend bool operator==(const TBigAllocator&, const TBigAllocator&) { return true; }
    friend bool operator!=(const TBigAllocator&, const TBigAllocator&) { return false; }
};

template <typename T>
using TBigVector = std::vector<T, TBigAllocator<T>>;
