#include "BigBuffers.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t Bytes) { return (Bytes + HugePage - 1) & ~(HugePage - 1); }

// The last few buffers a thread released, kept for its next ones: pictures one after another ask
// for the same sizes, and fresh memory costs the kernel's zeroing of every page on first touch
// (a quarter of a batch's time). Bounded, so that what is kept stays small beside the goals.
class TSpareBuffers {
public:
    ~TSpareBuffers()
    {
        // Buffers released later (by objects that outlive the thread's own) go straight back.
        FClosed = true;
        for (const TSpare& S : FSpares)
            if (S.Start != nullptr)
                ::munmap(S.Start, S.Size);
    }
    void* Take(std::size_t Size)
    {
        for (TSpare& S : FSpares)
            if (S.Start != nullptr && S.Size == Size) {
                void* Start = S.Start;
                S.Start = nullptr;
                FKept -= Size;
                return Start;
            }
        return nullptr;
    }
    bool Keep(void* Start, std::size_t Size)
    {
        if (FClosed || Size > MaxEach || FKept + Size > MaxKept)
            return false;
        for (TSpare& S : FSpares)
            if (S.Start == nullptr) {
                S = {Start, Size};
                FKept += Size;
                return true;
            }
        return false;
    }

private:
    static constexpr std::size_t MaxKept = std::size_t{16} << 20;
    // A large picture's buffers go back at once: they would sit idle beside the next picture's.
    static constexpr std::size_t MaxEach = std::size_t{4} << 20;
    struct TSpare {
        void* Start = nullptr;
        std::size_t Size = 0;
    };
    TSpare FSpares[4];
    std::size_t FKept = 0;
    bool FClosed = false;
};

thread_local TSpareBuffers Spares;

} // namespace

void* AllocateBuffer(std::size_t Bytes)
{
    if (Bytes < BigBufferThreshold)
        return ::operator new(Bytes == 0 ? 1 : Bytes);
    const std::size_t Size = Rounded(Bytes);
    if (Size < Bytes || Size + HugePage < Size)
        throw std::bad_alloc();
    if (void* Spare = Spares.Take(Size))
        return Spare;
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
    else if (!Spares.Keep(Pointer, Rounded(Bytes)))
        ::munmap(Pointer, Rounded(Bytes));
}
