/*
 * Builds the summary table of a structure from totals computed beforehand: a heading row, one row
 * per member and a closing total row, with the columns for the levels at the end.
 */
#include "structure_summary.h"

#include "number_text.h"

#include <cstdio>

namespace kelvora::report {
namespace {

std::string Mv(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

std::string Share(const project::LevelTotal& l)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld(%.1f%%)", static_cast<long long>(l.count), l.share);
    return text;
}

std::vector<std::string> Row(const std::string& name, const std::string& date, const project::Totals& t)
{
    // Without points there is no mean, minimum or maximum, so a dash stands in their place rather
    // than a 0 that would read as a measured value.
    std::vector<std::string> row{name,
                                 date.empty() ? "—" : date,
                                 std::to_string(t.areas),
                                 std::to_string(t.points),
                                 t.points ? Mv(t.mean) : "—",
                                 t.points ? std::to_string(t.minValue) : "—",
                                 t.points ? std::to_string(t.maxValue) : "—"};
    for (const project::LevelTotal& l : t.levels)
        row.push_back(Share(l));
    return row;
}

}  // namespace

SummarySection StructureSummarySection(const project::Project& project, const project::StructureTotals& totals)
{
    const CNumbersOnThisThread cNumbers;  // a point, whatever the locale
    SummarySection s;
    s.heading = "附：结构各构件汇总（电位测试测区，各构件最近一次检测）";
    std::vector<std::string> head{"构件", "检测日期", "测区", "测点数", "平均值(mV)", "最小值", "最大值"};
    for (const project::LevelTotal& l : totals.potential.levels)
        head.push_back(l.label);
    s.cells.push_back(head);
    // Members and totals are paired by index, so both lists must have the same order; the shorter
    // one ends the loop.
    for (std::size_t i = 0; i < totals.members.size() && i < project.members.size(); ++i) {
        const project::Member& m = project.members[i];
        const project::Survey* latest = m.Latest();
        s.cells.push_back(Row(m.name, latest ? latest->date : std::string(), totals.members[i].potential));
    }
    s.cells.push_back(Row("结构合计", std::string(), totals.potential));
    // Seven widths for the fixed columns, then three for the levels. Header and rows take one
    // column per level, so another number of levels needs another list here.
    s.widths = {12, 11, 5, 7, 9, 7, 7, 14, 14, 14};
    s.note = "各区间的比例按测点数计；" + std::string(project.structure.name.empty() ? "" : project.structure.name) +
             "共 " + std::to_string(totals.potential.areas) + " 个电位测试测区。";
    return s;
}

}  // namespace kelvora::report
