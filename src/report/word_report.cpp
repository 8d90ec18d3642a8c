/*
 * Fills a .docx template with texts from the report ini file and statistics of the document's test
 * areas, and writes the result in one step at the end. MakeWordReport is the entry: it turns the
 * stored format number into a layout, then either hands over to MakeFullReport or finds a template
 * and runs one of the two layout functions. These go through the template with relative moves for
 * the running text and address table cells by table, row and column. A failed check ends the
 * report with false and, where an error pointer was given, a message, before SaveReport is
 * reached.
 */
#include "word_report.h"

#include "corrosion_levels.h"
#include "docx_document.h"
#include "evaluation_standard.h"
#include "evaluation_texts.h"
#include "full_report.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "number_text.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace kelvora::report {
namespace {

constexpr const char* kTemplateNames[2] = {"检测报告1.docx", "检测报告2.docx"};

// "%s" replaced in order by the arguments, as the report composes its texts.
std::string Compose(std::string pattern, std::initializer_list<std::string> values)
{
    std::size_t from = 0;
    for (const std::string& v : values) {
        const auto at = pattern.find("%s", from);
        if (at == std::string::npos)
            break;
        pattern.replace(at, 2, v);
        // The search goes on after the inserted value, so a "%s" inside a value is left alone:
        // "%s/%s" with "a%s" and "b" gives "a%s/b".
        from = at + v.size();
    }
    return pattern;
}

// Keeps references, so the path and the document must outlive it. Value opens the ini file anew on
// each call, and a missing key gives the empty text.
class Filler {
public:
    Filler(const std::string& ini, CWordDocument& word) : ini_(ini), word_(word) {}
    std::string Value(const char* key) const { return GetIniString(ini_, key); }
    void SetPlain(const std::string& text)
    {
        // The text is set before the font, which is applied to the selection.
        word_.SetText(text);
        RunStyle plain;
        plain.bold = false;
        word_.SetSelectionFont(plain);
    }
    // Turns a missing cell into a message for the caller, so a template that does not fit ends the
    // report instead of losing a text.
    bool Cell(int table, int row, int column, const std::string& text, QString* error)
    {
        if (word_.SetCellText(table, row, column, text))
            return true;
        if (error)
            *error = QStringLiteral("the template has no cell (%1, %2) in table %3").arg(row).arg(column).arg(table);
        return false;
    }

private:
    const std::string& ini_;
    CWordDocument& word_;
};

// The template is read into memory only: the report is written once, when
// it is complete, so a failure or a kill on the way leaves the old file.
bool OpenTemplate(CWordDocument& word, const std::string& templatePath, QString* error)
{
    // TemplatePath returns the empty text when no folder holds the template.
    if (templatePath.empty()) {
        if (error)
            *error = QStringLiteral("the report template cannot be found");
        return false;
    }
    return word.Open(templatePath, error);
}

bool SaveReport(const CWordDocument& word, const std::string& outPath, int* unwritable, QString* error)
{
    if (unwritable)
        *unwritable = word.UnwritableCharacters();
    return word.SaveAs(outPath, error);
}

// The switch between the default report and one under a chosen evaluation. The statistics, the
// fixed paragraphs and the basis all ask it, which keeps them in agreement.
bool UsesEvaluationChoices(const CKelvoraDoc& doc) { return AnyEvaluationChosen(doc.GetStandard(), doc.Areas()); }

// The template paragraphs that state the electrode and the classes of the
// default evaluation, and what takes their place once another is chosen.
struct FixedText {
    const char* text;
    // A function rather than a text, since the replacement depends on the standard and the areas
    // of the document.
    std::string (*chosen)(const CKelvoraDoc& doc);
};
std::string Layout1Method(const CKelvoraDoc& doc)
{
    return "    采用半电池电位法检测混凝土中钢筋的锈蚀状况：" + MeasurementClause(doc.Areas()) + "，";
}
std::string Layout2Method(const CKelvoraDoc& doc)
{
    return "    采用半电池电位法检测混凝土中钢筋的锈蚀状况，" + MeasurementClause(doc.Areas()) + "。";
}
std::string Levels(const CKelvoraDoc& doc) { return "    " + LevelsSentence(doc.GetStandard(), doc.Areas()); }
const FixedText kLayout1Texts[] = {
    {"    采用半电池电位法检测混凝土中钢筋的锈蚀状况：以铜/硫酸铜参比电极测量钢筋与混凝土表面之间的电位，",
     Layout1Method},
    {"    N1：电位值大于-200mV，锈蚀概率5%；N2：电位值-200～-350mV，锈蚀概率50%；N3：电位值小于-350mV，锈蚀概率90%。",
     Levels},
};
const FixedText kLayout2Texts[] = {
    {"    采用半电池电位法检测混凝土中钢筋的锈蚀状况，以铜/硫酸铜参比电极测量钢筋与混凝土表面之间的电位。",
     Layout2Method},
    {"    N1：电位值大于-200mV，锈蚀概率5%；N2：-200～-350mV，锈蚀概率50%；N3：小于-350mV，锈蚀概率90%。", Levels},
};

// Under a chosen evaluation a template that no longer holds one of these
// texts would state the default method beside the chosen classes: that
// report is refused rather than made contradicting itself.
template <std::size_t N>
bool StateEvaluation(const CKelvoraDoc& doc, CWordDocument& word, const FixedText (&texts)[N], QString* error)
{
    // The default report keeps the template's paragraphs and does not check that they are there.
    if (!UsesEvaluationChoices(doc))
        return true;
    for (const FixedText& t : texts) {
        if (!word.ReplaceParagraphText(t.text, t.chosen(doc))) {
            if (error)
                *error = QStringLiteral("the template no longer holds the text on the method: %1")
                             .arg(QString::fromUtf8(t.text).trimmed());
            return false;
        }
    }
    return true;
}

bool FillStatistics(const CKelvoraDoc& doc, CWordDocument& word, bool percentSuffix, QString* error)
{
    // One row for the headers and one per area. Areas are listed whether selected or not.
    if (!word.AddTable(doc.GetAreaCount() + 1, 4)) {
        if (error)
            *error = QStringLiteral("the template has no place for the statistics table");
        return false;
    }
    // The new table is addressed as number 2, and the callers address another one as 3, which they
    // fill after this call.
    const int table = 2;
    std::string headers[4] = {"测区编号", "N1(%)(锈蚀概率5%)", "N2(%)(锈蚀概率50%)", "N3(%)(锈蚀概率90%)"};
    // Once a standard, electrode or correction is chosen, the table counts
    // by the evaluation and names the standard and its texts; otherwise it
    // is the table it always was.
    const bool evaluated = UsesEvaluationChoices(doc);
    if (evaluated) {
        const LevelTable t = PotentialTable(doc.GetStandard());
        headers[0] = "测区编号（" + EvaluationBasisText(doc.GetStandard(), doc.Areas()) + "）";
        // Probabilities count from 0, while the level names start at 1 and headers[0] is taken by
        // the area column: k = 0 fills headers[1] with N1.
        for (int k = 0; k < 3; ++k)
            headers[k + 1] = "N" + std::to_string(k + 1) + "(%)(" + t.probabilities[static_cast<std::size_t>(k)] + ")";
    }
    // The texts first, then one walk over the table: a cell found by its
    // row number would walk the rows before it, for every area.
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(doc.GetAreaCount()) + 1);
    rows[0].assign(std::begin(headers), std::end(headers));
    for (int i = 0; i < doc.GetAreaCount(); ++i) {
        CTestArea area = *doc.GetArea(i);  // the statistics update its caches
        std::string number = area.areaNumber.Utf8();
        // Potential readings taken against an electrode other than Cse are marked beside the area
        // number; areas of the gradient test get no mark.
        if (evaluated && IsPotentialTest(area.testType) && area.choices.electrode != ReferenceElectrode::Cse)
            number += std::string(" ") + ElectrodeShortName(area.choices.electrode);  // what it was measured against
        std::vector<std::string>& row = rows[static_cast<std::size_t>(i) + 1];
        row.push_back(number);
        const AreaEvaluation e = EvaluateArea(area, doc.GetStandard(), area.choices);
        // Levels count from 1 in the area's own statistics and from 0 in the evaluation. Under a
        // chosen evaluation its counts replace the area's, so the cells agree with the headers
        // above them.
        for (int k = 1; k <= 3; ++k) {
            const bool potential = IsPotentialTest(area.testType);
            int count = potential ? area.GetPotLevelCount(k) : area.GetGradLevelCount(k);
            double ratio = potential ? area.GetPotLevelRatio(k) : area.GetGradLevelRatio(k);
            if (evaluated) {
                count = e.levels[static_cast<std::size_t>(k - 1)].count;
                ratio = e.levels[static_cast<std::size_t>(k - 1)].ratio;
            }
            row.push_back(LevelCellText(count, ratio, percentSuffix));
        }
    }
    if (!word.SetCellTexts(table, rows)) {
        if (error)
            *error = QStringLiteral("the template has no room for the statistics in its table %1").arg(table);
        return false;
    }
    return true;
}

}  // namespace

