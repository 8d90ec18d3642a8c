/*
 * Turns a received stream into test areas and writes them to a result file. DecodeUsbStream and
 * DecodeSerialStream take the bytes from the document's transfer buffer, a Parse function builds
 * the areas and warnings without touching the document, and WriteDecoded empties the buffer,
 * writes the file and fills in the outcome. Parsing must come before WriteDecoded, because the
 * bytes are gone afterwards. The two parsers share ReadPoints, which limits each area to the whole
 * points that arrived.
 */
#include "transfer_decode.h"

#include "file_io.h"
#include "gbk_text.h"
#include "kelvora_doc.h"

#include <algorithm>
#include <cstdio>

namespace kelvora::link {
namespace {

constexpr std::size_t kUsbHeaderSize = 16;
constexpr std::size_t kUsbAreaHeaderSize = 16;
constexpr std::size_t kSerialAreaHeaderSize = 16;
constexpr std::size_t kSerialAreasOffset = 12;
constexpr std::size_t kStreamPointSize = 6;

// The cast keeps 0xFF at 255 where char is signed. Neither helper checks the index, so callers
// compare with the size first.
unsigned Byte(const char* data, std::size_t i) { return static_cast<unsigned char>(data[i]); }
unsigned U16BE(const char* data, std::size_t i) { return Byte(data, i) << 8 | Byte(data, i + 1); }

std::string AreaLabel(const CTestArea& area, std::size_t index)
{
    return "测区 " + std::to_string(index + 1) + "（" + area.areaNumber.Utf8() + "）";
}

// Reads up to `count` points from `offset`, as far as whole points arrived.
// Returns the number of bytes taken.
template <typename PointReader>
std::size_t ReadPoints(const char* data, std::size_t size, std::size_t offset, CTestArea& area, std::size_t index,
                       std::vector<std::string>& warnings, PointReader readPoint)
{
    const std::size_t announced = static_cast<std::size_t>(area.pointCount);
    // With 100 bytes received and an offset of 80, the 20 bytes left hold 3 whole points; the 2
    // odd bytes are dropped. An offset past the end gives 0 instead of wrapping around.
    const std::size_t available = offset < size ? (size - offset) / kStreamPointSize : 0;
    const std::size_t kept = std::min(announced, available);
    area.points.reserve(kept);
    for (std::size_t k = 0; k < kept; ++k)
        area.points.push_back(readPoint(data + offset + k * kStreamPointSize));
    if (kept < announced) {
        warnings.push_back(AreaLabel(area, index) + "：数据不完整，收到 " + std::to_string(kept) + " 个测点，应有 " +
                           std::to_string(announced) + " 个");
        // The count has to match the points kept, since the area goes into the file with it.
        area.pointCount = static_cast<int32_t>(kept);
    }
    // The announced length is returned even when less arrived: 10 points announced and 4 received
    // still give 60. The caller's offset then lies past the end of the data, which ends its loop
    // at the next area that needs bytes.
    return announced * kStreamPointSize;
}

}  // namespace

char DigitChar(int digit)
{
    if (digit >= 0 && digit <= 9)
        return static_cast<char>('0' + digit);
    if (digit >= 10 && digit <= 35)
        return static_cast<char>('A' + (digit - 10));
    return '0';
}

int32_t UsbReading(unsigned char high, unsigned char low)
{
    const int32_t u = high * 256 + low;
    // 0x80FA is 33018, above 5000; taking 128 off the high byte leaves 0 * 256 + 250, returned as
    // -250.
    if (u > 5000)
        return -((high - 128) * 256 + low);
    return u;
}

std::string UsbDateText(unsigned char year, unsigned char month, unsigned char day)
{
    auto twoDigits = [](unsigned v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, v < 10 ? "0%u" : "%u", v);
        return std::string(buf);
    };
    // For 24, 5, 7 this is 20240507. Each inserted character takes two GBK bytes, so the month's
    // digits end at byte 8 and the day's at byte 12. The std::min calls keep insert from throwing
    // on a position past the end.
    std::string text = "20" + twoDigits(year) + twoDigits(month) + twoDigits(day);
    // Positions are bytes of the GBK text, counted after the earlier inserts.
    text.insert(std::min<std::size_t>(4, text.size()), Utf8ToGbk("年"));
    text.insert(std::min<std::size_t>(8, text.size()), Utf8ToGbk("月"));
    text.insert(std::min<std::size_t>(12, text.size()), Utf8ToGbk("日"));
    return text;
}

std::size_t UsbStreamLength(const char* data, std::size_t size)
{
    // The point data length ends at byte 8. The 0 returned here means that the total is not known
    // yet.
    if (size < 9)
        return 0;
    const std::size_t n = U16BE(data, 4);
    const std::size_t l = U16BE(data, 7);
    // Two areas with 60 bytes of points give 16 * 3 + 60 = 108.
    return kUsbHeaderSize * (n + 1) + l;
}

