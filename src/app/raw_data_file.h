#pragma once
// Raw data sets: a DEX index file naming one DAT file per test area.
//
// DEX: int16 count N, then N names of 10 bytes (NUL-terminated inside the
// field, no folder, no extension). DAT (name + ".DAT" beside the index):
//   0 areaNumber[10]  10 testDate[20]  30 uint16 pointCount  32 unused
//   33 uint8 testType  34 uint8 spacingX  35 uint8 spacingY
//   36 float temperature  40 unused[14]  54 points: uint16 x, uint16 y, int16 value
// All little-endian. Every area read is selected; description stays empty.
//
// Index and area files are read as far as their counts name (at most 32767
// names, 65535 points); bytes after them are ignored with a warning. Files are opened
// without blocking and anything but a regular file is refused.
//
// An index that cannot be read, or is damaged, fails and leaves the caller's
// records alone. An area whose file is missing, damaged, or whose name would
// lead out of the index's folder (a path separator or "..") stays empty and
// is named in the warnings.

#include "file_status.h"
#include "records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvora {

inline constexpr std::size_t kRawAreaHeaderSize = 54;
inline constexpr std::size_t kRawPointSize = 6;
inline constexpr std::size_t kRawNameSize = 10;

// Decodes one DAT image into `area` (which should be freshly made). On
// failure `area` is left as it was.
FileStatus DecodeRawArea(const char* data, std::size_t size, CTestArea& area);
FileStatus ReadRawArea(const std::string& path, CTestArea& area);

// Decodes a DEX image into the list of area file names (raw GBK bytes).
FileStatus DecodeRawIndex(const char* data, std::size_t size, std::vector<std::string>& names);

// True when a name from the index may be used as a file name in the index's
// folder.
bool IsSafeAreaFileName(const std::string& name);

// Reads the index at `dexPath` and every area it lists.
FileStatus ReadRawDataSet(const std::string& dexPath, std::vector<CTestArea>& areas);

}  // namespace kelvora
