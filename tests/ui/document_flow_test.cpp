// Opening, saving and the question about unsaved edits, as the user meets
// them through menus, drops, the command line and closing the window.
#include "ui_test_support.h"

#include "control_panel.h"
#include "data_view.h"
#include "qt_text.h"
#include "result_file.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora::ui::test {
namespace {

// One open through the menu command must reach four places: the document, the area list, the panel
// fields and the data table. Expected texts are computed from the document's own areas, so apart
// from the count of 4 the test checks that the views agree with the document, not what the sample
// contains.
TEST(OpenFile, ResultFileFillsListStatisticsTableAndTitle)
{
    SampleFolder sample;
    auto app = StartApp();
    // The answer has to be set before Execute, which takes the chosen path from here in place of a
    // real file dialog.
    app->openAnswer = {sample.Xsy()};
    CMainFrame* f = app->GetMainFrame();
    ASSERT_TRUE(f->Execute(ID_FILE_OPEN));
    CKelvoraDoc* doc = app->GetDocument();
    ASSERT_EQ(doc->GetAreaCount(), 4);
    EXPECT_EQ(doc->GetCurrentIndex(), 0);
    // windowTitle() returns the text with Qt's [*] placeholder still in it, whether or not the
    // document is modified, so the marker needs its own check on the next line.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("sample.XSY[*] - rudaravazezuv"));
    EXPECT_FALSE(doc->IsModified());

    QTreeWidget* list = f->GetControlPanel()->AreaList();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const CTestArea* a = doc->GetArea(i);
        QTreeWidgetItem* row = list->topLevelItem(i);
        EXPECT_EQ(row->text(0), QString::number(i + 1));
        EXPECT_EQ(row->text(1), U(a->areaNumber.Utf8()));
        EXPECT_EQ(row->text(2), QString::number(a->pointCount));
        EXPECT_EQ(row->text(3), U(a->testDate.Utf8()));
        EXPECT_EQ(row->checkState(0) == Qt::Checked, a->selected != 0);
    }
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());

    CControlPanelDlg* panel = f->GetControlPanel();
    const CTestArea* first = doc->GetArea(0);
    EXPECT_EQ(panel->AreaNumberEdit()->text(), U(first->areaNumber.Utf8()));
    EXPECT_EQ(panel->PointTotalEdit()->text(), QString::number(first->pointCount));
    EXPECT_EQ(panel->SpacingXEdit()->text(), QString::number(first->spacingX));

    CDataTableModel* m = f->GetDataTableView()->Model();
    // Two extra rows and columns surround the readings: the first reading, (0, 0), is found at
    // model index (2, 2), and the X spacing at (1, 3).
    EXPECT_EQ(m->rowCount(), first->GetDisplayRows() + 2);
    EXPECT_EQ(m->columnCount(), first->GetDisplayColumns() + 2);
    EXPECT_EQ(m->index(1, 3).data().toString(), QString::number(first->spacingX));
    EXPECT_EQ(m->index(2, 2).data().toString(), QString::number(first->GetValueAt(0, 0)));
    // The first open lands in the recent-file list.
    EXPECT_EQ(app->Settings().RecentFiles().value(0), QFileInfo(sample.Xsy()).absoluteFilePath());
}

TEST(OpenFile, OnlyTheFirstOfSeveralChosenFilesIsOpened)
{
    SampleFolder sample;
    auto app = StartApp();
    app->openAnswer = {sample.Dex(), sample.Xsy(), sample.Path(QStringLiteral("A001.DAT"))};
    app->GetMainFrame()->Execute(ID_FILE_OPEN);
    // The path is what tells the files apart: the .DEX and .XSY samples both hold 4 areas, so the
    // count alone would pass with the wrong one opened.
    EXPECT_EQ(U(app->GetDocument()->FilePath()), sample.Dex());
    EXPECT_EQ(app->GetDocument()->GetAreaCount(), 4);
}

