#pragma once
// A whole member as JSON: the object `kelvora-cli info --json` prints, so
// what the command line writes opens again.
//
//   {"format":"kelvora/1","areas":[{"areaNumber","description","testDate",
//     "pointCount","spacingX","spacingY","testType","temperature","selected",
//     "points":[[x,y,v],...], ...figures}]}
//
// The figures after "points" (statistics, counts, refinement pairs) are
// written by whoever computes them and skipped on reading. Reading requires
// "format": "kelvora/1"; the points are taken in their order, "pointCount"
// is not trusted. The file header is not part of the JSON: a member read
// from it gets a zero one. Texts are UTF-8; the temperature is written with
// the shortest digits that read back to the same float.

#include "file_status.h"
#include "json_writer.h"
#include "records.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

inline constexpr const char* kDocumentJsonFormat = "kelvora/1";

// Writes what follows "points" in one area's object.
// Non-const: the statistics refresh an area's cached figures.
using AreaJsonFigures = std::function<void(JsonWriter&, CTestArea&)>;

// The whole object into `w` (which may stream it); `figures` may be empty.
void WriteDocumentJson(JsonWriter& w, const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures = {});
// The whole object as text, with a final newline.
std::string EncodeDocumentJson(const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures = {});
FileStatus WriteDocumentJson(const std::string& path, const std::vector<CTestArea*>& areas,
                             const AreaJsonFigures& figures = {});

// On failure `out` is left untouched; a syntax error names its line and
// column, a wrong value its area and key.
FileStatus DecodeDocumentJson(const char* data, std::size_t size, std::vector<CTestArea>& out);
FileStatus ReadDocumentJson(const std::string& path, std::vector<CTestArea>& out);

}  // namespace kelvora
