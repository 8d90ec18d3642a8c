#pragma once
// Decoding of the instrument's transfer streams into test areas and a
// result file.
//
// Both streams are big-endian. The USB stream (as the USB link collects it):
//   0..15            stream header: bytes 4-5 area count N, bytes 7-8 the
//                    length L of the point data
//   16+16r..31+16r   header of area r: 0-3 area-number digits (0..35),
//                    4 test type, 5 Y spacing, 6 X spacing, 7 temperature,
//                    8-10 year in the century, month, day, 11-12 point count
//   16(N+1)..        the points of every area back to back, 6 bytes each:
//                    X and Y in tenths of a cm, then the reading, sign and
//                    magnitude above 5000
// The serial stream:
//   0..5 identification (goes to the file header), 6-7 total length,
//   10-11 area count N, then from 12 N blocks of 16 + 6 * pointCount bytes:
//   0-3 area-number characters, 7 X spacing, 8 Y spacing, 9 test type,
//   10 max, 11 min, 12 temperature, 13-14 point count, then points of
//   X and Y in cm and a signed 16-bit reading.
//
// The decoders trust the counts only as far as the bytes go: a stream cut
// short keeps every area whose header arrived, each with the whole points
// that arrived for it (its point count then says how many are kept), and the
// cut is reported as a warning. In the USB stream, where every header comes
// before the points, an area none of whose announced readings arrived is
// left out with the areas after it (a file of no area is not written), and a
// stream shorter than its header announces is said to be. Nothing is read
// beyond the bytes received.

#include "file_status.h"
#include "result_file.h"

#include <QByteArray>
#include <cstddef>
#include <string>
#include <vector>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::link {

// The messages of the decoders (UTF-8).
inline constexpr const char* kTransferFinishedText = "数据传输结束!";
inline constexpr const char* kNoTestDataText = "没有测试数据，请测试后再传输!";
// Name of the hex dump written beside the target of a USB transfer.
inline constexpr const char* kTransferDumpName = "vorlask.txt";

// 0..9 give '0'..'9', 10..35 give 'A'..'Z', anything else '0'.
char DigitChar(int digit);

// The reading rule of the USB stream: above 5000 the two bytes are sign
// and magnitude, so 0x80FA is -250.
int32_t UsbReading(unsigned char high, unsigned char low);
// "20" + year + month + day, each two digits at least, with 年, 月 and 日
// inserted at bytes 4, 8 and 12 of the GBK text: 24, 5, 7 give 2024年05月07日.
std::string UsbDateText(unsigned char year, unsigned char month, unsigned char day);

// Bytes the USB link waits for before the stream is complete: the headers
// and the point data, 16 (N + 1) + L. Needs the first 9 bytes.
std::size_t UsbStreamLength(const char* data, std::size_t size);

// The transfer buffer as text: each byte in uppercase hex without leading
// zero followed by two spaces, ten bytes to a line.
std::string FormatTransferDump(const char* data, std::size_t size);
// Where the dump of a transfer into `targetPath` goes: beside the target.
std::string TransferDumpPath(const std::string& targetPath);
// Writes the dump atomically; a failure is returned, nothing else happens.
FileStatus DumpTransfer(const QByteArray& buffer, const std::string& targetPath);

// What a decode produced.
struct StreamContents {
    bool hasTestData = false;  // false: nothing is written
    MemberRecords records;
    std::vector<std::string> warnings;  // what a short stream lost (UTF-8)
};

// Pure decoders of a stream held in memory. `header` is the file header the
// result carries (the document's); the serial decoder puts the stream's
// identification bytes in front of it.
StreamContents ParseUsbStream(const char* data, std::size_t size, const FileHeader& header);
StreamContents ParseSerialStream(const char* data, std::size_t size, const FileHeader& header);

struct DecodeOutcome {
    enum class Result { Written, NoTestData, WriteFailed };
    Result result = Result::NoTestData;
    std::string message;  // what the user is told (UTF-8)
    std::string reason;  // why the write failed
    std::vector<std::string> warnings;  // from a short stream
    int areaCount = 0;
};

// The decoders as the links call them, on the interface thread, with the
// document's transfer buffer holding the stream: decode, empty the buffer,
// write the result file atomically to `targetPath` with every area selected.
// The document's own test areas are not touched: the transferred file is
// then opened like any other, which asks about unsaved edits first. The USB
// decoder also writes the dump of the buffer beside the target.
DecodeOutcome DecodeUsbStream(CKelvoraDoc& doc, const std::string& targetPath);
DecodeOutcome DecodeSerialStream(CKelvoraDoc& doc, const std::string& targetPath);

}  // namespace kelvora::link
