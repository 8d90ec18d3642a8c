#pragma once
// The main view: the lower pane of the frame. It holds the three display
// areas (图示区 shown first, 谱图区, 等值线区, 分布图) over the sheet tabs, and it is
// the view the document prints through.

#include <QWidget>

class QStackedWidget;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CAreaView;
class CDistributionView;
class CSheetTabs;

class CKelvoraView : public QWidget {
    Q_OBJECT

public:
    CKelvoraView(CKelvoraDoc* doc, QWidget* parent = nullptr);

    CAreaView* GetGraphView() const { return graph_; }
    CAreaView* GetSpectrumView() const { return spectrum_; }
    CAreaView* GetContourView() const { return contour_; }
    CDistributionView* GetDistributionView() const { return distribution_; }
    CSheetTabs* Tabs() const { return tabs_; }
    QStackedWidget* Pages() const { return pages_; }
    CKelvoraDoc* Document() const { return doc_; }

public slots:
    // 打印 and 打印预览, wherever they are issued. Return whether a job ran.
    virtual bool OnFilePrint();
    virtual bool OnFilePrintPreview();

public:
    // Prints the document without dialogs (the --print command line);
    // returns false with the reason in `error`.
    virtual bool PrintDirect(QString* error);

signals:
    // Emitted when a print request reaches the view (for the status bar).
    void printRequested(bool preview);

private:
    CKelvoraDoc* doc_;
    QStackedWidget* pages_;
    CSheetTabs* tabs_;
    CAreaView* graph_ = nullptr;
    CAreaView* spectrum_ = nullptr;
    CAreaView* contour_ = nullptr;
    CDistributionView* distribution_ = nullptr;
};

}  // namespace kelvora::ui
