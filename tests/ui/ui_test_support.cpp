/*
 * Starts the application for GUI tests and drives it with synthetic input. The fixture copies the
 * sample files to a temporary folder, has StartApp open the program on the copied result file, and
 * keeps pointers to its frame and document for the tests. A modal box blocks the code that opens
 * it, so a test arranges the answer with OnNextModal or AnswerNextBox before the triggering
 * action, and a timer delivers it from inside the box's event loop.
 */
#include "ui_test_support.h"

#include "kelvora_view.h"
#include "sheet_tabs.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace kelvora::ui::test {

SampleFolder::SampleFolder()
{
    const QDir src(QStringLiteral(KELVORA_SAMPLE_DIR));
    for (const QString& name : src.entryList(QDir::Files))
        QFile::copy(src.filePath(name), dir_.filePath(name));
}

QString SampleFolder::Write(const QString& name, const QByteArray& bytes) const
{
    QFile f(dir_.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

std::unique_ptr<TestApp> StartApp(const QStringList& args, bool keepLayout)
{
    auto app = std::make_unique<TestApp>();
    if (!keepLayout)
        app->Settings().Store().remove(QStringLiteral("Window"));
    app->Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    QStringList argv = {QStringLiteral("Kelvora")};
    argv << args;
    app->InitInstance(argv, true);
    if (app->GetMainFrame()) {
        (void)QTest::qWaitForWindowExposed(app->GetMainFrame());
        Settle();
    }
    return app;
}

void SampleAppTest::SetUp()
{
    app = StartApp({sample.Xsy()});
    frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    doc = app->GetDocument();
    // A fatal failure here or above makes GoogleTest skip the test body, so tests can use frame
    // and doc unchecked.
    ASSERT_EQ(doc->GetAreaCount(), 4);
}

void SampleAppTest::Show(int page)
{
    frame->GetMainView()->Tabs()->Activate(page);
    Settle();
}

void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    // Shared because the lambda's captures are const, while the count has to grow from one tick to
    // the next.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (++*tries > 1000) {  // nothing appeared within 5 s
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stop before acting: if act runs an event loop itself, another tick would call it again
        // on the same widget.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

std::shared_ptr<BoxSeen> AnswerNextBox(const QString& button)
{
    // Owned by both the caller and the pending callback; shown stays false if no modal widget
    // turns up.
    auto seen = std::make_shared<BoxSeen>();
    OnNextModal([seen, button](QWidget* w) {
        seen->shown = true;
        seen->title = w->windowTitle();
        seen->objectName = w->objectName();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen->text = box->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text().contains(button)) {
                    b->click();
                    return;
                }
            }
        }
        // Without a matching button, or for a widget that is no message box, close it so the
        // blocked caller can go on.
        w->close();
    });
    return seen;
}

void Type(QWidget* field, const QString& text)
{
    QWidget* window = field->window();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        box->selectAll();
    // The loop below sends nothing for an empty text, so Backspace deletes the selection instead.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(field, static_cast<char>(ch.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &press);
        }
    }
}

void Settle(int ms)
{
    QCoreApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

}  // namespace kelvora::ui::test
