#pragma once
// The figures that `kelvora-cli info --json` and the JSON export add to an
// area's record: the statistics box, the grid counts and, when asked, the
// refinement pairs.

#include "document_json.h"

#include <optional>

namespace kelvora {

struct AreaFigureOptions {
    std::optional<int64_t> refineLimit;  // with a value: "refinePairs" at that limit (mV)
};

// Writes "stats", "displayRows", "displayColumns", "dataRows",
// "dataColumns" and, with a limit, "refinePairs":[[x1,y1,x2,y2,difference]].
// The levels of "stats" are the statistics box's rows as the control panel
// shows them: under the member's `standard` and the area's choices when
// anything is chosen (evaluation_standard.h), else exactly as they always
// were.
void WriteAreaFigures(JsonWriter& w, CTestArea& area, const AreaFigureOptions& options = {},
                      const StandardChoice& standard = {});

// The figures as a document_json.h callback.
AreaJsonFigures AreaFiguresWriter(const AreaFigureOptions& options = {}, const StandardChoice& standard = {});
inline AreaJsonFigures AreaFiguresWriter(const StandardChoice& standard) { return AreaFiguresWriter({}, standard); }

}  // namespace kelvora
