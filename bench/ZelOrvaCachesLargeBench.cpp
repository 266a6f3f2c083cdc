// The reference caches at the size of a large enterprise: 5,000 types (2,500 object and 2,500
// document, each with rights), 50,000 attributes (a quarter with a value list of four), 20,000
// attribute rights, 1,000 units and 20,000 classifier codes; the whole load and the lookups,
// whose cost must not grow with the cache.
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaAttrs.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"

#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class TInstantUi : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton d) override
    {
        return d;
    }
    void Sleep(int) override {}
};

QTemporaryDir *g_program = nullptr;
TZelORVAKernel *g_kernel = nullptr;

const char *kFill = R"(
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
  WHILE (I < 2500) DO
  BEGIN
    INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('OT' || :I, 'Тип объекта ' || :I, :I);
    INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('DT' || :I, 'Тип документа ' || :I, :I);
    INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('OT' || :I, 'R1', 1);
    INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_EDIT) VALUES ('OT' || :I, 'R2', 1);
    INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_PRINT) VALUES ('DT' || :I, 'R1', 1, 1);
    I = I + 1;
  END
  I = 0;
  WHILE (I < 50000) DO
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
  WHILE (I < 20000) DO
  BEGIN
    /* Eight attributes on each of 2,500 object types, editable by the first role. */
    INSERT INTO OBJ_TYPES_ATTRS (OT_ID, ATTR_ID, ORDER_) VALUES ('OT' || MOD(:I, 2500), 'A' || LPAD(:I, 5, '0'), 0);
    INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('OT' || MOD(:I, 2500), 'A' || LPAD(:I, 5, '0'), 'R1');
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

void MakeDatabase()
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-caches-large-XXXXXX")));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), g_program->filePath(QStringLiteral("lock")));
    g_kernel = new TZelORVAKernel(qApp); // goes with the application object, while Qt is alive
    g_kernel->SetProgramDir(g_program->path());
    g_kernel->DatabaseFileName = QStringLiteral("ORVA.FDB");
    {
        TZelConnection c;
        ZelCreateDatabase(&c, g_kernel->GetDatabasePath(), QStringLiteral("ZelUsr"));
        TZelSqlScript(&c).Execute(QString::fromUtf8(kFill));
        c.Close();
    }
    if (!g_kernel->InitConnect())
        qFatal("no connection");
    TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                     "select null, EMP_UK from EMPLOYEES where EMP_ID = 'bench'"));
    op.Query().ExecSQL();
    op.Commit();
}

void BM_LoadAllCaches(benchmark::State &state)
{
    for (auto _ : state) {
        TZelOrva root;
        root.LoadAll();
        if (root.GetTypes()->Count() != 5000 || root.GetAttrs()->Count() != 50000 || root.GetRefOKPDII()->Count() != 20000)
            state.SkipWithError("the caches did not load whole");
        benchmark::DoNotOptimize(root.GetTypes()->CanEdit(QStringLiteral("OT7"), 1));
    }
}
BENCHMARK(BM_LoadAllCaches)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each cache alone, in registration order.
template <int Index>
void BM_LoadOneCache(benchmark::State &state)
{
    TZelOrva root;
    TZelOrvaPersistent *cache = root.GetCache(Index);
    state.SetLabel(cache->GetCaption().toStdString());
    for (auto _ : state)
        cache->Reload();
}
BENCHMARK(BM_LoadOneCache<0>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOneCache<1>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOneCache<2>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOneCache<3>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOneCache<4>)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOneCache<5>)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each lookup once per held key: attributes, attribute rights, types and classifier codes.
void BM_Lookups(benchmark::State &state)
{
    TZelOrva root;
    root.LoadAll();
    const TZelOrvaAttrs &attrs = *root.GetAttrs();
    const TZelOrvaAttrsRights &rights = *root.GetAttrsRights();
    const TZelOrvaTypes &types = *root.GetTypes();
    const TZelOrvaRefOKPDII &codes = *root.GetRefOKPDII();
    QStringList attrIds, typeIds;
    for (int i = 0; i < 50000; ++i)
        attrIds << QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
    for (int i = 0; i < 2500; ++i)
        typeIds << QStringLiteral("OT%1").arg(i);
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < 50000; ++i) {
            found += attrs.FindAttr(attrIds[i]) != nullptr;
            found += rights.HasRight(1, typeIds[i % 2500], attrIds[i]);
        }
        for (int i = 0; i < 2500; ++i)
            found += types.CanView(typeIds[i], 1);
        for (int i = 0; i < 20000; ++i)
            found += codes.IndexOfOkpdId(QStringLiteral("k%1").arg(i)) >= 0;
        if (found != 50000 + 20000 + 2500 + 20000)
            state.SkipWithError("a lookup missed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * (50000 * 2 + 2500 + 20000));
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int result = ZelRunWidgetBenchmarks(argc, argv, [] {
        SetZelUi(std::make_unique<TInstantUi>());
        MakeDatabase();
    });
    delete g_program;
    return result;
}
