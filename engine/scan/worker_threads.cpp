#include "worker_threads.h"

#include <csignal>
#include <pthread.h>

namespace detag {

WorkerThreads::WorkerThreads(unsigned count, const std::function<void()>& work)
{
    // A new thread starts with the signal mask of the thread that made it.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back(work);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WorkerThreads::join()
{
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

} // namespace detag
