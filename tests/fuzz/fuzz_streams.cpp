/*
 * Decodes arbitrary bytes as a USB or serial transfer and traps when the result breaks a rule.
 * Both entries decode with an empty FileHeader, run the shared content checks, then test the value
 * ranges of their own format. The shared checks bound the records by the input size and take them
 * through the result file encoder and decoder.
 */
#include "fuzz_streams.h"

#include "result_file.h"
#include "transfer_decode.h"

namespace kelvora::fuzz {
namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// What every decode must hold: the areas keep only points that were in the
// stream, and the records write to a result file that reads back the same.
void CheckContents(const link::StreamContents& c, std::size_t size, std::size_t perAreaBytes)
{
    std::size_t points = 0;
    for (const CTestArea& a : c.records.areas) {
        Check(a.pointCount >= 0 && a.points.size() == static_cast<std::size_t>(a.pointCount));
        points += a.points.size();
    }
    // Each area must account for at least perAreaBytes of input and each point for six, so a count
    // in the stream cannot inflate the records: 28 bytes allow one area with two points, 16 + 12.
    Check(perAreaBytes * c.records.areas.size() + 6 * points <= size);
    if (!c.hasTestData) {
        Check(c.records.areas.empty());
        return;
    }
    const std::vector<char> file = EncodeResultFile(c.records.fileHeader, c.records.areas, true);
    MemberRecords back;
    Check(DecodeResultFile(file.data(), file.size(), back).ok);
    Check(back.areas.size() == c.records.areas.size());
    // Comparing the encoded bytes covers whatever the encoder writes, with no comparison of the
    // records member by member.
    Check(EncodeResultFile(back.fileHeader, back.areas) == file);
}

}  // namespace

int FuzzUsbStream(const uint8_t* data, std::size_t size)
{
    const auto c = link::ParseUsbStream(reinterpret_cast<const char*>(data), size, FileHeader{});
    CheckContents(c, size, 16);
    for (const CTestArea& a : c.records.areas)
        for (const MeasurePoint& p : a.points)
            Check(p.x >= 0 && p.x <= 6553 && p.y >= 0 && p.y <= 6553 && p.value >= -32767 && p.value <= 32767);
    return 0;
}

int FuzzSerialStream(const uint8_t* data, std::size_t size)
{
    const auto c = link::ParseSerialStream(reinterpret_cast<const char*>(data), size, FileHeader{});
    CheckContents(c, size, 16);
    for (const CTestArea& a : c.records.areas)
        for (const MeasurePoint& p : a.points)
            Check(p.x >= 0 && p.x <= 65535 && p.value >= -32768 && p.value <= 32767);
    if (c.hasTestData)
        Check(c.records.fileHeader[6] == 0);
    return 0;
}

}  // namespace kelvora::fuzz
