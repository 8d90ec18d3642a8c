#pragma once
// "关于 Pivona": the launcher's icon, its own version line and 确定.

#include <QDialog>

namespace kelvora::launcher {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kelvora::launcher
