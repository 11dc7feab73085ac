#include "BigBuffers.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t Bytes) { return (Bytes + HugePage - 1) & ~(HugePage - 1); }

} // namespace

void* AllocateBuffer(std::size_t Bytes)
{
    if (Bytes < BigBufferThreshold)
        return ::operator new(Bytes == 0 ? 1 : Bytes);
    const std::size_t Size = Rounded(Bytes);
    if (Size < Bytes || Size + HugePage < Size)
        throw std::bad_alloc();
    // One huge page more than needed, so that an aligned run of them fits; the ends go back.
    auto* Raw = static_cast<char*>(::mmap(nullptr, Size + HugePage, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (Raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto Address = reinterpret_cast<std::uintptr_t>(Raw);
    char* Start = Raw + ((HugePage - Address % HugePage) % HugePage);
    if (Start > Raw)
        ::munmap(Raw, static_cast<std::size_t>(Start - Raw));
    char* End = Start + Size;
    if (End < Raw + Size + HugePage)
        ::munmap(End, static_cast<std::size_t>(Raw + Size + HugePage - End));
    // Only advice: where huge pages are off, the buffer works the same on small ones.
    ::madvise(Start, Size, MADV_HUGEPAGE);
    return Start;
}

void ReleaseBuffer(void* Pointer, std::size_t Bytes) noexcept
{
    if (Pointer == nullptr)
        return;
    if (Bytes < BigBufferThreshold)
        ::operator delete(Pointer);
    else
        ::munmap(Pointer, Rounded(Bytes));
}
