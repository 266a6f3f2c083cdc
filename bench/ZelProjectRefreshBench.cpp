// The project manager's refresh on "DOC_AU" and "OBJ_AU" over a tree of assemblies, each with
// two documents that list two parts each: 7 nodes per root, from 1,750 to 80,010 nodes, every
// root expanded so that each refresh finds the whole tree again. The time should grow with the
// node count, not faster; 14,000 nodes within 0.1 s and 80,000 within 0.3 s.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelProjectManager.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr int kAssemblies = 11430;

TZelConnection *g_conn = nullptr;
TZelConnection *g_other = nullptr; // the other user

void exec(TZelConnection *c, const QString &sql)
{
    ZelBenchExec(c, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("refreshbench");
    ZelSetTypeRights([](const QString &, int, TZelTypeRight) { return true; });
    exec(g_conn, QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (1, 'bench', 1, 'Замер')"));
    exec(g_conn, QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('ТП', 'Технологический процесс', 1)"));
    exec(g_conn, QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('СБ', 'Сборка')"));
    exec(g_conn, QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ДЕТ', 'Деталь')"));
    // Assembly i has the documents 2i+1 and 2i+2; document d lists the parts 2d-1 and 2d.
    exec(g_conn, QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE D INTEGER; BEGIN\n"
                     "  WHILE (I < %1) DO BEGIN\n"
                     "    INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE)\n"
                     "      VALUES (:I + 1, 'СБ', 'СБ-' || LPAD(:I, 6, '0'), 'Сборка ' || :I, '796', 1);\n"
                     "    D = 2 * I + 1;\n"
                     "    WHILE (D <= 2 * I + 2) DO BEGIN\n"
                     "      INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE)\n"
                     "        VALUES (:D, 'ТП', 'ТП-' || LPAD(:D, 6, '0'), 'Маршрут ' || :D, 1);\n"
                     "      INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
                     "        VALUES (:D, 'ТП', -1, 0, :I + 1, 'СБ');\n"
                     "      INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE)\n"
                     "        VALUES (100000 + 2 * :D - 1, 'ДЕТ', 'Д-' || (2 * :D - 1), 'Деталь', 1);\n"
                     "      INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE)\n"
                     "        VALUES (100000 + 2 * :D, 'ДЕТ', 'Д-' || (2 * :D), 'Деталь', 1);\n"
                     "      INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
                     "        VALUES (:D, 'ТП', 0, 0, 100000 + 2 * :D - 1, 'ДЕТ');\n"
                     "      INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
                     "        VALUES (:D, 'ТП', 0, 1, 100000 + 2 * :D, 'ДЕТ');\n"
                     "      D = D + 1;\n"
                     "    END\n"
                     "    I = I + 1;\n"
                     "  END\n"
                     "END")
                     .arg(kAssemblies));
    g_other = new TZelConnection;
    g_other->SetDatabaseName(g_conn->DatabaseName());
    g_other->SetUserName(QStringLiteral("ZELUSR"));
    g_other->Open();
}

// The manager with the first roots assemblies, each with its children and grandchildren read.
struct Tree
{
    explicit Tree(int roots)
    {
        QTreeWidget *tree = form.Manager->ProjectTree();
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        tree->setUpdatesEnabled(false);
        QList<TZelProjectNode *> nodes;
        QList<QTreeWidgetItem *> items;
        for (int i = 0; i < roots; ++i) {
            auto *node = new TZelProjectNode;
            node->Item.Kind = zikObject;
            node->Item.Key = i + 1;
            nodes << node;
            items << node;
        }
        tree->addTopLevelItems(items);
        form.Manager->LoadDetailsMany(nodes, op.Query());
        form.Manager->LoadChildrenMany(nodes, QList<bool>(nodes.size(), true), op.Query());
        op.Commit();
        for (QTreeWidgetItem *item : items)
            item->setExpanded(true); // the next level is read already: expanding reads nothing
        tree->setUpdatesEnabled(true);
        form.Manager->ObjectsMark = QDateTime::currentDateTime();
    }
    TZelProjectManagerForm form{nullptr, g_conn};
};

int nodes(QTreeWidget *tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

void BM_DocAuRefresh(benchmark::State &state)
{
    Tree t(int(state.range(0)));
    exec(g_other, QStringLiteral("update DOC set DOC_NAME = 'Маршрут изменён' where DOC_UK = 3"));
    for (auto _ : state)
        t.form.Manager->EventAlert(QStringLiteral("DOC_AU"), 1);
    state.counters["nodes"] = nodes(t.form.Manager->ProjectTree());
}
BENCHMARK(BM_DocAuRefresh)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(kAssemblies)->Unit(benchmark::kMillisecond);

void BM_ObjAuRefresh(benchmark::State &state)
{
    Tree t(int(state.range(0)));
    exec(g_other, QStringLiteral("update OBJ set OBJ_NAME = 'Деталь изменена' where OBJ_UK = 100005"));
    for (auto _ : state)
        t.form.Manager->EventAlert(QStringLiteral("OBJ_AU"), 1);
    state.counters["nodes"] = nodes(t.form.Manager->ProjectTree());
}
BENCHMARK(BM_ObjAuRefresh)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(kAssemblies)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, prepare);
}
