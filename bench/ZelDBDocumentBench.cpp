// The document statements on a database of 10,000 documents with 3 revisions each: open the
// newest revision (statement to bytes in hand, and into a document), save a new revision,
// take and release an edit lock, list a project of 1,000 documents; beside them the raw
// anchors of the same run (a select by key, a blob select, an insert with commit) through
// the Firebird layer alone.
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaSchema.h"
#include "database/ZelDbScripts.h"
#include "document/ZelDocCore.h"
#include "kernel/ZelConnect.h"

#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Times document statements at two levels over one database: plain SQL through TZelDbOperation,
// and the same kind of work through TZelDBDocument, so that the cost of the data layer can be read
// from the difference. The runner calls prepare once, which fills the database and leaves the
// connection, the data layer and two keys in globals for the benchmarks. Only the first document
// is saved through the data layer; a block run inside the database copies its container to the
// rest. main frees the globals after the run, in the reverse order of their making.
constexpr int kDocuments = 10000;
// Used both to fill the project and to check the listing, so the two cannot drift apart.
constexpr int kProject = 1000;

QTemporaryDir *g_dir = nullptr;
TZelConnection *g_conn = nullptr;
TZelDBDocument *g_docs = nullptr;
// Key of the document made through the data layer. someDocument counts upward from it, so the
// documents made by the block must get the keys that follow without a gap.
qint64 g_firstDoc = 0;
qint64 g_project = 0;

void exec(const QString &sql, bool raw = false)
{
    TZelDbOperation op(g_conn, TZelTransaction::Writing);
    op.Query().SetParamCheck(!raw);
    op.Query().SetSQL(sql);
    op.Query().ExecSQL();
    op.Commit();
}

