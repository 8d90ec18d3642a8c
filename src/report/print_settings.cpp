/*
 * Loads the page framing settings over the values a struct already holds, saves them back under
 * the same keys, and composes the page-number text for a chosen format.
 */
#include "print_settings.h"

#include "ini_file.h"

namespace kelvora::report {

bool LoadPrintSettings(const std::string& path, PrintSettings& s)
{
    CIniFile ini;
    ini.SetPath(path);
    if (!ini.OpenRead())
        return false;
    // flag starts from the current value and is stored back when the key is found; a non-zero
    // number counts as true, a value without digits as false.
    int flag = s.printHeader ? 1 : 0;
    if (ini.ReadInt(kDataSection, kPrintHeaderKey, flag))
        s.printHeader = flag != 0;
    flag = s.printFooter ? 1 : 0;
    if (ini.ReadInt(kDataSection, kPrintFooterKey, flag))
        s.printFooter = flag != 0;
    flag = s.printPageNumber ? 1 : 0;
    if (ini.ReadInt(kDataSection, kPrintPageNumberKey, flag))
        s.printPageNumber = flag != 0;
    ini.ReadString(kDataSection, kHeaderTextKey, s.headerText);
    ini.ReadString(kDataSection, kFooterTextKey, s.footerText);
    ini.ReadInt(kDataSection, kPageNumberFormatKey, s.pageNumberFormat);
    ini.ReadInt(kDataSection, kFirstPageNumberKey, s.firstPageNumber);
    ini.ReadInt(kDataSection, kPageNumberPositionKey, s.pageNumberPosition);
    ini.Close();
    return true;
}

bool SavePrintSettings(const std::string& path, const PrintSettings& s)
{
    CIniFile ini;
    ini.SetPath(path);
    if (!ini.OpenWrite())
        return false;
    ini.WriteSection(kDataSection);
    ini.WriteInt(kPrintHeaderKey, s.printHeader ? 1 : 0);
    ini.WriteInt(kPrintFooterKey, s.printFooter ? 1 : 0);
    ini.WriteInt(kPrintPageNumberKey, s.printPageNumber ? 1 : 0);
    ini.WriteString(kHeaderTextKey, s.headerText);
    ini.WriteString(kFooterTextKey, s.footerText);
    ini.WriteInt(kPageNumberFormatKey, s.pageNumberFormat);
    ini.WriteInt(kFirstPageNumberKey, s.firstPageNumber);
    ini.WriteInt(kPageNumberPositionKey, s.pageNumberPosition);
    // Close is what stores the file, so its result decides whether the save worked.
    return ini.Close();
}

std::string PageNumberText(int format, int number, int lastNumber)
{
    const std::string n = std::to_string(number);
    // Only format 4 uses lastNumber: number 2 of 9 gives "共9页 第2页". The stored -1 for no choice
    // falls to the default and prints nothing.
    switch (format) {
    case 0: return "." + n + ".";
    case 1: return n;
    case 2: return "--" + n + "--";
    case 3: return "第" + n + "页";
    case 4: return "共" + std::to_string(lastNumber) + "页 第" + n + "页";
    default: return std::string();
    }
}

}  // namespace kelvora::report
