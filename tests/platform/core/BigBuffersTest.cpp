#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "BigBuffers.h"

namespace {

// A thread's big buffers go back to its next ones of the same size (pictures one after another
// then reuse their memory instead of the kernel zeroing fresh pages), and come back whole and
// writable; other sizes and small buffers are made as before.
TEST(BigBuffers, ReleasedBuffersServeTheThreadsNextOfTheSameSize)
{
    std::thread([] {
        const std::size_t Size = std::size_t{3} << 20;
        void* First = AllocateBuffer(Size);
        std::memset(First, 0x5A, Size);
        ReleaseBuffer(First, Size);
        void* Again = AllocateBuffer(Size);
        EXPECT_EQ(Again, First);
        // The same memory, not fresh zeroed pages at the same address.
        EXPECT_EQ(static_cast<unsigned char*>(Again)[Size - 1], 0x5A);
        std::memset(Again, 0, Size); // all of it is still the process's
        void* Other = AllocateBuffer(Size);
        EXPECT_NE(Other, Again);
        ReleaseBuffer(Other, Size);
        ReleaseBuffer(Again, Size);
        void* Small = AllocateBuffer(100);
        ReleaseBuffer(Small, 100);
        // More than the thread keeps: released to the system, and never handed out twice.
        void* Many[12];
        for (void*& P : Many)
            P = AllocateBuffer(Size);
        for (int I = 0; I < 12; ++I)
            for (int J = I + 1; J < 12; ++J)
                EXPECT_NE(Many[I], Many[J]);
        for (void* P : Many)
            ReleaseBuffer(P, Size);
    }).join();
}

} // namespace
