#pragma once
// The main of a benchmark that needs widgets: an offscreen application object around the run.
#include "foundation/ZelLocalTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

inline int ZelRunWidgetBenchmarks(int argc, char **argv, const std::function<void()> &prepare = {})
{
    ZelKeepLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
