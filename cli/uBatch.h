#pragma once
// Several pictures in one call: converted on as many threads as the machine has cores, each
// result handed over on the calling thread in the order the pictures were given.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// Convert(Index, Worker) makes picture Index's result on worker Worker (0 to Workers - 1; each
// worker runs one picture at a time); Deliver(Index, Result) takes the results in index order,
// each as soon as it and all before it are made, and returns false to stop the batch. Where no
// thread can be had, the pictures are converted one after another on the calling thread.
template <typename TResult>
void ConvertInOrder(size_t Count, int Workers, const std::function<TResult(size_t Index, int Worker)>& Convert,
                    const std::function<bool(size_t Index, TResult&& Result)>& Deliver)
{
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::optional<TResult>> Done(Count);
    size_t Next = 0;      // the next picture to start
    bool Stopped = false; // Deliver asked to stop: no new picture starts
    std::exception_ptr Failure;
    auto Work = [&](int Worker) {
        for (;;) {
            size_t Index = 0;
            {
                const std::lock_guard<std::mutex> Guard(Lock);
                if (Stopped || Next >= Count)
                    return;
                Index = Next++;
            }
            std::optional<TResult> Result;
            try {
                Result.emplace(Convert(Index, Worker));
            } catch (...) {
                const std::lock_guard<std::mutex> Guard(Lock);
                Failure = std::current_exception();
                Stopped = true;
            }
            {
                const std::lock_guard<std::mutex> Guard(Lock);
                Done[Index] = std::move(Result);
            }
            Changed.notify_all();
        }
    };
    std::vector<std::thread> Threads;
    for (int W = 1; W < Workers && static_cast<size_t>(W) < Count; ++W) {
        try {
            Threads.emplace_back(Work, W);
        } catch (const std::system_error&) {
            break; // fewer threads, or none: the calling thread still works
        }
    }
    // The calling thread works too while it waits for the next result in order.
    size_t Delivered = 0;
    bool Stop = false;
    while (Delivered < Count && !Stop) {
        std::optional<TResult> Result;
        {
            std::unique_lock<std::mutex> Guard(Lock);
            if (!Done[Delivered] && Next < Count && !Stopped) {
                // Nothing to hand over yet: take a picture of our own meanwhile.
                const size_t Index = Next++;
                Guard.unlock();
                std::optional<TResult> Own;
                try {
                    Own.emplace(Convert(Index, 0));
                } catch (...) {
                    Guard.lock();
                    Failure = std::current_exception();
                    Stopped = true;
                    break;
                }
                Guard.lock();
                Done[Index] = std::move(Own);
                continue;
            }
            Changed.wait(Guard, [&] { return Done[Delivered].has_value() || (Stopped && Failure); });
            if (!Done[Delivered])
                break;
            Result = std::move(Done[Delivered]);
            Done[Delivered].reset();
        }
        Stop = !Deliver(Delivered, std::move(*Result));
        ++Delivered;
        if (Stop) {
            const std::lock_guard<std::mutex> Guard(Lock);
            Stopped = true;
        }
    }
    {
        const std::lock_guard<std::mutex> Guard(Lock);
        Stopped = true;
    }
    for (std::thread& T : Threads)
        T.join();
    if (Failure)
        std::rethrow_exception(Failure);
}
