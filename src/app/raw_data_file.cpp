/*
 * Loads a set of test areas from an index file and the area files beside it. ReadRawDataSet reads
 * the index, turns each listed name into a path and hands it to ReadRawArea; both levels fetch
 * their bytes through ReadCountedPrefix and leave the checking to a Decode function that works on
 * memory alone. Decoders fill a local object and hand it over last, so a failure leaves the
 * caller's data as it was. A bad index ends the whole read, while a bad area only adds a warning
 * and leaves its slot empty.
 */
#include "raw_data_file.h"

#include "byte_order.h"
#include "byte_source.h"

#include <algorithm>

#include <cstring>
#include <sys/stat.h>

namespace kelvora {
namespace {

// A field filled to its last byte has no NUL: ten letters in a 10-byte field give all ten, and
// nothing beyond `size` is looked at.
std::string FieldText(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, 0, size);
    return std::string(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size);
}

std::string TrailingBytesWarning(uint64_t bytes, const char* after = "points")
{
    return std::to_string(bytes) + " bytes after the " + after + " are ignored";
}

// Reads a header of `headerSize` bytes and then only the records of
// `recordSize` bytes that its count names (as far as the file holds them);
// `trailing` gets the size of whatever follows, which is not read.
FileStatus ReadCountedPrefix(const std::string& path, std::size_t headerSize, std::size_t recordSize,
                             uint64_t (*countOf)(const char* header), std::vector<char>& bytes, uint64_t& trailing)
{
    FileSource src;
    FileStatus st = src.Open(path);
    if (!st.ok)
        return st;
    // A file shorter than its header gives a shorter buffer and no records. That is no failure
    // here: the decoder sees the small size and reports it.
    bytes.assign(static_cast<std::size_t>(std::min<uint64_t>(src.Remaining(), headerSize)), 0);
    bool read = src.Read(bytes.data(), bytes.size());
    if (read && bytes.size() == headerSize) {
        // The product is 64-bit and is cut to what the file still holds, so a count that promises
        // too much cannot make the buffer larger than the file. The decoder then finds the count
        // too big for the bytes and refuses it.
        const uint64_t body = std::min<uint64_t>(countOf(bytes.data()) * recordSize, src.Remaining());
        bytes.resize(headerSize + static_cast<std::size_t>(body));
        read = src.Read(bytes.data() + headerSize, static_cast<std::size_t>(body));
    }
    if (!read)
        return FileStatus::Failure("cannot read " + path + ": the file changed while it was read");
    trailing = src.Remaining();
    return st;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // This only chooses between two spellings of a name; whether the file can be used is settled
    // when it is opened.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

FileStatus DecodeRawArea(const char* data, std::size_t size, CTestArea& area)
{
    if (size < kRawAreaHeaderSize)
        return FileStatus::Failure("the area file is too short (" + std::to_string(size) + " bytes)");
    const std::size_t count = LoadU16LE(data + 30);
    // Whole records are counted by division: 65 bytes leave 11 after the header, room for one
    // point, so a count of 2 fails. Past this check the loop below cannot read beyond `size`.
    if (count > (size - kRawAreaHeaderSize) / kRawPointSize)
        return FileStatus::Failure("the area file names " + std::to_string(count) + " points but ends before them");
    // Starting from a copy keeps the fields that the file does not carry, and `area` changes only
    // once everything is decoded.
    CTestArea a = area;
    a.areaNumber.SetFromField(data, 10);
    a.testDate.SetFromField(data + 10, 20);
    // Through unsigned char, a byte above 127 stays positive: 0xC8 is a spacing of 200, not -56.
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
    // This warning is for callers that pass a whole file image. ReadRawArea passes just the
    // counted bytes and adds its own warning from `trailing`, so the two do not both appear.
    const std::size_t used = kRawAreaHeaderSize + count * kRawPointSize;
    if (size > used)
        st.warnings.push_back(TrailingBytesWarning(size - used));
    return st;
}

FileStatus ReadRawArea(const std::string& path, CTestArea& area)
{
    std::vector<char> bytes;
    uint64_t trailing = 0;
    FileStatus st = ReadCountedPrefix(
        path, kRawAreaHeaderSize, kRawPointSize, [](const char* h) -> uint64_t { return LoadU16LE(h + 30); }, bytes,
        trailing);
    if (!st.ok)
        return st;
    st = DecodeRawArea(bytes.data(), bytes.size(), area);
    if (!st.ok) {
        st.reason = path + ": " + st.reason;
        return st;
    }
    if (trailing > 0)
        st.warnings.push_back(path + ": " + TrailingBytesWarning(trailing));
    return st;
}

FileStatus DecodeRawIndex(const char* data, std::size_t size, std::vector<std::string>& names)
{
    if (size < 2)
        return FileStatus::Failure("the index file is too short");
    // The count is signed here, unlike the point count of an area: bytes FF FF mean -1 and are
    // refused.
    const int count = LoadI16LE(data);
    if (count < 0)
        return FileStatus::Failure("the index file names a negative number of test areas (" + std::to_string(count) +
                                   ")");
    // With 25 bytes, 23 follow the count and hold two whole names; a count of 3 is refused. The
    // negative case must be handled before this cast to an unsigned type.
    if (static_cast<std::size_t>(count) > (size - 2) / kRawNameSize)
        return FileStatus::Failure("the index file names " + std::to_string(count) + " test areas but lists fewer");
    std::vector<std::string> read;
    read.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        read.push_back(FieldText(data + 2 + kRawNameSize * static_cast<std::size_t>(i), kRawNameSize));
    names.swap(read);
    return FileStatus::Success();
}

bool IsSafeAreaFileName(const std::string& name)
{
    // Two dots are refused anywhere in the name, so "A..B" fails as well as "..". An empty name
    // would otherwise lead to a file called just ".DAT".
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

FileStatus ReadRawDataSet(const std::string& dexPath, std::vector<CTestArea>& areas)
{
    std::vector<char> bytes;
    uint64_t trailing = 0;
    // A negative count reads no names here, but its two bytes stay in the buffer, so
    // DecodeRawIndex still sees it and reports the negative number.
    FileStatus st = ReadCountedPrefix(
        dexPath, 2, kRawNameSize,
        [](const char* h) -> uint64_t { return static_cast<uint64_t>(std::max<int>(0, LoadI16LE(h))); }, bytes,
        trailing);
    if (!st.ok)
        return st;
    std::vector<std::string> names;
    st = DecodeRawIndex(bytes.data(), bytes.size(), names);
    if (!st.ok) {
        st.reason = dexPath + ": " + st.reason;
        return st;
    }
    const auto slash = dexPath.find_last_of('/');
    // The slash stays in `dir`: "sets/a.DEX" gives "sets/", and a bare "a.DEX" gives an empty
    // prefix, which means the current folder.
    const std::string dir = slash == std::string::npos ? std::string() : dexPath.substr(0, slash + 1);

    // One slot per name, made up front: an area that fails keeps its place, so position i in the
    // result still belongs to name i of the index.
    std::vector<CTestArea> read(names.size());
    FileStatus result;
    if (trailing > 0)
        result.warnings.push_back(dexPath + ": " + TrailingBytesWarning(trailing, "names"));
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
        // ".DAT" wins when both spellings exist. When neither does, the path keeps ".DAT" and the
        // failure message shows that name.
        if (!FileExists(path) && FileExists(dir + shown + ".dat"))
            path = dir + shown + ".dat";
        const FileStatus areaStatus = ReadRawArea(path, read[i]);
        for (const auto& w : areaStatus.warnings)
            result.warnings.push_back("test area " + std::to_string(i + 1) + ": " + w);
        // ReadRawArea did not touch the slot when it failed, so it still holds a freshly made
        // area.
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
