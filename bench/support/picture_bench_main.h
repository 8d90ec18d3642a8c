#pragma once
// main() of the picture benchmarks: offscreen unless a platform is asked
// for, with the fonts the pictures are drawn in.

#include "drawing_fonts.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace kelvora::bench {

inline int RunPictureBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    drawing::InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kelvora::bench
