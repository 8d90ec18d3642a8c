/*
 * Evaluates the test areas of a document and turns the results into a complete report, written as
 * PDF or .docx. MakeFullReport drives it: EvaluateForReport computes the figures of one area,
 * BuildFullReport arranges them with the user's parameters into a flat list of blocks in reading
 * order, and a writer picked by the file name puts them out. Pictures are only listed in that
 * step, as a view and an area index; RenderReportPicture draws one on request. The evaluated areas
 * hold plain pointers to the document's areas, so the document must stay alive and unchanged until
 * the last picture is drawn.
 */
#include "full_report.h"

#include "area_grid.h"
#include "corrosion_levels.h"
#include "evaluation_texts.h"
#include "kelvora_doc.h"
#include "refine_pairs.h"
#include "statistics_box.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace kelvora::report {
namespace {

std::string Printf(const char* fmt, double v)
{
    // `fmt` must hold exactly one conversion, for a double; callers with an int rely on the
    // parameter type to convert it. Text beyond 63 bytes would be cut, and as the Chinese
    // characters take three bytes each in UTF-8, long wording belongs outside the format.
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
std::string Int(int64_t v) { return std::to_string(v); }
// Takes a value already in percent, not a fraction: 25 prints as "25.0%".
std::string Percent(double ratio) { return Printf("%.1f%%", ratio); }

std::string OrDash(const std::string& s) { return s.empty() ? "—" : s; }

std::string AreaName(const EvaluatedArea& a)
{
    const std::string description = a.area->description.Utf8();
    return "测区" + a.area->areaNumber.Utf8() + (description.empty() ? "" : "（" + description + "）");
}

std::string TemperatureText(const CTestArea& a)
{
    // NaN and infinity both count as an unknown temperature; without this test %g would print
    // "nan℃" or "inf℃".
    if (!std::isfinite(a.temperature))
        return kUnknownTemperatureText;
    return Printf("%g℃", static_cast<double>(a.temperature));
}

// What the readings of an area are measured against and how they are judged.
std::string ScaleOf(const CTestArea& a)
{
    // Electrode and temperature settings are left out for a gradient area, whatever its choices
    // hold.
    if (!IsPotentialTest(a.testType))
        return "梯度测试";
    std::string s = std::string("读数 vs ") + ElectrodeShortName(a.choices.electrode);
    // The + flag prints the sign in either direction, so an offset of -75 reads "-75mV".
    if (a.choices.electrode != ReferenceElectrode::Cse)
        s += Printf("，评定时 %+.0fmV 换算至 CSE", ElectrodeOffsetToCse(a.choices.electrode));
    if (a.choices.temperatureCorrection)
        s += "，" + Printf("按%gmV/℃", static_cast<double>(a.choices.correctionRate)) + "修正至22.2℃";
    return s;
}

LevelTable TableOf(const EvaluatedArea& a, const StandardChoice& standard)
{
    // The table follows the test type of the area, so potential and gradient areas of one report
    // are described with their own bounds.
    return TableFor(standard, a.area->testType);
}

ReportBlock Heading(const std::string& text, double size = 14)
{
    ReportBlock b;
    b.kind = ReportBlock::Kind::Heading;
    b.text = text;
    b.size = size;
    b.bold = true;
    return b;
}
ReportBlock Text(const std::string& text, double size = 12, bool centred = false)
{
    ReportBlock b;
    b.kind = ReportBlock::Kind::Text;
    b.text = text;
    b.size = size;
    b.centred = centred;
    return b;
}
ReportBlock Title(const std::string& text, double size)
{
    ReportBlock b;
    b.kind = ReportBlock::Kind::Title;
    b.text = text;
    b.size = size;
    b.bold = true;
    b.centred = true;
    return b;
}
ReportBlock Table(std::vector<std::vector<std::string>> cells, std::vector<int> widths = {})
{
    ReportBlock b;
    b.kind = ReportBlock::Kind::Table;
    b.cells = std::move(cells);
    b.widths = std::move(widths);
    // This is the default table size; callers that need another one change the block right after
    // appending it.
    b.size = 10.5;
    return b;
}
ReportBlock PageBreak()
{
    ReportBlock b;
    b.kind = ReportBlock::Kind::PageBreak;
    return b;
}

// The class table of one area by its table.
std::vector<std::vector<std::string>> ClassTable(const EvaluatedArea& a, const StandardChoice& standard)
{
    const LevelTable t = TableOf(a, standard);
    std::vector<std::vector<std::string>> rows = {
        {"区间", IsPotentialTest(a.area->testType) ? "电位范围" : "梯度范围", "测点数", "比例", "评定"}};
    // Index k holds class N(k + 1). The range comes from the table and the count and ratio from
    // the evaluation, so both must be based on the same standard.
    for (int k = 0; k < 3; ++k) {
        const EvaluatedLevel& l = a.evaluation.levels[static_cast<std::size_t>(k)];
        rows.push_back(
            {"N" + Int(k + 1), LevelRangeText(t, k + 1), Int(l.count), Percent(l.ratio), OrDash(l.probability)});
    }
    return rows;
}

// The log's findings in its own words, each with what it means for the
// report's pictures; then the refinement check.
std::vector<std::string> QualityNotes(const EvaluatedArea& a)
{
    std::vector<std::string> notes;
    // The index is cast straight to the enum, so the kinds must be numbered from 0 without gaps. A
    // new kind needs a case in the switch below, or its finding is dropped without a note.
    for (int k = 0; k < kQualityKinds; ++k) {
        const auto kind = QualityKind(k);
        const int64_t count = a.quality.Count(kind);
        if (count == 0)
            continue;
        const std::string text = QualityText(kind, count);
        switch (kind) {
        case QualityKind::PositiveReading: notes.push_back(text + "，请核查测点的电连接。"); break;
        case QualityKind::OffGrid: notes.push_back(text + "，未计入网格图。"); break;
        case QualityKind::DuplicatePosition: notes.push_back(text + "。"); break;
        case QualityKind::MissingCell: notes.push_back(text + "，等电位图按相邻读数的平均值补全。"); break;
        case QualityKind::Outlier: notes.push_back(text + "（相差超过" + Int(kDefaultOutlierLimit) + "mV）。"); break;
        case QualityKind::Temperature:
            // The note quotes the measured temperature and then says whether the area's potentials
            // were corrected, since that decides how the finding bears on the results.
            notes.push_back(std::string("检测时温度") + TemperatureText(*a.area) + "，" + text +
                            (a.area->choices.temperatureCorrection ? "（已按修正系数修正）。" : "（未作温度修正）。"));
            break;
        }
    }
    if (a.refinePairs > 0)
        notes.push_back("有" + Int(a.refinePairs) + "对相邻测点的读数相差超过" + Int(kDefaultRefineLimit) +
                        "mV，该处宜加密测点复测。");
    // Reached with an empty list only if no kind was counted and no pair exceeded the limit. The
    // section therefore always has at least one note.
    if (notes.empty())
        notes.push_back(
            "无正值读数、网格外测点、重复测点、缺测网格点和离群读数，温度在16.7～27.7℃内，相邻测点读数差均不超过" +
            Int(kDefaultRefineLimit) + "mV。");
    return notes;
}

// Captions and views are matched by position; reordering one array without the other would put the
// wrong caption under a picture.
const char* const kViewCaptions[3] = {"电位谱图", "等电位图", "分布图"};
constexpr drawing::MapView kReportViews[3] = {drawing::MapView::Spectrum, drawing::MapView::Contour,
                                              drawing::MapView::Distribution};

}  // namespace

EvaluatedArea EvaluateForReport(const CTestArea& area, const StandardChoice& standard)
{
    EvaluatedArea e;
    // Only the address is kept, so `area` must outlive the result.
    e.area = &area;
    e.evaluation = EvaluateArea(area, standard, area.choices);
    CTestArea copy = area;  // the statistics box keeps its caches in the area
    const AreaSummary summary = copy.Summarise();
    const StatisticsBox box = ComputeStatisticsBox(copy, summary);
    e.points = box.pointTotal;
    e.mean = box.mean;
    e.minimum = box.minValue;
    e.maximum = box.maxValue;
    // The deviation uses its own mean in double over the usable points, rather than the mean taken
    // from the statistics box.
    const int n = UsablePoints(area);
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += area.points[static_cast<std::size_t>(i)].value;
    const double mean = n > 0 ? sum / n : 0.0;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = area.points[static_cast<std::size_t>(i)];
        squares += (p.value - mean) * (p.value - mean);
    }
    // Sample standard deviation, dividing by n - 1. Readings of -200, -210 and -220 have a mean of
    // -210 and squares summing to 200, so the result is sqrt(200 / 2) = 10. A single point would
    // divide by zero and gets 0 instead.
    e.standardDeviation = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    // The grid is built only with positive spacings and at least one usable point; otherwise the
    // pair count keeps its initial value.
    if (area.spacingX > 0 && area.spacingY > 0 && n > 0) {
        const AreaGrid grid(area);
        e.refinePairs = static_cast<int64_t>(FindRefinePairs(area, grid).size());
    }
    e.quality = CheckQuality(area);
    return e;
}

