#pragma once
// One test area as CSV, for spreadsheets and other instruments.
//
// Written form (UTF-8 without BOM, LF line ends, comma-separated):
//
//   # areaNumber: 0001
//   # description: 梁底
//   # testDate: 2024年05月07日
//   # testType: 0
//   # spacingX: 10
//   # spacingY: 20
//   # temperature: 27
//   # selected: 1
//   # electrode: cse
//   # standard: gb50344
//   Y\X,0,10,20
//   0,-250,-260,
//   20,-240,,-300
//
// The first row after the header block holds the X positions (cm), each
// following row a Y position and the readings at (X, Y), empty where the
// area has no reading. The positions written are those of the regular grid
// from the lowest to the highest point position (or from 0, whichever is
// lower) together with every position a point really has, so off-grid and
// negative positions come back as they were. Where two points share a
// position only the first, the reading of the cell, is written. Points so
// scattered that the grid would exceed 4 M cells are written in the points
// form below instead, all of them in their order. Header
// texts escape a backslash, CR and LF as \\, \r and \n.
//
// Reading also accepts:
//   - semicolon or tab separators (decided by the position row), with a
//     decimal comma; cells may be quoted with "";
//   - a UTF-8 BOM, CRLF line ends, blank lines, files in GBK;
//   - caption lines above the table and notes below it (rows in which no
//     cell is a number), skipped with a warning;
//   - readings and positions with decimals, rounded to the nearest whole mV
//     and cm;
//   - other units: `# positionUnit: cm|mm|m|in` and `# valueUnit: mV|V`
//     (the defaults cm and mV), or a unit in brackets in a column head
//     ("X (m)", "电位 (V)"). Without either, readings that all lie within
//     ±2 with decimals (volts?) and positions that all lie below 100 with
//     decimals (metres?) are not taken: the read fails asking for the unit
//     (UnitQuestion says which). The header's spacings stay in cm;
//   - positions with decimals (tape-measured, or converted from another
//     unit) that lie within a quarter spacing of evenly spaced lines
//     p0 + k·s, s fitted over all of an axis's positions: line k is stored
//     at round(p0) + k·round(s) and a warning says so; a position farther
//     off fails the read. Whole positions are taken as they are;
//   - grid lines labelled A, B, C … (or 1, 2, 3 … when the spacings are
//     given by the options) instead of positions: line k is at k · spacing;
//   - no header block, or one without the spacings: the spacings then come
//     from the positions when they are evenly spaced from a multiple of the
//     step, else the read fails and says so (unless spacings are given);
//   - the points form: a first row of "x,y,value" (any case, the same
//     separators, any name for the reading, units in brackets), then one
//     "x,y,value" row per point in that order.
// Any refused cell fails the whole read with its line and column (1-based,
// the column counting cells), and nothing is imported.
//
// The evaluation keys use the command line's spellings (evaluation_choices.h):
// `electrode` is the area's reference electrode, `standard` the member's
// standard; `thresholds: T1,T2` (the per-structure table's, T1 > T2),
// `temperatureCorrection: 1` and `correctionRate: K` (mV per degree) are
// written only when they are not the defaults.
//
// Keys left out take the defaults of a new area: empty texts, potential
// test, 27 °C, selected, copper/copper-sulphate, no temperature correction.
// Unknown keys are skipped with a warning.

#include "evaluation_choices.h"
#include "file_status.h"
#include "records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

enum class PositionUnit { Cm = 0, Mm = 1, M = 2, In = 3 };
enum class ValueUnit { MilliVolt = 0, Volt = 1 };
// "cm", "mm", "m", "in"; "mV", "V".
const char* PositionUnitKey(PositionUnit u);
std::optional<PositionUnit> PositionUnitFromKey(const std::string& key);
const char* ValueUnitKey(ValueUnit u);
std::optional<ValueUnit> ValueUnitFromKey(const std::string& key);

struct CsvReadOptions {
    // Spacings to use instead of the header's or the derived ones.
    std::optional<int32_t> spacingX, spacingY;
    // Units to use instead of the file's.
    std::optional<PositionUnit> positionUnit;
    std::optional<ValueUnit> valueUnit;
    // The sheet of a workbook to read (area_sheet.h); empty: the first.
    std::string sheet;
};

// A read refused because the units could not be told: which ones, and the
// guess (metres, volts) a dialog preselects.
struct UnitQuestion {
    bool positions = false;
    bool values = false;
    PositionUnit guessedPosition = PositionUnit::M;
    ValueUnit guessedValue = ValueUnit::Volt;
};

// One row of a table that is already split into cells (a spreadsheet's
// sheet): its row number, 1-based, and its cells as texts.
struct TableRow {
    int line = 0;
    std::vector<std::string> cells;
};

// `standard` is the member's, written into the header block.
std::string EncodeAreaCsv(const CTestArea& area, const StandardChoice& standard = {});
FileStatus WriteAreaCsv(const std::string& path, const CTestArea& area, const StandardChoice& standard = {});

// On failure `out` is left untouched. The imported points are in row-major
// order of the grid (points form: in the file's order). `standard`, when
// given, receives the member's standard if the header block names one.
// `question`, when given, says which units a refusal asks for.
FileStatus DecodeAreaCsv(const char* data, std::size_t size, const CsvReadOptions& options, CTestArea& out,
                         std::optional<StandardChoice>* standard = nullptr, UnitQuestion* question = nullptr);
FileStatus ReadAreaCsv(const std::string& path, const CsvReadOptions& options, CTestArea& out,
                       std::optional<StandardChoice>* standard = nullptr, UnitQuestion* question = nullptr);
// The same reading of a table split into cells: a header row is one whose
// first cell starts with '#' (its cells joined by blanks make the line),
// and a number in a cell may carry a decimal comma.
FileStatus DecodeAreaTable(const std::vector<TableRow>& rows, const CsvReadOptions& options, CTestArea& out,
                           std::optional<StandardChoice>* standard = nullptr, UnitQuestion* question = nullptr);

// An area number as part of a file name: every character that is not a
// letter, a digit, '-' or '_' becomes '_' (so no '/', '.', space or control
// character is left); an empty number becomes "area".
std::string FileNameOfAreaNumber(const std::string& utf8);

}  // namespace kelvora
