// What a change of the keyboard mapping costs a running program: the main window of the real
// program, with the demo document open and locked, beside a bare Qt window (a line edit), both
// this program again in a process of its own (--orva-window, --bare-window) on one display.
// Every change reaches both at once; each is then pinged twice (_NET_WM_PING, answered from the
// main thread's event processing, so the answer comes once the change is handled and what it
// posted has run), and the time from the change to the second answer and the main thread's CPU
// time are taken for each. The changes:
//   BM_RemapSpareKey  one spare key code bound to another letter, as a typing tool does twice
//                     for each letter that the layout lacks (the core MappingNotify and XKB's
//                     map notification)
//   BM_SwitchLayout   the layout replaced, us and ru in turn, by setxkbmap (XKB's new keyboard)
//   BM_PingOnly       no change: the floor of the two pings
// The manual time is the main window's; bare_ms is the bare window's, the *_cpu_ms the main
// threads' CPU time per change. Runs on the display of DISPLAY (whose layout and spare key are
// put back at the end), else on an Xvfb (and openbox, when installed) of its own; the program
// folder is the build's, linked into a temporary folder with a fresh demo database.
#include "foundation/ZelLocalTime.h"
#include "foundation/ZelQtTranslation.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRuntimeFolder.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/tabs/ZelProjectForm.h"
#include "tests/workspace/peer/ZelDemoDocumentTab.h"

#include "ZelBenchInstallation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// The two windows measured, each in a process of its own

void announce(QWidget *window)
{
    std::printf("WINDOW %llu\n", static_cast<unsigned long long>(window->winId()));
    std::fflush(stdout);
}

int runBareWindow(int argc, char **argv)
{
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto *edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.resize(800, 600);
    window.show();
    edit->setFocus();
    QTimer::singleShot(0, &window, [&window] { announce(&window); });
    return app.exec();
}

// Nothing modal waits for a user.
class TNoBoxes : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &text, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton d) override
    {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(text.simplified()));
        return d;
    }
    int ExecModal(QDialog *) override { return 0; }
};

// As orva's entry point runs, on the given program folder; once the main window is up, the demo
// document opens in it and is locked for editing.
int runOrvaWindow(int argc, char **argv, const QString &programDir)
{
    ZelWatchTerminationSignals();
    ZelEnsureRuntimeFolder();
    ZelKeepLocalTimeZone();
    TZelApplication app(argc, argv);
    ZelLoadQtTranslation();
    SetZelUi(std::make_unique<TNoBoxes>());
    int exitCode = 0;
    {
        auto kernel = std::make_unique<TZelORVAKernel>(&app);
        kernel->SetProgramDir(programDir);
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        kernel->RequiredFonts.clear(); // the drawing standard's font is not installed here
        exitCode = kernel->Run([] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            auto *poll = new QTimer(form);
            QObject::connect(poll, &QTimer::timeout, form, [form, poll] {
                if (!form->isVisible())
                    return;
                poll->stop();
                TZelProjectForm *work = form->ProjectForm();
                TZelTabSheet *tab = ZelOpenDemoDocumentTab(work);
                if (!tab || !work->LockTab(tab)) {
                    std::printf("NOT OPENED\n");
                    std::fflush(stdout);
                    return;
                }
                announce(form);
            });
            poll->start(10);
            return form;
        });
    }
    ZelFirebirdShutdown();
    return exitCode;
}

// ---------------------------------------------------------------------------------------------
// The display, the installation and the two programs

QProcess *g_xvfb = nullptr;
QProcess *g_manager = nullptr;
QTemporaryDir *g_program = nullptr;
QString g_display;
QString g_self;

bool startXvfb()
{
    g_xvfb = new QProcess;
    g_xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!g_xvfb->waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!g_xvfb->canReadLine() && timer.elapsed() < 10000 && g_xvfb->state() == QProcess::Running)
        g_xvfb->waitForReadyRead(100);
    bool number = false;
    const int display = QString::fromLatin1(g_xvfb->readLine()).trimmed().toInt(&number);
    if (!number)
        return false;
    g_display = QStringLiteral(":%1").arg(display);
    qputenv("DISPLAY", g_display.toLatin1());
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        g_manager = new QProcess;
        g_manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        g_manager->start(QStringLiteral("openbox"), {});
        g_manager->waitForStarted(5000);
        QThread::msleep(500);
    }
    return true;
}