std::vector<std::vector<std::string>> MemberSummaryTable(const std::vector<EvaluatedArea>& areas,
                                                         const StandardChoice& standard)
{
    // Ten columns: seven filled from the fixed fields below and three by the loop over the
    // classes. The width list BuildFullReport passes for this table has ten entries to match, so a
    // column added here needs one there.
    std::vector<std::vector<std::string>> rows = {
        {"测区", "位置", "类型", "测点数", "平均值(mV)", "最小值(mV)", "最大值(mV)", "N1", "N2", "N3"}};
    (void)standard;
    for (const EvaluatedArea& a : areas) {
        std::vector<std::string> row = {a.area->areaNumber.Utf8(),
                                        OrDash(a.area->description.Utf8()),
                                        IsPotentialTest(a.area->testType) ? "电位" : "梯度",
                                        Int(a.points),
                                        Int(a.mean),
                                        Int(a.minimum),
                                        Int(a.maximum)};
        // Count and share go into one cell, for example "12(25.0%)".
        for (const EvaluatedLevel& l : a.evaluation.levels)
            row.push_back(Int(l.count) + "(" + Percent(l.ratio) + ")");
        rows.push_back(row);
    }
    return rows;
}

std::string AreaConclusion(const EvaluatedArea& a, const StandardChoice& standard)
{
    const LevelTable t = TableOf(a, standard);
    std::string s = AreaName(a) + "共" + Int(a.points) + "个测点，按" + std::string(t.name) + "评定：";
    for (int k = 0; k < 3; ++k) {
        const EvaluatedLevel& l = a.evaluation.levels[static_cast<std::size_t>(k)];
        // All three classes are listed, even those without points, so the sentence has the same
        // shape for every area.
        s += (k ? "；" : "") + LevelRangeText(t, k + 1) + "（N" + Int(k + 1) + "，" + OrDash(l.probability) +
             "）的测点" + Int(l.count) + "个，占" + Percent(l.ratio);
    }
    // The class beyond the active threshold, as the standard states it.
    const EvaluatedLevel& worst = a.evaluation.levels[2];
    // The last class is stated again with the label its standard gives it. The wording quotes that
    // label and adds no judgement of its own.
    s += "。其中N3区间（" + LevelRangeText(t, 3) + "）的测点占" + Percent(worst.ratio) + "，该标准对此区间的评定为“" +
         OrDash(worst.probability) + "”。";
    return s;
}