TEST(OpenFile, DroppedDexSetOpensThroughRawDataReader)
{
    SampleFolder sample;
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(sample.Dex())});
    // Both events carry a pointer to the same mime data, which must outlive them. The enter event
    // goes first and must be accepted, as Qt offers a drop to a widget that accepted the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &drop);
    Settle();
    EXPECT_EQ(U(app->GetDocument()->FilePath()), sample.Dex());
    EXPECT_EQ(app->GetDocument()->GetAreaCount(), 4);
    EXPECT_EQ(f->GetControlPanel()->AreaList()->topLevelItemCount(), 4);
}

// A damaged or missing file: a clear message, and the open document stays.
TEST(OpenFile, DamagedOrMissingFileIsReportedAndDocumentKept)
{
    SampleFolder sample;
    QFile xsy(sample.Xsy());
    ASSERT_TRUE(xsy.open(QIODevice::ReadOnly));
    const QByteArray whole = xsy.readAll();
    const struct {
        const char* name;
        QByteArray bytes;  // empty: the file is not there
        const char* informative;
    } cases[] = {
        {"short.XSY", QByteArray("\x01\x02\x03", 3), "损坏"},
        {"cut.XSY", whole.left(200), "损坏"},
        {"bad.DEX", QByteArray("\xff\x7f", 2), "损坏"},
        {"gone.XSY", QByteArray(), "不存在"},
    };
    // One program runs through all the cases, so a case that disturbed the open document would
    // also show in those after it.
    auto app = StartApp({sample.Xsy()});
    CKelvoraDoc* doc = app->GetDocument();
    ASSERT_EQ(doc->GetAreaCount(), 4);
    // Area 2 is chosen because a fresh open selects area 0: a failed open that reset the selection
    // would otherwise go unnoticed.
    doc->SelectArea(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isEmpty() ? sample.Path(QString::fromLatin1(c.name))
                                               : sample.Write(QString::fromLatin1(c.name), c.bytes);
        QString informative;
        // Installed before the open, since a modal box holds up the call until it is closed. The
        // window is closed even if it is not a message box; the text then stays empty and the
        // check below fails rather than the test hanging.
        OnNextModal([&informative](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                informative = box->informativeText();
            w->close();
        });
        EXPECT_FALSE(app->OpenDocumentFile(path));
        EXPECT_TRUE(informative.contains(QString::fromUtf8(c.informative))) << informative.toStdString();
        EXPECT_EQ(doc->GetAreaCount(), 4);
        EXPECT_EQ(doc->GetCurrentIndex(), 2);
        EXPECT_EQ(U(doc->FilePath()), sample.Xsy());
        EXPECT_EQ(app->GetMainFrame()->GetControlPanel()->AreaList()->topLevelItemCount(), 4);
    }
}

// SampleAppTest starts each test with sample.XSY already open in app and doc, and sample names the
// folder the tests may write to.
class SaveFile : public SampleAppTest {};

