/*
 * Connects the menu to the exchange of areas and pictures with other programs and to the display
 * settings of the maps. Import reads a file, asks the user for what the file leaves open, reads
 * again and adds the areas to the document only after a read succeeds. Export writes the ticked
 * areas, or renders a picture from a request that carries the screen's settings. The refine limit
 * and its switch are kept in the application settings and passed on to the spectrum view and the
 * control panel by one method, which each change of them ends in.
 */
#include "exchange_commands.h"

#include "app_settings.h"
#include "area_csv.h"
#include "area_figures.h"
#include "area_import.h"
#include "area_view.h"
#include "control_panel.h"
#include "evaluation_standard.h"
#include "export_picture_dlg.h"
#include "kelvora_doc.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "map_areas.h"
#include "output_names.h"
#include "qt_text.h"
#include "spectrum_view.h"
#include "ui_commands.h"
#include "units_dlg.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusBar>

namespace kelvora::ui {
namespace {

// These keys name values already stored on users' machines; a renamed key would bring back the
// defaults.
constexpr const char* kRefineMarksKey = "Exchange/refineMarks";
constexpr const char* kRefineLimitKey = "Exchange/refineLimit";
// The upper bound shared by the stored value, the input dialog and SetRefineLimit.
constexpr int kMaxRefineLimit = 100000;

QAction* NewAction(QObject* parent, const QString& text, const char* name)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(QLatin1String(name));
    return a;
}

QMenu* MenuNamed(CMainFrame* frame, const char* name)
{
    // The result is null when the frame has no menu of that name, so each caller tests it or
    // passes a fallback.
    return frame->menuBar()->findChild<QMenu*>(QLatin1String(name));
}

// "X,Y" in whole cm above 0.
bool ParseSpacing(const QString& text, int& x, int& y)
{
    // "10, 20" gives 10 and 20. "10", "10,0", "1.5,2" and "1,2,3" are refused. x and y may have
    // been overwritten even when the result is false.
    const QStringList parts = text.split(QLatin1Char(','));
    bool okX = false, okY = false;
    if (parts.size() == 2) {
        x = parts[0].trimmed().toInt(&okX);
        y = parts[1].trimmed().toInt(&okY);
    }
    return okX && okY && x > 0 && y > 0;
}

}  // namespace