std::string MemberConclusion(const std::vector<EvaluatedArea>& areas, const StandardChoice& standard)
{
    // Only potential areas are added up, because gradient classes have other bounds and cannot
    // share one set of totals.
    int64_t potentialPoints = 0;
    std::array<int64_t, 3> counts{};
    const EvaluatedArea* highest = nullptr;
    for (const EvaluatedArea& a : areas) {
        if (!IsPotentialTest(a.area->testType))
            continue;
        potentialPoints += a.area->pointCount;
        for (int k = 0; k < 3; ++k)
            counts[static_cast<std::size_t>(k)] += a.evaluation.levels[static_cast<std::size_t>(k)].count;
        // The strict comparison keeps the first of several areas with equal ratios. That is enough
        // here, as areas sharing the top value are looked up again below.
        if (!highest || a.evaluation.levels[2].ratio > highest->evaluation.levels[2].ratio)
            highest = &a;
    }
    std::string s = "本次共检测" + Int(static_cast<int64_t>(areas.size())) + "个测区";
    // Returning here also keeps the divisor of the percentages below from being zero.
    if (potentialPoints == 0)
        return s + "，均为梯度测试，各测区的评定见上文。";
    const LevelTable t = PotentialTable(standard);
    s += "，电位测试共" + Int(potentialPoints) + "个测点，按" + StandardText(standard) + "评定：";
    // Shares are taken over the points of all potential areas together, not averaged over areas:
    // 10 of 20 points in one and 20 of 100 in another give 30 of 120, printed as "25.0%".
    for (int k = 0; k < 3; ++k)
        s += (k ? "；" : "") + std::string("N") + Int(k + 1) + "（" + t.probabilities[static_cast<std::size_t>(k)] +
             "）" + Int(counts[static_cast<std::size_t>(k)]) + "个，占" +
             Percent(100.0 * static_cast<double>(counts[static_cast<std::size_t>(k)]) /
                     static_cast<double>(potentialPoints));
    s += "。";
    // The pointer is tested first, then the count, so that a highest share of zero is reported as
    // no N3 points instead of naming every area at 0.0%.
    if (highest && highest->evaluation.levels[2].count > 0) {
        // Every area that shares the highest N3 share, as printed.
        const std::string top = Percent(highest->evaluation.levels[2].ratio);
        // Comparing the printed text makes areas equal whenever a reader sees them as equal: 12.34
        // and 12.31 both print as "12.3%" and both are named.
        std::string names;
        for (const EvaluatedArea& a : areas)
            if (IsPotentialTest(a.area->testType) && Percent(a.evaluation.levels[2].ratio) == top)
                names += (names.empty() ? "" : "、") + std::string("测区") + a.area->areaNumber.Utf8();
        s += "N3区间测点比例最高为" + top + "（" + names + "）。";
    } else {
        s += "各电位测区均无N3区间的测点。";
    }
    return s;
}

