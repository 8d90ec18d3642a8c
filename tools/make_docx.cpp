// make_docx: builds a .docx report template from its readable source.
//
//   make_docx SOURCE.txt OUT.docx      build the template
//   make_docx --list SOURCE.txt        print the document's lines, numbered
//                                      as the report's moves count them
//
// Source format, one document line per source line (blank lines and lines
// starting with '#' are skipped):
//   P [c] [b] [s=PT] [pb] | TEXT     a paragraph: centred, bold, size in
//                                    points, page break before
//   T [w=P1,P2,...] [s=PT] [b]       a table starts (column widths in %)
//   R | CELL | CELL ...              one row of the table (one line); cells
//                                    lose their outer spaces
//   E                                the table ends
// TEXT keeps its spaces; "\t" in it is a tab.

#include "docx_document.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kelvora::report::CWordDocument;
using kelvora::report::ParagraphStyle;
using kelvora::report::RunStyle;

namespace {

std::vector<std::string> Split(const std::string& s, const std::string& sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + sep.size();
    }
}

std::string Unescape(std::string s)
{
    for (std::size_t at; (at = s.find("\\t")) != std::string::npos;)
        s.replace(at, 2, "\t");
    return s;
}

bool Build(const std::string& source, CWordDocument& doc, std::string& error)
{
    std::ifstream in(source);
    if (!in) {
        error = "cannot read " + source;
        return false;
    }
    doc.NewBlank();
    std::string line;
    int number = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> widths;
    RunStyle tableStyle;
    bool inTable = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto bar = line.find('|');
        std::istringstream head(line.substr(0, bar));
        std::string kind, option;
        head >> kind;
        std::string text = bar == std::string::npos ? std::string() : line.substr(bar + 1);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        ParagraphStyle style;
        RunStyle run;
        while (head >> option) {
            if (option == "c")
                style.centred = true;
            else if (option == "b")
                run.bold = true;
            else if (option == "pb")
                style.pageBreakBefore = true;
            else if (option.rfind("s=", 0) == 0)
                run.size = std::stod(option.substr(2));
            else if (option.rfind("w=", 0) == 0)
                for (const std::string& w : Split(option.substr(2), ","))
                    widths.push_back(std::stoi(w));
            else {
                error = source + ":" + std::to_string(number) + ": unknown option " + option;
                return false;
            }
        }
        if (kind == "P" && !inTable) {
            style.run = run;
            doc.AppendParagraph(Unescape(text), style);
        } else if (kind == "T" && !inTable) {
            inTable = true;
            rows.clear();
            tableStyle = run;
        } else if (kind == "R" && inTable) {
            std::vector<std::string> cells;
            for (std::string c : Split(text, "|")) {
                c.erase(0, c.find_first_not_of(' '));
                c.erase(c.find_last_not_of(' ') + 1);
                cells.push_back(Unescape(c));
            }
            rows.push_back(cells);
        } else if (kind == "E" && inTable) {
            doc.AppendTable(rows, widths, tableStyle);
            widths.clear();
            inTable = false;
        } else {
            error = source + ":" + std::to_string(number) + ": unexpected '" + kind + "'";
            return false;
        }
    }
    if (inTable) {
        error = source + ": table without E";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool list = argc == 3 && std::string(argv[1]) == "--list";
    if (argc != 3) {
        std::fputs("usage: make_docx SOURCE.txt OUT.docx | make_docx --list SOURCE.txt\n", stderr);
        return 2;
    }
    CWordDocument doc;
    std::string error;
    if (!Build(list ? argv[2] : argv[1], doc, error)) {
        std::fprintf(stderr, "make_docx: %s\n", error.c_str());
        return 1;
    }
    if (list) {
        for (int i = 0; i < doc.LineCount(); ++i)
            std::printf("%3d  %s\n", i, doc.LineText(i).c_str());
        return 0;
    }
    QString why;
    if (!doc.SaveAs(argv[2], &why)) {
        std::fprintf(stderr, "make_docx: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
