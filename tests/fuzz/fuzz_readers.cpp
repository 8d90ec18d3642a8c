/*
 * Feeds arbitrary bytes to the decoders of result files, raw indexes and raw areas, and traps when
 * a decoded result breaks an invariant. Input that a decoder refuses is an ordinary outcome and
 * returns 0. Areas that do decode go on to the statistics, and those of a result file also through
 * a round trip of encoding and of the choices held in their reserved blocks.
 */
#include "fuzz_readers.h"

#include "evaluation_standard.h"
#include "raw_data_file.h"
#include "result_file.h"
#include "statistics_box.h"

#include <cstring>

namespace kelvora::fuzz {
namespace {

// Traps instead of using assert, so the checks still stop the run in builds that define NDEBUG.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const char* AsChars(const uint8_t* data) { return reinterpret_cast<const char*>(data); }

// Statistics of a decoded area must be computable whatever its readings.
void Evaluate(CTestArea& area)
{
    const StatisticsBox box = ComputeStatisticsBox(&area);
    Check(box.levels[0].count + box.levels[1].count + box.levels[2].count == area.pointCount);
    Check(area.GetDisplayRows() >= 11 && area.GetDisplayColumns() >= 11);
    Check(box.mean >= box.minValue && box.mean <= box.maxValue);
}

// Whatever the reserved blocks hold: a record read back survives writing and
// reading again, writing keeps other bytes, and the evaluation counts every
// point.
void EvaluateChoices(std::vector<CTestArea>& areas)
{
    std::vector<const ReservedBlock*> blocks;
    for (const CTestArea& a : areas)
        blocks.push_back(&a.reserved);
    const MemberChoices read = ReadMemberChoices(blocks);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (const auto r = DecodeChoicesRecord(areas[i].reserved)) {
            const auto again = DecodeChoicesRecord(EncodeChoicesRecord(*r));
            Check(again && again->standard == r->standard && again->area == r->area);
        }
        const AreaEvaluation e = EvaluateArea(areas[i], read.standard, read.areas[i]);
        Check(e.levels[0].count + e.levels[1].count + e.levels[2].count == areas[i].HeldPoints());
    }
    // The pointers lead into the areas themselves while the copies keep the old bytes, so the
    // vector of areas must not grow or shrink before the comparison below.
    std::vector<ReservedBlock*> writable;
    std::vector<ReservedBlock> before;
    for (CTestArea& a : areas) {
        writable.push_back(&a.reserved);
        before.push_back(a.reserved);
    }
    // The result holds indexes into the areas; a refused block must be left exactly as it was.
    const std::vector<int> refused = WriteMemberChoices(read.standard, read.areas, writable);
    for (int i : refused)
        Check(areas[static_cast<std::size_t>(i)].reserved == before[static_cast<std::size_t>(i)]);
}

}  // namespace

int FuzzResultFile(const uint8_t* data, std::size_t size)
{
    MemberRecords records;
    if (!DecodeResultFile(AsChars(data), size, records).ok) {
        Check(records.areas.empty());
        return 0;
    }
    const std::vector<char> encoded = EncodeResultFile(records.fileHeader, records.areas);
    Check(encoded.size() <= size);  // trailing bytes are dropped, nothing is added
    MemberRecords again;
    Check(DecodeResultFile(encoded.data(), encoded.size(), again).ok);
    // Comparing bytes covers every encoded field at once: decoding and encoding again must change
    // nothing.
    Check(EncodeResultFile(again.fileHeader, again.areas) == encoded);
    for (auto& a : records.areas)
        Evaluate(a);
    // Comes last because it writes into the reserved blocks of these records.
    EvaluateChoices(records.areas);
    return 0;
}

int FuzzRawIndex(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> names;
    if (!DecodeRawIndex(AsChars(data), size, names).ok)
        return 0;
    // Three names, for example, need an input of at least 32 bytes.
    Check(2 + 10 * names.size() <= size);
    for (const auto& n : names) {
        Check(n.size() <= 10);
        if (IsSafeAreaFileName(n))
            Check(n.find('/') == std::string::npos && n.find("..") == std::string::npos);
    }
    return 0;
}

int FuzzRawArea(const uint8_t* data, std::size_t size)
{
    CTestArea area;
    if (!DecodeRawArea(AsChars(data), size, area).ok) {
        Check(area.points.empty() && area.areaNumber.Empty());
        return 0;
    }
    Check(area.points.size() == static_cast<std::size_t>(area.pointCount));
    // Ten points need at least 114 bytes, so a point count larger than the input can hold is
    // caught here.
    Check(54 + 6 * area.points.size() <= size);
    for (const auto& p : area.points)
        Check(p.x >= 0 && p.x <= 65535 && p.y >= 0 && p.y <= 65535 && p.value >= -32768 && p.value <= 32767);
    Evaluate(area);
    return 0;
}

}  // namespace kelvora::fuzz
