// Data and pictures in and out of the window: the menus, 导出图片 and
// 复制图片 against the drawing code, 导入数据 and 导出数据, the refinement
// marks and their count in the statistics box.
#include "ui_test_support.h"

#include "area_csv.h"
#include "area_figures.h"
#include "area_import.h"
#include "json_writer.h"
#include "units_dlg.h"
#include "control_panel.h"
#include "doc_history.h"
#include "exchange_commands.h"
#include "export_picture_dlg.h"
#include "kelvora_view.h"
#include "refine_pairs.h"
#include "map_view.h"
#include "spectrum_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace kelvora::ui::test {
namespace {

// Drives the window's exchange commands on the sample document and compares what comes out with an
// independent result: the drawing code, the document's own areas, or the files written. The
// fixture finds the command object in the running frame and puts the refinement settings into a
// known state before a test body runs. A test then answers the dialogs itself, either by replacing
// a chooser callback on the command object or by arming OnNextModal, and that has to happen before
// the command starts. Area indexes count from 0 while area numbers count from 0001, so index 1 is
// area 0002.
QStringList MenuTexts(CMainFrame* f, const char* name)
{
    QStringList texts;
    // An unknown menu name gives an empty list instead of a null access, so the caller's own
    // expectation reports the missing menu.
    if (QMenu* m = f->menuBar()->findChild<QMenu*>(QLatin1String(name)))
        for (QAction* a : m->actions())
            texts << a->text();
    return texts;
}

// Adds the command object to the sample application and starts from marks off and the default
// limit, so a picture comparison does not depend on settings left by something that ran earlier.
class Exchange : public SampleAppTest {
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp returns only from that function. The wrapper
        // makes this one return as well, before frame is used.
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        // The lookup needs both the object name and the type to match; it gives null otherwise,
        // which the next assertion turns into a stop.
        commands = frame->findChild<CExchangeCommands*>(QStringLiteral("exchangeCommands"));
        ASSERT_NE(commands, nullptr);
        commands->SetRefineMarks(false);
        commands->SetRefineLimit(kDefaultRefineLimit);
    }

    CExchangeCommands* commands = nullptr;
};

TEST_F(Exchange, TheCommandsSitInTheirMenus)
{
    const QStringList file = MenuTexts(frame, "fileMenu");
    // The position of 另存为 anchors the check, so entries added above it do not disturb the test.
    // The cast narrows the index type of the list to int.
    const int saveAs = static_cast<int>(file.indexOf(QStringLiteral("另存为(&A)...")));
    // A missing entry gives -1, and mid() below would then start at 0 and compare the wrong part
    // of the menu.
    ASSERT_GE(saveAs, 0);
    // The leading empty string is the separator, whose action has no text; the three exchange
    // commands must follow it directly and in this order.
    EXPECT_EQ(file.mid(saveAs + 1, 4),
              (QStringList{QString(), QStringLiteral("导入数据(&I)..."), QStringLiteral("导出数据(&D)..."),
                           QStringLiteral("导出图片(&G)...")}));
    EXPECT_TRUE(MenuTexts(frame, "editMenu").contains(QStringLiteral("复制图片")));
    EXPECT_TRUE(MenuTexts(frame, "viewMenu").contains(QStringLiteral("细化标记")));
    EXPECT_TRUE(MenuTexts(frame, "viewMenu").contains(QStringLiteral("细化限值...")));
    // 编辑 stands between 文件 and 工具.
    const QList<QAction*> bar = frame->menuBar()->actions();
    // Guards the access to bar[1] and makes sure that something follows 编辑.
    ASSERT_GE(bar.size(), 3);
    EXPECT_EQ(bar[1]->text(), QStringLiteral("编辑(&B)"));
}