void stop(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(15000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

// The build's program folder, its files linked, with a demo database and settings of its own.
bool makeInstallation()
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-keymap-XXXXXX")));
    return ZelBenchLinkInstallation(QStringLiteral(ZEL_PROGRAM_DIR), *g_program);
}

struct TMeasured
{
    QProcess Process;
    xcb_window_t Window = 0;
    pid_t Pid = 0;
};

TMeasured *g_orva = nullptr;
TMeasured *g_bare = nullptr;

// Starts this program in a mode and waits for the window it announces.
bool startMeasured(TMeasured &m, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m.Process.setProcessEnvironment(env);
    m.Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m.Process.start(g_self, arguments);
    if (!m.Process.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000 && m.Process.state() == QProcess::Running) {
        if (!m.Process.canReadLine()) {
            m.Process.waitForReadyRead(100);
            continue;
        }
        const QString line = QString::fromUtf8(m.Process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("WINDOW "))) {
            m.Window = xcb_window_t(line.mid(7).toULongLong());
            m.Pid = pid_t(m.Process.processId());
            return m.Window != 0;
        }
        std::fprintf(stderr, "%s\n", qUtf8Printable(line));
        if (line.startsWith(QLatin1String("NOT ")))
            return false;
    }
    return false;
}

// The main thread's time on a CPU so far, in seconds.
double mainThreadCpu(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() / 1e9;
}

// ---------------------------------------------------------------------------------------------
// The X side: changes of the mapping and the pings

class TXProbe
{
public:
    bool Open()
    {
        m_c = xcb_connect(qPrintable(g_display), nullptr);
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        // The answers go to the root for those that watch its structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // The spare key code: the highest one bound to nothing, as typing tools take.
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map =
            xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, uint8_t(first), uint8_t(count)), nullptr);
        if (!map)
            return false;
        m_perKeycode = map->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = count - 1; k >= 0 && m_spare == 0; --k) {
            bool empty = true;
            for (int i = 0; i < m_perKeycode; ++i)
                empty = empty && syms[k * m_perKeycode + i] == 0;
            if (empty)
                m_spare = uint8_t(first + k);
        }
        free(map);
        return m_spare != 0 && m_protocols && m_ping;
    }
    ~TXProbe()
    {
        if (!m_c)
            return;
        if (m_spare)
            bind(0);
        xcb_disconnect(m_c);
    }

    // Binds the spare key code to a letter (0 unbinds it) and waits until the server has done
    // it, so that every client has the notification queued.
    void bind(xcb_keysym_t keysym)
    {
        std::vector<xcb_keysym_t> syms(m_perKeycode, keysym);
        xcb_change_keyboard_mapping(m_c, 1, m_spare, m_perKeycode, syms.data());
        sync();
    }
    void sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    // Pings both windows twice, in the order given; the seconds from now to each one's second
    // answer, or -1 for one that did not answer within 10 s.
    void pingTwice(const std::vector<TMeasured *> &order, std::vector<double> &seconds)
    {
        const auto start = TClock::now();
        seconds.assign(order.size(), -1);
        for (int round = 0; round < 2; ++round) {
            std::vector<uint32_t> tokens;
            for (TMeasured *m : order) {
                tokens.push_back(++m_token);
                ping(m->Window, tokens.back());
            }
            xcb_flush(m_c);
            std::vector<bool> answered(order.size(), false);
            size_t open = order.size();
            while (open > 0) {
                const uint32_t token = waitForPong(start);
                if (token == 0)
                    return;
                for (size_t i = 0; i < order.size(); ++i) {
                    if (!answered[i] && tokens[i] == token) {
                        answered[i] = true;
                        --open;
                        if (round == 1)
                            seconds[i] = std::chrono::duration<double>(TClock::now() - start).count();
                    }
                }
            }
        }
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    void ping(xcb_window_t window, uint32_t token)
    {
        xcb_client_message_event_t e = {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = m_protocols;
        e.data.data32[0] = m_ping;
        e.data.data32[1] = token; // the time stamp field, handed back unchanged
        e.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&e));
    }
    // The token of the next answer on the root, 0 after 10 s from start.
    uint32_t waitForPong(TClock::time_point start)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                uint32_t token = 0;
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (m->window == m_root && m->type == m_protocols && m->data.data32[0] == m_ping)
                        token = m->data.data32[1];
                }
                free(event);
                if (token)
                    return token;
            }
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
            if (waited >= 10000 || xcb_connection_has_error(m_c))
                return 0;
            pollfd fd = {xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(10000 - waited));
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    uint8_t m_spare = 0;
    int m_perKeycode = 0;
    uint32_t m_token = 0;
};

TXProbe *g_probe = nullptr;

