#pragma once
// The totals of a structure's members (project_totals.h) as a section of
// the full report: one row per member, from its latest survey, and the
// structure's row below them.

#include "full_report.h"
#include "project_totals.h"

namespace kelvora::report {

SummarySection StructureSummarySection(const project::Project& project, const project::StructureTotals& totals);

}  // namespace kelvora::report