TEST_F(SaveFile, SavesThroughDialogAndReopensWithTheEdits)
{
    doc->SetValueAt(1, 0, 0, -321);
    doc->SetSelected(3, false);
    EXPECT_TRUE(app->GetMainFrame()->isWindowModified());

    const QString target = sample.Path(QStringLiteral("copy"));  // no extension: .XSY is added
    app->saveAnswer = target;
    // The plain save command goes through the dialog as well, even though the document already has
    // a path.
    ASSERT_TRUE(app->GetMainFrame()->Execute(ID_FILE_SAVE));
    // The suggestion joins a fixed default name to the folder of the open file; it does not reuse
    // the name sample.XSY.
    EXPECT_EQ(QFileInfo(app->lastSuggested).fileName(), QStringLiteral("锈蚀仪数据文件.XSY"));
    EXPECT_EQ(QFileInfo(app->lastSuggested).absolutePath(), QFileInfo(sample.Xsy()).absolutePath());
    ASSERT_TRUE(QFileInfo::exists(target + QStringLiteral(".XSY")));
    // Saving is a copy: the document's path and title stay, and so does the
    // marker, since the file the title names was not written.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(U(doc->FilePath()), sample.Xsy());
    EXPECT_EQ(app->GetMainFrame()->windowTitle(), QStringLiteral("sample.XSY[*] - rudaravazezuv"));

    // 另存为 asks again every time.
    app->saveAnswer.clear();
    app->GetMainFrame()->Execute(ID_FILE_SAVE_AS);
    // One dialog came from the save command and one from 另存为, which was cancelled by the empty
    // answer.
    EXPECT_EQ(app->saveDialogs, 2);

    // A second program reads the copy from disk, so the values compared below cannot come from the
    // first document's memory.
    auto again = StartApp({target + QStringLiteral(".XSY")});
    CKelvoraDoc* reread = again->GetDocument();
    ASSERT_EQ(reread->GetAreaCount(), 4);
    EXPECT_EQ(reread->GetArea(1)->GetValueAt(0, 0), -321);
    EXPECT_EQ(reread->GetArea(3)->selected, 0);
    EXPECT_EQ(again->GetMainFrame()->GetControlPanel()->AreaList()->topLevelItem(3)->checkState(0), Qt::Unchecked);
}

TEST_F(SaveFile, FailedSaveSaysSoAndKeepsEditsUnsaved)
{
    app->GetDocument()->SetValueAt(0, 0, 0, 5);
    // The parent folders do not exist, so the file cannot be created and the save has to report
    // failure.
    app->saveAnswer = sample.Path(QStringLiteral("no/such/folder/out.XSY"));
    auto box = AnswerNextBox(QStringLiteral("OK"));
    EXPECT_FALSE(app->OnSaveResultAs());
    // Without this check the test could not tell a silent failure from one that was reported.
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(box->objectName, QStringLiteral("saveFailedBox"));
    EXPECT_TRUE(box->text.contains(QStringLiteral("无法保存")));
    EXPECT_TRUE(app->GetDocument()->IsModified());
}

class UnsavedEdits : public SampleAppTest {};

TEST_F(UnsavedEdits, ClosingAsksAndHonoursEachAnswer)
{
    CMainFrame* f = app->GetMainFrame();
    app->GetDocument()->SetValueAt(0, 0, 0, -1);
    ASSERT_TRUE(f->isWindowModified());

    // The answer is queued before close(), because the question is asked inside that call and
    // blocks it.
    auto box = AnswerNextBox(QStringLiteral("取消"));
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    EXPECT_TRUE(f->isVisible());

    // Yes with a cancelled save dialog keeps the window open too.
    app->saveAnswer.clear();
    AnswerNextBox(QStringLiteral("是"));
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());

    const QString target = sample.Path(QStringLiteral("kept.XSY"));
    app->saveAnswer = target;
    AnswerNextBox(QStringLiteral("是"));
    // The window closes once the copy is written, although the SaveFile test shows that saving a
    // copy by itself leaves the document marked as modified.
    EXPECT_TRUE(f->close());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(UnsavedEdits, NoDiscardsAndUnmodifiedClosesWithoutAsking)
{
    app->GetDocument()->SetValueAt(0, 0, 0, -1);
    auto box = AnswerNextBox(QStringLiteral("否"));
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_TRUE(box->shown);

    // The first window is already closed, so the unmodified case needs a program of its own.
    auto clean = StartApp({sample.Xsy()});
    EXPECT_TRUE(clean->GetMainFrame()->close());  // no box: nothing to answer it
}

