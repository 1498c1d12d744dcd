// Holds every read() of one regular file, from any thread and any library in this process,
// until the test lets it go: a worker can be kept deterministically inside a read while the
// library that started it is unloaded. The executable defines and exports read(), so the
// plug-in's calls resolve here first; everything else passes straight to the C library.
#pragma once

#include <chrono>
#include <string>

namespace gltest {

// One hold at a time; releasing (or destroying) it lets held and later reads through.
class ReadHold {
public:
    explicit ReadHold(const std::string& path);
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    // False when the file could not be looked up (nothing is held then).
    bool armed() const { return armed_; }
    // True once a read of the file is being held.
    bool waitEntered(std::chrono::milliseconds timeout);
    void release();
    // True once a held read has been let go and returned to its caller.
    bool waitLeft(std::chrono::milliseconds timeout);

private:
    bool armed_ = false;
};

}  // namespace gltest