std::string FormatTransferDump(const char* data, std::size_t size)
{
    std::string text;
    text.reserve(size * 4);
    char buf[8];
    for (std::size_t i = 0; i < size; ++i) {
        // The break goes before bytes 10, 20 and so on, so the text does not end in a newline.
        if (i > 0 && i % 10 == 0)
            text += '\n';
        std::snprintf(buf, sizeof buf, "%X  ", Byte(data, i));
        text += buf;
    }
    return text;
}

std::string TransferDumpPath(const std::string& targetPath)
{
    const auto slash = targetPath.find_last_of('/');
    if (slash == std::string::npos)
        return kTransferDumpName;
    // The slash is kept: /data/a.dat gives /data/vorlask.txt. A target without a slash puts the
    // dump in the current directory.
    return targetPath.substr(0, slash + 1) + kTransferDumpName;
}

FileStatus DumpTransfer(const QByteArray& buffer, const std::string& targetPath)
{
    const std::string text = FormatTransferDump(buffer.constData(), static_cast<std::size_t>(buffer.size()));
    return WriteFileAtomically(TransferDumpPath(targetPath), text.data(), text.size());
}

StreamContents ParseUsbStream(const char* data, std::size_t size, const FileHeader& header)
{
    StreamContents out;
    out.records.fileHeader = header;
    if (size < 6)
        return out;  // the count never arrived: nothing to decode
    const std::size_t n = U16BE(data, 4);
    if (n < 1)
        return out;
    // The announced total serves only for this warning; decoding goes on, and the points are
    // located by each area's own count. With 6 to 8 bytes the total is still 0, and the warning
    // leaves out the expected size.
    const std::size_t announced = UsbStreamLength(data, size);
    if (announced == 0 || size < announced)
        out.warnings.push_back("数据不完整：收到 " + std::to_string(size) + " 个字节" +
                               (announced ? "，应有 " + std::to_string(announced) + " 个" : std::string()));

    // The points follow the headers of all areas, so with two areas they start at byte 48.
    std::size_t pointOffset = kUsbHeaderSize * (n + 1);
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t h = kUsbHeaderSize + kUsbAreaHeaderSize * r;
        // This test covers the fixed header reads below.
        if (h + kUsbAreaHeaderSize > size) {
            out.warnings.push_back("数据不完整：只收到 " + std::to_string(r) + " 个测区的表头，应有 " +
                                   std::to_string(n) + " 个");
            break;
        }
        // An area none of whose readings arrived would be a blank area in
        // the file, as if measured: it and the areas after it are left out.
        if (U16BE(data, h + 11) > 0 && pointOffset + kStreamPointSize > size) {
            // Two areas of 10 points each in 80 bytes: the first keeps 5 points from byte 48 and
            // moves the offset to 108, so the second stops here. An area that announces no points
            // passes and is kept.
            out.warnings.push_back("数据不完整：只收到 " + std::to_string(r) + " 个测区的测点，应有 " +
                                   std::to_string(n) + " 个");
            break;
        }
        CTestArea area;
        const char number[4] = {DigitChar(int(Byte(data, h))), DigitChar(int(Byte(data, h + 1))),
                                DigitChar(int(Byte(data, h + 2))), DigitChar(int(Byte(data, h + 3)))};
        // The array has no terminator, so the length is given. Digits 0, 0, 1, 10 become 001A.
        area.areaNumber.Set(std::string_view(number, 4));
        area.testType = int32_t(Byte(data, h + 4));
        // Y spacing comes before X here, the reverse of the serial block.
        area.spacingY = int32_t(Byte(data, h + 5));
        area.spacingX = int32_t(Byte(data, h + 6));
        area.temperature = float(Byte(data, h + 7));
        area.testDate.Set(UsbDateText(static_cast<unsigned char>(data[h + 8]), static_cast<unsigned char>(data[h + 9]),
                                      static_cast<unsigned char>(data[h + 10])));
        // Must be set before ReadPoints, which takes it as the announced count and lowers it when
        // points are missing.
        area.pointCount = int32_t(U16BE(data, h + 11));
        pointOffset += ReadPoints(data, size, pointOffset, area, r, out.warnings, [](const char* p) {
            // Whole cm are kept and the tenths are cut off, not rounded: 257 becomes 25.
            return MeasurePoint{int32_t(U16BE(p, 0) / 10), int32_t(U16BE(p, 2) / 10),
                                UsbReading(static_cast<unsigned char>(p[4]), static_cast<unsigned char>(p[5]))};
        });
        out.records.areas.push_back(std::move(area));
    }
    out.hasTestData = !out.records.areas.empty();
    return out;
}

