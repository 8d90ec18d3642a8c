#pragma once
// Answers the message box a dialog shows next, for tests that drive a
// dialog through its widgets while its worker runs.

#include "../ui/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace kelvora::ui::test {

// Like AnswerNextBox, but waits for a message box: the transfer dialog
// itself may be the active modal widget until the box appears.
inline std::shared_ptr<BoxSeen> AnswerBox(const QString& button)
{
    auto seen = std::make_shared<BoxSeen>();
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, button, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++*tries > 3000) {  // nothing within 15 s
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->objectName = box->objectName();
        for (QAbstractButton* b : box->buttons())
            if (b->text().contains(button)) {
                b->click();
                return;
            }
        box->close();
    });
    timer->start();
    return seen;
}

}  // namespace kelvora::ui::test