FullReport BuildFullReport(const ReportParams& params, const std::vector<EvaluatedArea>& areas,
                           const StandardChoice& standard, const std::vector<SummarySection>& further)
{
    FullReport r;
    r.areas = areas;
    r.standard = standard;
    // A reference to the result's own list, so every push_back below extends the report. The order
    // of these calls is the order on the pages.
    auto& b = r.blocks;
    auto value = [&](const char* key) { return params.Get(key); };
    // The texts below look at the areas' test types and choices only;
    // copies without points are enough.
    std::vector<CTestArea> measured(areas.size());
    // The copies keep the order of `areas`, which decides the order in which electrodes and rates
    // are named.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        measured[i].testType = areas[i].area->testType;
        measured[i].choices = areas[i].area->choices;
    }
    std::string dates;
    for (const EvaluatedArea& a : areas) {
        const std::string d = a.area->testDate.Utf8();
        if (!d.empty() && dates.find(d) == std::string::npos)
            dates += (dates.empty() ? "" : "、") + d;
    }
    // What the user entered wins; the dates collected from the areas are used only if the
    // parameter is empty. Basis and instrument below follow the same pattern with their own
    // fallbacks.
    const std::string testDates = value("检测日期").empty() ? dates : value("检测日期");
    const std::string basis = value("检测依据").empty() ? StandardTitle(standard) : value("检测依据");
    const std::string instrument = value("检测仪器").empty() ? "KV-T24N钢筋锈蚀仪" : value("检测仪器");
    // The first key wins if filled in, the second is the fallback. The result is used twice, on
    // the cover and in the project table.
    const std::string member = !value("工程结构").empty() ? value("工程结构") : value("结构类别");

    // Cover.
    b.push_back(Text("建设工程质量检测", 12, true));
    b.push_back(Title("钢筋锈蚀程度检测报告", 24));
    b.push_back(Text("检测报告（完整）", 14, true));
    b.push_back(Table({{"报告编号", OrDash(value("报告编号"))},
                       {"工程名称", OrDash(value("工程名称"))},
                       {"委托单位", OrDash(value("委托单位"))},
                       {"检测构件", OrDash(member)},
                       {"检测日期", OrDash(testDates)},
                       {"报告日期", OrDash(value("报告日期"))}},
                      {30, 70}));
    // back() is the table just appended. These settings must directly follow its push_back, or
    // they would change another block.
    b.back().size = 14;
    // The first row here is data like the rest, not column titles.
    b.back().headingRow = false;
    b.push_back(Text("（检测报告专用章）", 12, true));
    b.push_back(PageBreak());

    // Project.
    b.push_back(Heading("一、工程概况"));
    b.push_back(Table({{"项目", "内容"},
                       {"工程名称", OrDash(value("工程名称"))},
                       {"工程地址", OrDash(value("工程地址"))},
                       {"委托单位", OrDash(value("委托单位"))},
                       {"施工单位", OrDash(value("施工单位"))},
                       {"监理单位", OrDash(value("监理单位"))},
                       {"设计单位", OrDash(value("设计单位"))},
                       {"结构类别", OrDash(member)},
                       {"混凝土强度等级", OrDash(value("强度等级"))},
                       {"施工日期", OrDash(value("施工日期"))},
                       {"委托编号", OrDash(value("委托编号"))},
                       {"委托类别", OrDash(value("委托类别"))},
                       {"抽样方式", OrDash(value("抽样方式"))}},
                      {30, 70}));

    // Basis.
    std::string spacings;
    // Gives one entry for each area in order, such as "1：20cm × 20cm；2：10cm × 10cm".
    for (const EvaluatedArea& a : areas)
        spacings += (spacings.empty() ? "" : "；") + a.area->areaNumber.Utf8() + "：" + Int(a.area->spacingX) +
                    "cm × " + Int(a.area->spacingY) + "cm";
    const std::string conversion = ConversionText(measured);
    bool corrected = false;
    // One corrected area is enough to choose the wording about correction in the table below.
    for (const CTestArea& a : measured)
        corrected = corrected || a.choices.temperatureCorrection;
    b.push_back(Heading("二、检测依据及评定标准"));
    // The standard is spelled out by the same functions that word the method section, so the two
    // sections agree. An empty conversion also drops the separator after the electrodes.
    b.push_back(Table({{"项目", "内容"},
                       {"检测依据", basis},
                       {"评定标准", StandardText(standard) + "：" + LevelsSentence(standard, measured)},
                       {"参比电极", ElectrodesText(measured) + (conversion.empty() ? "" : "；" + conversion)},
                       {"温度", corrected ? "按修正系数将电位修正至22.2℃后评定"
                                          : "未作温度修正；温度在16.7～27.7℃以外的测区见数据质量说明"},
                       {"检测仪器", instrument},
                       {"测点间距", OrDash(spacings)}},
                      {20, 80}));

    // Method.
    b.push_back(Heading("三、检测方法"));
    // The four leading spaces serve as the paragraph indent, here and in the other running text.
    b.push_back(Text("    采用半电池电位法检测混凝土中钢筋的锈蚀状况：" + MeasurementClause(measured) +
                     "。在构件表面选取有代表性的区域作为测区，清除表面浮浆后用湿海绵润湿测点，测点按网格布置，"
                     "逐点测读电位值，按测区内各测点电位值所处的区间统计测点数及其百分比。"));

    // Areas.
    b.push_back(Heading("四、各测区检测结果"));
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const EvaluatedArea& a = areas[i];
        // The 1-based number appears in the section heading and in the figure captions, so the two
        // stay in step.
        const std::string n = Int(static_cast<int64_t>(i) + 1);
        // Each area starts on a new page except the first, which stays below the section heading.
        if (i > 0)
            b.push_back(PageBreak());
        b.push_back(Heading("4." + n + " " + AreaName(a), 12));
        b.push_back(Table({{"项目", "内容", "项目", "内容"},
                           {"测区编号", a.area->areaNumber.Utf8(), "位置", OrDash(a.area->description.Utf8())},
                           {"检测日期", OrDash(a.area->testDate.Utf8()), "测试类型", TestTypeText(a.area->testType)},
                           {"测点间距", Int(a.area->spacingX) + "cm × " + Int(a.area->spacingY) + "cm", "温度",
                            TemperatureText(*a.area)},
                           {"测点数", Int(a.points), "参比/换算", ScaleOf(*a.area)},
                           {"平均值", Int(a.mean) + "mV", "标准差", Printf("%.1fmV", a.standardDeviation)},
                           {"最小值", Int(a.minimum) + "mV", "最大值", Int(a.maximum) + "mV"}},
                          {18, 32, 18, 32}));
        // The scale text comes from the evaluation, so it names the scale the readings were judged
        // on, unlike the table above, which shows how they were taken.
        b.push_back(Text(
            std::string("按") + TableOf(a, standard).name + "统计（" + OrDash(a.evaluation.scaleText) + "）：", 12));
        b.push_back(Table(ClassTable(a, standard), {10, 34, 14, 14, 28}));
        for (int v = 0; v < 3; ++v) {
            // The picture is listed before its block is made, so size() - 1 is its index. For the
            // second area these are pictures 3 to 5, captioned 图2-1 to 图2-3, and each entry stores
            // area index 1 for RenderReportPicture.
            r.pictures.push_back({kReportViews[v], static_cast<int>(i)});
            ReportBlock p;
            p.kind = ReportBlock::Kind::Picture;
            p.picture = static_cast<int>(r.pictures.size()) - 1;
            p.text = "图" + n + "-" + Int(v + 1) + " 测区" + a.area->areaNumber.Utf8() + " " + kViewCaptions[v];
            p.size = 10.5;
            p.centred = true;
            b.push_back(p);
        }
        b.push_back(Heading("数据质量说明", 12));
        for (const std::string& note : QualityNotes(a))
            b.push_back(Text("    " + note));
        b.push_back(Heading("结论", 12));
        b.push_back(Text("    " + AreaConclusion(a, standard)));
    }

    // Member.
    b.push_back(PageBreak());
    b.push_back(Heading("五、构件汇总"));
    // The widths are percentages and add up to 100. The smaller type set next makes room for the
    // ten columns.
    b.push_back(Table(MemberSummaryTable(areas, standard), {7, 15, 6, 7, 8, 8, 8, 13, 14, 14}));
    b.back().size = 9;
    b.push_back(Heading("六、检测结论"));
    b.push_back(Text("    " + MemberConclusion(areas, standard)));
    b.push_back(Text("    以上结论仅对所检测区有效。"));
    // The caller's extra sections come after the conclusion with unnumbered headings, so the
    // numbering of the main sections does not depend on how many there are.
    for (const SummarySection& section : further) {
        b.push_back(Heading(section.heading, 12));
        b.push_back(Table(section.cells, section.widths));
        b.back().size = 9;
        if (!section.note.empty())
            b.push_back(Text("    " + section.note));
    }

    // Signatures.
    b.push_back(Heading("七、检测人员"));
    // The keys for the signing roles contain a space and must match the parameter names exactly.
    // Their values skip OrDash, so an empty one leaves the cell blank instead of showing a dash.
    b.push_back(Table({{"参加检测人员", OrDash(value("检测人员")), "检测环境", OrDash(value("检测环境"))},
                       {"主检", value("主 检"), "审核", value("审 核")},
                       {"审定", value("审 定"), "批准", value("批 准")},
                       {"报告日期", value("报告日期"), "（检测报告专用章）", ""}},
                      {20, 30, 20, 30}));
    b.back().size = 12;
    b.back().headingRow = false;
    return r;
}