StreamContents ParseSerialStream(const char* data, std::size_t size, const FileHeader& header)
{
    StreamContents out;
    out.records.fileHeader = header;
    // The area count sits in bytes 10 and 11, so a shorter stream cannot be decoded at all.
    if (size < kSerialAreasOffset) {
        out.warnings.push_back("数据不完整：收到 " + std::to_string(size) + " 个字节，读不出测区数");
        return out;
    }
    // The six identification bytes and a closing zero replace the start of the document's header;
    // the rest of it is kept.
    for (std::size_t i = 0; i < 6; ++i)
        out.records.fileHeader[i] = static_cast<unsigned char>(data[i]);
    out.records.fileHeader[6] = 0;
    out.hasTestData = true;  // a count of 0 still writes a file without areas

    const std::size_t n = U16BE(data, 10);
    std::size_t offset = kSerialAreasOffset;
    for (std::size_t r = 0; r < n; ++r) {
        // After a cut area the offset is past the end, so the loop stops here. Unlike in the USB
        // stream, an area whose header arrived without any readings is kept, with a point count of
        // 0.
        if (offset + kSerialAreaHeaderSize > size) {
            out.warnings.push_back("数据不完整：只收到 " + std::to_string(r) + " 个测区，应有 " + std::to_string(n) +
                                   " 个");
            break;
        }
        CTestArea area;
        area.areaNumber.Set(std::string_view(data + offset, 4));
        area.spacingX = int32_t(Byte(data, offset + 7));
        area.spacingY = int32_t(Byte(data, offset + 8));
        area.testType = int32_t(Byte(data, offset + 9));
        area.maxValue = int32_t(Byte(data, offset + 10));
        area.minValue = int32_t(Byte(data, offset + 11));
        area.temperature = float(Byte(data, offset + 12));
        area.pointCount = int32_t(U16BE(data, offset + 13));
        offset += kSerialAreaHeaderSize;
        // Readings are signed 16-bit, as the instrument's own files hold
        // them: the potentials of a potential test are negative.
        offset += ReadPoints(data, size, offset, area, r, out.warnings, [](const char* p) {
            // 0xFF38 is 65336 unsigned and becomes -200 through the 16-bit cast.
            return MeasurePoint{int32_t(U16BE(p, 0)), int32_t(U16BE(p, 2)), int32_t(int16_t(uint16_t(U16BE(p, 4))))};
        });
        out.records.areas.push_back(std::move(area));
    }
    return out;
}

namespace {

DecodeOutcome WriteDecoded(CKelvoraDoc& doc, StreamContents contents, const std::string& targetPath,
                           const char* emptyMessage)
{
    // The records hold their own copies by now. Emptying the buffer on every path lets the next
    // transfer start at byte 0, but after a failed write the stream cannot be decoded from it
    // again.
    doc.TransferBuffer().clear();
    DecodeOutcome outcome;
    // Moved before the early return, so the warnings reach the user even when no file is written.
    outcome.warnings = std::move(contents.warnings);
    if (!contents.hasTestData) {
        outcome.result = DecodeOutcome::Result::NoTestData;
        outcome.message = emptyMessage;
        return outcome;
    }
    // Set before the write, so a failed write still reports how many areas were decoded.
    outcome.areaCount = static_cast<int>(contents.records.areas.size());
    const FileStatus st =
        WriteResultFile(targetPath, contents.records.fileHeader, contents.records.areas, /*markSelected=*/true);
    if (!st.ok) {
        outcome.result = DecodeOutcome::Result::WriteFailed;
        outcome.message = "无法写入数据文件：" + targetPath;
        outcome.reason = st.reason;
        return outcome;
    }
    outcome.result = DecodeOutcome::Result::Written;
    outcome.message = kTransferFinishedText;
    return outcome;
}

}  // namespace

DecodeOutcome DecodeUsbStream(CKelvoraDoc& doc, const std::string& targetPath)
{
    const QByteArray& buffer = doc.TransferBuffer();
    DumpTransfer(buffer, targetPath);  // a dump that cannot be written is skipped
    StreamContents contents =
        ParseUsbStream(buffer.constData(), static_cast<std::size_t>(buffer.size()), doc.GetFileHeader());
    // Areas announced but none of their readings received: not "no test data".
    const bool cut = !contents.hasTestData && buffer.size() >= 6 && U16BE(buffer.constData(), 4) > 0;
    // The cut flag is worked out before this call, which moves the contents away and clears the
    // buffer the flag is read from.
    return WriteDecoded(doc, std::move(contents), targetPath,
                        cut ? "传输数据不完整，没有收到测点，没有写入数据文件" : kNoTestDataText);
}

DecodeOutcome DecodeSerialStream(CKelvoraDoc& doc, const std::string& targetPath)
{
    const QByteArray& buffer = doc.TransferBuffer();
    StreamContents contents =
        ParseSerialStream(buffer.constData(), static_cast<std::size_t>(buffer.size()), doc.GetFileHeader());
    // Used only for a stream under 12 bytes; from there on the parser reports test data, even for
    // a count of 0.
    std::string empty = "传输数据不完整，读不出测区数，没有写入数据文件";
    return WriteDecoded(doc, std::move(contents), targetPath, empty.c_str());
}

}  // namespace kelvora::link
