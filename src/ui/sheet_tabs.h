#pragma once
// The sheet tabs along the bottom of the main view: one trapezoid tab per
// page of a QStackedWidget, labelled with the page's window title ("数据窗口"
// when it has none), in the order the pages were added; the first page is
// active at start. While the strip has the focus, Left and Right scroll the
// tabs (when they do not all fit) without changing the page, and any other
// key jumps to the next page whose label starts with that character,
// compared without case, wrapping around once.

#include <QTabBar>

class QStackedWidget;

namespace kelvora::ui {

class CSheetTabs : public QTabBar {
    Q_OBJECT

public:
    CSheetTabs(QStackedWidget* pages, QWidget* parent = nullptr);

    // Adds a page with its tab; returns its index.
    int AddPage(QWidget* page);
    // Shows the page; nothing happens for an unknown or already active page.
    void Activate(int index);
    int ActivePage() const { return currentIndex(); }
    QStackedWidget* Pages() const { return pages_; }

    static QString LabelOf(const QWidget* page);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Scroll(bool towardEnd);
    int FindByInitial(const QString& text) const;

    QStackedWidget* pages_;
};

}  // namespace kelvora::ui