qint64 readKey(const QString &sql)
{
    TZelDbOperation op(g_conn, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    // Reads the first row without asking whether there is one, so the statement must give at least
    // one row.
    return op.Query().Fields(0).AsLargeInt();
}

void prepare()
{
    g_dir = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-docbench-XXXXXX")));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), g_dir->filePath(QStringLiteral("lock")));
    g_conn = new TZelConnection;
    ZelCreateDatabase(g_conn, g_dir->filePath(QStringLiteral("BENCH.FDB")), QStringLiteral("ZELUSR"));
    g_docs = new TZelDBDocument(g_conn, g_dir->filePath(QStringLiteral("Local")));
    exec(QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) values (null, 'bench', 'Замер')"));
    // Selects from EMPLOYEES, so the employee has to be stored first; with no employee it would
    // insert nothing and raise no error.
    exec(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) select null, EMP_UK from EMPLOYEES"));
    // The document type and the object type are stored before the documents and the object that
    // name them.
    exec(QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('ТП', 'Технологический процесс', 1)"));
    exec(QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('СБ', 'Сборка')"));
    // One real revision, made by the data layer, whose container every other revision shares.
    TZelDocCore doc;
    g_firstDoc = g_docs->AddDocument(QStringLiteral("ТП-0"), QStringLiteral("ТП"), QStringLiteral("Образец"));
    qint64 file = 0;
    for (int i = 0; i < 3; ++i) {
        // Zero before each save, so that the key of the previous revision is not handed on. After
        // the loop the variable holds the last revision's key, which the block below copies from.
        file = 0;
        g_docs->SaveRevision(file, doc, QStringLiteral("образец"), g_firstDoc);
    }
    exec(QStringLiteral(
             "EXECUTE BLOCK AS\n"
             "  DECLARE I INTEGER = 1; DECLARE R INTEGER; DECLARE D BIGINT; DECLARE F BIGINT;\n"
             "BEGIN\n"
             "  WHILE (I < %1) DO BEGIN\n"
             "    INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, LAST_VERSION, LAST_REVISION)\n"
             "      VALUES (NULL, 'ТП', 'ТП-' || :I, 'Деталь ' || :I, 0, 2) RETURNING DOC_UK INTO :D;\n"
             "    R = 0;\n"
             "    WHILE (R < 3) DO BEGIN\n"
             "      INSERT INTO DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION, REV_DESC, HASH)\n"
             "        VALUES (NULL, :D, 0, :R, 'замер', (SELECT HASH FROM DOC_FILES WHERE FILE_UK = %2))\n"
             "        RETURNING FILE_UK INTO :F;\n"
             "      INSERT INTO DOC_FILES_BLOB (FILE_UK, DOC_FILE) SELECT :F, DOC_FILE FROM DOC_FILES_BLOB WHERE FILE_UK = %2;\n"
             "      R = R + 1;\n"
             "    END\n"
             "    I = I + 1;\n"
             "  END\n"
             "END")
             .arg(kDocuments)
             .arg(file),
         true);
    // The project: one assembly owning 1,000 of the documents.
    exec(QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) values (null, 'СБ', 'ПР-1', 'Проект')"));
    // There is no condition, so this relies on the object just inserted being the only one.
    g_project = readKey(QStringLiteral("select OBJ_UK from OBJ"));
    // REC_ID is -1 because the listing benchmark takes only rows with a negative REC_ID. The order
    // by DOC_UK makes the choice the same in every run: the 1000 lowest keys.
    exec(QStringLiteral("insert into DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
                        "select first %1 DOC_UK, DT_ID, -1, 0, 'ПР-1', 'Проект', 'СБ', 'OBJECT' from DOC order by DOC_UK")
             .arg(kProject));
    // The raw insert gets a table of its own, so its rows do not swell the document tables that
    // the other benchmarks read.
    exec(QStringLiteral("create table BENCH_ROWS (ID BIGINT, TXT VARCHAR(50))"), true);
}

qint64 someDocument(benchmark::State &state)
{
    // The remainder lies between 0 and 9998, so the key lies between g_firstDoc + 1 and g_firstDoc
    // + 9999. The first document itself is never chosen, and no key falls past the last one.
    return g_firstDoc + 1 + (state.iterations() * 7919) % (kDocuments - 1);
}

void BM_RawSelectByKey(benchmark::State &state)
{
    for (auto _ : state) {
        // Made inside the loop, here and in the other raw benchmarks, so the time includes the
        // operation's set-up and its commit as well as the statement.
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select DOC_ID from DOC where DOC_UK = :DOC_UK"));
        op.Query().ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(someDocument(state));
        op.Query().Open();
        benchmark::DoNotOptimize(op.Query().Fields(0).AsString());
        op.Commit();
    }
}

void BM_RawBlobSelect(benchmark::State &state)
{
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        // Newest means the highest FILE_UK, not the highest REVISION, so this relies on later
        // revisions having greater keys.
        op.Query().SetSQL(QStringLiteral("select first 1 b.DOC_FILE from DOC_FILES f join DOC_FILES_BLOB b on "
                                         "b.FILE_UK = f.FILE_UK where f.DOC_UK = :DOC_UK order by f.FILE_UK desc"));
        op.Query().ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(someDocument(state));
        op.Query().Open();
        benchmark::DoNotOptimize(op.Query().Fields(0).AsBytes());
        op.Commit();
    }
}

void BM_RawInsertCommit(benchmark::State &state)
{
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Writing);
        // BENCH_ROWS has no key or unique column, so the library may run the function several
        // times to settle its iteration count without a repeated ID being refused.
        op.Query().SetSQL(QStringLiteral("insert into BENCH_ROWS (ID, TXT) values (:ID, :TXT)"));
        op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(state.iterations());
        op.Query().ParamByName(QStringLiteral("TXT")).SetAsString(QStringLiteral("строка"));
        op.Query().ExecSQL();
        op.Commit();
    }
}

// The newest revision to its bytes: the last-file lookup and the load procedure.
void BM_NewestRevisionBytes(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 file = g_docs->GetLastFile(someDocument(state));
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        // The names fill the placeholders in order: first the procedure, then its parameter. The
        // parameter's name must stay equal to the FILE_UK set on the next line.
        op.Query().SetSQL(ZelSql("select * from %s(:%s)", {ZelDB::DOC_LOAD.Name, ZelDB::DOC_LOAD.FILE_UK}));
        op.Query().ParamByName(QStringLiteral("FILE_UK")).SetAsLargeInt(file);
        op.Query().Open();
        benchmark::DoNotOptimize(op.Query().FieldByName(QStringLiteral("DOC_FILE")).AsBytes());
        op.Commit();
    }
}

// The same, into a document: working file written, container read, file deleted.
void BM_OpenNewestRevision(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 key = someDocument(state);
        // A new document each round, so nothing loaded in the round before is carried over.
        TZelDocCore doc;
        benchmark::DoNotOptimize(g_docs->LoadDocument(QStringLiteral("ТП"), doc, g_docs->GetLastFile(key)));
    }
}

