#pragma once
// The page framing of the printed data sheet, kept in "printini.ini"
// (section "Data"), keys in file order: 打印页眉, 打印页脚, 打印页码,
// 页眉内容, 页脚内容, 页码格式, 起始页码, 页码位置.

#include <array>
#include <string>

namespace kelvora::report {

inline constexpr const char* kPrintHeaderKey = "打印页眉";
inline constexpr const char* kPrintFooterKey = "打印页脚";
inline constexpr const char* kPrintPageNumberKey = "打印页码";
inline constexpr const char* kHeaderTextKey = "页眉内容";
inline constexpr const char* kFooterTextKey = "页脚内容";
inline constexpr const char* kPageNumberFormatKey = "页码格式";
inline constexpr const char* kFirstPageNumberKey = "起始页码";
inline constexpr const char* kPageNumberPositionKey = "页码位置";

// List entries; a stored value is the position in these lists, -1 for none.
inline constexpr std::array<const char*, 5> kPageNumberFormats = {".1.", "1", "--1--", "第1页", "共1页  第1页"};
inline constexpr std::array<const char*, 6> kPageNumberPositions = {"底部居右", "底部居中", "底部居左",
                                                                    "顶部居右", "顶部居中", "顶部居左"};

struct PrintSettings {
    bool printHeader = false;
    bool printFooter = false;
    bool printPageNumber = false;
    std::string headerText;  // UTF-8
    std::string footerText;
    int pageNumberFormat = -1;
    int firstPageNumber = 0;
    int pageNumberPosition = -1;
};

// Reads the keys present in `path` in file order; missing ones keep their
// value. False when the file cannot be opened.
bool LoadPrintSettings(const std::string& path, PrintSettings& settings);
// Writes the section and the eight keys; false (old file kept) on failure.
bool SavePrintSettings(const std::string& path, const PrintSettings& settings);

// The page-number text of format F for page number N and last number T;
// empty for a format outside 0..4.
std::string PageNumberText(int format, int number, int lastNumber);

}  // namespace kelvora::report
