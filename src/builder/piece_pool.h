// The pieces of a build worked on several threads, their results taken in piece order.
#pragma once

#include <functional>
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

}  // namespace dravik
