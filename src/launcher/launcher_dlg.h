#pragma once
// The launcher window: a frameless picture of 800 x 450 with two program
// tiles and a close button. A click on a tile starts that program from the
// launcher's own folder and closes the launcher; the close button, Escape
// and the window's close all close it. Dragging the background moves the
// window; the About entry sits in the window's context menu, since a
// frameless window has no system menu to put it in.

#include "launcher_zones.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QString>

class QAction;

namespace kelvora::launcher {

// "混凝土电阻率和钢筋锈蚀数据分析处理软件V" and the suite's version.
QString LauncherTitle();

class CLauncherDlg : public QDialog {
    Q_OBJECT

public:
    // `suiteFolder`: where the program paths of the zones are resolved;
    // the launcher's own folder when empty.
    explicit CLauncherDlg(const QString& suiteFolder = QString(), QWidget* parent = nullptr);

    // The program file a zone starts (absolute), empty for the close zone.
    QString ProgramPath(LauncherZone zone) const;
    LauncherZone HoveredZone() const { return hovered_; }
    QAction* AboutAction() const { return about_; }

    // What a left-button release at `p` does: start a program and close,
    // or only close, or nothing.
    void ClickAt(QPoint p);

    // The picture of `zone` (or of the background for None) as it is drawn,
    // at the given device pixel ratio.
    QPixmap Picture(LauncherZone zone, bool hover, qreal devicePixelRatio);

public slots:
    void OnAbout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Starts `zone`'s program detached; tells the user when it is missing
    // or cannot be started. Returns whether it was started.
    bool StartProgram(LauncherZone zone);
    void SetHovered(LauncherZone zone);

    QString suiteFolder_;
    LauncherZone hovered_ = LauncherZone::None;
    QAction* about_ = nullptr;
    bool dragging_ = false;
    QPoint dragOffset_;  // from the window's top left to the mouse, while dragging
    QHash<QString, QPixmap> pictures_;  // rendered pictures by resource path and ratio
};

}  // namespace kelvora::launcher
