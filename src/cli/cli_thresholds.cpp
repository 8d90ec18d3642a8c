// kelvora-cli thresholds: the two-population fit of one test area's
// readings and the thresholds it suggests, as the distribution view's
// 建议阈值 computes them.

#include "cli_common.h"
#include "number_text.h"
#include "cli_evaluation.h"
#include "corrosion_levels.h"
#include "evaluation_standard.h"
#include "json_writer.h"
#include "two_population_fit.h"

#include <cstdio>

namespace kelvora::cli {

// Options are checked before the file is loaded, so a wrong option ends with kExitUsage, a file
// that cannot be loaded or output that cannot be written with kExitFailure. Readings that give no
// second population are still an answer: the outcome is reported and the exit code is 0.
int RunThresholds(const Args& args)
{
    CommandLine line("thresholds",
                     "Two normal populations fitted to a test area's readings (vs CSE) and the "
                     "thresholds where each is 90 % likely.");
    AddFileArgument(line);
    AddAreaOption(line);
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write the fit as JSON instead of text"));
    AddEvaluationOptions(line);
    // A value here is already the exit code, so the run ends before the other options are read.
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    int index = 0;
    if (!ReadAreaOption(line, index))
        return kExitUsage;
    EvaluationOverrides overrides;
    if (!ReadEvaluationOptions(line, overrides))
        return kExitUsage;
    CKelvoraDoc doc;
    if (!LoadEvaluatedArea(line.Positional(0), index, overrides, doc))
        return kExitFailure;
    // area refers into doc, so doc must stay alive for as long as area is used.
    const CTestArea& area = *doc.GetArea(index);
    if (!IsPotentialTest(area.testType))
        return Fail("test area " + std::to_string(index) + " is a gradient test; thresholds are for potential tests");

    std::vector<int32_t> readings;
    readings.reserve(area.points.size());
    for (const MeasurePoint& p : area.points)
        readings.push_back(p.value);
    // The readings go in as stored, with the shift for the area's choices beside them, so that the
    // means and thresholds come out on the evaluated scale.
    const TwoPopulationFit fit = FitTwoPopulations(readings, EvaluationShift(area, area.choices));
    const bool two = fit.outcome == FitOutcome::TwoPopulations;

    if (!line.IsSet(QStringLiteral("json"))) {
        std::string text;
        if (two) {
            // The address tells which population is being printed; the space after "active" makes
            // both names equally wide.
            for (const Population* p : {&fit.active, &fit.passive})
                text += std::string(p == &fit.active ? "active " : "passive") + " population: mean " +
                        DecimalText(p->mean, 1) + " mV, sd " + DecimalText(p->sd, 1) + " mV, weight " +
                        DecimalText(p->weight, 3) + "\n";
            text +=
                "suggested thresholds: t1 " + DecimalText(fit.t1, 0) + " mV, t2 " + DecimalText(fit.t2, 0) + " mV\n";
        } else {
            text = fit.outcome == FitOutcome::TooFewReadings
                       ? "too few distinct readings for a fit\n"
                       : "the readings show no second population: no thresholds suggested\n";
        }
        // Default choices add no line, so this text appears only when the scale differs from the
        // plain one.
        if (area.choices != AreaChoices{})
            text += "readings " + ScaleText(area, area.choices) + "\n";
        // 0 needs both the write and the flush to succeed: output lost as late as the flush still
        // counts as a failure.
        return WriteStdout(text) && FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w;
    w.BeginObject().Key("populations").BeginArray();
    if (two) {
        for (const Population* p : {&fit.active, &fit.passive}) {
            w.BeginObject();
            w.Field("mean", p->mean);
            w.Field("sd", p->sd);
            w.Field("weight", p->weight);
            w.EndObject();
        }
    }
    // Both keys are written whatever the outcome: without two populations "populations" is an
    // empty array and "suggested" is null, so a reader tests for null, not for a missing key.
    w.EndArray().Key("suggested");
    if (two) {
        w.BeginArray().Value(fit.t1).Value(fit.t2).EndArray();
    } else {
        w.Null();
    }
    if (area.choices != AreaChoices{}) {
        // The scale the fit is on: the file's choices, or the options'.
        w.Key("evaluation").BeginObject();
        w.Field("electrode", ElectrodeKey(area.choices.electrode));
        w.Field("temperatureCorrection", area.choices.temperatureCorrection);
        w.Field("source", overrides.any ? "options" : "file");
        w.Field("shift", EvaluationShift(area, area.choices));
        w.EndObject();
    }
    w.EndObject();
    return WriteStdout(w.Text()) && WriteStdout("\n") && FlushStdout() ? 0 : kExitFailure;
}

}  // namespace kelvora::cli
