#include "result_file.h"

#include "byte_order.h"
#include "file_io.h"

#include <cstring>

namespace kelvora {
namespace {

void DecodePoints(const char* src, std::size_t count, std::vector<MeasurePoint>& points)
{
    points.resize(count);
    if (count == 0)
        return;  // memcpy with an empty vector's null data is undefined
    if constexpr (kHostIsLittleEndian) {
        std::memcpy(points.data(), src, count * kPointSize);
    } else {
        for (std::size_t i = 0; i < count; ++i, src += kPointSize)
            points[i] = {LoadI32LE(src), LoadI32LE(src + 4), LoadI32LE(src + 8)};
    }
}

void EncodePoints(const std::vector<MeasurePoint>& points, char* dst)
{
    if (points.empty())
        return;
    if constexpr (kHostIsLittleEndian) {
        std::memcpy(dst, points.data(), points.size() * kPointSize);
    } else {
        for (const auto& p : points) {
            StoreI32LE(dst, p.x);
            StoreI32LE(dst + 4, p.y);
            StoreI32LE(dst + 8, p.value);
            dst += kPointSize;
        }
    }
}

}  // namespace

FileStatus DecodeResultFile(const char* data, std::size_t size, MemberRecords& out)
{
    if (size < kResultHeaderSize)
        return FileStatus::Failure("the file is too short to be a result file (" + std::to_string(size) +
                                   " bytes)");
    MemberRecords read;
    std::memcpy(read.fileHeader.data(), data, read.fileHeader.size());
    const int32_t areaCount = LoadI32LE(data + 10);
    if (areaCount < 0)
        return FileStatus::Failure("the file names a negative number of test areas (" +
                                   std::to_string(areaCount) + ")");
    std::size_t offset = kResultHeaderSize;
    // Every block needs at least its fixed part, so the count is bounded by
    // the bytes present before anything is allocated.
    if (static_cast<std::size_t>(areaCount) > (size - offset) / kAreaBlockFixedSize)
        return FileStatus::Failure("the file names " + std::to_string(areaCount) +
                                   " test areas but is too short to hold them");
    read.areas.resize(static_cast<std::size_t>(areaCount));

    for (int32_t i = 0; i < areaCount; ++i) {
        const std::string which = "test area " + std::to_string(i + 1);
        if (size - offset < kAreaBlockFixedSize)
            return FileStatus::Failure("the file ends inside " + which);
        const char* b = data + offset;
        CTestArea& a = read.areas[static_cast<std::size_t>(i)];
        a.areaNumber.SetFromField(b, 50);
        a.description.SetFromField(b + 50, 50);
        a.testDate.SetFromField(b + 100, 20);
        a.pointCount = LoadI32LE(b + 120);
        a.spacingX = LoadI32LE(b + 124);
        a.spacingY = LoadI32LE(b + 128);
        a.testType = LoadI32LE(b + 132);
        a.temperature = LoadF32LE(b + 136);
        a.maxValue = LoadI32LE(b + 140);
        a.minValue = LoadI32LE(b + 144);
        a.gradLevel1 = LoadI32LE(b + 148);
        a.gradLevel2 = LoadI32LE(b + 152);
        a.gradLevel3 = LoadI32LE(b + 156);
        a.potLevel1 = LoadI32LE(b + 160);
        a.potLevel2 = LoadI32LE(b + 164);
        a.potLevel3 = LoadI32LE(b + 168);
        a.selected = LoadI32LE(b + 172);
        std::memcpy(a.reserved.data(), b + 176, a.reserved.size());
        offset += kAreaBlockFixedSize;

        if (a.pointCount < 0)
            return FileStatus::Failure(which + " has a negative point count (" + std::to_string(a.pointCount) +
                                       ")");
        const auto count = static_cast<std::size_t>(a.pointCount);
        if (count > (size - offset) / kPointSize)
            return FileStatus::Failure(which + " names " + std::to_string(count) +
                                       " points but the file ends before them");
        DecodePoints(data + offset, count, a.points);
        offset += count * kPointSize;
    }
    // Bytes after the last block are ignored, as they always were.
    out = std::move(read);
    return FileStatus::Success();
}

FileStatus ReadResultFile(const std::string& path, MemberRecords& out)
{
    std::vector<char> bytes;
    FileStatus st = ReadWholeFile(path, bytes);
    if (!st.ok)
        return st;
    st = DecodeResultFile(bytes.data(), bytes.size(), out);
    if (!st.ok)
        st.reason = path + ": " + st.reason;
    return st;
}

std::vector<char> EncodeResultFile(const FileHeader& header, const std::vector<CTestArea>& areas, bool markSelected)
{
    std::size_t total = kResultHeaderSize;
    for (const auto& a : areas)
        total += kAreaBlockFixedSize + a.points.size() * kPointSize;
    std::vector<char> out(total, 0);
    char* p = out.data();
    std::memcpy(p, header.data(), header.size());
    StoreI32LE(p + 10, static_cast<int32_t>(areas.size()));
    p += kResultHeaderSize;
    for (const auto& a : areas) {
        std::memcpy(p, a.areaNumber.Field().data(), 50);
        std::memcpy(p + 50, a.description.Field().data(), 50);
        std::memcpy(p + 100, a.testDate.Field().data(), 20);
        // The count written is the number of points that follow, so the
        // file always reads back.
        StoreI32LE(p + 120, static_cast<int32_t>(a.points.size()));
        StoreI32LE(p + 124, a.spacingX);
        StoreI32LE(p + 128, a.spacingY);
        StoreI32LE(p + 132, a.testType);
        StoreF32LE(p + 136, a.temperature);
        StoreI32LE(p + 140, a.maxValue);
        StoreI32LE(p + 144, a.minValue);
        StoreI32LE(p + 148, a.gradLevel1);
        StoreI32LE(p + 152, a.gradLevel2);
        StoreI32LE(p + 156, a.gradLevel3);
        StoreI32LE(p + 160, a.potLevel1);
        StoreI32LE(p + 164, a.potLevel2);
        StoreI32LE(p + 168, a.potLevel3);
        StoreI32LE(p + 172, markSelected ? 1 : a.selected);
        std::memcpy(p + 176, a.reserved.data(), a.reserved.size());
        p += kAreaBlockFixedSize;
        EncodePoints(a.points, p);
        p += a.points.size() * kPointSize;
    }
    return out;
}

FileStatus WriteResultFile(const std::string& path, const FileHeader& header, const std::vector<CTestArea>& areas,
                           bool markSelected)
{
    const std::vector<char> bytes = EncodeResultFile(header, areas, markSelected);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace kelvora
