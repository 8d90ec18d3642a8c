#include "parallel_tasks.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// Blocks freed on a helper stay in the allocator's pool of the thread that
// took them, where the other threads do not reuse them; and by default a
// large block, once freed, raises the size from which blocks are mapped on
// their own, so that later large ones go to those pools too. The program
// then holds what one large piece of work freed while the next takes its
// own (an edit of a large area recalculates its contour map). A fixed size
// keeps large blocks mapped on their own, handed back when freed. Each pool
// also keeps up to the trim size free at its end: with a pool per helper,
// the lines one recalculation smoothed and the next freed stayed there, in
// pieces below 1 MiB, while the next mesh was mapped afresh. A smaller trim
// size hands such ends back.
void KeepLargeBlocksApart()
{
#if defined(__GLIBC__)
    static const bool fixed = [] {
        constexpr int kLarge = 1 << 20;  // smaller: more fresh pages to fault in, for no less held
        constexpr int kTrim = 128 << 10;  // an arena per helper with 1 MiB each held up to 3 B a point at 1000²
        mallopt(M_MMAP_THRESHOLD, kLarge);
        mallopt(M_TRIM_THRESHOLD, kTrim);
        return true;
    }();
    (void)fixed;
#endif
}

}  // namespace

void HandBackFreePages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    KeepLargeBlocksApart();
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
