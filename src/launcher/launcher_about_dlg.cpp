/*
 * Builds the whole dialog in its constructor as one grid row of icon, version text and button, all
 * children of the dialog and deleted with it.
 */
#include "launcher_about_dlg.h"

#include "launcher_zones.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace kelvora::launcher {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("关于 Pivona"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    icon->setPixmap(QIcon(QString::fromLatin1(kLauncherIcon)).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    // The launcher keeps a version of its own, apart from the suite's.
    auto* version = new QLabel(QStringLiteral("Pivona 1.0 版"), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    // Enter presses this button; its click accepts the dialog, which ends the exec() in
    // CLauncherDlg::OnAbout.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0);
    grid->addWidget(version, 0, 1);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    // Extra width goes to the text column, so the icon stays at the left and the button at the
    // right edge.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(14);
    grid->setContentsMargins(16, 12, 12, 16);
    // 235 x 55 dialog units of the Song 9 face: about 340 x 80 pixels.
    setMinimumSize(340, 80);
    setSizeGripEnabled(false);
}

}  // namespace kelvora::launcher
