// A task run beside a build's own thread (the Bible-program road's .htm while its index is made)
// runs on the builds' kept workers: at once, beside the caller, waited for, and on no thread
// started for it once the workers are there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "builder/piece_pool.h"

namespace dravik {
namespace {

int ThreadsNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

TEST(BesideTask, RunsBesideTheCallerOnAKeptWorkerAndIsWaitedFor) {
    // The caller waits for the task to start, and the task for the caller's word: it runs
    // beside the caller, not on its thread, and Wait sees everything it did.
    auto once = [] {
        std::atomic<bool> started{false}, go{false};
        std::thread::id ranOn;
        int result = 0;
        BesideTask task([&] {
            ranOn = std::this_thread::get_id();
            started = true;
            while (!go.load()) std::this_thread::yield();
            result = 42;
        });
        while (!started.load()) std::this_thread::yield();
        go = true;
        task.Wait();
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_EQ(result, 42);
    };
    once();
    const int before = ThreadsNow();
    for (int i = 0; i < 20; ++i) once();
    EXPECT_EQ(ThreadsNow(), before);
}

TEST(BesideTask, ItsExceptionComesOutOfTheWaitOnceAndTheDestructorWaits) {
    BesideTask failing([] { throw std::runtime_error("the task failed"); });
    try {
        failing.Wait();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the task failed");
    }
    EXPECT_NO_THROW(failing.Wait());

    std::atomic<bool> done{false};
    {
        BesideTask slow([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace dravik
