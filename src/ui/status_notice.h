#pragma once
// Notes in the status bar of the frame a widget lives in (docked or
// floating), for what must not stop the user with a message box.

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

namespace kelvora::ui {

inline QMainWindow* FrameOf(QWidget* from)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMainWindow*>(w))
            return frame;
    }
    return nullptr;
}

// A passing note; `timeoutMs` 0 keeps it until the next message.
inline void ShowStatusNotice(QWidget* from, const QString& text, int timeoutMs = 8000)
{
    if (QMainWindow* frame = FrameOf(from))
        frame->statusBar()->showMessage(text, timeoutMs);
}

// A note that stays while its condition holds (passing messages do not
// cover it); an empty text hides it. `name` tells the notes apart.
inline void SetStatusNote(QWidget* from, const QString& name, const QString& text)
{
    QMainWindow* frame = FrameOf(from);
    if (!frame)
        return;
    auto* note = frame->statusBar()->findChild<QLabel*>(name);
    if (!note) {
        if (text.isEmpty())
            return;
        note = new QLabel(frame->statusBar());
        note->setObjectName(name);
        frame->statusBar()->insertPermanentWidget(0, note);
    }
    note->setText(text);
    note->setVisible(!text.isEmpty());
}

}  // namespace kelvora::ui
