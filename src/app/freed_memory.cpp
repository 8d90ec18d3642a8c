/*
 * Swaps and reads one shared hook pointer atomically, so installing and running it need no lock.
 */
#include "freed_memory.h"

#include <atomic>

namespace kelvora {
namespace {

std::atomic<FreedMemoryHook> g_hook{nullptr};

}  // namespace

FreedMemoryHook SetFreedMemoryHook(FreedMemoryHook hook) { return g_hook.exchange(hook); }

void HandBackFreedMemory()
{
    // Loaded once into a local, so a hook swapped to null between the test and the call cannot be
    // called as null.
    if (const FreedMemoryHook hook = g_hook.load())
        hook();
}

}  // namespace kelvora
