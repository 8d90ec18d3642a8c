/*
 * Converts evaluation choices to and from the reserved blocks of the test areas, and the two enums
 * to and from their text keys. Reading runs each block through DecodeChoicesRecord, which yields a
 * record only if every check passes, so damaged bytes turn into defaults instead of wrong
 * settings. Writing classifies each block first and then replaces it whole, never patching single
 * fields. The only shared data are constants, so calls don't depend on one another.
 */
#include "evaluation_choices.h"

#include "byte_order.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvora {
namespace {

constexpr unsigned char kTag[4] = {'K', 'V', 'X', '1'};
constexpr unsigned char kVersion = 1;
constexpr std::size_t kCrcOffset = 196;
constexpr unsigned char kFlagTemperatureCorrection = 0x01;

uint32_t Crc32(const unsigned char* data, std::size_t size)
{
    // The inner call with Z_NULL returns zlib's required start value for a checksum.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Indexed by the enum's stored value, so the order must follow the enum: "astm-c876" stands at 2
// because AstmC876 is 2.
constexpr const char* kStandardKeys[kStandardCount] = {"gb50344", "jgj152", "astm-c876", "custom"};
constexpr const char* kElectrodeKeys[kElectrodeCount] = {"cse", "sce", "agcl-sat", "agcl-1m"};

template <typename Enum, int N>
std::optional<Enum> FromKey(const char* const (&keys)[N], const std::string& key)
{
    for (int i = 0; i < N; ++i)
        if (key == keys[i])
            return static_cast<Enum>(i);
    return std::nullopt;
}

template <int N>
const char* KeyOf(const char* const (&keys)[N], int i)
{
    // An index outside the table falls back to entry 0, so the result is never null; a standard of
    // 7 would give "gb50344".
    return keys[i >= 0 && i < N ? i : 0];
}

}  // namespace

const char* StandardKey(EvaluationStandard s) { return KeyOf(kStandardKeys, static_cast<int>(s)); }
std::optional<EvaluationStandard> StandardFromKey(const std::string& key)
{
    return FromKey<EvaluationStandard>(kStandardKeys, key);
}
const char* ElectrodeKey(ReferenceElectrode e) { return KeyOf(kElectrodeKeys, static_cast<int>(e)); }
std::optional<ReferenceElectrode> ElectrodeFromKey(const std::string& key)
{
    return FromKey<ReferenceElectrode>(kElectrodeKeys, key);
}

ReservedBlockKind ClassifyReservedBlock(const ReservedBlock& block)
{
    if (std::all_of(block.begin(), block.end(), [](unsigned char c) { return c == 0; }))
        return ReservedBlockKind::Empty;
    // Only the four tag bytes count here, so a record with a bad CRC or another version is still
    // Tagged and WriteMemberChoices may overwrite it.
    if (std::memcmp(block.data(), kTag, sizeof kTag) == 0)
        return ReservedBlockKind::Tagged;
    return ReservedBlockKind::Foreign;
}

std::optional<ChoicesRecord> DecodeChoicesRecord(const ReservedBlock& block)
{
    const unsigned char* b = block.data();
    if (std::memcmp(b, kTag, sizeof kTag) != 0 || b[4] != kVersion)
        return std::nullopt;
    if (LoadU32LE(reinterpret_cast<const char*>(b) + kCrcOffset) != Crc32(b, kCrcOffset))
        return std::nullopt;
    // Checked before the casts below, so a decoded enum always has an entry in its key table.
    if (b[5] >= kElectrodeCount || b[6] >= kStandardCount)
        return std::nullopt;
    ChoicesRecord r;
    r.area.electrode = static_cast<ReferenceElectrode>(b[5]);
    r.standard.standard = static_cast<EvaluationStandard>(b[6]);
    r.area.temperatureCorrection = (b[7] & kFlagTemperatureCorrection) != 0;
    const char* c = reinterpret_cast<const char*>(b);
    const float rate = LoadF32LE(c + 8);
    r.standard.t1 = LoadI32LE(c + 12);
    r.standard.t2 = LoadI32LE(c + 16);
    // A rate that is not a number, or thresholds out of order, cannot have
    // been written by us: the record is damaged.
    if (!std::isfinite(rate) || r.standard.t1 <= r.standard.t2)
        return std::nullopt;
    r.area.correctionRate = rate;
    return r;
}

ReservedBlock EncodeChoicesRecord(const ChoicesRecord& record)
{
    // Zero-initialised, which supplies the zero bytes 20 to 195 that the CRC also covers.
    ReservedBlock block{};
    unsigned char* b = block.data();
    std::memcpy(b, kTag, sizeof kTag);
    b[4] = kVersion;
    b[5] = static_cast<unsigned char>(record.area.electrode);
    b[6] = static_cast<unsigned char>(record.standard.standard);
    b[7] = record.area.temperatureCorrection ? kFlagTemperatureCorrection : 0;
    char* c = reinterpret_cast<char*>(b);
    // Nothing is validated here: the rate must be finite and t1 greater than t2, or
    // DecodeChoicesRecord will reject the whole record.
    StoreF32LE(c + 8, record.area.correctionRate);
    StoreI32LE(c + 12, record.standard.t1);
    StoreI32LE(c + 16, record.standard.t2);
    // Must stay last, since the checksum covers all the bytes stored above.
    StoreU32LE(c + kCrcOffset, Crc32(b, kCrcOffset));
    return block;
}

MemberChoices ReadMemberChoices(const std::vector<const ReservedBlock*>& blocks)
{
    MemberChoices out;
    bool haveStandard = false;
    for (const ReservedBlock* block : blocks) {
        const std::optional<ChoicesRecord> r = DecodeChoicesRecord(*block);
        // Adds an entry even for an undecodable block, so areas[i] always belongs to blocks[i].
        out.areas.push_back(r ? r->area : AreaChoices{});
        if (r && !haveStandard) {
            out.standard = r->standard;
            haveStandard = true;
        }
    }
    return out;
}

std::vector<int> WriteMemberChoices(const StandardChoice& standard, const std::vector<AreaChoices>& areas,
                                    const std::vector<ReservedBlock*>& blocks)
{
    std::vector<int> refused;
    // A non-default standard counts as a choice for each area: with Custom and three untouched
    // areas, all three empty blocks receive a record.
    const bool standardChosen = standard != StandardChoice{};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const AreaChoices area = i < areas.size() ? areas[i] : AreaChoices{};
        const bool chosen = standardChosen || area != AreaChoices{};
        switch (ClassifyReservedBlock(*blocks[i])) {
        case ReservedBlockKind::Empty:
            if (chosen)
                *blocks[i] = EncodeChoicesRecord({standard, area});
            break;
        // Rewritten even when nothing is chosen; otherwise going back to the defaults would leave
        // the old choices in the block.
        case ReservedBlockKind::Tagged: *blocks[i] = EncodeChoicesRecord({standard, area}); break;
        case ReservedBlockKind::Foreign:
            if (chosen)
                refused.push_back(static_cast<int>(i));
            break;
        }
    }
    return refused;
}

}  // namespace kelvora