// 导出图片 through its dialog: the shown view at the window's size, the same
// pixels as the screen's picture and as the drawing code (kelvora-cli render).
TEST_F(Exchange, ExportedPictureIsTheScreensAndTheRenderersPicture)
{
    // The page number doubles as the numeric value of MapView, which the first expectation in the
    // loop confirms for the three map pages. A reordering of either breaks that correspondence.
    for (int page : {0, 1, 2}) {
        SCOPED_TRACE(page);
        doc->SelectArea(1);
        Show(page);
        const drawing::MapView view = commands->ShownView();
        EXPECT_EQ(static_cast<int>(view), page);
        const QSize size = commands->ShownSize();
        // The proposal is the folder of the open document plus area number and view name. Index 1
        // was selected above, hence 0002.
        const QString proposedWant =
            QDir(QFileInfo(sample.Xsy()).absolutePath())
                .filePath(QStringLiteral("0002-%1.png").arg(QLatin1String(drawing::MapViewName(view))));
        QString proposed;
        const QString path = sample.Path(QStringLiteral("picture%1.png").arg(page));
        // Stands in for the file chooser: it records the proposed path and answers with one in the
        // sample folder. It is set again on each pass because it refers to that pass's own
        // variables.
        commands->choosePicturePath = [&](const QString& p) {
            proposed = p;
            return path;
        };
        // Armed before the trigger, since the dialog opens while the command is running. Accepting
        // it untouched tests the default choice, the window's size.
        OnNextModal([](QWidget* w) {
            auto* dlg = qobject_cast<CExportPictureDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            EXPECT_TRUE(dlg->WindowSizeButton()->isChecked());
            dlg->accept();
        });
        commands->ExportPictureAction()->trigger();
        Settle();
        EXPECT_EQ(proposed, proposedWant);
        // QImage comparison treats different pixel formats as unequal, so the loaded PNG and the
        // screen's picture are both brought to RGB32 before they are compared.
        const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(saved.size(), size);
        EXPECT_EQ(saved, drawing::RenderViewImage(view, doc->GetCurrentArea(), size));
        // The cast gives null if the current page is not a map view, which the assertion catches
        // before Picture() is called.
        auto* shown = qobject_cast<CMapView*>(frame->GetMainView()->Pages()->currentWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(saved, shown->Picture().convertToFormat(QImage::Format_RGB32)) << "what the screen shows, no marks";
    }
}

// Fills in the dialog's fields without showing it and follows the resulting request into files.
// Size and scale stay separate in the request: 400 x 300 at scale 2 is saved as an 800 x 600 PNG.
TEST_F(Exchange, ExportDialogTakesATypedSizeAndAScale)
{
    CExportPictureDlg dlg(drawing::MapView::Graph, QSize(700, 500));
    dlg.ViewCombo()->setCurrentIndex(2);
    // The typed size counts once this button is chosen; the 700 x 500 given to the constructor
    // must then no longer appear in the request.
    dlg.OwnSizeButton()->setChecked(true);
    EXPECT_TRUE(dlg.WidthBox()->isEnabled());
    dlg.WidthBox()->setValue(400);
    dlg.HeightBox()->setValue(300);
    dlg.ScaleBox()->setValue(2.0);
    const PictureRequest r = dlg.Request();
    EXPECT_EQ(r.view, drawing::MapView::Contour);
    EXPECT_EQ(r.size, QSize(400, 300));
    const QString path = sample.Path(QStringLiteral("big.png"));
    QString error;
    ASSERT_TRUE(SavePicture(path, r, doc->GetArea(0), &error)) << error.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(800, 600));
    // The same request is saved as vector files, with the extension of the path selecting the
    // format.
    for (const char* ext : {"svg", "pdf"}) {
        const QString vector = sample.Path(QStringLiteral("v.%1").arg(QLatin1String(ext)));
        ASSERT_TRUE(SavePicture(vector, r, doc->GetArea(0), &error)) << error.toStdString();
        QFile f(vector);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Five bytes are enough to tell the formats apart: a PDF begins with %PDF- and the SVG
        // with its XML declaration.
        EXPECT_TRUE(f.read(5) == (ext[0] == 'p' ? QByteArray("%PDF-") : QByteArray("<?xml")));
    }
    // A folder that does not exist has to come back as a false result, not as a success without a
    // file.
    EXPECT_FALSE(SavePicture(sample.Path(QStringLiteral("nofolder/x.png")), r, doc->GetArea(0), &error));
}

