/*
 * Turns an exchange file into test areas by passing it to the reader for its format, and finds
 * numbers for areas that are to join others. The two steps are separate calls: reading takes no
 * account of areas already held, so numbering is given both lists afterwards. A CSV file or a
 * workbook yields one area, built locally and put in place of the caller's list on success; the
 * JSON reader fills the list itself.
 */
#include "area_import.h"

#include "document_json.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace kelvora {

ExchangeFormat ExchangeFormatOf(const std::string& path)
{
    // The folder part goes first, so that a dot in a folder name is not taken for an extension:
    // "/a.csv/data" gives None.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return ExchangeFormat::None;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "csv"    ? ExchangeFormat::Csv
           : ext == "json" ? ExchangeFormat::Json
           : ext == "xlsx" ? ExchangeFormat::Xlsx
           : ext == "xls"  ? ExchangeFormat::Xls
                           : ExchangeFormat::None;
}

FileStatus ReadExchangeFile(const std::string& path, const CsvReadOptions& options, std::vector<CTestArea>& out,
                            std::optional<StandardChoice>* standard, UnitQuestion* question)
{
    return ReadExchangeFile(path, ExchangeFormatOf(path), options, out, standard, question);
}

FileStatus ReadExchangeFile(const std::string& path, ExchangeFormat format, const CsvReadOptions& options,
                            std::vector<CTestArea>& out, std::optional<StandardChoice>* standard,
                            UnitQuestion* question)
{
    switch (format) {
    case ExchangeFormat::Csv: {
        CTestArea a;
        FileStatus st = ReadAreaCsv(path, options, a, standard, question);
        if (st.ok)
            out = {std::move(a)};
        return st;
    }
    case ExchangeFormat::Json: return ReadDocumentJson(path, out, standard);
    case ExchangeFormat::Xlsx:
    case ExchangeFormat::Xls: {
        CTestArea a;
        FileStatus st = ReadAreaWorkbook(path, format == ExchangeFormat::Xlsx ? WorkbookKind::Xlsx : WorkbookKind::Xls,
                                         options, a, standard, question);
        if (st.ok)
            out = {std::move(a)};
        return st;
    }
    // Leaves the switch for the failure below, which an unknown extension reaches too.
    case ExchangeFormat::None: break;
    }
    return FileStatus::Failure(path + ": not a .csv, .json, .xlsx or .xls file");
}

int GiveFreeAreaNumbers(const std::vector<CTestArea>& existing, std::vector<CTestArea>& incoming)
{
    std::set<std::string> taken;
    for (const CTestArea& a : existing)
        taken.insert(std::string(a.areaNumber.Gbk()));
    // n only moves forward: `taken` never shrinks, so a number once passed stays taken.
    int n = static_cast<int>(existing.size()) + 1;
    int renumbered = 0;
    for (CTestArea& a : incoming) {
        const std::string number(a.areaNumber.Gbk());
        // The insert both tests and claims the number, so the first of two equal incoming areas
        // keeps it.
        if (!number.empty() && taken.insert(number).second)
            continue;
        while (taken.count(FormatAreaNumber(n)))
            ++n;
        a.areaNumber.Set(FormatAreaNumber(n));
        taken.insert(FormatAreaNumber(n));
        ++renumbered;
    }
    return renumbered;
}

}  // namespace kelvora
