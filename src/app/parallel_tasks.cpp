#include "parallel_tasks.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvora {
namespace {

// What the calling thread and its helpers share. Tasks are claimed one at a
// time from `next`; the caller returns once every task is claimed and has
// ended. A helper that starts late (or never: a pool may fail to start a
// thread, in a child process or without memory for a stack) finds nothing
// left to claim, so it never touches the caller's task after the return.
struct Work {
    explicit Work(std::size_t n) : count(n), failed(n) {}
    const std::size_t count;
    const std::function<void(std::size_t)>* task = nullptr;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failed;
    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t ended = 0;

    // Runs tasks until none is left to claim.
    void Claim()
    {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count)
                return;
            try {
                (*task)(k);
            } catch (...) {
                failed[k] = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (++ended == count)
                allEnded.notify_all();
        }
    }
};

}  // namespace

void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    auto work = std::make_shared<Work>(count);
    work->task = &task;
    QThreadPool* pool = QThreadPool::globalInstance();
    const std::size_t helpers =
        std::min<std::size_t>(count - 1, static_cast<std::size_t>(std::max(0, pool->maxThreadCount() - 1)));
    try {
        for (std::size_t h = 0; h < helpers; ++h) {
            if (!pool->tryStart([work] { work->Claim(); }))
                break;
        }
    } catch (...) {
        // No memory to hand out more work: the helpers started and this
        // thread do it.
    }
    work->Claim();
    {
        std::unique_lock<std::mutex> lock(work->mutex);
        work->allEnded.wait(lock, [&] { return work->ended == count; });
    }
    for (const std::exception_ptr& e : work->failed) {
        if (e)
            std::rethrow_exception(e);
    }
}

}  // namespace kelvora
