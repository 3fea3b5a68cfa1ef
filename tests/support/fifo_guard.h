#pragma once

// A FIFO for code that must not open it (it reads regular files only). Code
// that opens it anyway blocks until something writes; the guard then opens
// the writing end after a generous wait, and again until it goes, so that
// the reader sees the end of the file and its test fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGuard {
public:
    // Makes the FIFO `path` (the test removes it with its folder).
    explicit FifoGuard(std::filesystem::path path) : fifo(std::move(path))
    {
        made_ = mkfifo(fifo.c_str(), 0600) == 0;
        watch = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            if (wake.wait_for(lock, std::chrono::seconds(60), [this] { return done; }))
                return;
            while (!done) {
                // Fails (ENXIO) while no reader has it open.
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    close(writer);
                wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; });
            }
        });
    }

    ~FifoGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        watch.join();
    }

    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    // False when the FIFO could not be made.
    bool made() const { return made_; }

private:
    bool made_ = false;
    std::filesystem::path fifo;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watch;
};