// One change and the pings, for both windows, the order varied by the iteration; the manual time
// is the main window's.
template <typename Change>
void measure(benchmark::State &state, Change change)
{
    double bareSeconds = 0;
    double orvaCpu = 0;
    double bareCpu = 0;
    double slowest = 0;
    int64_t n = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        const bool orvaFirst = n % 2 == 0;
        const std::vector<TMeasured *> order = orvaFirst ? std::vector<TMeasured *>{g_orva, g_bare}
                                                         : std::vector<TMeasured *>{g_bare, g_orva};
        const double orvaBefore = mainThreadCpu(g_orva->Pid);
        const double bareBefore = mainThreadCpu(g_bare->Pid);
        if (!change(n)) {
            state.SkipWithError("the change could not be made");
            break;
        }
        g_probe->pingTwice(order, seconds);
        const double orva = seconds[orvaFirst ? 0 : 1];
        const double bare = seconds[orvaFirst ? 1 : 0];
        if (orva < 0 || bare < 0) {
            state.SkipWithError("a window did not answer within 10 s");
            break;
        }
        orvaCpu += mainThreadCpu(g_orva->Pid) - orvaBefore;
        bareCpu += mainThreadCpu(g_bare->Pid) - bareBefore;
        bareSeconds += bare;
        slowest = std::max(slowest, orva);
        state.SetIterationTime(orva);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["bare_ms"] = 1000 * bareSeconds / double(n);
    state.counters["orva_cpu_ms"] = 1000 * orvaCpu / double(n);
    state.counters["bare_cpu_ms"] = 1000 * bareCpu / double(n);
    state.counters["slowest_ms"] = 1000 * slowest;
}

void BM_RemapSpareKey(benchmark::State &state)
{
    // Two letters in turn, as "а" and "б" typed in a layout without them.
    measure(state, [](int64_t n) {
        g_probe->bind(n % 2 == 0 ? 0x6c1 : 0x6c2);
        return true;
    });
}

QString g_setxkbmap;

void BM_SwitchLayout(benchmark::State &state)
{
    if (g_setxkbmap.isEmpty()) {
        state.SkipWithError("needs setxkbmap (package x11-xkb-utils)");
        return;
    }
    measure(state, [](int64_t n) {
        const bool done = QProcess::execute(g_setxkbmap, {n % 2 == 0 ? QStringLiteral("ru") : QStringLiteral("us")}) == 0;
        g_probe->sync();
        return done;
    });
}

void BM_PingOnly(benchmark::State &state)
{
    measure(state, [](int64_t) { return true; });
}

// The layout the display had, put back at the end when it is not ours.
QStringList layoutNow()
{
    QProcess query;
    query.start(g_setxkbmap, {QStringLiteral("-query")});
    query.waitForFinished(10000);
    QStringList restore;
    for (const QString &line : QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (key == QLatin1String("layout") || key == QLatin1String("variant") || key == QLatin1String("model"))
            restore << QStringLiteral("-") + key << value;
        else if (key == QLatin1String("options"))
            restore << QStringLiteral("-option") << QString() << QStringLiteral("-option") << value;
    }
    return restore;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--orva-window") == 0)
        return runOrvaWindow(argc, argv, QString::fromLocal8Bit(argv[2]));
    g_self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    g_display = qEnvironmentVariable("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool ownDisplay = g_display.isEmpty();
    if (ownDisplay && !startXvfb()) {
        std::fprintf(stderr, "No X display: Xvfb did not start\n");
        return 1;
    }
    g_setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
    const QStringList layout = g_setxkbmap.isEmpty() || ownDisplay ? QStringList() : layoutNow();
    int result = 1;
    if (!makeInstallation()) {
        std::fprintf(stderr, "The program folder could not be linked\n");
    } else {
        g_orva = new TMeasured;
        g_bare = new TMeasured;
        g_probe = new TXProbe;
        if (!g_probe->Open())
            std::fprintf(stderr, "No spare key code or atoms on %s\n", qPrintable(g_display));
        else if (!startMeasured(*g_bare, {QStringLiteral("--bare-window")}))
            std::fprintf(stderr, "The bare window did not come up\n");
        else if (!startMeasured(*g_orva, {QStringLiteral("--orva-window"), g_program->path()}))
            std::fprintf(stderr, "The main window with the document did not come up\n");
        else {
            benchmark::RegisterBenchmark("BM_PingOnly", BM_PingOnly)
                ->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_RemapSpareKey", BM_RemapSpareKey)
                ->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_SwitchLayout", BM_SwitchLayout)
                ->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            result = 0;
        }
        delete g_probe;
        if (!layout.isEmpty())
            QProcess::execute(g_setxkbmap, layout);
        for (TMeasured *m : {g_orva, g_bare}) {
            if (m->Process.state() != QProcess::NotRunning)
                ::kill(pid_t(m->Process.processId()), SIGTERM);
            if (!m->Process.waitForFinished(15000)) {
                m->Process.kill();
                m->Process.waitForFinished(5000);
            }
            delete m;
        }
    }
    delete g_program;
    stop(g_manager);
    stop(g_xvfb);
    delete g_manager;
    delete g_xvfb;
    return result;
}