// Format and layout numbers are not interchangeable: stored 0 gives layout 2 and stored 1 gives
// layout 1. The -1 for no choice and other unknown values give 0, which MakeWordReport takes as no
// report wanted.
int LayoutForFormat(int reportFormat)
{
    return reportFormat == 0 ? 2 : reportFormat == 1 ? 1 : reportFormat == kFullReportFormat ? kFullReportLayout : 0;
}

std::string TemplatePath(int layout)
{
    if (layout < 1 || layout > 2)
        return std::string();
    const QString name = QString::fromUtf8(kTemplateNames[layout - 1]);
    QStringList folders;
    const QString exe = QString::fromStdString(ProgramDirectory());
    if (!exe.isEmpty())
        // beside the program, then the installed suite's data folder from
        // <prefix>/lib/kelvora/xiushi (or from <prefix>/bin)
        folders << exe << exe + QStringLiteral("/../../../" KELVORA_INSTALL_TEMPLATE_DIR)
                << exe + QStringLiteral("/../" KELVORA_INSTALL_TEMPLATE_DIR);
    folders << QStringLiteral(KELVORA_BUILD_TEMPLATE_DIR);
    // The first folder that holds the file wins, so a template beside the program takes precedence
    // over the installed one, and the build folder comes last.
    for (const QString& folder : folders) {
        const QFileInfo f(QDir(folder).filePath(name));
        if (f.isFile())
            return f.absoluteFilePath().toStdString();
    }
    return std::string();
}

