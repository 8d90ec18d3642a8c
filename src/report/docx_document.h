#pragma once
// A word-processor document (.docx, Office Open XML) with the operations
// the test report drives: open a template, save it as the working copy,
// move the insertion point, type and set text, set the font of the set
// text, add a table at the insertion point and write table cells.
//
// What a "line" is here: the body is a sequence of lines, one for each
// paragraph of the body and one for each row of a body table, in document
// order (the paragraphs inside a table's cells are not lines of their own).
// A paragraph's characters are its text and tabs; a row has none.
//  - MoveDown(n) goes n lines down (at most to the last line) and keeps the
//    character offset, cut to the length of the new line, as a caret does.
//  - MoveRight(n) goes n characters right; the end of a line counts as one
//    character, so a step from there goes to the start of the next line.
//  - TypeText inserts at the insertion point and leaves the point behind the
//    text; SetText inserts the same way but keeps the new text selected, so
//    a following font change applies to it. Any move ends the selection.
//  - AddTable inserts the new table right before the insertion point's line
//    (a paragraph; the paragraph stays after the table) and makes it the
//    table of its place in document order.
// The templates are written line by line in this sense (res/templates).
//
// The document lives in memory: every part of the package is kept as read
// and written back unchanged, except word/document.xml. Text holds only the
// characters XML 1.0 allows: control codes other than tab, LF and CR are
// left out and bytes that are not UTF-8 become U+FFFD, each one counted.
// SaveAs checks that every XML part is well-formed before anything is
// written, and writes the file once, whole.

#include <QString>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::report {

// The text with only the characters XML 1.0 holds, as the document keeps
// its texts; `changed` (if given) grows by the characters left out or
// replaced.
std::string XmlSafeText(const std::string& utf8, int* changed = nullptr);
// The styles part every document this layer writes carries: Times New
// Roman and 宋体 at 12 pt, single spacing, the table cell margins.
extern const char* const kWordStylesXml;

struct RunStyle {
    std::optional<std::string> font;  // East Asian and Latin font name
    std::optional<double> size;  // points
    std::optional<bool> bold;
};

struct ParagraphStyle {
    bool centred = false;
    bool pageBreakBefore = false;
    RunStyle run;
};

class CWordDocument {
public:
    CWordDocument();
    ~CWordDocument();
    CWordDocument(const CWordDocument&) = delete;
    CWordDocument& operator=(const CWordDocument&) = delete;

    // A blank document (styles with "宋体" as the default font).
    void NewBlank();
    // Reads a .docx; false with a reason for a file that is not one.
    bool Open(const std::string& path, QString* error);
    // Writes the package atomically; false with a reason, and nothing
    // written, when a part would not be well-formed XML.
    bool SaveAs(const std::string& path, QString* error) const;
    // Characters of the text given since NewBlank or Open that XML cannot
    // hold, left out or replaced.
    int UnwritableCharacters() const { return changedCharacters_; }

    // --- the insertion point (see the header comment) ---
    void MoveDown(int lines);
    void MoveRight(int characters);
    void TypeText(const std::string& utf8);
    void SetText(const std::string& utf8);
    // Applies to the text last set, if it is still selected.
    void SetSelectionFont(const RunStyle& style);
    int CurrentLine() const { return line_; }
    int CurrentOffset() const { return offset_; }

    // --- tables (1-based, as the automation interface counts) ---
    int TableCount() const;
    bool AddTable(int rows, int columns);
    // Replaces the cell's text; "\r\n", "\r" or "\n" start a new paragraph.
    bool SetCellText(int table, int row, int column, const std::string& utf8);
    // The texts of rows 1, 2, ... of `table` (`rows[r][c]` for row r + 1,
    // column c + 1), in one walk over the table however long it is. False,
    // having written the cells before it, at a row or cell the table lacks.
    bool SetCellTexts(int table, const std::vector<std::vector<std::string>>& rows);
    std::string CellText(int table, int row, int column) const;

    // Replaces the text of the first body paragraph whose text is `oldText`,
    // keeping the look of its first run; false when there is none.
    bool ReplaceParagraphText(const std::string& oldText, const std::string& newText);
    int TableRows(int table) const;
    int TableColumns(int table) const;

    // --- building (the template tool) ---
    void AppendParagraph(const std::string& utf8, const ParagraphStyle& style = {});
    // A ruled table of the given cell texts, full width, columns in the
    // given percentages of the width (empty: equal).
    void AppendTable(const std::vector<std::vector<std::string>>& cells, const std::vector<int>& widths = {},
                     const RunStyle& style = {});

    // Sets a part of the package (word/document.xml is parsed as the body;
    // false when it cannot be); a new part goes last.
    bool SetPart(const std::string& name, std::string data);
    // A part as kept (the body as it would be saved); empty when missing.
    std::string Part(const std::string& name) const;

    // --- reading back (tests, checks) ---
    int LineCount() const;
    // A paragraph line's text; a table row's cells joined by " | ".
    std::string LineText(int line) const;

private:
    struct Line;
    std::vector<Line> Lines() const;
    pugi::xml_node Body() const;
    pugi::xml_node Table(int table) const;
    pugi::xml_node Cell(int table, int row, int column) const;
    void SetCellNodeText(pugi::xml_node tc, const std::string& utf8);
    void Insert(const std::string& utf8, bool select);

    std::unique_ptr<pugi::xml_document> xml_;  // word/document.xml
    std::map<std::string, std::string> parts_;  // package entries but the body
    std::vector<std::string> partOrder_;
    int line_ = 0;
    int offset_ = 0;
    pugi::xml_node selectedRun_;  // the run SetText made, while selected
    int changedCharacters_ = 0;
};

}  // namespace kelvora::report
