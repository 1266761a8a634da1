#include "worker_threads.h"

#include <csignal>
#include <pthread.h>
#include <system_error>

namespace detag {

WorkerThreads::WorkerThreads(unsigned count, const std::function<void()>& work)
{
    // A new thread starts with the signal mask of the thread that made it.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        threads_.reserve(count);
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the pass goes on with those that started.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WorkerThreads::join()
{
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

} // namespace detag
