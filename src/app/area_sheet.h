#pragma once
// One test area from a spreadsheet workbook: the first sheet (or the one
// named) of an .xlsx (Office Open XML, read with libzip and pugixml) or an
// .xls (the older binary form, read with libfreexl), in the same grid and
// points forms as the CSV of area_csv.h, which reads the cells. Numbers
// and dates stored as numbers read as the texts a spreadsheet shows for
// them (a date as its day number, which testDate takes), texts as they
// are. Columns left empty in every row before the table are dropped.

#include "area_csv.h"
#include "file_status.h"
#include "records.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

enum class WorkbookKind { Xlsx, Xls };

// The rows of a sheet as texts; `sheet` empty: the first. Fails naming the
// sheets there are when none is called `sheet`.
FileStatus ReadWorkbookRows(const std::string& path, WorkbookKind kind, const std::string& sheet,
                            std::vector<TableRow>& rows);

// On failure `out` is left untouched.
FileStatus ReadAreaWorkbook(const std::string& path, WorkbookKind kind, const CsvReadOptions& options, CTestArea& out,
                            std::optional<StandardChoice>* standard = nullptr, UnitQuestion* question = nullptr);

}  // namespace kelvora
