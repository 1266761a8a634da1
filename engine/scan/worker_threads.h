// Threads that help the calling thread with one pass and are joined when it ends. They run
// with every signal blocked, so that a signal that ends the run (and removes its temporary
// files) is always taken by the calling thread.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace detag {

class WorkerThreads {
public:
    // Starts `count` threads, each running `work`: fewer where the system has no more to
    // give (a process or memory limit); started() tells how many.
    WorkerThreads(unsigned count, const std::function<void()>& work);
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { join(); }

    void join();
    unsigned started() const { return static_cast<unsigned>(threads_.size()); }

private:
    std::vector<std::thread> threads_;
};

} // namespace detag
