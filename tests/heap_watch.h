// The heap of the test process, counted by the replaced operator new and delete, so that a test
// can bound the peak memory of the code it runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace heaptest {

// The most heap held above the level at construction, from construction to `peak()`.
// One watch at a time, with nothing else allocating meanwhile.
class PeakWatch {
public:
    PeakWatch();
    size_t peak() const;

private:
    int64_t base;
};

// While it lives, this thread's allocations after the first `granted` fail (operator new
// throws, its nothrow form answers null): the ways out of code that allocates.
class FailingAllocations {
public:
    explicit FailingAllocations(int granted);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace heaptest
