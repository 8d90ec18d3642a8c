/*
 * Draws a frameless window from SVG pictures and turns mouse events into hover, drag and click
 * actions. Mouse positions go through ZoneAt: moves feed SetHovered, which asks for repaints, and
 * releases feed ClickAt, which starts a program and closes. paintEvent reads hovered_ and takes
 * its pixmaps from Picture, which caches them. A left press on the background starts a move
 * instead, and dragging_ keeps the hover and click paths out of the way until the button is
 * released.
 */
#include "launcher_dlg.h"

#include "launcher_about_dlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>
#include <QWindow>

#ifndef KELVORA_VERSION
// A definition from the build must be a quoted string literal too, because QStringLiteral takes it
// below.
#define KELVORA_VERSION "1.10"
#endif

namespace kelvora::launcher {

QString LauncherTitle()
{
    return QStringLiteral("混凝土电阻率和钢筋锈蚀数据分析处理软件V") + QStringLiteral(KELVORA_VERSION);
}

CLauncherDlg::CLauncherDlg(const QString& suiteFolder, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      suiteFolder_(suiteFolder.isEmpty() ? QCoreApplication::applicationDirPath() : suiteFolder)
{
    setObjectName(QStringLiteral("CLauncherDlg"));
    setWindowTitle(LauncherTitle());
    setWindowIcon(QIcon(QString::fromLatin1(kLauncherIcon)));
    setFixedSize(kWindowSize);
    // Without tracking, move events arrive only while a button is held and hovering would not
    // show.
    setMouseTracking(true);
    // Qt no longer clears the window before painting, so paintEvent has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    about_ = new QAction(QStringLiteral("关于 Pivona(&A)..."), this);
    about_->setObjectName(QStringLiteral("aboutAction"));
    connect(about_, &QAction::triggered, this, &CLauncherDlg::OnAbout);
}

QString CLauncherDlg::ProgramPath(LauncherZone zone) const
{
    // The close zone has a null program, which must not reach fromLatin1 as a path. With the
    // folder /opt/suite, the left tile gives /opt/suite/gangjin/Kelvora.
    if (zone == LauncherZone::None || !Zone(zone).program)
        return QString();
    return QDir::cleanPath(QDir(suiteFolder_).absoluteFilePath(QString::fromLatin1(Zone(zone).program)));
}

QPixmap CLauncherDlg::Picture(LauncherZone zone, bool hover, qreal devicePixelRatio)
{
    const char* path = kBackgroundPicture;
    QSize size = kWindowSize;
    if (zone != LauncherZone::None) {
        const ZoneSpec& z = Zone(zone);
        path = hover ? z.hoverPicture : z.normalPicture;
        size = z.pictureRect.size();
    }
    // Rendered from the vector source at the screen's own pixel density, so
    // nothing is scaled up from a smaller bitmap.
    const QString key = QStringLiteral("%1@%2").arg(QString::fromLatin1(path)).arg(devicePixelRatio);
    // Normal and hover pictures differ in path, so the key needs no hover flag. A new pixel ratio
    // adds entries and keeps the old ones.
    auto it = pictures_.constFind(key);
    if (it != pictures_.constEnd())
        return *it;
    // In device pixels: a 218 x 213 tile at ratio 2 becomes 436 x 426.
    QPixmap pm(size * devicePixelRatio);
    // A new pixmap has undefined content; transparent lets the background show around the drawing.
    pm.fill(Qt::transparent);
    {
        // The painter must end before the pixmap is stored and returned, hence the inner block.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer svg(QString::fromLatin1(path));
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    }
    // Set only after rendering: earlier, the painter would count in logical units and the target
    // rectangle above would be twice too large at ratio 2.
    pm.setDevicePixelRatio(devicePixelRatio);
    pictures_.insert(key, pm);
    return pm;
}

void CLauncherDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(QPoint(0, 0), Picture(LauncherZone::None, false, dpr));
    for (const ZoneSpec& z : Zones())
        p.drawPixmap(z.pictureRect.topLeft(), Picture(z.zone, z.zone == hovered_, dpr));
}

void CLauncherDlg::SetHovered(LauncherZone zone)
{
    // Moves within one zone end here and cause no repaint.
    if (zone == hovered_)
        return;
    // Both the old and the new picture need repainting; update() only queues that, so paintEvent
    // already sees the new hovered_.
    if (hovered_ != LauncherZone::None)
        update(Zone(hovered_).pictureRect);
    hovered_ = zone;
    if (hovered_ != LauncherZone::None)
        update(Zone(hovered_).pictureRect);
}

void CLauncherDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        // Grabbed at (500, 300) with the window at (400, 200), the offset is (100, 100); a mouse
        // at (520, 310) puts the window at (420, 210).
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    SetHovered(ZoneAt(event->position().toPoint()));
}

void CLauncherDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || ZoneAt(event->position().toPoint()) != LauncherZone::None) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The background moves the window: by the window manager where it
    // offers that (it also works on Wayland), by hand otherwise.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CLauncherDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    // A release that ends a drag by hand is not a click, wherever it lands.
    if (dragging_) {
        dragging_ = false;
        return;
    }
    // The zone under the release decides; the press position is not remembered.
    ClickAt(event->position().toPoint());
}

void CLauncherDlg::leaveEvent(QEvent* event)
{
    // The mouse has left the window: every picture back to normal.
    SetHovered(LauncherZone::None);
    QDialog::leaveEvent(event);
}

void CLauncherDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("launcherMenu"));
    menu.addAction(about_);
    menu.exec(event->globalPos());
}

void CLauncherDlg::ClickAt(QPoint p)
{
    const LauncherZone zone = ZoneAt(p);
    if (zone == LauncherZone::None)
        return;
    if (Zone(zone).program)
        StartProgram(zone);
    accept();
}

bool CLauncherDlg::StartProgram(LauncherZone zone)
{
    const QString path = ProgramPath(zone);
    // A missing file has its own message. The other checks run left to right, so startDetached is
    // reached only for an executable file, and it uses the program's folder as working directory.
    const QFileInfo info(path);
    const QString name = QString::fromUtf8(Zone(zone).programName);
    QString problem;
    if (!info.exists())
        problem = QStringLiteral("找不到程序“%1”。").arg(name);
    else if (!info.isFile() || !info.isExecutable() ||
             !QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        problem = QStringLiteral("无法启动程序“%1”。").arg(name);
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("startFailedBox"));
    box.setInformativeText(
        QStringLiteral("程序文件：%1\n请检查软件是否已完整安装。").arg(QDir::toNativeSeparators(path)));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
    return false;
}

void CLauncherDlg::OnAbout()
{
    CAboutDlg dlg(this);
    dlg.exec();
}

}  // namespace kelvora::launcher
