#include "frozen_header_panes.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace kelvora::ui {
namespace {

// Two scroll bars that follow each other, so scrolling by the wheel over a
// pane moves the table too.
void Couple(QScrollBar* a, QScrollBar* b)
{
    QObject::connect(a, &QScrollBar::rangeChanged, b, [b](int min, int max) { b->setRange(min, max); });
    QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
    QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
}

}  // namespace

CFrozenHeaderPanes::CFrozenHeaderPanes(QTableView* table, int frozenRows, int frozenColumns)
    : QObject(table), table_(table), rows_(frozenRows), columns_(frozenColumns)
{
    static const char* names[] = {"frozenRowPane", "frozenColumnPane", "frozenCornerPane"};
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QTableView(table_);
        pane->setObjectName(QString::fromLatin1(names[i]));
        pane->setModel(table_->model());
        pane->setSelectionModel(table_->selectionModel());
        pane->setFocusPolicy(Qt::NoFocus);
        pane->setFrameShape(QFrame::NoFrame);
        pane->setEditTriggers(QAbstractItemView::NoEditTriggers);
        pane->setSelectionMode(QAbstractItemView::NoSelection);
        // The panes share the table's current cell but must not scroll to
        // it: they scroll only with the table, along their one free axis.
        pane->setAutoScroll(false);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        pane->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        pane->horizontalHeader()->hide();
        pane->verticalHeader()->hide();
        pane->setTextElideMode(table_->textElideMode());
        pane->setWordWrap(table_->wordWrap());
        pane->setCornerButtonEnabled(false);
        panes_[static_cast<std::size_t>(i)] = pane;
    }
    Couple(table_->horizontalScrollBar(), RowPane()->horizontalScrollBar());
    Couple(table_->verticalScrollBar(), ColumnPane()->verticalScrollBar());
    viewport_ = table_->viewport();
    viewport_->installEventFilter(this);
    // A resized section is copied on its own: a change of the default size
    // resizes every section, and a whole Sync for each made that quadratic.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { SectionResized(Qt::Horizontal, column, width); });
    connect(table_->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int height) { SectionResized(Qt::Vertical, row, height); });
    Sync();
}

int CFrozenHeaderPanes::FrozenHeight() const
{
    int h = 0;
    for (int r = 0; r < rows_ && r < table_->model()->rowCount(); ++r)
        h += table_->rowHeight(r);
    return h;
}

int CFrozenHeaderPanes::FrozenWidth() const
{
    int w = 0;
    for (int c = 0; c < columns_ && c < table_->model()->columnCount(); ++c)
        w += table_->columnWidth(c);
    return w;
}

void CFrozenHeaderPanes::Sync()
{
    const int rowCount = table_->model()->rowCount();
    const int columnCount = table_->model()->columnCount();
    for (QTableView* pane : panes_) {
        pane->clearSpans();
        pane->horizontalHeader()->setMinimumSectionSize(table_->horizontalHeader()->minimumSectionSize());
        pane->verticalHeader()->setMinimumSectionSize(table_->verticalHeader()->minimumSectionSize());
        pane->horizontalHeader()->setDefaultSectionSize(table_->horizontalHeader()->defaultSectionSize());
        pane->verticalHeader()->setDefaultSectionSize(table_->verticalHeader()->defaultSectionSize());
        // Only spans that reach into the frozen rows or columns matter. A
        // cell already covered in the pane is inside a span copied before.
        auto copySpan = [&](int r, int c) {
            if (pane->rowSpan(r, c) > 1 || pane->columnSpan(r, c) > 1)
                return;
            const int rs = table_->rowSpan(r, c), cs = table_->columnSpan(r, c);
            if (rs > 1 || cs > 1)
                pane->setSpan(r, c, rs, cs);
        };
        for (int r = 0; r < rowCount; ++r) {
            const int lastColumn = r < rows_ ? columnCount : std::min(columns_, columnCount);
            for (int c = 0; c < lastColumn; ++c)
                copySpan(r, c);
        }
    }
    Place();
}

void CFrozenHeaderPanes::SetDefaultColumnWidth(int width)
{
    for (QTableView* pane : panes_)
        pane->horizontalHeader()->setDefaultSectionSize(width);
}

void CFrozenHeaderPanes::SectionResized(Qt::Orientation o, int section, int size)
{
    for (QTableView* pane : panes_) {
        QHeaderView* h = o == Qt::Horizontal ? pane->horizontalHeader() : pane->verticalHeader();
        if (section < h->count() && h->sectionSize(section) != size)
            h->resizeSection(section, size);
    }
    if (section < (o == Qt::Horizontal ? columns_ : rows_))
        Place();  // the frozen width or height changed
}

void CFrozenHeaderPanes::Place()
{
    const QRect vp = table_->viewport()->geometry();
    const int h = std::min(FrozenHeight(), vp.height());
    const int w = std::min(FrozenWidth(), vp.width());
    RowPane()->setGeometry(vp.x(), vp.y(), vp.width(), h);
    ColumnPane()->setGeometry(vp.x(), vp.y(), w, vp.height());
    CornerPane()->setGeometry(vp.x(), vp.y(), w, h);
    RowPane()->horizontalScrollBar()->setValue(table_->horizontalScrollBar()->value());
    ColumnPane()->verticalScrollBar()->setValue(table_->verticalScrollBar()->value());
    for (QTableView* pane : panes_) {
        pane->setVisible(w > 0 && h > 0);
        pane->raise();
    }
    CornerPane()->raise();
}

bool CFrozenHeaderPanes::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by the pointer kept at start: the filter also sees events
    // while the table is being destroyed, when it must not be asked.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        Place();
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvora::ui
