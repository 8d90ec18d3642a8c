#pragma once
// GBK (code page 936) text in fixed-size record fields.
//
// Records and files keep the raw GBK bytes of every text. Conversion to and
// from UTF-8 happens only where text is shown or typed, through the two
// functions below. A field of N bytes holds at most N-1 bytes of text and a
// NUL; the bytes behind the NUL are always zero, so a field writes out the
// same way however it was filled.

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvora {

// GBK -> UTF-8. Bytes that are not valid GBK become U+FFFD; never fails.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 -> GBK. Characters GBK cannot express become '?'; invalid UTF-8
// sequences are skipped. Never fails.
std::string Utf8ToGbk(std::string_view utf8);

// Length of the longest prefix of `gbk` that is at most `maxBytes` long and
// does not end inside a double-byte character.
std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes);

template <std::size_t N>
class FixedText {
    static_assert(N >= 1, "a field holds at least its NUL");

public:
    static constexpr std::size_t kCapacity = N - 1;  // text bytes, NUL excluded

    FixedText() { bytes_.fill(0); }
    explicit FixedText(std::string_view gbk) { Set(gbk); }

    // Stores GBK text; longer text is cut at a character boundary.
    void Set(std::string_view gbk)
    {
        bytes_.fill(0);
        const std::size_t n = GbkPrefixLength(gbk.substr(0, FirstNul(gbk)), kCapacity);
        std::memcpy(bytes_.data(), gbk.data(), n);
    }
    void SetUtf8(std::string_view utf8) { Set(Utf8ToGbk(utf8)); }

    // Takes a raw field as stored in a file: the text up to the first NUL.
    void SetFromField(const char* field, std::size_t size) { Set(std::string_view(field, size)); }

    std::string_view Gbk() const { return std::string_view(bytes_.data(), std::strlen(bytes_.data())); }
    std::string Utf8() const { return GbkToUtf8(Gbk()); }
    bool Empty() const { return bytes_[0] == 0; }
    const std::array<char, N>& Field() const { return bytes_; }

    bool operator==(const FixedText& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const FixedText& other) const { return !(*this == other); }

private:
    static std::size_t FirstNul(std::string_view s)
    {
        const auto pos = s.find('\0');
        return pos == std::string_view::npos ? s.size() : pos;
    }
    std::array<char, N> bytes_{};  // always NUL-terminated, zero behind the text
};

}  // namespace kelvora
