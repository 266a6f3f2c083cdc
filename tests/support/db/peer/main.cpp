// A second process on a test database, so that tests see what another running copy of the
// program sees. Commands (one per run), answering on stdout:
//   hold <db> <sql>     runs the statement in a writing transaction, says READY, keeps the
//                       transaction until a line arrives on stdin, then commits when the line
//                       is COMMIT and rolls back otherwise
//   keep <db> <script>  runs the script (committed), says READY, then keeps its attachment
//                       until a line arrives on stdin (or the process is killed)
//   post <db> <event>   posts the event and commits, says DONE
//   listen <db> <event> registers the event, says READY, then EVENT <name> <count> when it
//                       arrives (or TIMEOUT after 30 s)
//   fill <db> <folder>  as the program of that program folder does: the engine root there and
//                       the lock folder the environment gives; inserts 1000 rows into FILLED (ID BIGINT), one
//                       committed transaction each, says DONE
//   end <db> <sql>      runs the statement, closes the connection, shuts the engine down and
//                       says THREADS and the names of the threads the process still has
//   churn <db> <n>      n times: registers the project manager's events and frees the monitor
//                       at once (the engine answers a registration at once, so its answer often
//                       comes while the monitor goes); then waits until every callback is
//                       freed, detaches and says DONE <n>
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelFbApi.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

std::unique_ptr<TZelConnection> connect(const QString &path, const QString &programDir = {})
{
    if (programDir.isEmpty())
        TZelTestDatabase::InitEngine();
    else
        ZelFirebirdSetRoot(QDir(programDir).filePath(QStringLiteral("firebird")));
    return ZelPeerConnect(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString &command = args[1];
    try {
        const bool fill = command == QStringLiteral("fill");
        auto c = connect(args[2], fill ? args[3] : QString());
        if (fill) {
            const qint64 first = qint64(QCoreApplication::applicationPid()) * 10000;
            for (qint64 i = 0; i < 1000; ++i) {
                TZelDbOperation op(c.get(), TZelTransaction::Writing);
                op.Query().SetSQL(QStringLiteral("insert into FILLED (ID) values (:ID)"));
                op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(first + i);
                op.Query().ExecSQL();
                op.Commit();
            }
            ZelPeerSay(QStringLiteral("DONE"));
            return 0;
        }
        if (command == QStringLiteral("hold")) {
            TZelDbOperation op(c.get(), TZelTransaction::Writing);
            op.Query().SetSQL(args[3]);
            op.Query().ExecSQL();
            ZelPeerSay(QStringLiteral("READY"));
            if (ZelPeerWaitForLine() == "COMMIT") {
                op.Commit();
                ZelPeerSay(QStringLiteral("COMMITTED"));
            }
            return 0;
        }
        if (command == QStringLiteral("keep")) {
            TZelSqlScript(c.get()).Execute(args[3]);
            ZelPeerSay(QStringLiteral("READY"));
            ZelPeerWaitForLine();
            return 0;
        }
        if (command == QStringLiteral("post")) {
            TZelSqlScript(c.get()).Execute(
                QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN POST_EVENT '%1'; END^\n").arg(args[3]));
            ZelPeerSay(QStringLiteral("DONE"));
            return 0;
        }
        if (command == QStringLiteral("end")) {
            {
                TZelDbOperation op(c.get(), TZelTransaction::Reading);
                op.Query().SetSQL(args[3]);
                op.Query().Open();
            }
            c.reset();
            ZelFirebirdShutdown();
            QStringList names;
            for (const QString &t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
                if (comm.open(QIODevice::ReadOnly))
                    names << QString::fromUtf8(comm.readAll()).trimmed();
            }
            ZelPeerSay(QStringLiteral("THREADS %1").arg(names.join(QLatin1Char(' '))));
            return 0;
        }
        if (command == QStringLiteral("churn")) {
            const QStringList names = {QStringLiteral("OBJ_AD"),    QStringLiteral("OBJ_AI"),   QStringLiteral("OBJ_AU"),
                                       QStringLiteral("OBJ_DEL"),   QStringLiteral("OBJ_DOC"),  QStringLiteral("OBJ_EDIT"),
                                       QStringLiteral("OBJ_RESTORE"), QStringLiteral("LINKS"), QStringLiteral("DOC_AD"),
                                       QStringLiteral("DOC_AU"),    QStringLiteral("DOC_DEL"),  QStringLiteral("DOC_EDIT"),
                                       QStringLiteral("DOC_RESTORE"), QStringLiteral("EQUIPMENT")};
            const int cycles = args[3].toInt();
            for (int i = 0; i < cycles; ++i) {
                {
                    TZelEventMonitor monitor(c.get(), names);
                    monitor.Register();
                }
                // Now and then the answers that came are taken, as the message loop would.
                if (i % 16 == 0)
                    QCoreApplication::processEvents();
            }
            // Every callback the engine can no longer call is freed while the connection stays:
            // nothing waits for the last detach.
            QDeadlineTimer freed(20000);
            while (ZelFb::RetiredCount() > 0 && !freed.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const int left = ZelFb::RetiredCount();
            c->Close();
            ZelPeerSay(left == 0 ? QStringLiteral("DONE %1").arg(cycles)
                                 : QStringLiteral("DONE %1, %2 retired left").arg(cycles).arg(left));
            return 0;
        }
        if (command == QStringLiteral("listen")) {
            TZelEventMonitor monitor(c.get(), {args[3]});
            QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int count) {
                ZelPeerSay(QStringLiteral("EVENT %1 %2").arg(name).arg(count));
                app.quit();
            });
            monitor.Register();
            // Ready only once the starting counts are in, or the awaited event may be among them.
            QDeadlineTimer armed(10000);
            while (!monitor.Armed() && !armed.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ZelPeerSay(monitor.Armed() ? QStringLiteral("READY") : QStringLiteral("NOT ARMED"));
            QTimer::singleShot(30000, [&] {
                ZelPeerSay(QStringLiteral("TIMEOUT"));
                app.quit();
            });
            app.exec();
            return 0;
        }
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return 2;
}
