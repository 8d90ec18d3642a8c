#pragma once
// Independent pieces of one computation run at once. The calling thread
// takes the first piece and Qt's global thread pool the others, as far as
// it has idle threads; a piece no thread is free for runs on the calling
// thread after its own. Every piece writes only its own results, so what
// comes out never depends on how many threads helped.

#include <cstddef>
#include <functional>

namespace kelvora {

// Runs task(0) .. task(count - 1) and returns when all have ended. The
// first exception a task throws (lowest index) is thrown again here, after
// every task has ended.
void RunTasks(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace kelvora
