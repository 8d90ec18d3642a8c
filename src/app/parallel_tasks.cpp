#include "parallel_tasks.h"

#include <QSemaphore>
#include <QThreadPool>

#include <exception>
#include <vector>

namespace kelvora {

void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    std::vector<std::exception_ptr> failed(count);
    auto run = [&](std::size_t k) {
        try {
            task(k);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    QSemaphore done;
    int started = 0;
    std::vector<std::size_t> here{0};
    QThreadPool* pool = QThreadPool::globalInstance();
    for (std::size_t k = 1; k < count; ++k) {
        if (pool->tryStart([&run, &done, k] {
                run(k);
                done.release();
            }))
            ++started;
        else
            here.push_back(k);
    }
    for (std::size_t k : here)
        run(k);
    done.acquire(started);
    for (const std::exception_ptr& e : failed) {
        if (e)
            std::rethrow_exception(e);
    }
}

}  // namespace kelvora
