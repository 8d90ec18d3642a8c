#include "raw_data_file.h"

#include "byte_order.h"
#include "byte_source.h"
#include "file_io.h"

#include <algorithm>

#include <cstring>
#include <sys/stat.h>

namespace kelvora {
namespace {

std::string FieldText(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size);
}

std::string TrailingBytesWarning(uint64_t bytes)
{
    return std::to_string(bytes) + " bytes after the points are ignored";
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

FileStatus DecodeRawArea(const char* data, std::size_t size, CTestArea& area)
{
    if (size < kRawAreaHeaderSize)
        return FileStatus::Failure("the area file is too short (" + std::to_string(size) + " bytes)");
    const std::size_t count = LoadU16LE(data + 30);
    if (count > (size - kRawAreaHeaderSize) / kRawPointSize)
        return FileStatus::Failure("the area file names " + std::to_string(count) +
                                   " points but ends before them");
    CTestArea a = area;
    a.areaNumber.SetFromField(data, 10);
    a.testDate.SetFromField(data + 10, 20);
    a.testType = static_cast<unsigned char>(data[33]);
    a.spacingX = static_cast<unsigned char>(data[34]);
    a.spacingY = static_cast<unsigned char>(data[35]);
    a.temperature = LoadF32LE(data + 36);
    a.selected = 1;
    a.points.resize(count);
    const char* p = data + kRawAreaHeaderSize;
    for (std::size_t i = 0; i < count; ++i, p += kRawPointSize)
        a.points[i] = {LoadU16LE(p), LoadU16LE(p + 2), LoadI16LE(p + 4)};
    a.pointCount = static_cast<int32_t>(count);
    area = std::move(a);
    FileStatus st;
    const std::size_t used = kRawAreaHeaderSize + count * kRawPointSize;
    if (size > used)
        st.warnings.push_back(TrailingBytesWarning(size - used));
    return st;
}

FileStatus ReadRawArea(const std::string& path, CTestArea& area)
{
    // Only what the header's count names is read; whatever follows is
    // ignored, however large the file.
    FileSource src;
    FileStatus st = src.Open(path);
    if (!st.ok)
        return st;
    const uint64_t fileSize = src.Remaining();
    std::vector<char> bytes(static_cast<std::size_t>(std::min<uint64_t>(fileSize, kRawAreaHeaderSize)));
    bool read = src.Read(bytes.data(), bytes.size());
    if (read && bytes.size() == kRawAreaHeaderSize) {
        const uint64_t points = std::min<uint64_t>(LoadU16LE(bytes.data() + 30) * kRawPointSize, src.Remaining());
        bytes.resize(kRawAreaHeaderSize + static_cast<std::size_t>(points));
        read = src.Read(bytes.data() + kRawAreaHeaderSize, static_cast<std::size_t>(points));
    }
    if (!read)
        return FileStatus::Failure("cannot read " + path + ": the file changed while it was read");
    st = DecodeRawArea(bytes.data(), bytes.size(), area);
    if (!st.ok) {
        st.reason = path + ": " + st.reason;
        return st;
    }
    if (fileSize > bytes.size())
        st.warnings.push_back(path + ": " + TrailingBytesWarning(fileSize - bytes.size()));
    return st;
}

FileStatus DecodeRawIndex(const char* data, std::size_t size, std::vector<std::string>& names)
{
    if (size < 2)
        return FileStatus::Failure("the index file is too short");
    const int count = LoadI16LE(data);
    if (count < 0)
        return FileStatus::Failure("the index file names a negative number of test areas (" +
                                   std::to_string(count) + ")");
    if (static_cast<std::size_t>(count) > (size - 2) / kRawNameSize)
        return FileStatus::Failure("the index file names " + std::to_string(count) +
                                   " test areas but lists fewer");
    std::vector<std::string> read;
    read.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        read.push_back(FieldText(data + 2 + kRawNameSize * static_cast<std::size_t>(i), kRawNameSize));
    names.swap(read);
    return FileStatus::Success();
}

bool IsSafeAreaFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

FileStatus ReadRawDataSet(const std::string& dexPath, std::vector<CTestArea>& areas)
{
    std::vector<char> bytes;
    FileStatus st = ReadWholeFile(dexPath, bytes, 2 + 32767 * kRawNameSize + (1 << 20));
    if (!st.ok)
        return st;
    std::vector<std::string> names;
    st = DecodeRawIndex(bytes.data(), bytes.size(), names);
    if (!st.ok) {
        st.reason = dexPath + ": " + st.reason;
        return st;
    }
    const auto slash = dexPath.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : dexPath.substr(0, slash + 1);

    std::vector<CTestArea> read(names.size());
    FileStatus result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string shown = GbkToUtf8(names[i]);
        if (!IsSafeAreaFileName(names[i])) {
            result.warnings.push_back("test area " + std::to_string(i + 1) + ": the name \"" + shown +
                                      "\" is not a plain file name; the area is left empty");
            ++result.emptyAreas;
            continue;
        }
        // Sets copied from the instrument's card keep upper-case names;
        // accept the lower-case extension a Linux copy may have given them.
        std::string path = dir + shown + ".DAT";
        if (!FileExists(path) && FileExists(dir + shown + ".dat"))
            path = dir + shown + ".dat";
        const FileStatus areaStatus = ReadRawArea(path, read[i]);
        for (const auto& w : areaStatus.warnings)
            result.warnings.push_back("test area " + std::to_string(i + 1) + ": " + w);
        if (!areaStatus.ok) {
            result.warnings.push_back("test area " + std::to_string(i + 1) + ": " + areaStatus.reason +
                                      "; the area is left empty");
            ++result.emptyAreas;
        }
    }
    areas.swap(read);
    return result;
}

}  // namespace kelvora
