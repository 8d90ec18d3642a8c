#include "gbk_text.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace kelvora {
namespace {

// One iconv conversion; `onInvalid` is appended in place of each byte that
// cannot be converted, and conversion resumes after it.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view onInvalid)
{
    std::string out;
    if (in.empty())
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);  // no converter: pass bytes through rather than lose them

    std::vector<char> buffer(in.size() * 4 + 16);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated sequence at the end): skip one byte.
        out.append(onInvalid);
        ++inPtr;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(outPtr - buffer.data()));
    iconv_close(cd);
    return out;
}

std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD"); }

std::string Utf8ToGbk(std::string_view utf8)
{
    // Convert character by character so one unmappable character becomes a
    // single '?' and invalid UTF-8 is dropped, without depending on iconv's
    // //TRANSLIT behaviour, which differs between C libraries.
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = Utf8SequenceLength(lead);
        if (len == 0 || i + len > utf8.size()) {
            ++i;
            continue;
        }
        if (len == 1) {
            out.push_back(utf8[i]);
        } else {
            const std::string converted = Convert("GBK", "UTF-8", utf8.substr(i, len), "");
            out.append(converted.empty() ? std::string("?") : converted);
        }
        i += len;
    }
    return out;
}

std::size_t GbkPrefixLength(std::string_view gbk, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        // A GBK lead byte 0x81..0xFE starts a two-byte character when a
        // trail byte follows; anything else is one byte.
        std::size_t len = 1;
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size()) {
            const auto trail = static_cast<unsigned char>(gbk[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                len = 2;
        }
        if (i + len > maxBytes)
            break;
        i += len;
    }
    return i;
}

}  // namespace kelvora
