#pragma once
// Helpers of the GUI tests: a program started as the user starts it, with
// the file dialogs answered by the test, and answers to modal boxes.

#include "kelvora_app.h"
#include "kelvora_doc.h"
#include "main_frame.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace kelvora::ui::test {

// The application with scripted file dialogs.
class TestApp : public CKelvoraApp {
public:
    QStringList openAnswer;  // what the open dialog returns
    QString saveAnswer;  // what the save dialog returns ("" = cancel)
    QString lastSuggested;  // what the save dialog was offered
    int saveDialogs = 0;

protected:
    QStringList ChooseFilesToOpen() override { return openAnswer; }
    QString ChooseSavePath(const QString& suggested) override
    {
        ++saveDialogs;
        lastSuggested = suggested;
        return saveAnswer;
    }
};

// A copy of the bundled sample (XSY and DEX set) in a temporary folder.
class SampleFolder {
public:
    SampleFolder();
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Xsy() const { return Path(QStringLiteral("sample.XSY")); }
    QString Dex() const { return Path(QStringLiteral("sample.DEX")); }
    // Writes a file of the given bytes into the folder; returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

// Starts a program the way main() does (shown, offscreen) and waits until
// the window is laid out. Unless `keepLayout`, the window layout of earlier
// tests is forgotten first, so the program starts as on its first start.
std::unique_ptr<TestApp> StartApp(const QStringList& args = {}, bool keepLayout = false);

// A fixture: the program started on a copy of the sample's result file
// (StartApp), its four test areas open. Fixtures that need more call this
// SetUp() first, under ASSERT_NO_FATAL_FAILURE.
class SampleAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Shows a page of the main view (0 graph, 1 spectrum, 2 contour map,
    // 3 distribution) and lets it paint.
    void Show(int page);

    SampleFolder sample;
    std::unique_ptr<TestApp> app;
    CMainFrame* frame = nullptr;
    CKelvoraDoc* doc = nullptr;
};

// Runs `act` on the next modal widget that appears (a message box or a
// dialog opened by the code under test), then stops looking.
void OnNextModal(std::function<void(QWidget*)> act);
// Clicks the button of the next message box whose text matches `button`
// (for example "取消"); records the box's caption and text.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QString objectName;
};
std::shared_ptr<BoxSeen> AnswerNextBox(const QString& button);

// Replaces a field's text (a line edit or a spin box) as a user would: its
// window active, select all, type key by key (characters beyond ASCII arrive
// as the text of a key event, as an input method delivers them). The field
// keeps the focus: leaving it is the caller's next key or click.
void Type(QWidget* field, const QString& text);

// Lets queued events run.
void Settle(int ms = 0);

}  // namespace kelvora::ui::test
