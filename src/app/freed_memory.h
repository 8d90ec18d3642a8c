#pragma once
// What happens once a large piece of work has freed much memory in many
// small blocks, before the next one takes its own (the old lines of a large
// contour map, before its new mesh): the program's choice. The libraries
// only mark the moment; by default nothing happens, and the programs hand
// the whole free pages back to the system (src/program). No library calls
// the allocator itself, so the tests and the fuzzers run with it as the
// system sets it up.

namespace kelvora {

using FreedMemoryHook = void (*)();

// Installs `hook` (null for none) and returns the one it replaces.
FreedMemoryHook SetFreedMemoryHook(FreedMemoryHook hook);

// Runs the installed hook, if any.
void HandBackFreedMemory();

}  // namespace kelvora