// Builds the actions, places them in the frame's menus and then loads the refine settings. That
// order matters, because loading sets a check mark and so runs the connected slot.
CExchangeCommands::CExchangeCommands(CMainFrame* frame, CKelvoraDoc* doc) : QObject(frame), frame_(frame), doc_(doc)
{
    setObjectName(QStringLiteral("exchangeCommands"));
    import_ = NewAction(this, QStringLiteral("导入数据(&I)..."), "actionImportData");
    import_->setStatusTip(QStringLiteral("从 CSV 或 JSON 文件添加测区"));
    connect(import_, &QAction::triggered, this, &CExchangeCommands::OnImport);
    exportData_ = NewAction(this, QStringLiteral("导出数据(&D)..."), "actionExportData");
    exportData_->setStatusTip(QStringLiteral("把选中的测区写成 CSV 或 JSON 文件"));
    connect(exportData_, &QAction::triggered, this, &CExchangeCommands::OnExportData);
    exportPicture_ = NewAction(this, QStringLiteral("导出图片(&G)..."), "actionExportPicture");
    exportPicture_->setStatusTip(QStringLiteral("把当前显示区保存为 PNG、SVG 或 PDF 图片"));
    connect(exportPicture_, &QAction::triggered, this, &CExchangeCommands::OnExportPicture);
    copyPicture_ = NewAction(this, QStringLiteral("复制图片"), "actionCopyPicture");
    copyPicture_->setStatusTip(QStringLiteral("把当前显示区的图片放到剪贴板"));
    connect(copyPicture_, &QAction::triggered, this, &CExchangeCommands::CopyPicture);
    refineMarks_ = NewAction(this, QStringLiteral("细化标记"), "actionRefineMarks");
    refineMarks_->setCheckable(true);
    refineMarks_->setStatusTip(QStringLiteral("在谱图区标出相邻读数差值超过限值的位置（测点间距过大）"));
    connect(refineMarks_, &QAction::toggled, this, &CExchangeCommands::SetRefineMarks);
    keepAspect_ = NewAction(this, QStringLiteral("按比例显示"), "actionKeepAspect");
    keepAspect_->setCheckable(true);
    keepAspect_->setStatusTip(QStringLiteral("地图按实际比例显示（横向与纵向每厘米像素相同），不随窗口拉伸"));
    connect(keepAspect_, &QAction::toggled, this, &CExchangeCommands::SetKeepAspect);
    measuredExtent_ = NewAction(this, QStringLiteral("只显示测量范围"), "actionMeasuredExtent");
    measuredExtent_->setCheckable(true);
    measuredExtent_->setStatusTip(QStringLiteral("地图只画出最小与最大测点位置之间的范围，坐标仍为实际位置"));
    connect(measuredExtent_, &QAction::toggled, this, &CExchangeCommands::SetMeasuredExtent);
    refineLimit_ = NewAction(this, QStringLiteral("细化限值..."), "actionRefineLimit");
    refineLimit_->setStatusTip(QStringLiteral("设置细化检查的相邻差值限值 (mV)"));
    connect(refineLimit_, &QAction::triggered, this, &CExchangeCommands::OnRefineLimit);

    // 文件: after 另存为, before printing.
    if (QMenu* file = MenuNamed(frame, "fileMenu")) {
        QAction* before = frame->Action(ID_FILE_PRINT);
        // The separator goes before the print action and the new entries before the separator, so
        // they read import, data, picture, line, print.
        QAction* sep = file->insertSeparator(before);
        file->insertAction(sep, import_);
        file->insertAction(sep, exportData_);
        file->insertAction(sep, exportPicture_);
    }
    // 编辑: the frame's when it has one, else one of our own after 文件.
    QMenu* edit = MenuNamed(frame, "editMenu");
    if (!edit) {
        edit = new QMenu(QStringLiteral("编辑(&B)"), frame->menuBar());
        edit->setObjectName(QStringLiteral("editMenu"));
        QMenu* tools = MenuNamed(frame, "toolsMenu");
        // The new menu goes before the tools menu; with a null action insertMenu appends it at the
        // end.
        frame->menuBar()->insertMenu(tools ? tools->menuAction() : nullptr, edit);
    } else {
        edit->addSeparator();
    }
    edit->addAction(copyPicture_);
    if (QMenu* view = MenuNamed(frame, "viewMenu")) {
        view->addSeparator();
        view->addAction(refineMarks_);
        view->addAction(refineLimit_);
        view->addAction(keepAspect_);
        view->addAction(measuredExtent_);
    }

    AppSettings settings;
    // A stored limit outside the range is replaced by the default and not clamped as in
    // SetRefineLimit: -1 and 200000 both give the default. Text that is no number converts to 0,
    // which is accepted as a limit.
    limit_ = settings.Store().value(QLatin1String(kRefineLimitKey), kDefaultRefineLimit).toInt();
    if (limit_ < 0 || limit_ > kMaxRefineLimit)
        limit_ = kDefaultRefineLimit;
    // limit_ must be set by now, since checking the action runs SetRefineMarks at once. A stored
    // false changes nothing on a fresh action and sends no signal, so the limit is passed on by
    // the explicit call that follows.
    refineMarks_->setChecked(settings.Store().value(QLatin1String(kRefineMarksKey), false).toBool());
    ApplyRefineSettings();
}

drawing::MapView CExchangeCommands::ShownView() const
{
    CKelvoraView* main = frame_->GetMainView();
    auto* shown = main ? qobject_cast<CAreaView*>(main->Pages()->currentWidget()) : nullptr;
    // Without a main view, or with a page that is no area view, the graph map stands in.
    switch (shown ? shown->Kind() : AreaKind::Graph) {
    case AreaKind::Graph: return drawing::MapView::Graph;
    case AreaKind::Spectrum: return drawing::MapView::Spectrum;
    case AreaKind::Contour: return drawing::MapView::Contour;
    case AreaKind::Distribution: return drawing::MapView::Distribution;
    }
    return drawing::MapView::Graph;
}

QSize CExchangeCommands::ShownSize() const
{
    CKelvoraView* main = frame_->GetMainView();
    QWidget* shown = main ? main->Pages()->currentWidget() : nullptr;
    const QSize s = shown ? shown->size() : QSize();
    // A page that is missing or has no extent yet would give an empty picture, so 800 x 600 is
    // used.
    return s.isValid() && !s.isEmpty() ? s : QSize(800, 600);
}

// Gathers what a picture needs to look like the screen. CopyPicture uses the whole request,
// OnExportPicture just its options.
PictureRequest CExchangeCommands::RequestFor(drawing::MapView view, QSize size) const
{
    PictureRequest r;
    r.view = view;
    r.size = size;
    r.options.standard = doc_->GetStandard();  // the thresholds of 分布图
    // With the marks off the limit keeps the request's default, whatever value limit_ has.
    if (refineMarks_->isChecked())
        r.options.refineLimit = limit_;
    r.options.keepAspect = keepAspect_->isChecked();  // as the screen shows it
    return r;
}

