/*
 * Decouples drawing from the target: rows are copied into one of four blocks and queued for a
 * worker thread that draws them on the target, and the emptied blocks return for reuse. FLock
 * guards the queues, flags and stored failure, and FChanged wakes either side on each change. A
 * target failure is rethrown once on the drawing side.
 */
#include "uCanvasPipe.h"

TCanvasPipe::TCanvasPipe(TPictureCanvas& Target) : FTarget(Target), FWorker([this] { Work(); }) {}

TCanvasPipe::~TCanvasPipe()
{
    try {
        Close();
    } catch (...) {
        // Already failing: the first failure is the one that travels.
    }
}

void TCanvasPipe::DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format)
{
    if (Count <= 0)
        return;
    const size_t Bytes = static_cast<size_t>(Count) * BytesPerPixel(Format);
    // A block is taken only on the first row after a hand-over, so TakeEmpty may wait here until
    // the worker frees one.
    if (FFilling == nullptr)
        FFilling = TakeEmpty();
    TBlock& B = *FFilling;
    const size_t At = B.Data.size();
    B.Data.insert(B.Data.end(), Pixels, Pixels + Bytes);
    B.Rows.push_back({X, Y, Count, Format, At});
    // The threshold is checked after the append, so a block can exceed BlockBytes by up to one
    // row; TakeEmpty reserves 64 KiB beyond BlockBytes for that overshoot.
    if (B.Data.size() >= BlockBytes)
        HandOver();
}

void TCanvasPipe::Finish()
{
    Close();
}

TCanvasPipe::TBlock* TCanvasPipe::TakeEmpty()
{
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [&] { return !FEmpty.empty() || FAllocated < Blocks || FFailure; });
    Rethrow();
    if (FEmpty.empty()) {
        FAll[FAllocated].Data.reserve(BlockBytes + (size_t{1} << 16));
        return &FAll[FAllocated++];
    }
    TBlock* B = FEmpty.front();
    FEmpty.pop_front();
    return B;
}

void TCanvasPipe::HandOver()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FFull.push_back(FFilling);
    }
    FFilling = nullptr;
    FChanged.notify_all();
}

void TCanvasPipe::Close()
{
    if (FWorker.joinable()) {
        if (FFilling != nullptr && !FFilling->Rows.empty())
            HandOver();
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FClosed = true;
        }
        FChanged.notify_all();
        FWorker.join();
    }
    std::lock_guard<std::mutex> Guard(FLock);
    Rethrow();
}

void TCanvasPipe::Rethrow()
{
    if (FFailure) {
        std::exception_ptr Failure = FFailure;
        FFailure = nullptr;
        std::rethrow_exception(Failure);
    }
}

void TCanvasPipe::Work()
{
    for (;;) {
        TBlock* B = nullptr;
        {
            std::unique_lock<std::mutex> Guard(FLock);
            FChanged.wait(Guard, [&] { return !FFull.empty() || FClosed; });
            // Returns only once closed and with the full queue empty, so every handed-over block
            // has been drawn or dropped before join returns.
            if (FFull.empty())
                return;
            B = FFull.front();
            FFull.pop_front();
        }
        try {
            if (!FFailed)
                for (const TRow& R : B->Rows)
                    FTarget.DrawRow(R.X, R.Y, B->Data.data() + R.At, R.Count, R.Format);
        } catch (...) {
            std::lock_guard<std::mutex> Guard(FLock);
            FFailure = std::current_exception();
            // The flag stays set after Rethrow clears FFailure, so the blocks that follow are
            // still recycled without being drawn.
            FFailed = true;
        }
        B->Data.clear();
        B->Rows.clear();
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FEmpty.push_back(B);
        }
        FChanged.notify_all();
    }
}
