#pragma once
// The XSY result file: a flat little-endian image of the member's records.
//
//   offset 0   10 bytes  file header, opaque
//   offset 10  int32     area count
//   offset 14  area blocks back to back, each 376 + 12 * pointCount bytes:
//     0 areaNumber[50]  50 description[50]  100 testDate[20]
//     120 pointCount  124 spacingX  128 spacingY  132 testType
//     136 float temperature  140 maxValue  144 minValue
//     148..156 gradLevel1..3  160..168 potLevel1..3  172 selected
//     176 reserved[200]  376 points: int32 x, y, value
//
// The file has no checks of its own. The reader decodes from memory and
// checks every count against the bytes that are really there, so a damaged
// file fails with a reason and never allocates more than the file holds.
// An area claiming more than kMaxAreaPoints is refused outright, and point
// arrays grow as their bytes are read, so even a sparse file that claims
// billions of points costs no more memory than the bytes actually read.

#include "byte_source.h"
#include "file_status.h"
#include "records.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

inline constexpr std::size_t kResultHeaderSize = 14;
inline constexpr std::size_t kAreaBlockFixedSize = 376;
inline constexpr std::size_t kPointSize = 12;
// No survey comes near this many points in one area (201 MB of records);
// a file claiming more is refused before anything is allocated for it.
inline constexpr std::size_t kMaxAreaPoints = 16'777'216;
// Point arrays grow by at most this many points per step while reading.
inline constexpr std::size_t kPointGrowthStep = 1'048'576;

using FileHeader = std::array<unsigned char, 10>;

struct MemberRecords {
    FileHeader fileHeader{};
    std::vector<CTestArea> areas;
};

// Decodes a result file image. On failure `out` is left untouched.
FileStatus DecodeResultFile(const char* data, std::size_t size, MemberRecords& out);
FileStatus ReadResultFile(const std::string& path, MemberRecords& out);

// One test area of a result file, its points read piece by piece and never
// held together (kelvora-cli's outputs of one area of a large file). Open
// checks the whole file as ReadResultFile does, passing over the points, so
// a damaged file fails with the same reason; ReadPoints then reads the
// area's points as often as asked.
class ResultAreaReader {
public:
    // Points per piece (768 kB).
    static constexpr std::size_t kChunkPoints = 65536;

    // Opens and checks `path`, keeping area `index` (0 for the first); once
    // per reader.
    FileStatus Open(const std::string& path, int index);
    int32_t AreaCount() const { return areaCount_; }
    // Whether the file has the area asked for.
    bool HasArea() const;
    // Its record without the points (pointCount says how many follow).
    const CTestArea& Area() const { return area_; }
    // take(points, n) for every piece of the area's points, first to last;
    // fails when the file now ends inside them.
    FileStatus ReadPoints(const std::function<void(const MeasurePoint*, std::size_t)>& take);

private:
    FileSource src_;
    std::string path_;
    int index_ = 0;
    int32_t areaCount_ = 0;
    CTestArea area_;
    uint64_t pointsAt_ = 0;  // file offset of the area's first point
    std::vector<MeasurePoint> chunk_;
};

// Encodes the records; unused bytes (behind each text's NUL) are zero.
// With `markSelected` every area is written with selected = 1 (the transfer
// writer's rule); the records themselves are not changed.
std::vector<char> EncodeResultFile(const FileHeader& header, const std::vector<CTestArea>& areas,
                                   bool markSelected = false);
// Encodes and writes atomically: a failure leaves any old file whole.
FileStatus WriteResultFile(const std::string& path, const FileHeader& header, const std::vector<CTestArea>& areas,
                           bool markSelected = false);

}  // namespace kelvora
