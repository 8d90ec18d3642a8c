#pragma once
// A decoded result file driven through everything that computes or draws
// from it: the statistics, the grid counts, the contour engine at a small
// size with band filling, and the graph, spectrum and contour pictures
// (with a marked cell) in a small image. The readers' targets stop at the
// records; overflow in the grid arithmetic and the drawings hides further
// on. Broken invariants trap.

#include <cstddef>
#include <cstdint>

namespace kelvora::fuzz {

// Needs a QGuiApplication; EnsureGuiForFuzzing makes one (offscreen).
void EnsureGuiForFuzzing();
int FuzzPictures(const uint8_t* data, std::size_t size);

}  // namespace kelvora::fuzz
