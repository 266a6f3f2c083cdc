// The start of the real program, from its exec to its main window mapped on the X server,
// less the start window's designed one-second pause, beside a bare Qt window started the same
// way (this program again, with --bare-window) and beside the engine's part of the start (this
// program again, with --engine-reference): its first attach, and the statements the start runs
// until its main window is mapped. Each start ends by the termination signal, which the program
// handles as a close. The starts run in rounds, one of each kind in turn; the figures are
// reported per kind afterwards. Runs on the display of DISPLAY, else on an Xvfb of its own; the
// program folder is the build's, linked into a temporary folder with a fresh demo database.
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaProduct.h"

#include "foundation/ZelException.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelFbApi.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelSecrets.h"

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

#include <algorithm>
#include <chrono>
#include <vector>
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

// The statements the start runs from its attach to its main window's map, in its order, as a
// statement trace of the start gives them; the first seven run before the start window's last
// second, the others within it.
struct TStartStatement
{
    const char *Sql;
    bool Writing;
    bool BeforeLastSecond;
};

const TStartStatement kStartStatements[] = {
    {"select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'", false, true},
    {"execute procedure CLEAN_GONE_LOGINS", true, true},
    {"execute procedure CLEAN_GONE_ATTACHMENTS", true, true},
    {"select * from GET_UPDATES (:UPD_UK_LAST,:APP_ID)", false, true},
    {"select first 1 EMP_UK, STAT_ID, EMP_HSH from EMPLOYEES where (upper(EMP_ID) = upper(:EMP_ID)) order by EMP_IND desc",
     false, true},
    {"INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) VALUES (NULL, :EMP_UK) RETURNING MON_ATTACH", true, true},
    {"select EMP_FULL from EMPLOYEES where (EMP_UK = :EMP_UK)", false, true},
    {"execute procedure ZEL_CLEAN_GONE_ATTACHMENTS", true, false},
    {"select * from ATTRS a", false, false},
    {"select v.ATTR_ID, v.ATTR_INDEX, v.ATTR_VALUE from ATTRS_VARIABLES v", false, false},
    {"select * from GET_OBJ_TYPES_ATTRS_RIGHTS", false, false},
    {"select * from GET_DOC_TYPES_ATTRS_RIGHTS", false, false},
    {"select * from REF_OKEI order by IS_DEFAULT desc, IS_USED desc, OKEI_ID", false, false},
    {"select * from REF_PURCHASING order by ORDER_", false, false},
    {"select * from OBJ_TYPES order by ORDER_", false, false},
    {"select * from DOC_TYPES order by ORDER_", false, false},
    {"select 1 MODE, t1.OT_ID TYPE_ID, t1.RIGHT_VIEW, t1.RIGHT_EDIT, t1.RIGHT_CH_STATUS, t1.RIGHT_PRINT, "
     "t1.RIGHT_EXPORT, t1.CATEGORY_UK, t1.CATEGORY_NAM from GET_OBJ_RIGHTS t1 union select 2 MODE, t2.DT_ID TYPE_ID, "
     "t2.RIGHT_VIEW, t2.RIGHT_EDIT, t2.RIGHT_CH_STATUS, t2.RIGHT_PRINT, t2.RIGHT_EXPORT, t2.CATEGORY_UK, "
     "t2.CATEGORY_NAM from GET_DOC_RIGHTS t2",
     false, false},
    {"select o.OKPD_II_ID, o.OKPD_II_NAME, o.OKPD_II_ID_PAR from REF_OKPD_II o", false, false},
    {"select SCHEME_FILE from TRANSFORM_SCHEMES where (SCHEME_FILE is not null) order by SCHEME_ID", false, false},
    {"select * from GET_ACTIONS_RIGHTS(:EMP_UK,:APP_ID)", false, false},
    {"select OT_ID, RIGHT_VIEW from GET_OBJ_RIGHTS", false, false},
    {"select OT_ID, RIGHT_VIEW from GET_OBJ_RIGHTS", false, false},
    {"select * from LINKS order by LINK_NAME", false, false},
    {"select * from ATTRS a order by a.ATTR_NAME", false, false},
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The references, in a process of their own started the same way as the program: the engine's
// attach alone (loading the engine included, as the program's first attach loads it), then on
// a connection of our layer the start's statements, each run and fetched to its end, and the
// login's password check of the stored form (which the start runs in a process of its own from
// the start of main on). Prints "attach-ms before-ms within-ms check-ms" (statements before and
// within the last second).
int runEngineReference(const QString &database, const QString &secretsFile, const QString &firebirdRoot)
{
    ZelFirebirdSetRoot(firebirdRoot);
    TZelSecrets secrets(secretsFile);
    secrets.Load();
    const QString user = QStringLiteral("ZelUsr");
    const QByteArray path = database.toUtf8();
    QByteArray dpb;
    {
        ZelFb::TStatus st;
        Firebird::IXpbBuilder *b = ZelFb::Util()->getXpbBuilder(st.get(), Firebird::IXpbBuilder::DPB, nullptr, 0);
        b->insertString(st.get(), isc_dpb_user_name, user.toUtf8().constData());
        b->insertString(st.get(), isc_dpb_password, secrets.DatabasePassword().toUtf8().constData());
        b->insertString(st.get(), isc_dpb_lc_ctype, "UTF8");
        dpb = QByteArray(reinterpret_cast<const char *>(b->getBuffer(st.get())), int(b->getBufferLength(st.get())));
        b->dispose();
        st.check();
    }
    ZelFb::Provider(); // the entry points, as the program has them before its attach
    const auto attachStart = std::chrono::steady_clock::now();
    ZelFb::TStatus st;
    Firebird::IAttachment *attachment = ZelFb::Attach(st, path, dpb);
    st.check();
    const double attachMs = msSince(attachStart);
    ZelFb::Detach(attachment);

    // Detached, the database is closed again: the statements find its metadata unread, as
    // the start's do, but for the first three, which the connection's open runs itself.
    TZelConnection c;
    c.SetDatabaseName(database);
    c.SetUserName(user);
    c.SetPassword(secrets.DatabasePassword());
    c.SetCharSet(QStringLiteral("UTF8"));
    c.Open();
    qint64 empUk = 0;
    qint64 monAttach = 0;
    QString stored;
    double ms[2] = {0, 0};
    for (const TStartStatement &s : kStartStatements) {
        const auto start = std::chrono::steady_clock::now();
        TZelDbOperation op(&c, s.Writing ? TZelTransaction::Writing : TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        q.SetSQL(QString::fromUtf8(s.Sql));
        for (const QString &name : q.ParamNames()) {
            if (name == QLatin1String("UPD_UK_LAST"))
                q.ParamByName(name).SetAsLargeInt(0);
            else if (name == QLatin1String("APP_ID"))
                q.ParamByName(name).SetAsString(QStringLiteral("ORVA"));
            else if (name == QLatin1String("EMP_ID"))
                q.ParamByName(name).SetAsString(QStringLiteral("Admin"));
            else if (name == QLatin1String("EMP_UK"))
                q.ParamByName(name).SetAsLargeInt(empUk);
        }
        if (QByteArray(s.Sql).startsWith("execute")) {
            q.ExecSQL();
        } else {
            // The employee's row and the login row made: what the later statements name.
            const QStringList employee{QStringLiteral("EMP_UK"), QStringLiteral("STAT_ID"), QStringLiteral("EMP_HSH")};
            for (q.Open(); !q.Eof(); q.Next()) {
                if (q.FieldNames() == employee) {
                    empUk = q.LargeIntAt(0);
                    stored = q.StringAt(2);
                } else if (q.FieldNames() == QStringList{QStringLiteral("MON_ATTACH")}) {
                    monAttach = q.LargeIntAt(0);
                }
            }
        }
        op.Commit();
        ms[s.BeforeLastSecond ? 0 : 1] += msSince(start);
    }
    // The login row, as the logout deletes it.
    TZelDbOperation op(&c, TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("delete from EMPLOYEES_LOGIN where MON_ATTACH = :MON_ATTACH"));
    op.Query().ParamByName(QStringLiteral("MON_ATTACH")).SetAsLargeInt(monAttach);
    op.Query().ExecSQL();
    op.Commit();
    const auto checkStart = std::chrono::steady_clock::now();
    if (!ZelPasswordMatches(stored, secrets.LoginPassword()))
        throw TZelException(QStringLiteral("The configured password does not match"));
    const double checkMs = msSince(checkStart);
    std::printf("%.3f %.3f %.3f %.3f\n", attachMs, ms[0], ms[1], checkMs);
    return 0;
}

// One round's figures, in milliseconds.
struct TRound
{
    double Start = -1;
    double CompareStart = -1;
    double Bare = -1;
    double Attach = -1;
    double StatementsBefore = -1;
    double StatementsWithin = -1;
    double PasswordCheck = -1;
};

std::vector<TRound> g_rounds;
QTemporaryDir *g_compare = nullptr;

bool engineReference(TRound &round)
{
    TZelORVAKernel kernel;
    kernel.SetProgramDir(g_program->path());
    ZelOrvaSetIdentity(kernel);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(g_self, {QStringLiteral("--engine-reference"), kernel.GetDatabasePath(), kernel.GetSecretsFileName(),
                           kernel.ProgramDir() + QStringLiteral("firebird")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    const QStringList figures = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
    if (figures.size() != 4)
        return false;
    round.Attach = figures[0].toDouble();
    round.StatementsBefore = figures[1].toDouble();
    round.StatementsWithin = figures[2].toDouble();
    round.PasswordCheck = figures[3].toDouble();
    return true;
}

// The rounds, each a start of every kind in turn, so that the machine's load falls on all alike.
bool runRounds(int count)
{
    const QString title = mainWindowTitle();
    for (int i = 0; i < count; ++i) {
        TRound round;
        round.Start = 1000 * (startToMapped(g_program->filePath(QStringLiteral("orva")), {}, title) - kDesignedPause);
        if (g_compare)
            round.CompareStart =
                1000 * (startToMapped(g_compare->filePath(QStringLiteral("orva")), {}, title) - kDesignedPause);
        round.Bare = 1000 * startToMapped(g_self, {QStringLiteral("--bare-window")}, QString());
        if (round.Start < 0 || round.Bare < 0 || (g_compare && round.CompareStart < 0)) {
            std::fprintf(stderr, "A window was not mapped within 30 s\n");
            return false;
        }
        if (!engineReference(round)) {
            std::fprintf(stderr, "The engine reference failed\n");
            return false;
        }
        g_rounds.push_back(round);
    }
    return true;
}

// Each repetition reports the next round's figure of one kind.
void reportRounds(benchmark::State &state, double TRound::*figure, size_t &next)
{
    const TRound &round = g_rounds.at(next++ % g_rounds.size());
    for (auto _ : state)
        state.SetIterationTime((round.*figure) / 1000);
    if (figure == &TRound::Start || figure == &TRound::CompareStart) {
        // The goal: beyond the bare window, at most 1.5 times the attach and the statements.
        const double beyond = round.*figure - round.Bare;
        state.counters["beyond_bare_ms"] = beyond;
        state.counters["to_refs"] = beyond / (round.Attach + round.StatementsBefore + round.StatementsWithin);
        state.counters["to_refs_before_last_second"] = beyond / (round.Attach + round.StatementsBefore);
        state.counters["to_password_check"] = beyond / round.PasswordCheck;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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
    if (argc == 5 && qstrcmp(argv[1], "--engine-reference") == 0) {
        try {
            return runEngineReference(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                      QString::fromLocal8Bit(argv[4]));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    g_self = QString::fromLocal8Bit(argv[0]);
    if (g_self.indexOf(QLatin1Char('/')) >= 0)
        g_self = QFileInfo(g_self).absoluteFilePath();
    // --rounds=N (8 by default); --compare=<program folder> starts that build's program too, in
    // the same rounds (an earlier tree's, for figures before and after a change).
    int rounds = 8;
    QString compare;
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (qstrncmp(argv[i], "--compare=", 10) == 0)
            compare = QString::fromLocal8Bit(argv[i] + 10);
        else
            args.push_back(argv[i]);
    }
    int benchArgc = int(args.size());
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
    if (!compare.isEmpty()) {
        g_compare = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-programstart-XXXXXX")));
        if (!ZelBenchLinkInstallation(QDir(compare).absolutePath(), *g_compare)) {
            std::fprintf(stderr, "The program folder %s could not be linked\n", qPrintable(compare));
            return 1;
        }
    }
    benchmark::Initialize(&benchArgc, args.data());
    if (!runRounds(rounds))
        return 1;
    const auto reg = [rounds](const char *name, double TRound::*figure) {
        auto next = std::make_shared<size_t>(0);
        benchmark::RegisterBenchmark(name, [figure, next](benchmark::State &state) { reportRounds(state, figure, *next); })
            ->UseManualTime()->Iterations(1)->Repetitions(rounds)->Unit(benchmark::kMillisecond);
    };
    reg("BM_ProgramStartBeyondThePause", &TRound::Start);
    if (g_compare)
        reg("BM_ComparedProgramStartBeyondThePause", &TRound::CompareStart);
    reg("BM_BareQtWindowStart", &TRound::Bare);
    reg("BM_EngineAttachReference", &TRound::Attach);
    reg("BM_StatementsBeforeLastSecondReference", &TRound::StatementsBefore);
    reg("BM_StatementsWithinLastSecondReference", &TRound::StatementsWithin);
    reg("BM_PasswordCheckReference", &TRound::PasswordCheck);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goal per round: the start beyond the bare window against the engine's part.
    std::vector<double> ratio, ratioBefore, toCheck, compareRatio;
    for (const TRound &r : g_rounds) {
        ratio.push_back((r.Start - r.Bare) / (r.Attach + r.StatementsBefore + r.StatementsWithin));
        ratioBefore.push_back((r.Start - r.Bare) / (r.Attach + r.StatementsBefore));
        toCheck.push_back((r.Start - r.Bare) / r.PasswordCheck);
        if (g_compare)
            compareRatio.push_back((r.CompareStart - r.Bare) / (r.Attach + r.StatementsBefore + r.StatementsWithin));
    }
    std::printf("Start beyond the bare window to attach + statements (goal at most 1.5): median %.2f (%.2f-%.2f); "
                "to attach + statements before the last second: median %.2f\n",
                median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), median(ratioBefore));
    // The login waits for the password check, which begins at the start of main: the start
    // cannot be mapped sooner than that check takes.
    std::printf("Start beyond the bare window to the password check alone: median %.2f (%.2f-%.2f)\n", median(toCheck),
                *std::min_element(toCheck.begin(), toCheck.end()), *std::max_element(toCheck.begin(), toCheck.end()));
    if (g_compare)
        std::printf("The compared program: median %.2f (%.2f-%.2f)\n", median(compareRatio),
                    *std::min_element(compareRatio.begin(), compareRatio.end()),
                    *std::max_element(compareRatio.begin(), compareRatio.end()));
    delete g_compare;
    delete g_program;
    if (g_xvfb) {
        g_xvfb->terminate();
        g_xvfb->waitForFinished(5000);
        delete g_xvfb;
    }
    return 0;
}
