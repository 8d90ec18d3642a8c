#pragma once
// Test areas from the exchange files (CSV or a workbook sheet of one area,
// JSON of a member), ready to be added to an open document.

#include "area_csv.h"
#include "area_sheet.h"
#include "file_status.h"
#include "records.h"

#include <string>
#include <vector>

namespace kelvora {

enum class ExchangeFormat { None, Csv, Json, Xlsx, Xls };
// By the extension, any case: .csv, .json, .xlsx or .xls (the workbooks are
// read only, area_sheet.h).
ExchangeFormat ExchangeFormatOf(const std::string& path);

// Reads the areas of a .csv (one area) or .json (every area) file. On
// failure `out` is left untouched. `standard`, when given, receives the
// member's standard if the file names one.
// `question`, when given, says which units a refused CSV or sheet asks for.
FileStatus ReadExchangeFile(const std::string& path, const CsvReadOptions& options, std::vector<CTestArea>& out,
                            std::optional<StandardChoice>* standard = nullptr, UnitQuestion* question = nullptr);
// The same in a format named apart from the file name (for standard input).
FileStatus ReadExchangeFile(const std::string& path, ExchangeFormat format, const CsvReadOptions& options,
                            std::vector<CTestArea>& out, std::optional<StandardChoice>* standard = nullptr,
                            UnitQuestion* question = nullptr);

// Area numbers of `incoming` that are empty or already taken (by `existing`
// or by an earlier incoming area) become the first free FormatAreaNumber(n)
// from n = existing.size() + 1 on. Returns how many were renumbered.
int GiveFreeAreaNumbers(const std::vector<CTestArea>& existing, std::vector<CTestArea>& incoming);

}  // namespace kelvora
