// Starting a worker when memory runs out at any step: either the worker runs its body, or no
// thread is left behind and nothing escapes the call.
#include "platform/platform.h"
#include "tests/heap_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

TEST(WorkerStart, OutOfMemoryAtAnyStepLeavesNoWorkerBehind) {
    for (int granted = 0; granted < 8; ++granted) {
        SCOPED_TRACE(granted);
        std::mutex lock;
        std::condition_variable changed;
        bool ran = false;
        std::function<void()> body = [&] {
            std::lock_guard<std::mutex> hold(lock);
            ran = true;
            changed.notify_all();
        };
        platform::WorkerThread* worker = nullptr;
        bool threw = false;
        {
            // Nothing but the call inside: a failed check's message would allocate too.
            heaptest::FailingAllocations scarce(granted);
            try {
                worker = platform::startWorker(std::move(body));
            } catch (...) {
                threw = true;
            }
        }
        EXPECT_FALSE(threw);
        if (worker) {
            platform::joinWorker(worker);
            EXPECT_TRUE(ran);
            continue;
        }
        // A thread made before the failure would run the body soon after.
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_FALSE(changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return ran; }))
            << "a worker runs that nobody holds";
    }
}

}  // namespace
