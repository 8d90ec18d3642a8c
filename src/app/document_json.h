#pragma once
// A whole member as JSON: the object `kelvora-cli info --json` prints, so
// what the command line writes opens again.
//
//   {"format":"kelvora/1",["standard","thresholds":[t1,t2],]
//    "areas":[{"areaNumber","description","testDate","pointCount","spacingX",
//     "spacingY","testType","temperature","selected",["electrode",
//     "temperatureCorrection","correctionRate",]"points":[[x,y,v],...],
//     ...figures}]}
//
// The evaluation choices (the keys of evaluation_choices.h) are written
// only where they differ from the defaults, so a member without choices
// keeps the bytes it always had: the member's "standard" with its
// "thresholds" (those only when not the defaults or for "custom"), and each
// area's "electrode", "temperatureCorrection" (true) and "correctionRate". A
// temperature that is not a number is written as null and read back as one.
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
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

inline constexpr const char* kDocumentJsonFormat = "kelvora/1";

// Writes what follows "points" in one area's object.
// Non-const: the statistics refresh an area's cached figures.
using AreaJsonFigures = std::function<void(JsonWriter&, CTestArea&)>;

// The whole object into `w` (which may stream it); `figures` may be empty.
// `standard` is the member's.
void WriteDocumentJson(JsonWriter& w, const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures = {},
                       const StandardChoice& standard = {});
// The whole object as text, with a final newline.
std::string EncodeDocumentJson(const std::vector<CTestArea*>& areas, const AreaJsonFigures& figures = {},
                               const StandardChoice& standard = {});
FileStatus WriteDocumentJson(const std::string& path, const std::vector<CTestArea*>& areas,
                             const AreaJsonFigures& figures = {}, const StandardChoice& standard = {});

// On failure `out` is left untouched; a syntax error names its line and
// column, a wrong value its area and key. `standard`, when given, receives
// the member's standard if the document names one.
FileStatus DecodeDocumentJson(const char* data, std::size_t size, std::vector<CTestArea>& out,
                              std::optional<StandardChoice>* standard = nullptr);
FileStatus ReadDocumentJson(const std::string& path, std::vector<CTestArea>& out,
                            std::optional<StandardChoice>* standard = nullptr);

}  // namespace kelvora