TEST_F(Exchange, CopyPicturePutsTheShownViewOnTheClipboard)
{
    // Also with the readings shifted, which the picture takes from the maps'
    // kept copy rather than shifting them itself.
    for (ReferenceElectrode e : {ReferenceElectrode::Cse, ReferenceElectrode::Sce}) {
        // The choices are copied, changed and handed back through the document, so that it learns
        // of the new electrode; the other choices of the area stay as they were.
        AreaChoices choices = doc->GetCurrentArea()->choices;
        choices.electrode = e;
        doc->SetAreaChoices(doc->GetCurrentIndex(), choices);
        for (int page : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "electrode " << static_cast<int>(e) << " page " << page);
            // Without this, a picture left by the previous pass could satisfy the null check below
            // even if the command copied nothing.
            QGuiApplication::clipboard()->clear();
            Show(page);
            commands->CopyPictureAction()->trigger();
            const QImage clip = QGuiApplication::clipboard()->image();
            ASSERT_FALSE(clip.isNull());
            EXPECT_EQ(clip.convertToFormat(QImage::Format_RGB32),
                      drawing::RenderViewImage(page == 1 ? drawing::MapView::Spectrum : drawing::MapView::Contour,
                                               doc->GetCurrentArea(), commands->ShownSize()));
        }
    }
}

// Follows the count through the whole test: 4 areas, 5 after the CSV, 4 after undo, 5 after redo,
// still 5 after the bad file, and 10 after the JSON doubles them.
TEST_F(Exchange, ImportAddsTheAreasWithFreeNumbersOrNothing)
{
    const QString csv = sample.Path(QStringLiteral("area.csv"));
    // Index 2 is area 0003, a number the document already holds, so importing it back forces the
    // search for a free one.
    ASSERT_TRUE(WriteAreaCsv(csv.toStdString(), *doc->GetArea(2)).ok);
    QString message;
    ASSERT_TRUE(commands->ImportFile(csv, &message)) << message.toStdString();
    ASSERT_EQ(doc->GetAreaCount(), 5);
    EXPECT_EQ(doc->GetCurrentIndex(), 4) << "the imported area is shown";
    EXPECT_EQ(doc->GetArea(4)->areaNumber.Utf8(), "0005") << "0003 is taken";
    EXPECT_EQ(doc->GetArea(4)->points.size(), doc->GetArea(2)->points.size());
    EXPECT_TRUE(message.contains(QStringLiteral("下一个空闲编号"))) << message.toStdString();
    EXPECT_TRUE(doc->IsModified());
    // One step of the history: undo takes the import back whole, redo brings it again.
    frame->History()->Undo();
    EXPECT_EQ(doc->GetAreaCount(), 4);
    // The import was the first change to the document, so undoing it also has to bring back the
    // unmodified state.
    EXPECT_FALSE(doc->IsModified());
    frame->History()->Redo();
    ASSERT_EQ(doc->GetAreaCount(), 5);
    EXPECT_EQ(doc->GetArea(4)->areaNumber.Utf8(), "0005");

    const QString bad = sample.Write(QStringLiteral("bad.csv"), "# spacingX: 10\n# spacingY: 10\nY\\X,0\n0,abc\n");
    EXPECT_FALSE(commands->ImportFile(bad, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("line 4, column 2"))) << message.toStdString();
    EXPECT_EQ(doc->GetAreaCount(), 5);

    // The JSON of the whole member adds every area once more.
    const QString json = sample.Path(QStringLiteral("member.json"));
    // The export holds the five areas now present, including the one imported earlier. Their
    // numbers are taken, so the copies run from 0006 to 0010.
    ASSERT_TRUE(commands->ExportData(json, &message)) << message.toStdString();
    ASSERT_TRUE(commands->ImportFile(json, &message)) << message.toStdString();
    EXPECT_EQ(doc->GetAreaCount(), 10);
    EXPECT_EQ(doc->GetArea(9)->areaNumber.Utf8(), "0010");
}

// The two settings in the file are treated differently: the electrode belongs to the area and
// comes along, while the standard belongs to the whole document and is merely named in the
// message.
TEST_F(Exchange, ImportKeepsTheAreasElectrodeAndTheMembersStandard)
{
    const QString csv = sample.Write(QStringLiteral("sce.csv"),
                                     "# spacingX: 10\n# spacingY: 10\n# electrode: sce\n# standard: astm-c876\n"
                                     "Y\\X,0,10\n0,-125,-300\n");
    const StandardChoice before = doc->GetStandard();
    QString message;
    ASSERT_TRUE(commands->ImportFile(csv, &message)) << message.toStdString();
    ASSERT_EQ(doc->GetAreaCount(), 5);
    EXPECT_EQ(doc->GetArea(4)->choices.electrode, ReferenceElectrode::Sce);
    EXPECT_EQ(doc->GetStandard(), before) << "a member with areas keeps its standard";
    EXPECT_TRUE(message.contains(QStringLiteral("ASTM C876"))) << message.toStdString();
}

