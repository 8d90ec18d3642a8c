/*
 * Turns the evaluation options of the command line into a set of overrides and lays them over what
 * a file stores. A command first runs ParseWithEvaluationOptions, which registers, parses and
 * checks the options, and then passes the filled overrides to LoadEvaluatedDocument or
 * LoadEvaluatedArea. Those load the document and change its standard and its areas' choices in
 * memory. An override that was not given leaves the stored value as it is.
 */
#include "cli_evaluation.h"

#include "evaluation_standard.h"

#include <cmath>

namespace kelvora::cli {

namespace {

constexpr float kMaxCorrectionRate = 100.0f;  // mV per degree; anything beyond is a typing slip

// Splits at the first comma, so "-180,-320" gives t1 = -180 and t2 = -320. The order of the two is
// left to the caller to check.
bool ParseThresholds(const std::string& text, int& t1, int& t2)
{
    const auto comma = text.find(',');
    return comma != std::string::npos && ParseInt(text.substr(0, comma), t1) && ParseInt(text.substr(comma + 1), t2);
}

bool ParseRate(const std::string& text, float& rate)
{
    bool ok = false;
    const double v = QString::fromStdString(text).toDouble(&ok);
    // The finite check is needed besides the limit: a NaN compares false with everything and would
    // pass the second test. Exactly 100 and -100 are accepted, and rate is untouched on failure.
    if (!ok || !std::isfinite(v) || std::fabs(v) > kMaxCorrectionRate)
        return false;
    rate = static_cast<float>(v);
    return true;
}

// Puts the overrides into the document's standard and every area's choices.
void ApplyEvaluationOverrides(const EvaluationOverrides& o, CKelvoraDoc& doc)
{
    if (o.standard)
        doc.SetStandard(OverriddenStandard(doc.GetStandard(), o));
    // The standard belongs to the whole document, but electrode and correction are kept per area,
    // so each area merges the overrides with its own choices.
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        doc.SetAreaChoices(i, OverriddenChoices(doc.GetArea(i)->choices, o));
}

}  // namespace

StandardChoice OverriddenStandard(const StandardChoice& stored, const EvaluationOverrides& o)
{
    if (!o.standard)
        return stored;
    StandardChoice choice = *o.standard;
    // With stored thresholds of -200 and -350, --standard custom alone evaluates by those two.
    if (!o.thresholdsGiven) {  // custom without --thresholds: the file's
        choice.t1 = stored.t1;
        choice.t2 = stored.t2;
    }
    return choice;
}

AreaChoices OverriddenChoices(AreaChoices c, const EvaluationOverrides& o)
{
    if (o.electrode)
        c.electrode = *o.electrode;
    // The overrides can only turn the correction on; an area that stores it as on keeps it.
    if (o.correction)
        c.temperatureCorrection = true;
    if (o.correctionRate)
        c.correctionRate = *o.correctionRate;
    return c;
}

// Changes the areas' choices only; o.standard plays no part in this overload.
void ApplyEvaluationOverrides(const EvaluationOverrides& o, project::Project& p)
{
    for (project::Member& m : p.members)
        for (project::Survey& s : m.surveys)
            for (project::ProjectArea& a : s.areas)
                a.area.choices = OverriddenChoices(a.area.choices, o);
}

void AddEvaluationOptions(CommandLine& line)
{
    line.AddOption({QStringLiteral("standard")},
                   QStringLiteral("evaluate by gb50344 (GB/T 50344), jgj152 (JGJ/T 152), astm-c876 (ASTM C876) "
                                  "or custom (the thresholds of --thresholds or of the file)"),
                   QStringLiteral("STANDARD"));
    line.AddOption({QStringLiteral("thresholds")},
                   QStringLiteral("the per-structure thresholds T1 > T2 in mV vs CSE, e.g. -180,-320 "
                                  "(implies --standard custom)"),
                   QStringLiteral("T1,T2"));
    line.AddOption({QStringLiteral("electrode")},
                   QStringLiteral("the readings were measured against cse, sce, agcl-sat or agcl-1m"),
                   QStringLiteral("ELECTRODE"));
    line.AddOption({QStringLiteral("temperature-correction")},
                   QStringLiteral("correct the readings by k x (T - 22.2) mV"));
    line.AddOption({QStringLiteral("correction-rate")},
                   QStringLiteral("k of the temperature correction in mV per degree Celsius (default 0.9; "
                                  "turns the correction on)"),
                   QStringLiteral("MV_PER_C"));
}

// Returns false once a usage error has been reported. Each override is stored only after its own
// value has passed.
bool ReadEvaluationOptions(const CommandLine& line, EvaluationOverrides& o)
{
    const bool hasStandard = line.IsSet(QStringLiteral("standard"));
    const bool hasThresholds = line.IsSet(QStringLiteral("thresholds"));
    if (hasStandard || hasThresholds) {
        StandardChoice choice;
        // Custom is the starting value so that --thresholds alone selects it.
        choice.standard = EvaluationStandard::Custom;
        if (hasStandard) {
            const auto s = StandardFromKey(line.Value(QStringLiteral("standard")));
            if (!s) {
                UsageError("--standard must be gb50344, jgj152, astm-c876 or custom");
                return false;
            }
            choice.standard = *s;
        }
        if (hasThresholds) {
            if (choice.standard != EvaluationStandard::Custom) {
                UsageError("--thresholds belongs to --standard custom");
                return false;
            }
            // T1 must be strictly greater: -180,-320 passes, while -320,-180 and two equal values
            // are refused.
            if (!ParseThresholds(line.Value(QStringLiteral("thresholds")), choice.t1, choice.t2) ||
                choice.t1 <= choice.t2) {
                UsageError("--thresholds needs two whole mV values T1,T2 with T1 > T2, e.g. -180,-320");
                return false;
            }
        }
        o.standard = choice;
        o.thresholdsGiven = hasThresholds;
        o.any = true;
    }
    if (line.IsSet(QStringLiteral("electrode"))) {
        const auto e = ElectrodeFromKey(line.Value(QStringLiteral("electrode")));
        if (!e) {
            UsageError("--electrode must be cse, sce, agcl-sat or agcl-1m");
            return false;
        }
        o.electrode = e;
        o.any = true;
    }
    if (line.IsSet(QStringLiteral("correction-rate"))) {
        float rate = 0;
        if (!ParseRate(line.Value(QStringLiteral("correction-rate")), rate)) {
            UsageError("--correction-rate needs a number of mV per degree Celsius, -100..100");
            return false;
        }
        // A rate switches the correction on by itself. With --temperature-correction alone the
        // rate stays unset, so each area's stored rate applies.
        o.correctionRate = rate;
        o.correction = true;
        o.any = true;
    }
    if (line.IsSet(QStringLiteral("temperature-correction"))) {
        o.correction = true;
        o.any = true;
    }
    return true;
}

std::optional<int> ParseWithEvaluationOptions(CommandLine& line, const Args& args, EvaluationOverrides& out)
{
    // Has to come before Parse, which must know these options; the command adds its own before
    // calling this function.
    AddEvaluationOptions(line);
    if (const std::optional<int> done = line.Parse(args))
        return done;
    if (!ReadEvaluationOptions(line, out))
        return kExitUsage;
    return std::nullopt;
}

bool LoadEvaluatedDocument(const std::string& file, const EvaluationOverrides& o, CKelvoraDoc& doc)
{
    if (!LoadDocument(file, doc))
        return false;
    ApplyEvaluationOverrides(o, doc);
    return true;
}

const CTestArea* LoadEvaluatedArea(const std::string& file, int index, const EvaluationOverrides& o, CKelvoraDoc& doc)
{
    const CTestArea* area = LoadArea(file, index, doc);
    // Applies to every area of doc, not just the one at index. When the area is null, doc is left
    // without the overrides.
    if (area)
        ApplyEvaluationOverrides(o, doc);
    return area;
}

}  // namespace kelvora::cli
