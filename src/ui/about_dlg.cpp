/*
 * Builds the dialog that shows the program's title, version and maker details. The constructor
 * does the whole job: texts come from the settings, empty ones are dropped, and a grid places
 * icon, text column and button side by side. The widgets are children of the dialog and go with
 * it.
 */
#include "about_dlg.h"

#include "app_settings.h"
#include "ui_commands.h"
#include "ui_fonts.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora::ui {

CAboutDlg::CAboutDlg(const AppSettings& settings, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于软件"));
    setObjectName(QStringLiteral("CAboutDlg"));
    setFont(SongFont(9));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/kelvora.svg")).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(AppTitle() + QStringLiteral("V %1 版").arg(QStringLiteral(KELVORA_VERSION)), this);
    title->setObjectName(QStringLiteral("versionLabel"));

    auto* lines = new QVBoxLayout;
    lines->addWidget(title);
    lines->addSpacing(10);
    // Empty details become empty strings here and are skipped in the loop, so no label stands
    // without its value. The website is escaped because it goes into markup, where an "&" must
    // read "&amp;".
    const QString web = settings.MakerWebsite();
    const QStringList maker = {
        settings.MakerName(),
        settings.MakerPhone().isEmpty() ? QString() : QStringLiteral("电话：") + settings.MakerPhone(),
        web.isEmpty() ? QString() : QStringLiteral("网址：<a href=\"%1\">%1</a>").arg(web.toHtmlEscaped()),
        settings.MakerAddress().isEmpty() ? QString() : QStringLiteral("地址：") + settings.MakerAddress(),
    };
    for (const QString& line : maker) {
        if (line.isEmpty())
            continue;
        auto* label = new QLabel(line, this);
        label->setObjectName(QStringLiteral("makerLine"));
        // Lines without a link are plain text, so a "<" in a name shows as typed.
        label->setTextFormat(line.contains(QStringLiteral("<a href")) ? Qt::RichText : Qt::PlainText);
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        lines->addWidget(label);
    }
    // Takes up spare height below the lines and keeps them at the top.
    lines->addStretch();

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0);
    grid->addLayout(lines, 0, 1);
    grid->addWidget(ok, 0, 2, Qt::AlignTop);
    // Extra width goes to the text column.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    setMinimumWidth(420);
}

}  // namespace kelvora::ui
