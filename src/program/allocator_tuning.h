#pragma once
// How the programs (Kelvora, kelvora-cli) set up the C allocator before
// they start. Only the programs' main, and the benchmarks that measure the
// programs, call this: the libraries, the tests and the fuzzers run with
// the allocator as the system sets it up.

namespace kelvora {

// Keeps large blocks mapped on their own, lets every thread's pool hand
// back the free space at its end from 128 KiB, and hands the whole free
// pages back where a library marks that it freed much
// (HandBackFreedMemory). Call once, first thing in main.
void TuneAllocatorForLargeSurveys();

}  // namespace kelvora