TEST_F(Exchange, ImportAsksForTheUnitsItCannotTell)
{
    // Neither heading line states a unit, and the readings are small decimals, which is what makes
    // the import ask.
    const QString volts = sample.Write(QStringLiteral("volts.csv"),
                                       "# spacingX: 10\n# spacingY: 10\nY\\X,0,10\n0,-0.352,-0.41\n10,-0.2,-0.5\n");
    QString message;
    // The dialog itself: the guess preselected, its answer taken.
    bool asked = false;
    // The flag shows that the dialog really opened; an import that went through without asking
    // would leave it false.
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CUnitsDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        asked = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("单位"));
        EXPECT_EQ(dlg->ValueBox()->currentIndex(), static_cast<int>(ValueUnit::Volt));
        EXPECT_EQ(dlg->PositionBox()->currentIndex(), static_cast<int>(PositionUnit::Cm));
        dlg->accept();
    });
    ASSERT_TRUE(commands->ImportFile(volts, &message)) << message.toStdString();
    EXPECT_TRUE(asked);
    ASSERT_EQ(doc->GetAreaCount(), 5);
    // The first reading, -0.352 V, is stored as whole millivolts: -0.352 x 1000 = -352.
    EXPECT_EQ(doc->GetArea(4)->points[0].value, -352);

    // Cancelled: nothing is imported.
    commands->chooseUnits = [](const UnitQuestion& q) -> std::optional<std::pair<PositionUnit, ValueUnit>> {
        // The question says which units are open; here it must include the one of the values.
        EXPECT_TRUE(q.values);
        return std::nullopt;
    };
    EXPECT_FALSE(commands->ImportFile(volts, &message));
    EXPECT_EQ(doc->GetAreaCount(), 5);
    // Said millivolts: the decimals round to whole mV.
    commands->chooseUnits = [](const UnitQuestion&) -> std::optional<std::pair<PositionUnit, ValueUnit>> {
        return std::make_pair(PositionUnit::Cm, ValueUnit::MilliVolt);
    };
    ASSERT_TRUE(commands->ImportFile(volts, &message)) << message.toStdString();
    // Index 5, because the cancelled import added nothing. The fourth reading is -0.5, which
    // becomes -1 and not 0, so a half rounds away from zero.
    EXPECT_EQ(doc->GetArea(5)->points[3].value, -1);
}

// Takes one file along two paths, the panel of the window and the figures written as JSON, and
// requires the same label, count and ratio text in the three rows.
TEST_F(Exchange, TheWindowJudgesAFileAsInfoDoes)
{
    // An SCE area judged by ASTM C876: the panel's rows are the "stats" of
    // kelvora-cli info --json.
    const QString csv = sample.Write(QStringLiteral("sce.csv"),
                                     "# electrode: sce\n# standard: astm-c876\nY\\X,0,10,20\n0,-125,-200,-300\n"
                                     "10,-190,-260,-410\n");
    std::vector<CTestArea> areas;
    std::optional<StandardChoice> standard;
    ASSERT_TRUE(ReadExchangeFile(csv.toStdString(), {}, areas, &standard).ok);
    const QString xsy = sample.Path(QStringLiteral("sce.XSY"));
    {
        // Builds the document file through a separate document, whose scope ends before the window
        // opens the result.
        CKelvoraDoc member;
        member.ReplaceAreas(areas, FileHeader{});
        // The optional is filled from the standard line of the CSV, which this dereference relies
        // on.
        member.SetStandard(*standard);
        ASSERT_TRUE(member.Save(xsy.toStdString()).ok);
    }
    ASSERT_TRUE(doc->Open(xsy.toStdString()).ok);
    Settle();
    // WriteAreaFigures adds its members to an object that is already open, so the caller has to
    // begin and end it to get text that parses.
    JsonWriter w;
    w.BeginObject();
    WriteAreaFigures(w, *doc->GetArea(0), {}, doc->GetStandard());
    w.EndObject();
    const QJsonArray levels = QJsonDocument::fromJson(QByteArray::fromStdString(w.Text()))
                                  .object()[QStringLiteral("stats")]
                                  .toObject()[QStringLiteral("levels")]
                                  .toArray();
    // Has to hold before the loop, which reads exactly three rows.
    ASSERT_EQ(levels.size(), 3);
    CControlPanelDlg* panel = frame->GetControlPanel();
    ASSERT_NE(panel, nullptr);
    for (int r = 0; r < 3; ++r) {
        const QJsonObject level = levels[r].toObject();
        EXPECT_EQ(panel->LevelCell(r, 0)->text(), level[QStringLiteral("label")].toString());
        EXPECT_EQ(panel->LevelCell(r, 1)->text(), QString::number(level[QStringLiteral("count")].toInt()));
        EXPECT_EQ(panel->LevelCell(r, 2)->text(), level[QStringLiteral("ratioText")].toString());
    }
    // -300 vs SCE is -375 vs CSE: the lowest class, which it is not as measured.
    EXPECT_EQ(panel->LevelCell(2, 1)->text(), QStringLiteral("2"));
}

