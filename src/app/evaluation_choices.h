#pragma once
// What the user chose for the evaluation of a member, and how the choices
// are kept in the 200 reserved bytes of each test area of a result file.
//
// The reserved block of an area is either all zero (nothing chosen), or our
// tagged record, or bytes of some other origin that are kept as they are.
// The record, little-endian:
//
//   0   4  "KVX1"
//   4   1  version, 1
//   5   1  electrode (ReferenceElectrode)
//   6   1  standard (EvaluationStandard)
//   7   1  flags; bit 0: temperature correction on
//   8   4  float32 correction rate k, mV per degree Celsius
//   12  4  int32 t1, the upper threshold of the per-structure table (mV)
//   16  4  int32 t2, the lower threshold (mV)
//   20  176 zero
//   196 4  CRC-32 (IEEE 802.3, as zlib computes it) of bytes 0..195
//
// The standard and its thresholds belong to the member: every area's record
// carries them and they are read from the first valid record. The electrode
// and the temperature correction belong to each area.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

using ReservedBlock = std::array<unsigned char, 200>;

// Stable values: they are stored in the record.
enum class ReferenceElectrode : uint8_t { Cse = 0, Sce = 1, AgClSaturated = 2, AgCl1M = 3 };
enum class EvaluationStandard : uint8_t { Gb50344 = 0, Jgj152 = 1, AstmC876 = 2, Custom = 3 };
inline constexpr int kElectrodeCount = 4;
inline constexpr int kStandardCount = 4;

inline constexpr float kDefaultCorrectionRate = 0.9f;  // mV per degree Celsius
inline constexpr int32_t kDefaultUpperThreshold = -200;
inline constexpr int32_t kDefaultLowerThreshold = -350;

// The member's standard; t1 > t2 are the thresholds of the per-structure
// table (used only with EvaluationStandard::Custom, but always kept).
struct StandardChoice {
    EvaluationStandard standard = EvaluationStandard::Gb50344;
    int32_t t1 = kDefaultUpperThreshold;
    int32_t t2 = kDefaultLowerThreshold;
    bool operator==(const StandardChoice& o) const { return standard == o.standard && t1 == o.t1 && t2 == o.t2; }
    bool operator!=(const StandardChoice& o) const { return !(*this == o); }
};

// One test area's electrode and temperature correction.
struct AreaChoices {
    ReferenceElectrode electrode = ReferenceElectrode::Cse;
    bool temperatureCorrection = false;
    float correctionRate = kDefaultCorrectionRate;
    bool operator==(const AreaChoices& o) const
    {
        return electrode == o.electrode && temperatureCorrection == o.temperatureCorrection &&
               correctionRate == o.correctionRate;
    }
    bool operator!=(const AreaChoices& o) const { return !(*this == o); }
};

// The spellings of the command line and the exchange files: "gb50344",
// "jgj152", "astm-c876", "custom"; "cse", "sce", "agcl-sat", "agcl-1m".
const char* StandardKey(EvaluationStandard s);
std::optional<EvaluationStandard> StandardFromKey(const std::string& key);
const char* ElectrodeKey(ReferenceElectrode e);
std::optional<ReferenceElectrode> ElectrodeFromKey(const std::string& key);

struct ChoicesRecord {
    StandardChoice standard;
    AreaChoices area;
};

enum class ReservedBlockKind { Empty, Tagged, Foreign };
// Empty: all zero. Tagged: starts with "KVX1" (valid or not). Foreign: anything else.
ReservedBlockKind ClassifyReservedBlock(const ReservedBlock& block);

// The record of a block, or nothing when the tag, version, CRC or a field
// value does not match (the block is then ignored).
std::optional<ChoicesRecord> DecodeChoicesRecord(const ReservedBlock& block);
ReservedBlock EncodeChoicesRecord(const ChoicesRecord& record);

// Reads the choices of a member's areas: each area's own from its record
// (defaults without one), the standard from the first valid record.
struct MemberChoices {
    StandardChoice standard;
    std::vector<AreaChoices> areas;  // one per block
};
MemberChoices ReadMemberChoices(const std::vector<const ReservedBlock*>& blocks);

// Writes the choices into the blocks. A block is written when it is empty or
// tagged, and left as it is when it holds other bytes; an empty block stays
// empty while nothing is chosen (the standard and the area's choices are the
// defaults), so such a file keeps its bytes. Returns the indices of the
// blocks that could not take a record although there was something to keep.
std::vector<int> WriteMemberChoices(const StandardChoice& standard, const std::vector<AreaChoices>& areas,
                                    const std::vector<ReservedBlock*>& blocks);

}  // namespace kelvora
