// The start of the real program, from its exec to its main window mapped on the X server,
// less the start window's designed one-second pause, beside a bare Qt window started the same
// way (this program again, with --bare-window). Each start ends by the termination signal,
// which the program handles as a close. Runs on the display of DISPLAY, else on an Xvfb of its
// own; the program folder is the build's, linked into a temporary folder with a fresh demo
// database.
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaProduct.h"

#include "ZelBenchInstallation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace {

constexpr double kDesignedPause = 1.0;

QTemporaryDir *g_program = nullptr;
QProcess *g_xvfb = nullptr;
QString g_display;
QString g_self;

// A free display number's Xvfb, kept for the run.
bool startXvfb()
{
    for (int n = 170; n < 200; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        g_display = QStringLiteral(":%1").arg(n);
        g_xvfb = new QProcess;
        g_xvfb->start(QStringLiteral("Xvfb"), {g_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!g_xvfb->waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
            QThread::msleep(50);
        return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
    }
    return false;
}

// The build's program folder, its files linked, with a demo database and settings of its own.
bool makeInstallation()
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-programstart-XXXXXX")));
    return ZelBenchLinkInstallation(QStringLiteral(ZEL_PROGRAM_DIR), *g_program);
}

// Seconds from the start of the program to the map of its first window named title (any
// named window when title is empty), or -1.
double startToMapped(const QString &program, const QStringList &arguments, const QString &title)
{
    xcb_connection_t *x = xcb_connect(qPrintable(g_display), nullptr);
    if (xcb_connection_has_error(x))
        return -1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 12, "_NET_WM_NAME"), nullptr);
    const xcb_atom_t netName = atom ? atom->atom : XCB_ATOM_WM_NAME;
    free(atom);
    xcb_flush(x);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = std::chrono::steady_clock::now();
    process.start(program, arguments);
    double mapped = -1;
    QElapsedTimer limit;
    limit.start();
    while (mapped < 0 && limit.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        xcb_generic_event_t *event = xcb_poll_for_event(x);
        if (!event) {
            QThread::usleep(200);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto when = std::chrono::steady_clock::now();
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                x, xcb_get_property(x, 0, window, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
            const QString shown = name ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name)),
                                                           xcb_get_property_value_length(name))
                                       : QString();
            free(name);
            if (qEnvironmentVariableIsSet("ZEL_BENCH_TRACE"))
                std::fprintf(stderr, "mapped \"%s\"\n", qPrintable(shown));
            if (title.isEmpty() ? !shown.isEmpty() : shown == title)
                mapped = std::chrono::duration<double>(when - start).count();
        }
        free(event);
    }
    xcb_disconnect(x);
    if (mapped < 0 && process.state() == QProcess::NotRunning)
        std::fprintf(stderr, "%s ended with %d before its window\n", qPrintable(program), process.exitCode());
    if (process.state() != QProcess::NotRunning) {
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return mapped;
}

QString mainWindowTitle()
{
    TZelORVAKernel kernel;
    kernel.SetProgramDir(g_program->path());
    ZelOrvaSetIdentity(kernel);
    return kernel.BuildCaption();
}

void BM_ProgramStartBeyondThePause(benchmark::State &state)
{
    const QString program = g_program->filePath(QStringLiteral("orva"));
    const QString title = mainWindowTitle();
    double slowest = 0;
    for (auto _ : state) {
        const double seconds = startToMapped(program, {}, title);
        if (seconds < 0) {
            state.SkipWithError("the main window was not mapped within 30 s");
            break;
        }
        state.SetIterationTime(seconds - kDesignedPause);
        slowest = std::max(slowest, seconds - kDesignedPause);
    }
    state.counters["slowest_ms"] = 1000 * slowest;
}

void BM_BareQtWindowStart(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = startToMapped(g_self, {QStringLiteral("--bare-window")}, QString());
        if (seconds < 0) {
            state.SkipWithError("the bare window was not mapped within 30 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0) {
        // The reference: a Qt program that shows one window, ended by the signal.
        std::signal(SIGTERM, [](int) { std::_Exit(0); });
        QApplication app(argc, argv);
        QWidget window;
        window.setWindowTitle(QStringLiteral("bare"));
        window.resize(800, 600);
        window.show();
        return app.exec();
    }
    g_self = QString::fromLocal8Bit(argv[0]);
    if (g_self.indexOf(QLatin1Char('/')) >= 0)
        g_self = QFileInfo(g_self).absoluteFilePath();
    const QString display = qEnvironmentVariable("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_display = display;
    if (g_display.isEmpty() && !startXvfb()) {
        std::fprintf(stderr, "No X display: Xvfb did not start\n");
        return 1;
    }
    if (!makeInstallation()) {
        std::fprintf(stderr, "The program folder could not be linked\n");
        return 1;
    }
    // Interleaved: a start of each, in turn, so that the machine's load falls on both alike.
    benchmark::RegisterBenchmark("BM_ProgramStartBeyondThePause", BM_ProgramStartBeyondThePause)
        ->UseManualTime()->Iterations(1)->Repetitions(8)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareQtWindowStart", BM_BareQtWindowStart)
        ->UseManualTime()->Iterations(1)->Repetitions(8)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_program;
    if (g_xvfb) {
        g_xvfb->terminate();
        g_xvfb->waitForFinished(5000);
        delete g_xvfb;
    }
    return 0;
}