QImage RenderReportPicture(const FullReport& report, int picture)
{
    // at() throws std::out_of_range for a bad picture or area index instead of reading past the
    // list.
    const ReportPicture& p = report.pictures.at(static_cast<std::size_t>(picture));
    const CTestArea* area = report.areas.at(static_cast<std::size_t>(p.area)).area;
    const QSize client(kPictureWidth, kPictureHeight);
    // The image has kPictureScale times the pixels of the drawing area in each direction. Setting
    // the same device pixel ratio lets the drawing code work in the unscaled size while the result
    // gains resolution.
    QImage image(client * kPictureScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(kPictureScale);
    // A new QImage has undefined pixels, so the background must be filled before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing::DrawOptions o;
    o.standard = report.standard;
    o.shortcuts.allowed = false;  // the plain drawing at any device scale
    drawing::PaintView(painter, p.view, drawing::ViewArea(area), client, o);
    // Painting has to be finished before the image is handed to the caller, as a paint device must
    // not change hands under an active QPainter.
    painter.end();
    return image;
}

bool MakeFullReport(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& outPath, QString* error)
{
    // `error` may be null, so it is tested before use. No file is written in this case.
    if (doc.GetAreaCount() == 0) {
        if (error)
            *error = QStringLiteral("the document holds no test area to report on");
        return false;
    }
    ReportParams params;
    LoadReportParams(reportIni, params);  // a missing file leaves every place empty
    // The entries point at the elements the loop visits, so the document's area list must stay in
    // place until the writer returns.
    std::vector<EvaluatedArea> areas;
    for (const CTestArea& a : doc.Areas())
        areas.push_back(EvaluateForReport(a, doc.GetStandard()));
    const FullReport report = BuildFullReport(params, areas, doc.GetStandard());
    // The comparison ignores case, so "Report.PDF" is written as PDF. Any other suffix, or none,
    // gives a .docx file.
    if (QFileInfo(QString::fromStdString(outPath)).suffix().toLower() == QLatin1String("pdf"))
        return WriteFullReportPdf(report, outPath, error);
    return WriteFullReportDocx(report, outPath, error);
}

}  // namespace kelvora::report