// A count of 3 with a ratio shown as 12.5 gives "3(12.5)%", or "3(12.5)" without the suffix; the
// sign stands outside the brackets.
std::string LevelCellText(int count, double ratio, bool percentSuffix)
{
    return std::to_string(count) + "(" + DecimalText(ratio, 1) + ")" + (percentSuffix ? "%" : "");
}

bool MakeWordReport1(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error, int* unwritable)
{
    CWordDocument word;
    if (!OpenTemplate(word, templatePath, error))
        return false;
    Filler fill(reportIni, word);
    // The first area speaks for the whole report: its test type, date and spacing are what layout
    // 1 prints in the running text.
    const CTestArea* first = doc.GetArea(0);
    if (!first) {
        if (error)
            *error = QStringLiteral("the document holds no test area");
        return false;
    }

    // Each move starts where the last one ended, so the counts and their order belong to this
    // template; a changed step shifts the texts placed after it.
    word.MoveDown(6);
    word.MoveRight(4);
    word.TypeText(fill.Value("报告编号"));
    word.MoveDown(8);
    fill.SetPlain(fill.Value("工程名称"));
    word.MoveDown(2);
    fill.SetPlain(fill.Value("委托单位"));
    word.MoveDown(2);
    fill.SetPlain("钢筋锈蚀程度检测");
    word.MoveDown(2);
    fill.SetPlain(IsPotentialTest(first->testType) ? "电位法检测" : "梯度法检测");
    word.MoveDown(2);
    fill.SetPlain(first->testDate.Utf8());

    const char* table1Keys[5] = {"工程名称", "施工单位", "监理单位", "设计单位", "检测项目"};
    for (int r = 0; r < 5; ++r) {
        if (!fill.Cell(1, r + 1, 2, fill.Value(table1Keys[r]), error))
            return false;
    }

    word.MoveDown(17);
    word.MoveRight(1);
    const std::string summary = "    " + fill.Value("工程名称") + "工程位于" + fill.Value("工程地址") + "，为" +
                                fill.Value("工程结构") + "结构。由" + fill.Value("施工单位") + "施工，开工时间为" +
                                Compose("%s。根据设计要求，混凝土设计强度等级为", {fill.Value("检测日期")}) +
                                fill.Value("强度等级") + "。" + "受" + fill.Value("委托单位") + "委托，我所对" +
                                fill.Value("工程结构") + "钢筋锈蚀程度进行了检测。 ";
    word.SetText(summary);
    RunStyle summaryFont;
    summaryFont.font = "宋体";
    summaryFont.bold = false;
    summaryFont.size = 14;
    word.SetSelectionFont(summaryFont);

    word.MoveDown(8);
    char spacing[96];
    std::snprintf(spacing, sizeof spacing, "%dcm × %dcm )", first->spacingX, first->spacingY);
    word.SetText(spacing);

    word.MoveDown(3);
    if (!FillStatistics(doc, word, true, error))
        return false;

    // A basis typed by the user wins; the title of the standard fills in when none was typed and
    // an evaluation was chosen.
    std::string basis = fill.Value("检测依据");
    if (basis.empty() && UsesEvaluationChoices(doc))
        basis = StandardTitle(doc.GetStandard());
    const std::string cells[5] = {
        Compose("检测依据：\r\n   %s\r\n\r\n\r\n", {basis}),
        Compose("检测仪器及设备：\r\n   %s\r\n\r\n\r\n", {fill.Value("检测仪器")}),
        Compose("检测时间及检测环境：\r\n   %s；\r\n%s\r\n\r\n", {fill.Value("检测日期"), fill.Value("检测环境")}),
        Compose("参加检测人员：\r\n   %s\r\n\r\n\r\n", {fill.Value("检测人员")}),
        Compose("主检人：%s                        审定人：%s                 \r\n核对人： %s                       "
                "批准人：%s\r\n\r\n",
                {fill.Value("主 检"), fill.Value("审 定"), fill.Value("审 核"), fill.Value("批 准")}),
    };
    for (int r = 0; r < 5; ++r) {
        if (!fill.Cell(3, r + 1, 1, cells[r], error))
            return false;
    }
    // A refusal this late still leaves the old report in place, since SaveReport is the first step
    // that writes.
    if (!StateEvaluation(doc, word, kLayout1Texts, error))
        return false;
    return SaveReport(word, outPath, unwritable, error);
}

