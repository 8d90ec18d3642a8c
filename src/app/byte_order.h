/*
 * Builds values from single bytes by shifts and takes them apart the same way, so the result
 * depends neither on the host's byte order nor on the pointer's alignment, with the signed and
 * float forms going through the unsigned ones.
 */
#pragma once
// Little-endian loads and stores on raw bytes.

#include <cstdint>
#include <cstring>

namespace kelvora {

inline uint32_t LoadU32LE(const char* p)
{
    // Read as unsigned char, a byte of 0xFF is 255; a signed char would give -1 and fill the upper
    // bits. The bytes 2C 01 00 00 give 44 + 256 = 300.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline int32_t LoadI32LE(const char* p) { return static_cast<int32_t>(LoadU32LE(p)); }
inline uint16_t LoadU16LE(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline int16_t LoadI16LE(const char* p) { return static_cast<int16_t>(LoadU16LE(p)); }
inline float LoadF32LE(const char* p)
{
    const uint32_t bits = LoadU32LE(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void StoreU32LE(char* p, uint32_t v)
{
    auto* b = reinterpret_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}
inline void StoreI32LE(char* p, int32_t v) { StoreU32LE(p, static_cast<uint32_t>(v)); }
inline void StoreF32LE(char* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    StoreU32LE(p, bits);
}

constexpr bool kHostIsLittleEndian =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    true;
#else
    false;
#endif

}  // namespace kelvora
