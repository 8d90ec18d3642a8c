#pragma once
// Keeps the first rows and columns of a table in place while the rest
// scrolls, as a spreadsheet freezes panes. Three views share the table's
// model and selection and lie over its viewport: one for the frozen rows
// (scrolling sideways with the table), one for the frozen columns
// (scrolling up and down with it) and one for the corner where they meet.
// The table keeps its own cells, spans and coordinates; the panes only
// show them.

#include <QObject>
#include <Qt>
#include <array>

class QTableView;

namespace kelvora::ui {

class CFrozenHeaderPanes : public QObject {
    Q_OBJECT

public:
    CFrozenHeaderPanes(QTableView* table, int frozenRows, int frozenColumns);

    // Copies spans and section sizes from the table and places the panes;
    // call after the table's layout changed (rebuild, new spans).
    void Sync();
    // Gives the panes a new default column width ahead of the table, so the
    // table's resize of every column finds them done.
    void SetDefaultColumnWidth(int width);

    QTableView* RowPane() const { return panes_[0]; }
    QTableView* ColumnPane() const { return panes_[1]; }
    QTableView* CornerPane() const { return panes_[2]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One section of the table changed its size: the panes follow it.
    void SectionResized(Qt::Orientation o, int section, int size);
    void Place();
    int FrozenHeight() const;
    int FrozenWidth() const;

    QTableView* table_;
    QObject* viewport_ = nullptr;
    int rows_, columns_;
    std::array<QTableView*, 3> panes_{};
};

}  // namespace kelvora::ui
