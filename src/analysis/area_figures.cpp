/*
 * Writes an area's computed figures as JSON members into an object the caller has already opened.
 * The statistics box supplies the base numbers, an evaluation under chosen criteria may replace
 * its level rows, and the grid counts and optional refinement pairs follow. The second function
 * wraps the first as a callback with its settings bound in.
 */
#include "area_figures.h"

#include "area_grid.h"
#include "evaluation_standard.h"
#include "refine_pairs.h"
#include "statistics_box.h"

namespace kelvora {

void WriteAreaFigures(JsonWriter& w, CTestArea& area, const AreaFigureOptions& options, const StandardChoice& standard)
{
    StatisticsBox box = ComputeStatisticsBox(&area);
    if (standard != StandardChoice{} || area.choices != AreaChoices{}) {
        // The rows follow the choices, as the panel's do.
        const AreaEvaluation e = EvaluateArea(area, standard, area.choices);
        // Only these row fields are replaced; total, mean, minimum and maximum stay as the box has
        // them.
        for (std::size_t r = 0; r < 3; ++r) {
            LevelRow& row = box.levels[r];
            row.label = e.levels[r].label;
            row.count = e.levels[r].count;
            row.ratio = e.levels[r].ratio;
            row.ratioText = e.levels[r].ratioText;
            row.probability = e.levels[r].probability;
        }
    }
    w.Key("stats").BeginObject();
    w.Field("total", box.pointTotal);
    w.Field("mean", box.mean);
    w.Field("min", box.minValue);
    w.Field("max", box.maxValue);
    w.Key("levels").BeginArray();
    for (const auto& row : box.levels) {
        w.BeginObject();
        w.Field("label", row.label);
        w.Field("count", row.count);
        w.Field("ratio", row.ratio);
        w.Field("ratioText", row.ratioText);
        w.Field("probability", row.probability);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    const GridExtent e = GridExtent::Of(area);
    w.Field("displayRows", e.shownRows);
    w.Field("displayColumns", e.shownColumns);
    w.Field("dataRows", e.dataRows);
    w.Field("dataColumns", e.dataColumns);
    // Tests whether a limit is present, not its size: a limit of 0 still gives the array, and no
    // pairs give an empty one.
    if (options.refineLimit) {
        w.Key("refinePairs").BeginArray();
        for (const RefinePair& p : FindRefinePairs(area, *options.refineLimit))
            w.BeginArray().Value(p.x1).Value(p.y1).Value(p.x2).Value(p.y2).Value(p.difference).EndArray();
        w.EndArray();
    }
}

AreaJsonFigures AreaFiguresWriter(const AreaFigureOptions& options, const StandardChoice& standard)
{
    // Captures copies, because the callback may run after the caller's arguments, possibly
    // temporaries, are gone.
    return [options, standard](JsonWriter& w, CTestArea& a) { WriteAreaFigures(w, a, options, standard); };
}

}  // namespace kelvora
