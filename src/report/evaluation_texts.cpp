/*
 * Turns the evaluation choices into the Chinese phrases a report prints. LevelsSentence takes the
 * potential table of a standard and strings together its three ranges, worded by LevelRangeText,
 * with their probabilities and the basis. MeasurementClause joins the electrode names to the
 * conversion text; both are gathered from the potential areas alone, so gradient areas leave no
 * trace in them. No state is kept between calls.
 */
#include "evaluation_texts.h"

#include "corrosion_levels.h"

#include <algorithm>
#include <cstdio>

namespace kelvora::report {
namespace {

std::string Mv(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gmV", v);
    return buf;
}

std::string Rate(float rate)
{
    // %g keeps six significant digits, so a float 0.9, which widens to about 0.89999998, still
    // prints as "0.9mV/℃".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gmV/℃", static_cast<double>(rate));
    return buf;
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    // The separator goes in only once `out` holds text, so a single part comes back as it is and
    // an empty list gives an empty string.
    for (const std::string& p : parts)
        out += (out.empty() ? "" : separator) + p;
    return out;
}

}  // namespace

std::string StandardTitle(const StandardChoice& standard)
{
    switch (standard.standard) {
    case EvaluationStandard::Gb50344: return "《建筑结构检测技术标准》GB/T 50344-2004";
    case EvaluationStandard::Jgj152: return "《混凝土中钢筋检测技术标准》JGJ/T 152";
    case EvaluationStandard::AstmC876: return "ASTM C876《混凝土中未涂层钢筋半电池电位标准试验方法》";
    case EvaluationStandard::Custom: return StandardText(standard) + "mV（按本构件确定的阈值）";
    }
    // Reached only for an enum value outside the cases above.
    return StandardText(standard);
}

std::string LevelRangeText(const LevelTable& t, int level)
{
    // The table's level 1 lies beyond bounds[0] on its own side; with
    // potentials that is the higher side.
    const char* var = t.levelOneHighest ? "电位" : "梯度";
    // A boundary value belongs to just one of the two classes it separates. Asking for the side
    // the table gives it to yields ≥ or ≤, the other side > or <. With -200 on level 1's side of a
    // potential table, level 1 reads "电位 ≥ -200mV" and level 2 ends at "< -200mV", so no value
    // falls into both or neither.
    auto beyond = [&](int k, bool levelOneSide) {
        // The side of bounds[k] towards level 1 (levelOneSide) or away.
        const bool inclusive = levelOneSide == t.boundOnLevelOneSide[static_cast<std::size_t>(k)];
        // Towards level 1 is upwards when level 1 is the highest class and downwards otherwise, so
        // two equal flags mean a greater-than sign.
        const bool greater = levelOneSide == t.levelOneHighest;
        return std::string(greater ? (inclusive ? " ≥ " : " > ") : (inclusive ? " ≤ " : " < ")) +
               Mv(t.bounds[static_cast<std::size_t>(k)]);
    };
    if (level == 1)
        return var + beyond(0, true);
    if (level == 3)
        return var + beyond(1, false);
    // Between: written low to high for potentials.
    const std::string towardOne = var + beyond(0, false);
    // When level 1 is the lowest class this is the upper limit. Bounds of 100 and 200, both on
    // level 1's side, give "梯度 ≤ 200mV，且梯度 > 100mV".
    const std::string awayFromThree = var + beyond(1, true);
    if (!t.levelOneHighest)
        return awayFromThree + "，且" + towardOne;
    // "-350mV ≤ 电位 < -200mV": the lower bound with its comparison flipped.
    const bool lowInclusive = t.boundOnLevelOneSide[1];
    return Mv(t.bounds[1]) + (lowInclusive ? " ≤ " : " < ") + var + beyond(0, false);
}

std::string LevelsSentence(const StandardChoice& standard, const std::vector<CTestArea>& areas)
{
    const LevelTable t = PotentialTable(standard);
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        std::string probability = t.probabilities[static_cast<std::size_t>(k - 1)];
        // Only this standard's labels get the prefix, so "5%" becomes "锈蚀概率5%"; the labels of the
        // others go in as the table has them.
        if (standard.standard == EvaluationStandard::Gb50344)
            probability = "锈蚀概率" + probability;
        parts.push_back("N" + std::to_string(k) + "：" + LevelRangeText(t, k) + "，" + probability);
    }
    return Join(parts, "；") + "（" + EvaluationBasisText(standard, areas) + "）。";
}

std::string ElectrodesText(const std::vector<CTestArea>& areas)
{
    std::vector<std::string> names;
    for (const CTestArea& a : areas) {
        if (IsPotentialTest(a.testType))
            AddOnce(names, std::string(ElectrodeName(a.choices.electrode)));
    }
    if (names.empty())
        names.push_back(ElectrodeName(ReferenceElectrode::Cse));
    return Join(names, "、");
}

std::string ConversionText(const std::vector<CTestArea>& areas)
{
    std::vector<std::string> offsets;
    std::vector<float> rates;
    for (const CTestArea& a : areas) {
        if (!IsPotentialTest(a.testType))
            continue;
        if (a.choices.electrode != ReferenceElectrode::Cse) {
            const int offset = ElectrodeOffsetToCse(a.choices.electrode);
            // %g writes a minus sign but no plus, so the plus is added here: -75 gives "SCE
            // -75mV", while a positive offset shows its sign too.
            AddOnce(offsets,
                    std::string(ElectrodeShortName(a.choices.electrode)) + " " + (offset > 0 ? "+" : "") + Mv(offset));
        }
        // Independent of the electrode test above: an area read against CSE can still add its
        // rate, and the text then has the correction part alone.
        if (a.choices.temperatureCorrection)
            AddOnce(rates, a.choices.correctionRate);
    }
    std::vector<std::string> parts;
    if (!offsets.empty())
        parts.push_back("读数换算为相对铜/硫酸铜电极 (CSE) 的电位（" + Join(offsets, "，") + "）");
    if (!rates.empty()) {
        std::vector<std::string> texts;
        for (float r : rates)
            texts.push_back(Rate(r));
        char ref[32];
        std::snprintf(ref, sizeof ref, "%.1f℃", kReferenceTemperature);
        parts.push_back("按" + Join(texts, "、") + "修正至" + ref);
    }
    return Join(parts, "，");
}

std::string MeasurementClause(const std::vector<CTestArea>& areas)
{
    const std::string conversion = ConversionText(areas);
    return "以" + ElectrodesText(areas) + "测量钢筋与混凝土表面之间的电位" +
           (conversion.empty() ? "" : "，" + conversion);
}

}  // namespace kelvora::report
