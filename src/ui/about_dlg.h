#pragma once
// "关于软件": the program's icon, name and version, and the maker's lines
// from the settings (empty lines are left out).

#include <QDialog>

namespace kelvora::ui {

class AppSettings;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    CAboutDlg(const AppSettings& settings, QWidget* parent = nullptr);
};

}  // namespace kelvora::ui
