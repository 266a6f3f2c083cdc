#pragma once
// The main of a benchmark that needs widgets: an offscreen application object around the run.
#include "foundation/ZelLocalTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>
#include <vector>

// What a benchmark keeps between runs and must free while the application object still lives
// (widgets above all), run in reverse order once the benchmarks are done.
inline std::vector<std::function<void()>> &ZelBenchReleases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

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
    auto &releases = ZelBenchReleases();
    while (!releases.empty()) {
        auto release = std::move(releases.back());
        releases.pop_back();
        release();
    }
    return 0;
}
