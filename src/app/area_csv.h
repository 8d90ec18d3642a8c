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
//   - readings and positions with decimals, truncated toward zero;
//   - no header block, or one without the spacings: the spacings then come
//     from the positions when they are evenly spaced from a multiple of the
//     step, else the read fails and says so (unless spacings are given);
//   - the points form: a first row of exactly "x,y,value" (any case, the
//     same separators), then one "x,y,value" row per point in that order.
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

namespace kelvora {

struct CsvReadOptions {
    // Spacings to use instead of the header's or the derived ones.
    std::optional<int32_t> spacingX, spacingY;
};

// `standard` is the member's, written into the header block.
std::string EncodeAreaCsv(const CTestArea& area, const StandardChoice& standard = {});
FileStatus WriteAreaCsv(const std::string& path, const CTestArea& area, const StandardChoice& standard = {});

// On failure `out` is left untouched. The imported points are in row-major
// order of the grid (points form: in the file's order). `standard`, when
// given, receives the member's standard if the header block names one.
FileStatus DecodeAreaCsv(const char* data, std::size_t size, const CsvReadOptions& options, CTestArea& out,
                         std::optional<StandardChoice>* standard = nullptr);
FileStatus ReadAreaCsv(const std::string& path, const CsvReadOptions& options, CTestArea& out,
                       std::optional<StandardChoice>* standard = nullptr);

// An area number as part of a file name: every character that is not a
// letter, a digit, '-' or '_' becomes '_' (so no '/', '.', space or control
// character is left); an empty number becomes "area".
std::string FileNameOfAreaNumber(const std::string& utf8);

}  // namespace kelvora
