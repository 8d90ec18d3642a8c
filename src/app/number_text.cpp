/*
 * Turns numbers into text and back through <charconv>, which ignores locales altogether. Both
 * ParseDecimal overloads run one template that fills `out` only after the whole text has been
 * accepted. For code that has to go through printf and strtod, CNumbersOnThisThread swaps the
 * calling thread's locale in its constructor and puts the old one back in its destructor, so it
 * must be destroyed on the thread that made it.
 */
#include "number_text.h"

#include <charconv>
#include <system_error>

namespace kelvora {
namespace {

template <typename T>
bool ParseWholeText(std::string_view text, T& out)
{
    // from_chars takes a minus but no plus; both are numbers here.
    if (!text.empty() && text.front() == '+' && (text.size() < 2 || text[1] != '-'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    T value{};
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "12cm" ends early without an
    // error; comparing `end` refuses it.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

}  // namespace

std::string DecimalText(double v, int decimals)
{
    char buf[400];  // the widest double in fixed notation, with room for the decimals
    // The longest value takes 311 characters (sign, 309 digits, point), which leaves 89 for
    // decimals; a text that does not fit gives an empty string.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string GeneralText(double v, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

CNumbersOnThisThread::CNumbersOnThisThread()
{
    // The thread's other categories (character types, messages) stay.
    const locale_t current = ::uselocale(nullptr);
    const locale_t base = ::duplocale(current);
    if (!base)
        return;
    // On success newlocale takes `base` over, so only the failure path below frees it.
    numbers_ = ::newlocale(LC_NUMERIC_MASK, "C", base);
    if (!numbers_) {
        ::freelocale(base);
        return;
    }
    previous_ = ::uselocale(numbers_);
}

CNumbersOnThisThread::~CNumbersOnThisThread()
{
    // A null `numbers_` means the constructor switched nothing. Otherwise the old locale goes back
    // first, since a locale still in use must not be freed.
    if (!numbers_)
        return;
    ::uselocale(previous_);
    ::freelocale(numbers_);
}

bool ParseDecimal(std::string_view text, double& out) { return ParseWholeText(text, out); }

bool ParseDecimal(std::string_view text, float& out) { return ParseWholeText(text, out); }

}  // namespace kelvora
