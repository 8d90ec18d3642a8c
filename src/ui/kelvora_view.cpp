/*
 * Stacks the display views as pages over a row of sheet tabs and passes print requests to the
 * report module. The constructor gives each view the same document and hands them to the tabs in
 * display order. The print methods run their job on that document and return the module's result.
 */
#include "kelvora_view.h"

#include "area_view.h"
#include "distribution_view.h"
#include "equal_val_view.h"
#include "graph_view.h"
#include "report_commands.h"
#include "sheet_tabs.h"
#include "spectrum_view.h"
#include "ui_commands.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelvora::ui {

CKelvoraView::CKelvoraView(CKelvoraDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc)
{
    setObjectName(QStringLiteral("CKelvoraView"));
    pages_ = new QStackedWidget(this);
    tabs_ = new CSheetTabs(pages_, this);

    graph_ = new CGraphView(doc, pages_);
    spectrum_ = new CSpectrumView(doc, pages_);
    contour_ = new CEqualValView(doc, pages_);
    distribution_ = new CDistributionView(doc, pages_);
    // This order is the order in which the tabs receive the pages. The cast gives the list a
    // single element type.
    for (CAreaView* v : {graph_, spectrum_, contour_, static_cast<CAreaView*>(distribution_)})
        tabs_->AddPage(v);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages_, 1);
    layout->addWidget(tabs_);
}

// The data sheet and its page framing are drawn by the printing module on
// whatever printer the print loop gives it.
bool CKelvoraView::OnFilePrint()
{
    // Emitted before the dialog runs, so listeners hear of the request even when the user then
    // cancels.
    emit printRequested(false);
    return report::ui::PrintWithDialog(window(), *doc_);
}

bool CKelvoraView::OnFilePrintPreview()
{
    emit printRequested(true);
    return report::ui::PrintPreview(window(), *doc_);
}

bool CKelvoraView::PrintDirect(QString* error) { return report::ui::PrintOnDefaultPrinter(*doc_, error); }

}  // namespace kelvora::ui
