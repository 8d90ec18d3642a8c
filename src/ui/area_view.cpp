/*
 * Draws a placeholder for a display area and keeps its kind, marked grid position and refresh
 * count. Refresh and SelectPoint change that state and schedule a repaint; paintEvent then reads
 * the document's current area afresh, so no reading is copied here.
 */
#include "area_view.h"

#include "corrosion_levels.h"
#include "kelvora_doc.h"
#include "ui_fonts.h"

#include <QPaintEvent>
#include <QPainter>

namespace kelvora::ui {

// Ignores the cell list and redraws everything; Refresh is virtual, so a subclass that overrides
// only Refresh gets its own version run.
void CAreaView::RefreshReadings(const std::vector<CellValue>&) { Refresh(); }

QString AreaTitle(AreaKind kind)
{
    switch (kind) {
    case AreaKind::Graph: return QStringLiteral("图示区");
    case AreaKind::Spectrum: return QStringLiteral("谱图区");
    case AreaKind::Contour: return QStringLiteral("等值线区");
    case AreaKind::Distribution: return QStringLiteral("分布图");
    }
    return QString();
}

CAreaView::CAreaView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent) : QWidget(parent), doc_(doc), kind_(kind)
{
    setWindowTitle(AreaTitle(kind));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::ClickFocus);
}

void CAreaView::Refresh()
{
    ++refreshCount_;
    // This only queues the paint, so refreshed goes out before the new picture is drawn.
    update();
    emit refreshed(kind_);
}

// Emits no pointSelected, so a caller that also listens to that signal is not called back.
void CAreaView::SelectPoint(int row, int column)
{
    selectedRow_ = row;
    selectedColumn_ = column;
    update();
}

// The plain area (no map) shows its name and what a map would draw: the
// current test area, its test type and its size.
void CAreaView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    const QRect r = rect().adjusted(8, 8, -8, -8);
    p.setPen(QPen(QColor(200, 205, 214), 1, Qt::DashLine));
    p.drawRect(r);

    QString detail = QStringLiteral("没有测区");
    if (const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr) {
        detail = QStringLiteral("测区 %1　%2　%3 个测点　%4 × %5")
                     .arg(QString::fromStdString(a->areaNumber.Utf8()), QString::fromUtf8(TestTypeText(a->testType)))
                     .arg(a->pointCount)
                     .arg(a->GetDataColumns())
                     .arg(a->GetDataRows());
    }
    p.setPen(QColor(120, 128, 140));
    p.setFont(SongFont(16));
    // The texts sit either side of the frame's middle, 8 pixels apart: a widget 216 high gives r a
    // height of 200, so upper covers 8 to 103 and lower starts at 112.
    const QRect upper(r.left(), r.top(), r.width(), r.height() / 2 - 4);
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, windowTitle());
    p.setFont(SongFont(10));
    const QRect lower(r.left(), r.top() + r.height() / 2 + 4, r.width(), r.height() / 2 - 4);
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, detail);
}

}  // namespace kelvora::ui
