#pragma once
// Hands the rows a decoder draws to another canvas on a second thread, so that decoding and
// scaling a large picture take a core each. Free of Qt.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Graphics.h" // TPictureCanvas

// Rows go over in blocks of about a quarter megabyte, a few blocks in flight; the target sees
// every row in the order drawn, on the pipe's own thread. Finish (or the destructor, after a
// failure of the drawing side) waits for the last row; a failure of the target's is thrown again
// on the drawing side, at its next row or at Finish, and the rows after it are dropped.
class TCanvasPipe final : public TPictureCanvas {
public:
    explicit TCanvasPipe(TPictureCanvas& Target);
    ~TCanvasPipe() override;
    TCanvasPipe(const TCanvasPipe&) = delete;
    TCanvasPipe& operator=(const TCanvasPipe&) = delete;

    int Width() const override { return FTarget.Width(); }
    int Height() const override { return FTarget.Height(); }
    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override;

    // Waits until the target has drawn every row; throws what the target threw.
    void Finish();

private:
    static constexpr size_t BlockBytes = size_t{1} << 18;
    static constexpr size_t Blocks = 4;
    struct TRow {
        int X, Y, Count;
        TPixelFormat Format;
        size_t At;
    };
    struct TBlock {
        std::vector<std::uint8_t> Data;
        std::vector<TRow> Rows;
    };

    TBlock* TakeEmpty();
    void HandOver();
    void Close();
    void Rethrow();
    void Work();

    TPictureCanvas& FTarget;
    std::mutex FLock;
    std::condition_variable FChanged;
    TBlock FAll[Blocks];
    size_t FAllocated = 0; // blocks of FAll in use
    std::deque<TBlock*> FEmpty, FFull;
    TBlock* FFilling = nullptr; // the block the drawing side fills
    bool FClosed = false;
    bool FFailed = false; // the target failed: the rest is dropped
    std::exception_ptr FFailure;
    std::thread FWorker; // last: starts once the rest is ready
};