// Unlike layout 1 it does not look at the first area, so it prints no test type or spacing from
// there, and the test date comes from the ini file.
bool MakeWordReport2(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error, int* unwritable)
{
    CWordDocument word;
    if (!OpenTemplate(word, templatePath, error))
        return false;
    Filler fill(reportIni, word);

    word.MoveDown(7);
    word.MoveRight(16);
    word.TypeText(fill.Value("工程名称"));
    word.MoveDown(1);
    word.SetText(fill.Value("委托单位"));

    const char* table1Keys[5] = {"工程名称", "施工单位", "监理单位", "检测日期", "检测项目"};
    for (int r = 0; r < 5; ++r) {
        if (!fill.Cell(1, r + 1, 2, fill.Value(table1Keys[r]), error))
            return false;
    }

    word.MoveDown(21);
    word.SetText(Compose("主检人：%s       审定人：%s     核对人： %s     批准人：%s",
                         {fill.Value("主 检"), fill.Value("审 定"), fill.Value("审 核"), fill.Value("批 准")}));
    word.MoveDown(1);
    if (!FillStatistics(doc, word, false, error))
        return false;
    if (!StateEvaluation(doc, word, kLayout2Texts, error))
        return false;
    // The fixed basis and instrument give way to typed ones, and the basis to
    // a chosen standard.
    std::string basis = fill.Value("检测依据");
    if (basis.empty() && UsesEvaluationChoices(doc))
        basis = StandardTitle(doc.GetStandard());
    const std::string instrument = fill.Value("检测仪器");
    // An empty value skips its cell, so the text of the template stays. A value with no cell to go
    // to ends the report with the message from Cell.
    if ((!basis.empty() && !fill.Cell(3, 1, 2, basis, error)) ||
        (!instrument.empty() && !fill.Cell(3, 2, 2, instrument, error)))
        return false;
    return SaveReport(word, outPath, unwritable, error);
}

std::string UnwritableCharactersWarning(int count)
{
    return std::to_string(count) + (count == 1 ? " character" : " characters") +
           " that a .docx cannot hold (control codes such as U+000B, or bytes that are not UTF-8) "
           "were left out of the report or replaced by U+FFFD";
}

bool MakeWordReport(const CKelvoraDoc& doc, const std::string& reportIni, int reportFormat, const std::string& outPath,
                    std::string* madePath, QString* error, int* unwritable)
{
    // Reset first, so that the early returns below leave defined results.
    if (unwritable)
        *unwritable = 0;
    if (madePath)
        madePath->clear();
    const int layout = LayoutForFormat(reportFormat);
    // Nothing to report is a success, not an error: the function returns true and madePath stays
    // empty, which is how a caller can tell that no file was made.
    if (doc.GetAreaCount() == 0 || layout == 0)
        return true;
    if (layout == kFullReportLayout) {
        // Built by the program, as .docx or .pdf by the name.
        const bool ok = MakeFullReport(doc, reportIni, outPath, error);
        if (ok && madePath)
            *madePath = outPath;
        return ok;
    }
    const std::string templatePath = TemplatePath(layout);
    // An empty templatePath is passed on as it is; OpenTemplate turns it into the error message.
    const bool ok = layout == 1 ? MakeWordReport1(doc, reportIni, templatePath, outPath, error, unwritable)
                                : MakeWordReport2(doc, reportIni, templatePath, outPath, error, unwritable);
    if (ok && madePath)
        *madePath = outPath;
    return ok;
}

}  // namespace kelvora::report
