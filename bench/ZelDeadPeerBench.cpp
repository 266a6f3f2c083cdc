// A copy of the program is killed (SIGKILL) right after it locked one document, marked another
// open and changed a third; then the copy that kept running makes its first move on a database
// of 60,000 documents: the lock check with the lock (the lock is taken), the delete check with
// the move into the recycle bin (the row goes), the status change's check, lock and status
// read, and a list reload of 1,000 documents. Each iteration kills a fresh copy, so each
// figure is a first move after a death. Beside them the same moves when the other copy ended
// normally: the fast way to the same rows.
#include "data/ZelDBDocument.h"
#include "kernel/ZelConnect.h"

#include "ZelBenchDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kDocuments = 60000;
constexpr int kList = 1000;

TZelConnection *g_conn = nullptr;
TZelDBDocument *g_docs = nullptr;
QString g_path;
qint64 g_next = 0; // the next document no copy has touched yet

qint64 readKey(TZelConnection *connection, const QString &sql)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    return op.Query().Fields(0).AsLargeInt();
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("deadpeer");
    g_path = g_conn->DatabaseName();
    g_docs = new TZelDBDocument(g_conn, QDir::temp().filePath(QStringLiteral("zel-deadpeer-local")));
    ZelBenchExec(g_conn, QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) values (null, 'bench', 'Замер')"));
    ZelBenchExec(g_conn, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) select null, EMP_UK from EMPLOYEES"));
    ZelBenchExec(g_conn, QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('ТП', 'Технологический процесс', 1)"));
    ZelBenchExec(g_conn, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                                        "  WHILE (I < %1) DO BEGIN\n"
                                        "    INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (NULL, 'ТП', 'ТП-' || :I, 'Деталь ' || :I);\n"
                                        "    I = I + 1;\n"
                                        "  END\n"
                                        "END")
                             .arg(kDocuments));
    g_next = readKey(g_conn, QStringLiteral("select min(DOC_UK) from DOC"));
}

// The other copy: attaches as the program does, locks document k, marks k + 1 open and renames
// k + 2, says READY and waits to be killed (or told to end).
int victim(const QString &path, qint64 key)
{
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT));
    TZelConnection c;
    c.SetDatabaseName(path);
    c.SetUserName(QStringLiteral("ZELUSR"));
    c.Open();
    ZelBenchExec(&c, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) select null, EMP_UK from EMPLOYEES"));
    const TZelDBDocument docs(&c, QDir::temp().filePath(QStringLiteral("zel-deadpeer-local")));
    docs.Lock(key);
    docs.AddOpenMark(QStringLiteral("ТП"), key + 1);
    docs.Rename(QStringLiteral("ТП-Н%1").arg(key + 2), QStringLiteral("Переименована"), key + 2);
    std::printf("READY\n");
    std::fflush(stdout);
    std::getchar();
    return 0;
}

// Starts the other copy on three fresh documents; kills it, or lets it end. Returns the first.
qint64 otherCopy(bool killed)
{
    const qint64 key = g_next;
    g_next += 3;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--victim"), g_path, QString::number(key)});
    while (!p.canReadLine())
        if (!p.waitForReadyRead(60000))
            std::abort();
    if (killed) {
        p.kill();
    } else {
        p.write("\n");
        p.closeWriteChannel();
    }
    p.waitForFinished(60000);
    return key;
}

// A move that did not get what the user asked for is counted beside its time.
int g_refused = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "not as expected: %s\n", what);
        ++g_refused;
    }
}

void lockCheck(qint64 key)
{
    check(!g_docs->IsLocked(QStringLiteral("ТП"), key), "the dead copy's lock is gone");
    check(g_docs->Lock(key), "the lock is taken");
}

void deleteCheck(qint64 key)
{
    if (g_docs->IsOpen(key + 1))
        check(false, "the dead copy's open mark is gone");
    else
        check(g_docs->MarkDeleted(key + 1), "the document goes into the bin");
}

void statusChange(qint64 key)
{
    check(!g_docs->IsLocked(QStringLiteral("ТП"), key + 2), "the renamed document is free");
    check(g_docs->Lock(key + 2), "the status lock is taken");
    QString status;
    g_docs->GetStatus(key + 2, status);
    g_docs->Unlock(key + 2);
}

void listReload(qint64 key)
{
    TZelDbOperation op(g_conn, TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select first %1 d.DOC_UK, d.DOC_ID, d.DOC_NAME, e.EMP_UK from DOC d "
                                     "left join DOC_EDIT e on e.DOC_UK = d.DOC_UK "
                                     "where d.IS_DELETED = 0 and d.DOC_UK >= %2 order by d.DOC_UK")
                          .arg(kList)
                          .arg(key));
    op.Query().Open();
    int rows = 0;
    for (; !op.Query().Eof(); op.Query().Next())
        ++rows;
    check(rows == kList, "the list is whole");
}

template <void (*Move)(qint64)>
void BM_FirstMoveAfterAKill(benchmark::State &state)
{
    const bool killed = state.range(0) != 0;
    g_refused = 0;
    for (auto _ : state) {
        const qint64 key = otherCopy(killed);
        QElapsedTimer clock;
        clock.start();
        Move(key);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["refused"] = g_refused;
    state.SetLabel(killed ? "after a kill" : "after a normal end");
}

BENCHMARK_TEMPLATE(BM_FirstMoveAfterAKill, lockCheck)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstMoveAfterAKill, deleteCheck)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstMoveAfterAKill, statusChange)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstMoveAfterAKill, listReload)->Arg(1)->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--victim")
        return victim(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
