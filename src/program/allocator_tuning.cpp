#include "allocator_tuning.h"

#include "freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvora {
namespace {

#if defined(__GLIBC__)
// The whole free pages between blocks still in use, in every thread's pool.
void TrimFreePages() { malloc_trim(0); }
#endif

}  // namespace

// Work on a large area runs on helper threads, and blocks freed on a helper
// stay in the allocator's pool of the thread that took them, where the
// other threads do not reuse them. By default a large block, once freed,
// also raises the size from which blocks are mapped on their own, so that
// later large ones go to those pools too: the program then holds what one
// recalculation of a large contour map freed while the next takes its own.
// A fixed size keeps large blocks mapped on their own, handed back when
// freed. Each pool also keeps up to the trim size free at its end: with a
// pool per helper, the lines one recalculation smoothed stayed there, in
// pieces below 1 MiB, while the next mesh was mapped afresh. And the old
// lines of a large map, freed in thousands of blocks, leave whole free
// pages between blocks still in use, which only a trim hands back.
// Measured at 1000 x 1000 points (contour_bench, edit_bench): repeated
// recalculations peak at 30 MB instead of 36-48, repeated edits with the
// contour map shown at 84 MB instead of 101-107; a recalculation takes
// about 6 ms longer (20 ms instead of 14) for the pages faulted in afresh.
void TuneAllocatorForLargeSurveys()
{
#if defined(__GLIBC__)
    constexpr int kLarge = 1 << 20;  // smaller: more fresh pages to fault in, for no less held
    constexpr int kTrim = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kLarge);
    mallopt(M_TRIM_THRESHOLD, kTrim);
    SetFreedMemoryHook(&TrimFreePages);
#endif
}

}  // namespace kelvora
