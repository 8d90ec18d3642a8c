// Kelvora: the desktop program.
#include "allocator_tuning.h"
#include "kelvora_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    kelvora::TuneAllocatorForLargeSurveys();
    QApplication qapp(argc, argv);
    // Declared after qapp and so destroyed before it: the frame's widgets need a living
    // QApplication.
    kelvora::ui::CKelvoraApp app;
    int code = 0;
    // On Exit neither the event loop nor the launcher starts.
    if (app.InitInstance(QApplication::arguments(), true, &code) == kelvora::ui::CKelvoraApp::StartResult::Exit)
        return code;
    return app.ExitInstance(QApplication::exec());
}
