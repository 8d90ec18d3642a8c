// Pivona: the suite's launcher.
#include "launcher_app.h"

#include <QApplication>

// Creates the QApplication first, since fonts, icon and window need it.
int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    kelvora::launcher::CLauncherApp app;
    app.InitInstance();
    return app.Run();
}
