#pragma once
// The launcher program: its names, icon and fonts, and the launcher
// window run as the main window; the program ends when the window closes.

#include <QString>

namespace kelvora::launcher {

class CLauncherApp {
public:
    // Sets the application's names, icon and fonts (a QApplication exists).
    void InitInstance();
    // Shows the launcher window until it closes; returns the exit code.
    int Run(const QString& suiteFolder = QString());
};

// Maps "宋体" to an installed Song-style face (for the About dialog and
// messages) and sets the program's font to it at 9 points.
void SetUpLauncherFonts();

}  // namespace kelvora::launcher