void CExchangeCommands::CopyPicture()
{
    const PictureRequest r = RequestFor(ShownView(), ShownSize());
    // ForPicture supplies the area here as it does for the exported file, so both show the same
    // data.
    QGuiApplication::clipboard()->setImage(RequestImage(r, CMapAreas::Of(doc_)->ForPicture()));
    frame_->statusBar()->showMessage(QStringLiteral("图片已复制到剪贴板"), 3000);
}

void CExchangeCommands::OnExportPicture()
{
    CExportPictureDlg dlg(ShownView(), ShownSize(), frame_);
    if (dlg.exec() != QDialog::Accepted)
        return;
    PictureRequest r = dlg.Request();
    // The dialog decides the view and the size. The options are then replaced as a whole, so
    // anything the dialog put into them is dropped.
    r.options = RequestFor(r.view, r.size).options;
    const QString proposed =
        ProposedPictureName(QString::fromStdString(doc_->FilePath()), doc_->GetCurrentArea(), r.view);
    // When choosePicturePath is set it is asked in place of the file dialog; an empty path cancels
    // either way.
    const QString path =
        choosePicturePath
            ? choosePicturePath(proposed)
            : QFileDialog::getSaveFileName(frame_, QStringLiteral("导出图片"), proposed,
                                           QStringLiteral("PNG 图片 (*.png);;SVG 图片 (*.svg);;PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    // The file name's ending selects the picture format, so a name without a known one is turned
    // down before anything is written.
    if (!drawing::PictureFormatOf(path)) {
        QMessageBox::warning(frame_, QStringLiteral("导出图片"),
                             QStringLiteral("文件名须以 .png、.svg 或 .pdf 结尾。"));
        return;
    }
    if (!SavePicture(path, r, CMapAreas::Of(doc_)->ForPicture(), &error)) {
        QMessageBox::warning(frame_, QStringLiteral("导出图片"), QStringLiteral("图片未能保存：%1").arg(error));
        return;
    }
    frame_->statusBar()->showMessage(QStringLiteral("已导出 %1").arg(path), 5000);
}

// Returns true when the areas were added. The file is read up to three times, each time with more
// options filled in, and the document stays untouched until a read succeeds. A false result with
// nothing written to message means the user cancelled, which OnImport relies on to stay quiet.
bool CExchangeCommands::ImportFile(const QString& path, QString* message)
{
    CsvReadOptions options;
    std::vector<CTestArea> areas;
    std::optional<StandardChoice> standard;
    UnitQuestion question;
    FileStatus st = ReadExchangeFile(path.toStdString(), options, areas, &standard, &question);
    // The question is put only when the read failed and the reader reported open units; a file
    // that reads at once is not asked about.
    if (!st.ok && (question.positions || question.values)) {
        // Volts or millivolts, metres or centimetres: the user says.
        std::optional<std::pair<PositionUnit, ValueUnit>> units;
        if (chooseUnits) {
            units = chooseUnits(question);
        } else {
            CUnitsDlg dlg(question, frame_);
            if (dlg.exec() == QDialog::Accepted)
                units = std::make_pair(dlg.Positions(), dlg.Values());
        }
        if (!units)
            return false;
        // The answers stay in options, so the read after the spacing question below uses them too.
        options.positionUnit = units->first;
        options.valueUnit = units->second;
        st = ReadExchangeFile(path.toStdString(), options, areas, &standard);
    }
    // This case is recognised by the wording of the reader's reason. Whoever rewords that text has
    // to change this test with it, or the user gets the failure message and not the question.
    if (!st.ok && st.reason.find("spacing is unknown") != std::string::npos) {
        // A bare grid with uneven or single positions: the user knows the spacings.
        bool ok = false;
        const QString text =
            QInputDialog::getText(frame_, QStringLiteral("导入数据"),
                                  QStringLiteral("文件没有给出测点间距，且无法从位置推出。\n请输入测点间距 X,Y (cm)："),
                                  QLineEdit::Normal, QStringLiteral("10,10"), &ok);
        int x = 0, y = 0;
        if (!ok)
            return false;
        if (!ParseSpacing(text, x, y)) {
            if (message)
                *message = QStringLiteral("测点间距须为两个大于 0 的整数，如 10,20。");
            return false;
        }
        options.spacingX = x;
        options.spacingY = y;
        // This is the last attempt; a failure now, for whatever reason, is reported below.
        st = ReadExchangeFile(path.toStdString(), options, areas, &standard);
    }
    if (!st.ok) {
        if (message)
            *message = QStringLiteral("没有导入任何测区：%1").arg(U(st.reason));
        return false;
    }
    // Both values are taken before the append: the vector is moved from there, and the document no
    // longer counts as empty afterwards.
    const int count = static_cast<int>(areas.size());
    const bool wasEmpty = doc_->GetAreaCount() == 0;
    const int renumbered = doc_->AppendAreas(std::move(areas));  // one undo step
    // The standard belongs to the member: an empty document takes the file's,
    // one with areas keeps its own and says so.
    QString standardNote;
    // Nothing is done or said when the file names no standard or the same one.
    if (standard && *standard != doc_->GetStandard()) {
        if (wasEmpty)
            doc_->SetStandard(*standard);
        else
            standardNote = QStringLiteral("文件的评定标准为 %1，本文件仍按 %2 评定")
                               .arg(U(StandardText(*standard)), U(StandardText(doc_->GetStandard())));
    }
    // The first line is the summary; the note on the standard and the reader's warnings follow on
    // lines of their own. OnImport puts just the first line in the status bar.
    if (message) {
        *message = QStringLiteral("已导入 %1 个测区").arg(count);
        if (renumbered)
            *message += QStringLiteral("，其中 %1 个测区编号已被占用或为空，改用下一个空闲编号").arg(renumbered);
        if (!standardNote.isEmpty())
            *message += QStringLiteral("\n") + standardNote;
        for (const std::string& w : st.warnings)
            *message += QStringLiteral("\n") + U(w);
    }
    return true;
}

void CExchangeCommands::OnImport()
{
    // An unsaved document has no folder, so the dialog gets an empty start folder.
    const QString folder = doc_->FilePath().empty() ? QString() : QFileInfo(U(doc_->FilePath())).absolutePath();
    const QString path =
        QFileDialog::getOpenFileName(frame_, QStringLiteral("导入数据"), folder,
                                     QStringLiteral("交换文件 (*.csv *.json *.xlsx *.xls);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString message;
    if (ImportFile(path, &message))
        frame_->statusBar()->showMessage(message.section(QLatin1Char('\n'), 0, 0), 5000);
    else if (!message.isEmpty())
        QMessageBox::warning(frame_, QStringLiteral("导入数据"), message);
}

// Writes the ticked areas in the format the path stands for. JSON puts them into one file; CSV
// holds one area per file, so several areas give several files. message, when given, receives the
// outcome in both cases.
bool CExchangeCommands::ExportData(const QString& path, QString* message)
{
    // This has to come before the loop, which reads the selected flags of the areas.
    if (CControlPanelDlg* panel = frame_->GetControlPanel())
        panel->SyncSelection();  // the ticks as the list shows them
    std::vector<CTestArea*> areas;
    for (int i = 0; i < doc_->GetAreaCount(); ++i)
        if (doc_->GetArea(i)->selected)
            areas.push_back(doc_->GetArea(i));
    const std::string out = path.toStdString();
    FileStatus st;
    int files = 0;
    switch (ExchangeFormatOf(out)) {
    case ExchangeFormat::Json:
        st = WriteDocumentJson(out, areas, AreaFiguresWriter(doc_->GetStandard()), doc_->GetStandard());
        files = st.ok ? 1 : 0;
        break;
    case ExchangeFormat::Csv: {
        // Refused here because the code below takes the first area without a further test.
        if (areas.empty()) {
            st = FileStatus::Failure("没有选中的测区");
            break;
        }
        // A single area goes to exactly the path that was chosen.
        if (areas.size() == 1) {
            st = WriteAreaCsv(out, *areas.front(), doc_->GetStandard());
            files = st.ok ? 1 : 0;
            break;
        }
        // OUT-<area number>.csv each, in the chosen folder.
        const QFileInfo info(path);
        const std::string folder = info.absolutePath().toStdString() + "/";
        // completeBaseName removes just the last suffix: for site.v2.csv the stem is site.v2, and
        // area A1 goes to site.v2-A1.csv. The chosen name itself is not written when there are
        // several areas.
        const std::string stem = info.completeBaseName().toStdString();
        OutputNames names;
        for (const CTestArea* a : areas) {
            st = WriteAreaCsv(folder + names.Claim(stem + "-" + FileNameOfAreaNumber(a->areaNumber.Utf8()), ".csv"), *a,
                              doc_->GetStandard());
            // The first failure ends the export; files written before it stay on the disk.
            if (!st.ok)
                break;
            ++files;
        }
        break;
    }
    // The import dialog offers the spreadsheet formats, but here they are refused like an unknown
    // ending.
    case ExchangeFormat::Xlsx:
    case ExchangeFormat::Xls:
    case ExchangeFormat::None: st = FileStatus::Failure("文件名须以 .csv 或 .json 结尾"); break;
    }
    // The two numbers differ by format: three areas give one JSON file or three CSV files.
    if (message)
        *message = st.ok ? QStringLiteral("已导出 %1 个测区，%2 个文件").arg(areas.size()).arg(files)
                         : QStringLiteral("导出未完成：%1").arg(U(st.reason));
    return st.ok;
}

void CExchangeCommands::OnExportData()
{
    // The proposed name is the document's own with .json, in the document's folder, or a general
    // name when it was not saved yet.
    const QString base =
        doc_->FilePath().empty() ? QStringLiteral("测区数据") : QFileInfo(U(doc_->FilePath())).completeBaseName();
    const QString folder = doc_->FilePath().empty() ? QString() : QFileInfo(U(doc_->FilePath())).absolutePath();
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        frame_, QStringLiteral("导出数据"), QDir(folder).filePath(base + QStringLiteral(".json")),
        QStringLiteral("JSON 文件 (*.json);;CSV 文件 (每个测区一个) (*.csv)"), &filter);
    if (path.isEmpty())
        return;
    QString message;
    if (ExportData(path, &message))
        frame_->statusBar()->showMessage(message, 5000);
    else
        QMessageBox::warning(frame_, QStringLiteral("导出数据"), message);
}

void CExchangeCommands::SetRefineMarks(bool on)
{
    // Serves both as the action's slot and as a direct call. A direct call that changes the state
    // re-enters through the signal, where the mark already equals on, so the recursion ends there.
    // The outer call then stores and applies the same value once more.
    if (refineMarks_->isChecked() != on)
        refineMarks_->setChecked(on);  // comes back here through toggled
    AppSettings().Store().setValue(QLatin1String(kRefineMarksKey), on);
    ApplyRefineSettings();
}

void CExchangeCommands::SetKeepAspect(bool on)
{
    // A view that is missing or is no map casts to null and is skipped. Pictures take this setting
    // from the action's check mark in RequestFor and not from the views.
    for (CAreaView* v : {frame_->GetGraphView(), frame_->GetSpectrumView(), frame_->GetContourView()})
        if (auto* map = qobject_cast<CMapView*>(v))
            map->SetKeepAspect(on);
}

void CExchangeCommands::SetMeasuredExtent(bool on)
{
    CMapAreas* areas = CMapAreas::Of(doc_);
    // An unchanged setting ends here and spares the three maps a rebuild.
    if (!areas || areas->MeasuredExtent() == on)
        return;
    // The shared setting has to change before the views refresh, since they take their area from
    // it.
    areas->SetMeasuredExtent(on);
    for (CAreaView* v : {frame_->GetGraphView(), frame_->GetSpectrumView(), frame_->GetContourView()})
        if (v)
            v->Refresh();
}

void CExchangeCommands::SetRefineLimit(int limit)
{
    // The value is clamped before it is stored: -5 becomes 0 and 200000 becomes 100000.
    limit_ = std::clamp(limit, 0, kMaxRefineLimit);
    AppSettings().Store().setValue(QLatin1String(kRefineLimitKey), limit_);
    ApplyRefineSettings();
}

void CExchangeCommands::OnRefineLimit()
{
    bool ok = false;
    // The dialog's range is the one SetRefineLimit clamps to, so an entered value is taken over
    // unchanged. Cancelling leaves the limit alone.
    const int v = QInputDialog::getInt(frame_, QStringLiteral("细化限值"),
                                       QStringLiteral("相邻测点读数之差超过此值 (mV) 时标出，\n表示该处测点间距过大："),
                                       limit_, 0, kMaxRefineLimit, 10, &ok);
    if (ok)
        SetRefineLimit(v);
}

void CExchangeCommands::ApplyRefineSettings()
{
    // The spectrum view gets no limit at all while the marks are off, since 0 is itself a valid
    // limit. The panel gets the number in either case. Either of them may be absent.
    if (auto* spectrum = qobject_cast<CSpectrumView*>(frame_->GetSpectrumView()))
        spectrum->SetRefineLimit(refineMarks_->isChecked() ? std::optional<int64_t>(limit_) : std::nullopt);
    if (CControlPanelDlg* panel = frame_->GetControlPanel())
        panel->SetRefineLimit(limit_);
}

}  // namespace kelvora::ui
