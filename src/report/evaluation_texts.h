#pragma once
// The sentences a report states about the evaluation: which electrode was
// used and how its readings reach the copper/copper-sulphate scale, the
// temperature handling, the three classes with their boundaries and labels,
// and the basis. Both template layouts and the full report take them from
// here, so a chosen standard or electrode is stated the same everywhere.

#include "evaluation_standard.h"

#include <string>
#include <vector>

namespace kelvora::report {

// "《建筑结构检测技术标准》GB/T 50344-2004", "ASTM C876 …", or for the
// per-structure table "自定阈值 -180～-320mV（按本构件确定）".
std::string StandardTitle(const StandardChoice& standard);

// The range of class `level` (1..3) of a table, with the boundary value on
// the side the table puts it: "电位 ≥ -200mV", "-350mV ≤ 电位 < -200mV".
std::string LevelRangeText(const LevelTable& table, int level);

// "N1：电位 ≥ -200mV，5%；N2：…；N3：…（GB/T 50344，电位 vs CSE）。" for the
// potential table of the standard.
std::string LevelsSentence(const StandardChoice& standard, const std::vector<CTestArea>& areas);

// The electrodes of the potential areas, each once in area order, by their
// display names joined with "、" (the copper/copper-sulphate one when there
// is no potential area).
std::string ElectrodesText(const std::vector<CTestArea>& areas);

// How the readings reach the evaluated scale: empty when every potential
// area was read against CSE without correction; otherwise
// "读数换算为相对铜/硫酸铜电极 (CSE) 的电位（SCE -75mV）" and/or
// "按0.9mV/℃修正至22.2℃" joined with "，".
std::string ConversionText(const std::vector<CTestArea>& areas);

// "以<electrodes>测量钢筋与混凝土表面之间的电位" followed by the conversion,
// as the method paragraphs say it.
std::string MeasurementClause(const std::vector<CTestArea>& areas);

}  // namespace kelvora::report
