#include "builder/piece_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace dravik {

int BuildWorkers(int jobs) {
    if (jobs > 0) return jobs;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunPieces(int count, int jobs, const std::function<void(int piece, int worker)>& work,
               const std::function<void(int piece)>& done) {
    const int workers = std::min(BuildWorkers(jobs), count);
    if (workers <= 1) {
        for (int i = 0; i < count; ++i) {
            work(i, 0);
            done(i);
        }
        return;
    }
    struct Slot {
        bool finished = false;
        std::exception_ptr error;
    };
    std::vector<Slot> slots(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto run = [&](int worker) {
        for (;;) {
            if (stop.load()) return;
            const int i = next.fetch_add(1);
            if (i >= count) return;
            std::exception_ptr error;
            try {
                work(i, worker);
            } catch (...) {
                error = std::current_exception();
                stop.store(true);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[static_cast<size_t>(i)].finished = true;
                slots[static_cast<size_t>(i)].error = error;
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers));
    std::exception_ptr failure;
    try {
        for (int w = 0; w < workers; ++w) threads.emplace_back(run, w);
    } catch (...) {
        stop.store(true);
        failure = std::current_exception();
    }
    // The pieces in order: a piece not started because of a stop is never finished, so the wait
    // ends at the first failure, which comes before it.
    for (int i = 0; i < count && !failure; ++i) {
        Slot* slot = &slots[static_cast<size_t>(i)];
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return slot->finished || (stop.load() && next.load() <= i); });
            if (!slot->finished) break;  // never started: a piece failed
            failure = slot->error;
        }
        if (failure) break;
        try {
            done(i);
        } catch (...) {
            stop.store(true);
            failure = std::current_exception();
        }
    }
    stop.store(true);
    for (std::thread& t : threads) t.join();
    if (!failure) {
        // A stop without a failure seen in order: the failing piece is a later one than the
        // last done; take the first in order.
        for (const Slot& slot : slots)
            if (slot.error) {
                failure = slot.error;
                break;
            }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace dravik