TEST_F(UnsavedEdits, OpeningAnotherFileAsksFirstAndCancelKeepsEverything)
{
    doc->SetValueAt(0, 0, 0, -999);
    auto box = AnswerNextBox(QStringLiteral("取消"));
    EXPECT_FALSE(app->OpenDocumentFile(sample.Dex()));
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(U(doc->FilePath()), sample.Xsy());
    // The edited reading is compared as well as the path, since reloading the same file would keep
    // the path but lose the -999.
    EXPECT_EQ(doc->GetArea(0)->GetValueAt(0, 0), -999);

    AnswerNextBox(QStringLiteral("否"));
    EXPECT_TRUE(app->OpenDocumentFile(sample.Dex()));
    EXPECT_EQ(U(doc->FilePath()), sample.Dex());
    EXPECT_FALSE(app->GetMainFrame()->isWindowModified());
}

class NewDocument : public SampleAppTest {};

TEST_F(NewDocument, CtrlNKeepsTheAreasUntitled)
{
    app->GetDocument()->SetValueAt(0, 0, 0, -2);
    auto box = AnswerNextBox(QStringLiteral("取消"));  // unsaved edits: asked first
    app->GetMainFrame()->Execute(ID_FILE_NEW);
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(QString::fromStdString(app->GetDocument()->FilePath()), sample.Xsy());
    AnswerNextBox(QStringLiteral("否"));
    app->GetMainFrame()->Execute(ID_FILE_NEW);
    // An empty path is what makes the document untitled; the four areas stay loaded, and the title
    // falls back to the default name that the save dialog suggests.
    EXPECT_TRUE(app->GetDocument()->FilePath().empty());
    EXPECT_EQ(app->GetDocument()->GetAreaCount(), 4);
    EXPECT_EQ(app->GetMainFrame()->windowTitle(), QStringLiteral("锈蚀仪数据文件[*] - rudaravazezuv"));
    EXPECT_EQ(app->GetMainFrame()->GetControlPanel()->AreaList()->topLevelItemCount(), 4);
}

TEST(RecentFiles, NewestFirstAtMostFourAndEntriesOpen)
{
    SampleFolder sample;
    auto app = StartApp();
    // Entries left in the settings store by earlier opens would otherwise count towards the four.
    app->Settings().Store().remove(QStringLiteral("RecentFiles"));
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        const QString p = sample.Path(QStringLiteral("r%1.XSY").arg(i));
        QFile::copy(sample.Xsy(), p);
        paths << p;
        ASSERT_TRUE(app->OpenDocumentFile(p));
    }
    const QStringList recent = app->Settings().RecentFiles();
    // Five opens, r0 to r4, leave r4, r3, r2, r1: the newest is put in front and r0 drops off the
    // end.
    ASSERT_EQ(recent.size(), 4);
    EXPECT_EQ(QFileInfo(recent[0]).fileName(), QStringLiteral("r4.XSY"));
    EXPECT_EQ(QFileInfo(recent[3]).fileName(), QStringLiteral("r1.XSY"));

    QAction* entry = nullptr;
    int entries = 0;
    for (QAction* a : app->GetMainFrame()->FileMenu()->actions()) {
        if (a->objectName().startsWith(QStringLiteral("recentFile"))) {
            ++entries;
            // The menu numbers its entries from 1 and & marks the shortcut key, so "&3 " is
            // recent[2], which is r2.
            if (a->text().startsWith(QStringLiteral("&3 ")))
                entry = a;
        }
    }
    EXPECT_EQ(entries, 4);
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_EQ(QFileInfo(U(app->GetDocument()->FilePath())).fileName(), QStringLiteral("r2.XSY"));

    // An entry whose file is gone says so and leaves the list.
    QFile::remove(paths[3]);
    auto box = AnswerNextBox(QStringLiteral("OK"));
    // r3 is still among the four entries, since r0 was the one pushed out, so its absence
    // afterwards is due to this failed open.
    EXPECT_FALSE(app->OpenRecentFile(paths[3]));
    EXPECT_TRUE(box->shown);
    EXPECT_FALSE(app->Settings().RecentFiles().contains(QFileInfo(paths[3]).absoluteFilePath()));
}

