/*
 * Sets up and runs cache benchmarks against a throwaway database whose size the including program
 * chooses. RunCachesBenchmarks registers the single-cache loads, then hands over a setup callback
 * that installs a silent UI and has MakeDatabase create, fill and log in to the database. Each
 * benchmark builds its own TZelOrva, so loaded caches are not carried from one to the next; the
 * database and the two globals are what they share. LoadAllCaches is the body for a benchmark that
 * the including program registers itself.
 */
#pragma once
// The database of the cache benchmarks: a kernel logged in as "bench" over a fresh database
// filled with reference data of the given size.
#include "data/ZelOrvaMain.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"

#include "ZelBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace ZelBenchCaches {

class TInstantUi : public TZelUiServices
{
public:
    // Answers with the default button at once, so a question cannot hold up an unattended run.
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton d) override
    {
        return d;
    }
    void Sleep(int) override {}
};

inline QTemporaryDir *g_program = nullptr;
inline TZelORVAKernel *g_kernel = nullptr;

// %1 is the types per mode, %2 the attributes and %3 the attribute rights. Rights go to attributes
// 0 to %3 - 1, so %3 must not exceed %2, and to types in turn: with 2,500 types, attribute 2501
// lands on OT1 as A02501. Object types get view from R1 and edit from R2, so a user needs both
// roles for both rights. In the classifier, K19999 hangs below K998, then K48, then the root K1.
// SET TERM keeps the semicolons inside the block from ending it.
inline const char *kFill = R"(
INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'bench', 'Bench');
INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('R1', 'R1');
INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('R2', 'R2');
INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'R1' FROM EMPLOYEES WHERE EMP_ID = 'bench';
INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'R2' FROM EMPLOYEES WHERE EMP_ID = 'bench';
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE J INTEGER;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('OT' || :I, 'Тип объекта ' || :I, :I);
    INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('DT' || :I, 'Тип документа ' || :I, :I);
    INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('OT' || :I, 'R1', 1);
    INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_EDIT) VALUES ('OT' || :I, 'R2', 1);
    INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_PRINT) VALUES ('DT' || :I, 'R1', 1, 1);
    I = I + 1;
  END
  I = 0;
  WHILE (I < %2) DO
  BEGIN
    INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('A' || LPAD(:I, 5, '0'), 'Атрибут ' || :I);
    IF (MOD(I, 4) = 0) THEN
    BEGIN
      J = 0;
      WHILE (J < 4) DO
      BEGIN
        INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('A' || LPAD(:I, 5, '0'), :J, 'Значение ' || :J);
        J = J + 1;
      END
    END
    I = I + 1;
  END
  I = 0;
  WHILE (I < %3) DO
  BEGIN
    /* Attributes on the object types in turn, editable by the first role. */
    INSERT INTO OBJ_TYPES_ATTRS (OT_ID, ATTR_ID, ORDER_) VALUES ('OT' || MOD(:I, %1), 'A' || LPAD(:I, 5, '0'), 0);
    INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('OT' || MOD(:I, %1), 'A' || LPAD(:I, 5, '0'), 'R1');
    I = I + 1;
  END
  I = 0;
  WHILE (I < 1000) DO
  BEGIN
    INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT)
      VALUES ('ЕД' || :I, 'Единица ' || :I, :I, MOD(:I, 2), IIF(:I = 0, 1, 0));
    I = I + 1;
  END
  I = 0;
  WHILE (I < 20000) DO
  BEGIN
    /* Codes 0..19 are roots; code i > 19 hangs below code (i - 20) / 20 ... a tree of 4 levels. */
    INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR)
      VALUES ('K' || :I, 'Код классификатора ' || :I, IIF(:I < 20, NULL, 'K' || ((:I - 20) / 20)));
    I = I + 1;
  END
  I = 0;
  WHILE (I < 20) DO
  BEGIN
    INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (:I, 'Признак ' || :I, :I);
    I = I + 1;
  END
END^
SET TERM ; ^
COMMIT;
)";

// typesPerMode object and as many document types, attrs attributes and attrRights attribute
// rights, with 1,000 units, 20,000 classifier codes and 20 purchasing kinds.
inline void MakeDatabase(const char *tag, int typesPerMode, int attrs, int attrRights)
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-%1-XXXXXX").arg(QLatin1String(tag))));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), g_program->filePath(QStringLiteral("lock")));
    g_kernel = new TZelORVAKernel(qApp); // goes with the application object, while Qt is alive
    g_kernel->SetProgramDir(g_program->path());
    // Set before the path is asked for below, so that the database is created under the name the
    // kernel then connects with.
    g_kernel->DatabaseFileName = QStringLiteral("ORVA.FDB");
    {
        // A connection of its own for creating and filling, closed before the kernel opens its
        // connection.
        TZelConnection c;
        ZelCreateDatabase(&c, g_kernel->GetDatabasePath(), QStringLiteral("ZelUsr"));
        // Each arg call replaces every occurrence of the lowest placeholder left, so the order
        // must stay types, attributes, rights.
        TZelSqlScript(&c).Execute(QString::fromUtf8(kFill).arg(typesPerMode).arg(attrs).arg(attrRights));
        c.Close();
    }
    if (!g_kernel->InitConnect())
        qFatal("no connection");
    // Logs "bench" in by hand, on the kernel's own connection, by a row naming that employee; it
    // must be committed before the caches load.
    TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                     "select null, EMP_UK from EMPLOYEES where EMP_ID = 'bench'"));
    op.Query().ExecSQL();
    op.Commit();
}

// The whole load; whole tells whether every cache came in full.
inline void LoadAllCaches(benchmark::State &state, bool (*whole)(TZelOrva &root))
{
    for (auto _ : state) {
        // A new root per iteration makes each load start from nothing; building and destroying it
        // is timed too.
        TZelOrva root;
        root.LoadAll();
        if (!whole(root))
            state.SkipWithError("the caches did not load whole");
        benchmark::DoNotOptimize(root.GetTypes()->CanEdit(QStringLiteral("OT7"), TZelItemKind::Object));
    }
}

// Each cache alone, in registration order.
inline void RegisterEachCacheLoad()
{
    for (int index = 0; index < 6; ++index) {
        const std::string name = "BM_LoadOneCache<" + std::to_string(index) + ">";
        // Only registered here, before the database exists: the root is built when the benchmark
        // runs. The index is captured by value because the loop variable is gone by then.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [index](benchmark::State &state) {
                                         TZelOrva root;
                                         TZelOrvaPersistent *cache = root.GetCache(index);
                                         state.SetLabel(cache->GetCaption().toStdString());
                                         // Only the reloads are timed, not the root's construction
                                         // or the label.
                                         for (auto _ : state)
                                             cache->Reload();
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
}

// The benchmark program over a database of the given size.
inline int RunCachesBenchmarks(int argc, char **argv, const char *tag, int typesPerMode, int attrs, int attrRights)
{
    RegisterEachCacheLoad();
    const int result = ZelRunWidgetBenchmarks(argc, argv, [&] {
        // The silent UI goes in first, so that it is in place while the database is made.
        // MakeDatabase needs the application object, as it parents the kernel to qApp, hence the
        // callback.
        SetZelUi(std::make_unique<TInstantUi>());
        MakeDatabase(tag, typesPerMode, attrs, attrRights);
    });
    // Removes the folder and the database in it, so it has to follow the run.
    delete g_program;
    return result;
}

} // namespace ZelBenchCaches
