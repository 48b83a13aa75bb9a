// The pieces of a build worked on several threads, their results taken in piece order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "builder/build_types.h"

namespace dravik {

// Takes no progress: a worker's steps are told on the build's own thread, in piece order.
class QuietBuildProgress : public BuildProgress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return {}; }
};

// The number of workers a build uses when it is asked for `jobs` (0: one per processor).
int BuildWorkers(int jobs);

// Runs work(i, worker) for every piece i of [0, count) on up to `jobs` threads, `worker` being
// the thread's number in [0, jobs), and done(i) on the calling thread in the order of i, each as
// soon as the pieces up to i are worked. With one job (or one piece) everything runs on the
// calling thread, work(i) then done(i). When a work or a done throws, no further piece is started
// and the first exception in piece order comes out of the call, once every thread has stopped.
void RunPieces(int count, int jobs, const std::function<void(int piece, int worker)>& work,
               const std::function<void(int piece)>& done);

// A task run beside the calling thread on one of the threads that work the builds' pieces, so
// that no thread is started for it: started at once, waited for by Wait and by the destructor.
// An exception of the task comes out of Wait. Throws, the task not run, when a thread is needed
// and cannot be started.
class BesideTask {
  public:
    explicit BesideTask(std::function<void()> task);
    ~BesideTask();
    BesideTask(const BesideTask&) = delete;
    BesideTask& operator=(const BesideTask&) = delete;
    void Wait();

  private:
    void Run();
    std::function<void()> task_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false, waited_ = false;
    std::exception_ptr error_;
};

}  // namespace dravik
