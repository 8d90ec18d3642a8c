/*
 * Ties a tab bar to a page stack by index: tab i stands for page i. A change of tab, whether by
 * mouse, Activate or a typed character, reaches the stack through currentChanged. Left and Right
 * only click the bar's own scroll buttons, so the page stays.
 */
#include "sheet_tabs.h"

#include "ui_fonts.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>

namespace kelvora::ui {

CSheetTabs::CSheetTabs(QStackedWidget* pages, QWidget* parent) : QTabBar(parent), pages_(pages)
{
    setObjectName(QStringLiteral("CSheetTabs"));
    setShape(QTabBar::TriangularSouth);
    setExpanding(false);
    setUsesScrollButtons(true);
    setDrawBase(true);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::StrongFocus);
    setFont(ArialFont(9));
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // QTabBar reports -1 when no tab is left.
        if (index >= 0 && index < pages_->count())
            pages_->setCurrentIndex(index);
    });
}

QString CSheetTabs::LabelOf(const QWidget* page)
{
    const QString text = page ? page->windowTitle() : QString();
    return text.isEmpty() ? QStringLiteral("数据窗口") : text;
}

int CSheetTabs::AddPage(QWidget* page)
{
    const int index = pages_->addWidget(page);
    const QSignalBlocker block(this);  // the first page stays active
    insertTab(index, LabelOf(page));
    // The stack decides which page is current and the tab follows; with signals blocked, the slot
    // does not run in between.
    setCurrentIndex(pages_->currentIndex());
    return index;
}

void CSheetTabs::Activate(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    setCurrentIndex(index);
}

// The scroll buttons are QTabBar's own; they are hidden while every tab fits,
// and then the arrows change nothing.
void CSheetTabs::Scroll(bool towardEnd)
{
    const auto buttons = findChildren<QToolButton*>();
    for (QToolButton* b : buttons) {
        const bool isEnd = b->arrowType() == Qt::RightArrow || b->arrowType() == Qt::DownArrow;
        if (b->isVisible() && b->isEnabled() && isEnd == towardEnd) {
            b->click();
            return;
        }
    }
}

// Gives -1 for keys without a printable character, which keyPressEvent then leaves to QTabBar.
int CSheetTabs::FindByInitial(const QString& text) const
{
    if (text.isEmpty() || !text.at(0).isPrint())
        return -1;
    const QString key = text.left(1);
    const int n = count();
    for (int step = 1; step <= n; ++step) {
        // Starts after the current tab and tries that one last: with four tabs and tab 2 current,
        // the order is 3, 0, 1, 2. If only the current tab matches, it is returned and Activate
        // does nothing.
        const int i = (currentIndex() + step) % n;
        if (tabText(i).startsWith(key, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void CSheetTabs::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        Scroll(false);
        event->accept();
        return;
    case Qt::Key_Right:
        Scroll(true);
        event->accept();
        return;
    default: break;
    }
    const int found = FindByInitial(event->text());
    if (found >= 0) {
        Activate(found);
        event->accept();
        return;
    }
    QTabBar::keyPressEvent(event);
}

}  // namespace kelvora::ui