void BM_SaveNewRevision(benchmark::State &state)
{
    TZelDocCore doc;
    for (auto _ : state) {
        // Starts from zero in each round, as in prepare, so every save begins without the key of
        // an earlier one.
        qint64 file = 0;
        benchmark::DoNotOptimize(g_docs->SaveRevision(file, doc, QStringLiteral("замер"), someDocument(state)));
    }
}

void BM_LockAndUnlock(benchmark::State &state)
{
    for (auto _ : state) {
        // Fetched once, so that the unlock is sure to name the document that was locked. Each
        // round leaves the document released for the next.
        const qint64 key = someDocument(state);
        g_docs->Lock(key);
        g_docs->Unlock(key);
    }
}

// The project tree's statement for an object's documents, read whole.
void BM_ListProjectOf1000(benchmark::State &state)
{
    using namespace ZelDB;
    // The 19 names fill the 19 placeholders strictly by position, so a column added to the text
    // needs its name at the same place in the list. OBJ_UK comes twice in a row, first as the
    // column and then as the parameter set below. The text is built once, outside the timing.
    const QString sql = ZelSql(
        "select d.%s, d.%s, d.%s, d.%s from %s od inner join %s d on (d.%s = od.%s and d.%s = od.%s and d.%s = 0) "
        "inner join %s l on (l.%s = od.%s) where (od.%s = :%s) and (od.%s < 0) order by l.%s, d.%s",
        {DOC.DOC_UK, DOC.DT_ID, DOC.DOC_ID, DOC.DOC_NAME, DOC_RECS_ITEMS_OBJ.Name, DOC.Name, DOC.DOC_UK,
         DOC_RECS_ITEMS_OBJ.DOC_UK, DOC.DT_ID, DOC_RECS_ITEMS_OBJ.DT_ID, DOC.IS_DELETED, DOC_TYPES.Name,
         DOC_TYPES.DT_ID, DOC_RECS_ITEMS_OBJ.DT_ID, DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OBJ_UK,
         DOC_RECS_ITEMS_OBJ.REC_ID, DOC_TYPES.ORDER_, DOC.DOC_ID});
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().ParamByName(QStringLiteral("OBJ_UK")).SetAsLargeInt(g_project);
        op.Query().Open();
        int rows = 0;
        // Going to the end brings the fetching of all rows into the time, not just the opening of
        // the statement.
        for (; !op.Query().Eof(); op.Query().Next())
            ++rows;
        // A listing that lost or doubled rows would otherwise be reported as an ordinary time.
        if (rows != kProject)
            state.SkipWithError("the project lists a wrong number of documents");
        op.Commit();
    }
}

// The database's own digest (blank hashes, designation keys), over a growing blob: the cost
// must grow with the size, not with its square.
void BM_DatabaseMd5(benchmark::State &state)
{
    const QByteArray bytes(int(state.range(0)), 'x');
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        // The cast tells the database the parameter's type, a binary blob, which it could not take
        // from the call of the digest alone. The table rdb$database has one row, so the digest is
        // computed once per statement.
        op.Query().SetSQL(QStringLiteral("select ZEL_MD5(cast(:B as blob sub_type 0)) from rdb$database"));
        op.Query().ParamByName(QStringLiteral("B")).SetAsBlob(bytes);
        op.Query().Open();
        benchmark::DoNotOptimize(op.Query().Fields(0).AsString());
        op.Commit();
    }
    // Gives a rate in bytes per second: work that is linear in the size keeps it level, quadratic
    // work makes it fall as the blob grows.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// Sizes of 4096, 65536, 262144 and 1048576 bytes; between the last two, linear work takes about
// four times as long.
BENCHMARK(BM_DatabaseMd5)->Arg(1 << 12)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSelectByKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBlobSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawInsertCommit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewestRevisionBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenNewestRevision)->Unit(benchmark::kMicrosecond);
// Registered after the benchmarks that read revisions, so in the usual order they run before this
// one adds more of them.
BENCHMARK(BM_SaveNewRevision)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockAndUnlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListProjectOf1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const int result = ZelRunWidgetBenchmarks(argc, argv, prepare);
    // The data layer was given the connection, so it goes first. The connection is then closed
    // before the folder is deleted, since deleting the QTemporaryDir removes the database file
    // with it.
    delete g_docs;
    if (g_conn)
        g_conn->Close();
    delete g_conn;
    delete g_dir;
    return result;
}