TEST_F(Exchange, ExportDataWritesTheTickedAreas)
{
    // Unticks area 0002 in the document itself, so the panel's list has to be refreshed separately
    // to agree with it.
    doc->SetSelected(1, false);
    if (CControlPanelDlg* panel = frame->GetControlPanel())
        panel->RefreshAreaList();
    QString message;
    ASSERT_TRUE(commands->ExportData(sample.Path(QStringLiteral("beam.csv")), &message)) << message.toStdString();
    // With several areas ticked, each gets its own file: the area number goes between the chosen
    // base name and the extension.
    for (const char* n : {"beam-0001.csv", "beam-0003.csv", "beam-0004.csv"})
        EXPECT_TRUE(QFile::exists(sample.Path(QLatin1String(n)))) << n;
    EXPECT_FALSE(QFile::exists(sample.Path(QStringLiteral("beam-0002.csv"))));
    // The extension decides the data format, and one that stands for none is refused.
    EXPECT_FALSE(commands->ExportData(sample.Path(QStringLiteral("beam.txt")), &message));
}

TEST_F(Exchange, RefinementMarksAndTheirCount)
{
    Show(1);
    auto* spectrum = static_cast<CSpectrumView*>(frame->GetSpectrumView());
    CControlPanelDlg* panel = frame->GetControlPanel();
    // A separate copy, taken before the limit changes, so it can serve as the reference both
    // before the marks go on and after they go off.
    const QImage plain = spectrum->Picture().copy();
    const int limit = 40;
    // Counted directly from the area, independently of the panel and the view that are checked
    // against it.
    const std::size_t pairs = FindRefinePairs(*doc->GetCurrentArea(), limit).size();
    ASSERT_GT(pairs, 0u) << "the sample has steep places at 40 mV";
    commands->SetRefineLimit(limit);
    // The count follows the limit even while the marks are off.
    EXPECT_EQ(panel->RefineEdit()->text(), QStringLiteral("%1 对").arg(pairs));
    EXPECT_EQ(spectrum->Picture(), plain) << "no marks until the toggle is on";
    commands->RefineMarksAction()->trigger();
    EXPECT_EQ(spectrum->RefineLimit(), std::optional<int64_t>(limit));
    const QImage marked = spectrum->Picture().copy();
    int magenta = 0;
    // Counts pixels of exactly this magenta; blended edge pixels do not match and are left out.
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            magenta += marked.pixel(x, y) == qRgb(255, 0, 255) ? 1 : 0;
    // Asks for more than three such pixels per pair on average: 10 pairs would need at least 31.
    EXPECT_GT(magenta, static_cast<int>(pairs) * 3);
    // The exported spectrum carries the marks as the screen does.
    EXPECT_EQ(
        RequestImage(commands->RequestFor(drawing::MapView::Spectrum, commands->ShownSize()), doc->GetCurrentArea()),
        marked.convertToFormat(QImage::Format_RGB32));
    // A second trigger switches the marks off, and the picture must return to the reference pixel
    // for pixel.
    commands->RefineMarksAction()->trigger();
    EXPECT_EQ(spectrum->Picture(), plain);
}

}  // namespace
}  // namespace kelvora::ui::test
