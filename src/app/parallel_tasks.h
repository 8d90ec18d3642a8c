#pragma once
// Independent pieces of one computation run at once: the calling thread
// and helpers from Qt's global thread pool (as far as it has threads to
// spare) take the pieces one by one until none is left. Every piece writes
// only its own results, so what comes out never depends on how many threads
// helped or which piece ran where; with no helper, the caller runs them all.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvora {

// Runs task(0) .. task(count - 1) and returns when all have ended. The
// first exception a task throws (lowest index) is thrown again here, after
// every task has ended.
void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task);

// Runs work(part, from, to) over `parts` nearly equal parts of [first, end),
// part p from first + (end - first) * p / parts; one part runs here.
template <typename Work>
void RunInParts(int64_t first, int64_t end, int parts, const Work& work)
{
    const auto bound = [&](int64_t p) { return first + (end - first) * p / parts; };
    if (parts <= 1) {
        work(0, first, end);
        return;
    }
    RunTasks(static_cast<std::size_t>(parts), [&](std::size_t p) {
        const auto part = static_cast<int64_t>(p);
        work(static_cast<int>(p), bound(part), bound(part + 1));
    });
}

}  // namespace kelvora
