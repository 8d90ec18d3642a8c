#pragma once
// The commands that take data and pictures in and out of the window:
//   文件 → 导入数据…   CSV of one area or JSON of a member, added to the
//                      document (numbers in use get the next free ones)
//   文件 → 导出数据…   the ticked areas as JSON, or as CSV (one file per area)
//   文件 → 导出图片…   the display area shown now as PNG, SVG or PDF
//   编辑 → 复制图片    the same picture on the clipboard
//   查看 → 细化标记    marks the neighbours that differ by more than the
//                      limit in the spectrum view (and says how many in the
//                      statistics box); 查看 → 细化限值… sets the limit
// The frame makes one CExchangeCommands after its menus; it puts its
// actions into them. Settings: Exchange/refineMarks, Exchange/refineLimit.

#include "area_csv.h"
#include "view_render.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QAction;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CMainFrame;
struct PictureRequest;

class CExchangeCommands : public QObject {
    Q_OBJECT

public:
    CExchangeCommands(CMainFrame* frame, CKelvoraDoc* doc);

    QAction* ImportAction() const { return import_; }
    QAction* ExportDataAction() const { return exportData_; }
    QAction* ExportPictureAction() const { return exportPicture_; }
    QAction* CopyPictureAction() const { return copyPicture_; }
    QAction* RefineMarksAction() const { return refineMarks_; }
    QAction* RefineLimitAction() const { return refineLimit_; }
    QAction* KeepAspectAction() const { return keepAspect_; }
    QAction* MeasuredExtentAction() const { return measuredExtent_; }

    // The display area shown now and its client size.
    drawing::MapView ShownView() const;
    QSize ShownSize() const;
    // What 导出图片 and 复制图片 draw for a view at a size: the current area,
    // the refinement marks when they are on.
    PictureRequest RequestFor(drawing::MapView view, QSize size) const;

    // The steps of the commands without their dialogs (tests use them).
    bool ImportFile(const QString& path, QString* message);
    bool ExportData(const QString& path, QString* message);
    void CopyPicture();
    void SetRefineMarks(bool on);
    // 按比例显示 for the three maps on the screen (picture export follows).
    void SetKeepAspect(bool on);
    // 只显示测量范围: the three maps over the measured extent of the current
    // area only (off at every start; picture export keeps the frame from 0).
    void SetMeasuredExtent(bool on);
    void SetRefineLimit(int limit);
    int RefineLimitValue() const { return limit_; }

    // Tests replace the file dialogs: given the proposed path, return the
    // chosen one (empty for cancel).
    std::function<QString(const QString&)> choosePicturePath;
    // And the 单位 dialog of an import whose units must be asked: the units
    // chosen, or nothing for cancel.
    std::function<std::optional<std::pair<PositionUnit, ValueUnit>>(const UnitQuestion&)> chooseUnits;

private:
    void OnImport();
    void OnExportData();
    void OnExportPicture();
    void OnRefineLimit();
    void ApplyRefineSettings();

    CMainFrame* frame_;
    CKelvoraDoc* doc_;
    QAction* import_;
    QAction* exportData_;
    QAction* exportPicture_;
    QAction* keepAspect_;
    QAction* measuredExtent_;
    QAction* copyPicture_;
    QAction* refineMarks_;
    QAction* refineLimit_;
    int limit_;
};

}  // namespace kelvora::ui
