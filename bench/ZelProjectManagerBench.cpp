// The project manager on a database of 20,000 objects and 60,000 documents: open the window
// with its first screen of the tree, expand a project of 1,000 documents, apply a filter of
// three conditions, page through the list, and reload every object with its documents and
// details unpaged (within 3 s), beside the same rows read by two plain statements.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "foundation/ZelRibbon.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"
#include "ZelBenchPaint.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <tuple>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int kObjects = 20000;
constexpr int kDocuments = 60000;
constexpr int kProject = 1000;

TZelConnection *g_conn = nullptr;

void exec(const QString &sql)
{
    ZelBenchExec(g_conn, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("prjbench");
    ZelSetTypeRights([](const QString &, TZelItemKind, TZelTypeRight) { return true; });
    exec(QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (1, 'bench', 1, 'Замер')"));
    exec(QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('ТП', 'Технологический процесс', 1)"));
    exec(QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('СБ', 'Сборка')"));
    exec(QStringLiteral("insert into ATTRS (ATTR_ID, ATTR_NAME) values ('MASS', 'Масса')"));
    exec(QStringLiteral(
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
             "  WHILE (I < %1) DO BEGIN\n"
             "    INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE)\n"
             "      VALUES (:I + 1, 'СБ', 'СБ-' || LPAD(:I, 6, '0'), 'Сборка ' || :I, '796', 1);\n"
             "    INSERT INTO OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) VALUES (:I + 1, 'MASS', MOD(:I, 50));\n"
             "    I = I + 1;\n"
             "  END\n"
             "END")
             .arg(kObjects));
    // The first object is the project: it holds 1,000 of the documents.
    exec(QStringLiteral(
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
             "  WHILE (I < %1) DO BEGIN\n"
             "    INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE)\n"
             "      VALUES (:I + 1, 'ТП', 'ТП-' || LPAD(:I, 6, '0'), 'Маршрут ' || :I, 1);\n"
             "    IF (I < %2) THEN\n"
             "      INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
             "        VALUES (:I + 1, 'ТП', -1, 0, 1, 'СБ');\n"
             "    ELSE\n"
             "      INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
             "        VALUES (:I + 1, 'ТП', -1, 0, 2 + MOD(:I, %3 - 1), 'СБ');\n"
             "    I = I + 1;\n"
             "  END\n"
             "END")
             .arg(kDocuments)
             .arg(kProject)
             .arg(kObjects));
}

struct Window
{
    TZelProjectManagerForm form{nullptr, g_conn};
    TZelProjectManager *manager = form.Manager;

    void Types(bool objects, bool documents)
    {
        for (QToolButton *b : manager->TypeButtons())
            b->setChecked(b->property("typeId").toString() == QStringLiteral("СБ") ? objects : documents);
    }
    void Page(const QString &count, const QString &start)
    {
        TZelFilterTreeList *f = manager->FilterTree();
        f->SetRootCheckState(f->GetNode(1), true); // ticks the load count above it too
        f->SetCellText(f->GetNode(0), f->GetColumns().FindByTag(2), count);
        f->SetCellText(f->GetNode(1), f->GetColumns().FindByTag(2), start);
    }
};

void BM_OpenManagerFirstScreen(benchmark::State &state)
{
    for (auto _ : state) {
        Window w;
        w.Types(true, true);
        w.Page(QStringLiteral("50"), QStringLiteral("1"));
        w.manager->LoadProjects();
        benchmark::DoNotOptimize(w.manager->ProjectTree()->topLevelItemCount());
    }
}
BENCHMARK(BM_OpenManagerFirstScreen)->Unit(benchmark::kMillisecond);

// Expanding the project reads the next level of each of its 1,000 documents. Each round only
// forgets what the last one read: re-listing the project in paused time would run for as long
// as the benchmark library keeps adding rounds to fill its measured time.
void BM_ExpandProjectOf1000(benchmark::State &state)
{
    Window w;
    w.Types(true, false);
    w.Page(QStringLiteral("1"), QStringLiteral("1"));
    w.manager->LoadProjects(); // the project's 1,000 documents are its children already
    auto *project = static_cast<TZelProjectNode *>(w.manager->ProjectTree()->topLevelItem(0));
    for (auto _ : state) {
        state.PauseTiming();
        project->setExpanded(false);
        for (int i = 0; i < project->childCount(); ++i) {
            auto *child = static_cast<TZelProjectNode *>(project->child(i));
            qDeleteAll(child->takeChildren());
            child->ChildrenLoaded = false;
        }
        state.ResumeTiming();
        project->setExpanded(true); // reads the next level of every document
        benchmark::DoNotOptimize(project->childCount());
    }
    state.counters["children"] = project->childCount();
}
BENCHMARK(BM_ExpandProjectOf1000)->Unit(benchmark::kMillisecond);

void BM_LoadProjectWithItsChildren(benchmark::State &state)
{
    Window w;
    w.Types(true, false);
    w.Page(QStringLiteral("1"), QStringLiteral("1"));
    for (auto _ : state) {
        w.manager->LoadProjects();
        benchmark::DoNotOptimize(w.manager->ProjectTree()->topLevelItem(0)->childCount());
    }
}
BENCHMARK(BM_LoadProjectWithItsChildren)->Unit(benchmark::kMillisecond);

void BM_FilterThreeConditions(benchmark::State &state)
{
    Window w;
    w.Types(true, true);
    w.Page(QStringLiteral("50"), QStringLiteral("1"));
    TZelFilterTreeList *f = w.manager->FilterTree();
    for (auto [type, id, name, condition, value] :
         {std::tuple{1, "OBJ_NAME", "Наименование", "Содержит", "9"}, std::tuple{1, "EMP_FULL_CREATE", "Создал", "Содержит", "замер"},
          std::tuple{2, "MASS", "Масса", "Равно", "7"}})
        f->SetRootCheckState(f->AddCondition(nullptr, type, QString::fromUtf8(value), QString::fromUtf8(condition),
                                             QString::fromUtf8(name), QLatin1String(id)),
                             true);
    for (auto _ : state) {
        w.manager->LoadProjects();
        benchmark::DoNotOptimize(w.manager->ProjectTree()->topLevelItemCount());
    }
}
BENCHMARK(BM_FilterThreeConditions)->Unit(benchmark::kMillisecond);

void BM_PageThrough(benchmark::State &state)
{
    Window w;
    w.Types(true, true);
    int start = 1;
    for (auto _ : state) {
        w.Page(QStringLiteral("50"), QString::number(start));
        w.manager->LoadProjects();
        start = start + 50 > kObjects ? 1 : start + 50 * 37;
        if (start > kObjects)
            start = 1;
        benchmark::DoNotOptimize(w.manager->ProjectTree()->topLevelItemCount());
    }
}
BENCHMARK(BM_PageThrough)->Unit(benchmark::kMillisecond);

// Every object with its documents read one level ahead and every detail column, unpaged.
// Between two reloads the program is idle, as between two clicks of the user.
void BM_ReloadUnpaged(benchmark::State &state)
{
    Window w;
    w.Types(true, false);
    for (auto _ : state) {
        w.manager->LoadProjects();
        benchmark::DoNotOptimize(w.manager->ProjectTree()->topLevelItemCount());
        state.PauseTiming();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
        state.ResumeTiming();
    }
    int nodes = 0;
    for (QTreeWidgetItemIterator it(w.manager->ProjectTree()); *it; ++it)
        ++nodes;
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_ReloadUnpaged)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same tree node by node, as the list's algorithm reads it (each root's children with
// their own statements, then each node's details): the cost before the level-wide reads.
void BM_ReloadUnpagedNodeByNode(benchmark::State &state)
{
    Window w;
    w.Types(true, false);
    w.manager->LoadProjects();
    QTreeWidget *tree = w.manager->ProjectTree();
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        tree->setUpdatesEnabled(false);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            w.manager->LoadChildren(static_cast<TZelProjectNode *>(tree->topLevelItem(i)), op.Query(), true);
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            w.manager->LoadDetails(static_cast<TZelProjectNode *>(*it), op.Query());
        tree->setUpdatesEnabled(true);
        op.Commit();
        benchmark::DoNotOptimize(tree->topLevelItemCount());
    }
}
BENCHMARK(BM_ReloadUnpagedNodeByNode)->Unit(benchmark::kMillisecond)->Iterations(1);

// The resident memory of the process, in megabytes.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The user's reload of the unpaged list in a shown window: from the click on the Reload button
// to the last paint of the window after it, the program idle between two clicks. "rss_mb" is
// the memory of the process with the list shown.
void BM_ReloadUnpagedClickToLastPaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<TZelRibbonMainForm> main(TZelRibbonForm::Create<TZelRibbonMainForm>());
    main->AddAction(QStringLiteral("ActPrjMgrProjectReload"), QStringLiteral("ActPrjMgrProjectReload"), QString(), QString());
    Window w;
    w.Types(true, false);
    w.form.resize(1200, 800);
    w.form.show();
    QToolButton *reload = w.manager->ToolButton(QStringLiteral("ActPrjMgrProjectReload"));
    bool painted = false;
    TZelPaintWatch watch(w.manager->ProjectTree()->viewport(), [&] { painted = true; });
    ZelBenchWaitFor([] { return false; }, 300);
    for (auto _ : state) {
        painted = false;
        const auto click = Clock::now();
        reload->click();
        // The paints that follow, until the window has been quiet for a fifth of a second.
        auto last = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - last).count() < 0.2) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (painted) {
                painted = false;
                last = Clock::now();
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(last - click).count());
        state.PauseTiming();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
        state.ResumeTiming();
    }
    state.counters["rows"] = w.manager->ProjectTree()->topLevelItemCount();
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(BM_ReloadUnpagedClickToLastPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the same rows and detail columns from two statements, kept in memory.
void BM_ReloadUnpagedReference(benchmark::State &state)
{
    struct Row
    {
        qint64 Parent, Key;
        QString Id, Name, Type, Status, Creator;
    };
    for (auto _ : state) {
        QList<Row> rows;
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        q.SetSQL(QStringLiteral("select o.OBJ_UK, o.OBJ_ID, o.OBJ_NAME, o.OT_ID, o.STAT_ID, e1.EMP_FULL from OBJ o "
                                "left join EMPLOYEES e1 on e1.EMP_UK = o.EMP_UK_CREATE left join EMPLOYEES e2 on e2.EMP_UK = o.EMP_UK_UPDATE "
                                "left join OBJ_EDIT lo on lo.OBJ_UK = o.OBJ_UK left join EMPLOYEES e3 on e3.EMP_UK = lo.EMP_UK "
                                "where o.IS_DELETED = 0 and o.OT_ID = 'СБ' order by o.OBJ_ID"));
        for (q.Open(); !q.Eof(); q.Next())
            rows << Row{0, q.Fields(0).AsLargeInt(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                        q.Fields(4).AsString(), q.Fields(5).AsString()};
        q.SetSQL(QStringLiteral("select od.OBJ_UK, d.DOC_UK, d.DOC_ID, d.DOC_NAME, dt.DT_NAME, "
                                "(select ss.STAT_ID from DOC_STAT_ID(d.DOC_UK) ss), e1.EMP_FULL from OBJ o "
                                "inner join DOC_RECS_ITEMS_OBJ od on od.OBJ_UK = o.OBJ_UK and od.REC_ID < 0 "
                                "inner join DOC d on d.DOC_UK = od.DOC_UK and d.DT_ID = od.DT_ID and d.IS_DELETED = 0 "
                                "inner join DOC_TYPES dt on dt.DT_ID = d.DT_ID left join EMPLOYEES e1 on e1.EMP_UK = d.EMP_UK_CREATE "
                                "left join EMPLOYEES e2 on e2.EMP_UK = d.EMP_UK_UPDATE left join DOC_EDIT lo on lo.DOC_UK = d.DOC_UK "
                                "left join EMPLOYEES e3 on e3.EMP_UK = lo.EMP_UK where o.IS_DELETED = 0 and o.OT_ID = 'СБ'"));
        for (q.Open(); !q.Eof(); q.Next())
            rows << Row{q.Fields(0).AsLargeInt(), q.Fields(1).AsLargeInt(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                        q.Fields(4).AsString(), q.Fields(5).AsString(), q.Fields(6).AsString()};
        op.Commit();
        benchmark::DoNotOptimize(rows.size());
        state.counters["rows"] = rows.size();
    }
}
BENCHMARK(BM_ReloadUnpagedReference)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, prepare);
}