TEST(OpenFile, SpecialFilesAreRefusedBeforeTheWindowWaitsOnThem)
{
    SampleFolder sample;
    const QString fifo = sample.Path(QStringLiteral("pipe.XSY"));
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // file's kind must be checked before it is opened.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0644), 0);

    // From the command line: the window comes up with a message, not a hang.
    QString informative;
    // Set up before StartApp because the message may appear while the program is still starting.
    OnNextModal([&informative](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            informative = box->informativeText();
        w->close();
    });
    auto app = StartApp({fifo});
    Settle();
    EXPECT_TRUE(informative.contains(QStringLiteral("不是普通文件"))) << informative.toStdString();
    EXPECT_EQ(app->GetDocument()->GetAreaCount(), 0);

    // A sparse 25.7 GB file claiming 2^31 - 1 points: refused before reading.
    std::vector<CTestArea> one(1);
    // Starts from a valid one-area file and overwrites four bytes with ff ff ff 7f, which read low
    // byte first is 0x7fffffff, or 2147483647.
    std::vector<char> claim = EncodeResultFile({}, one);
    claim[kResultHeaderSize + 120] = claim[kResultHeaderSize + 121] = claim[kResultHeaderSize + 122] = '\xff';
    claim[kResultHeaderSize + 123] = '\x7f';
    const QString sparse = sample.Write(QStringLiteral("sparse.XSY"), QByteArray(claim.data(), int(claim.size())));
    // The length agrees with the claim at 12 bytes a point, so the refusal must come from the
    // limit and not from a file cut short. The 64-bit factor keeps the product from overflowing
    // int. Where the file system refuses such a length, this part is skipped.
    if (::truncate(sparse.toLocal8Bit().constData(), 14 + 376 + 12 * int64_t{INT32_MAX}) == 0) {
        OnNextModal([&informative](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                informative = box->informativeText();
            w->close();
        });
        EXPECT_FALSE(app->OpenDocumentFile(sparse));
        EXPECT_TRUE(informative.contains(QStringLiteral("超过上限"))) << informative.toStdString();
    }

    // Saving onto it, or onto a folder, says why and leaves both alone.
    ASSERT_TRUE(app->OpenDocumentFile(sample.Xsy()));
    const QString folder = sample.Path(QStringLiteral("folder.XSY"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Both names already end in .XSY, so the extension added to bare names cannot turn them into
    // another path.
    const std::pair<QString, const char*> targets[] = {{fifo, "不是普通文件"}, {folder, "请给出文件名"}};
    for (const auto& [target, cause] : targets) {
        app->saveAnswer = target;
        QString said;
        OnNextModal([&said](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                said = box->informativeText();
            w->close();
        });
        EXPECT_FALSE(app->OnSaveResultAs());
        EXPECT_TRUE(said.contains(QString::fromUtf8(cause))) << said.toStdString();
    }
    // A save that replaced the pipe with an ordinary file would pass the exists() test but fail
    // the isFile() one.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

TEST(OpenFile, ATemperatureThatIsNoNumberShowsADashAndStaysUntouched)
{
    SampleFolder sample;
    std::vector<CTestArea> areas(1);
    areas[0].temperature = std::numeric_limits<float>::infinity();
    const QString path = sample.Path(QStringLiteral("inf.XSY"));
    ASSERT_TRUE(WriteResultFile(path.toStdString(), {}, areas).ok);
    auto app = StartApp({path});
    QLineEdit* t = app->GetMainFrame()->GetControlPanel()->TemperatureEdit();
    EXPECT_EQ(t->text(), QStringLiteral("—"));  // once "2147483647"
    // The dash is display text; it must not be read back into the area, and showing it must not
    // count as an edit.
    EXPECT_TRUE(std::isinf(app->GetDocument()->GetArea(0)->temperature));
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

}  // namespace
}  // namespace kelvora::ui::test
