#pragma once
// A passing note in the status bar of the frame a widget lives in (docked
// or floating), for what must not stop the user with a message box.

#include <QMainWindow>
#include <QStatusBar>
#include <QWidget>

namespace kelvora::ui {

// `timeoutMs` 0 keeps the note until the next message.
inline void ShowStatusNotice(QWidget* from, const QString& text, int timeoutMs = 8000)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMainWindow*>(w)) {
            frame->statusBar()->showMessage(text, timeoutMs);
            return;
        }
    }
}

}  // namespace kelvora::ui
