#include "builder/piece_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace dravik {
namespace {

// The threads that work the pieces of every build of the process: each started when first
// needed, then waiting for its next task, so that a build starts no thread of its own (and the
// clusters that each thread keeps for the rule chains serve the builds after it). Never
// destroyed: its threads wait for work until the process ends. A child process made by fork has
// none of the parent's threads: it starts with workers of its own.
class Workers {
  public:
    static Workers& Get() {
        static const bool made = [] {
            current_.store(new Workers);
            ::pthread_atfork(nullptr, nullptr, [] { current_.store(new Workers); });
            return true;
        }();
        (void)made;
        return *current_.load();
    }
    // Runs `task` on a thread of its own at once: an idle one, or a new one when every idle
    // thread already has a task waiting for it, so that no task waits for another to end.
    // Throws when a thread is needed and cannot be started; the task is then not run.
    void Start(std::function<void()> task) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (tasks_.size() >= idle_) {
            std::thread(&Workers::Serve, this).detach();
            ++idle_;
        }
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }

    // Called by a task as its last step, before whoever waits for it goes on: its thread counts
    // as idle from here, so that a task started right after the wait finds it and starts no
    // thread of its own (the thread takes that task once it is back at its wait).
    void Finishing() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++idle_;
        released_ = true;
    }

  private:
    Workers() = default;
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            --idle_;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            if (!released_) ++idle_;
            released_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    size_t idle_ = 0;  // the threads running no task, or finishing one (Finishing)
    static thread_local bool released_;  // this thread's task has said it is finishing
    static std::atomic<Workers*> current_;
};

std::atomic<Workers*> Workers::current_{nullptr};

thread_local bool Workers::released_ = false;

}  // namespace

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
    int running = 0;  // the workers started and not yet ended, under `mutex`
    auto workPieces = [&](int worker) {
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
    // The last thing a worker does is to say that it has ended, under the lock: once the call
    // has seen it, nothing of the call's is touched again.
    auto run = [&](int worker) {
        workPieces(worker);
        Workers::Get().Finishing();
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        ready.notify_all();
    };
    std::exception_ptr failure;
    try {
        for (int w = 0; w < workers; ++w) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++running;
            }
            try {
                Workers::Get().Start([&run, w] { run(w); });
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                throw;
            }
        }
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
    {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return running == 0; });
    }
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

BesideTask::BesideTask(std::function<void()> task) : task_(std::move(task)) {
    // Only the task's own address goes to the thread: nothing of the call is made on the heap
    // that the thread would let go of after the wait.
    Workers::Get().Start([this] { Run(); });
}

BesideTask::~BesideTask() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
}

void BesideTask::Run() {
    std::exception_ptr error;
    try {
        task_();
    } catch (...) {
        error = std::current_exception();
    }
    Workers::Get().Finishing();
    // The last step, under the lock: once the waiter has seen it, nothing of the task's is
    // touched again.
    const std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    finished_ = true;
    done_.notify_all();
}

void BesideTask::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    if (error_ && !waited_) {
        waited_ = true;
        std::rethrow_exception(error_);
    }
    waited_ = true;
}

}  // namespace dravik
