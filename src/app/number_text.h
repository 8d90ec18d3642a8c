#pragma once
// Numbers as text, the same under every locale. The C library's printf and
// strtod follow LC_NUMERIC, which the desktop program's QApplication sets
// from LANG: under de_DE.UTF-8 they would write "33,3%" and refuse "-250.5".
// Files, panels and reports write and read the point, always.

#include <locale.h>
#include <string>
#include <string_view>

namespace kelvora {

// `v` with `decimals` digits after the point, as "%.*f" in the C locale
// (rounded half to even on the exact binary value, as printf does).
std::string DecimalText(double v, int decimals);

// `v` in `precision` significant digits, as "%g" in the C locale.
std::string GeneralText(double v, int precision = 6);

// The whole of `text` as a decimal number: an optional sign, digits with an
// optional point, an optional exponent. False on anything else, on an empty
// text and on a number beyond the type's range; `out` is then left alone.
bool ParseDecimal(std::string_view text, double& out);
bool ParseDecimal(std::string_view text, float& out);

// For its lifetime, the C library's numbers on the calling thread are the C
// locale's (uselocale: this thread only, nothing process-wide), for a
// library that prints or reads its numbers with printf and strtod.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread();
    ~CNumbersOnThisThread();
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t numbers_ = nullptr;
    locale_t previous_ = nullptr;
};

}  // namespace kelvora
