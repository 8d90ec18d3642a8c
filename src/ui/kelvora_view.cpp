#include "kelvora_view.h"

#include "area_view.h"
#include "equal_val_view.h"
#include "graph_view.h"
#include "sheet_tabs.h"
#include "spectrum_view.h"
#include "ui_commands.h"

#include <QMessageBox>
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
    for (CAreaView* v : {graph_, spectrum_, contour_})
        tabs_->AddPage(v);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages_, 1);
    layout->addWidget(tabs_);
}

// The data sheet and its page framing are drawn by the printing module; until
// it is part of the program, a print request says so instead of printing.
bool CKelvoraView::OnFilePrint()
{
    emit printRequested(false);
    QMessageBox::information(window(), AppTitle(), QStringLiteral("本版本尚未提供打印功能。"));
    return false;
}

bool CKelvoraView::OnFilePrintPreview()
{
    emit printRequested(true);
    QMessageBox::information(window(), AppTitle(), QStringLiteral("本版本尚未提供打印预览功能。"));
    return false;
}

}  // namespace kelvora::ui

namespace kelvora::ui {

bool CKelvoraView::PrintDirect(QString* error)
{
    if (error)
        *error = QStringLiteral("printing is not part of this version");
    return false;
}

}  // namespace kelvora::ui
