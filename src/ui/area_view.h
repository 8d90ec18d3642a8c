#pragma once
// The display areas of the main view: 图示区 (graph), 谱图区 (spectrum) and
// 等值线区 (contour map). Each shows the document's current test area and
// redraws itself from it on Refresh(); none keeps data of its own.
//
// Point selection is in grid positions (row along Y, column along X): the
// data table calls SelectPoint when its cell changes, and a view that lets
// the user point at a reading emits pointSelected so the table follows.
//
// The main view makes the three areas: CGraphView, CSpectrumView and
// CEqualValView (map_view.h). CAreaView itself draws a placeholder with the
// area's name.

#include "kelvora_doc.h"

#include <QWidget>
#include <vector>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

enum class AreaKind { Graph, Spectrum, Contour, Distribution };

class CAreaView : public QWidget {
    Q_OBJECT

public:
    CAreaView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent = nullptr);

    AreaKind Kind() const { return kind_; }
    CKelvoraDoc* Document() const { return doc_; }

    // Redraws from the current test area.
    virtual void Refresh();
    // After readings were stored cell by cell (CKelvoraDoc::EditedReadings):
    // what Refresh does, where a view can take just those cells.
    virtual void RefreshReadings(const std::vector<CellValue>& cells);
    // Marks the reading at a grid position (or clears the mark with -1, -1).
    virtual void SelectPoint(int row, int column);
    int SelectedRow() const { return selectedRow_; }
    int SelectedColumn() const { return selectedColumn_; }
    // How many times Refresh ran (lets tests see the refresh order).
    int RefreshCount() const { return refreshCount_; }

signals:
    void pointSelected(int row, int column);
    // What the mouse points at, for the status bar ("X=120cm  Y=80cm
    // -320mV"); empty when it points at no cell.
    void hoverTextChanged(const QString& text);
    void refreshed(kelvora::ui::AreaKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CKelvoraDoc* doc_;
    AreaKind kind_;
    int selectedRow_ = -1;
    int selectedColumn_ = -1;
    int refreshCount_ = 0;
};

// The tab label of an area.
QString AreaTitle(AreaKind kind);

}  // namespace kelvora::ui
