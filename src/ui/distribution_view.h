#pragma once
// 分布图: the fourth display area. It draws the current test area's
// distribution with the drawing library (distribution_drawing.h) and lets
// the user judge the member by it:
//   - the electrode of the current area, its temperature correction and the
//     rate k, in the row at the top;
//   - two cursors t1 and t2, dragged with the mouse, which set the member's
//     per-structure thresholds (and choose 自定阈值) when released;
//   - 建议阈值, which fits two populations to the readings and, when there
//     are two, sets the thresholds where each is 90 % likely.
// Every choice goes through the document, which keeps it in the reserved
// blocks on saving. The view follows the document's signals itself.

#include "area_view.h"
#include "evaluation_choices.h"

#include <optional>

class QLabel;
class QPushButton;

namespace kelvora::ui {

class CDistributionView : public CAreaView {
    Q_OBJECT

public:
    explicit CDistributionView(CKelvoraDoc* doc, QWidget* parent = nullptr);

    void Refresh() override;
    // 建议阈值; returns whether thresholds were set.
    bool SuggestThresholds();
    QString SuggestionText() const;
    QPushButton* SuggestButton() const { return suggest_; }
    // The picture's top-left inside the widget (below the row of controls).
    QPoint PictureOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The document's choice with the cursors where they stand (the
    // standard's boundaries unless 自定阈值 is chosen), or the one being dragged.
    StandardChoice Shown() const;
    void ShowAreaChoices();  // 建议阈值 is for potential tests only
    QSize PictureSize() const;

    QWidget* row_;
    QPushButton* suggest_;
    QLabel* message_;
    std::optional<int> dragging_;  // 1: t1, 2: t2
    StandardChoice dragged_;
};

}  // namespace kelvora::ui
