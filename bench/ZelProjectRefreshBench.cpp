// The project manager's refresh on "DOC_AU" and "OBJ_AU" over a tree of assemblies, each with
// two documents that list two parts each: 7 nodes per root, from 1,750 to 80,010 nodes, every
// root expanded so that each refresh finds the whole tree again. The time should grow with the
// node count, not faster; 14,000 nodes within 0.1 s and 80,000 within 0.3 s.
// Then the same 80,010 nodes as the unpaged reload lists them, and the plant's list of 20,000
// products with their 60,000 documents, with the roots collapsed and expanded, met by document
// and object changes in every order, starting right after a reload: every refresh within 0.1 s.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelProjectManager.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"
#include "ZelBenchPaint.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kAssemblies = 11430;
constexpr int kProducts = 20000;
constexpr int kFirstProduct = 200001;
constexpr int kFirstProcess = 300001;

TZelConnection *g_conn = nullptr;
TZelConnection *g_other = nullptr; // the other user

void exec(TZelConnection *c, const QString &sql)
{
    ZelBenchExec(c, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("refreshbench");
    ZelSetTypeRights([](const QString &, TZelItemKind, TZelTypeRight) { return true; });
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
    // The plant's list: 20,000 products of another type, each carrying three of 60,000 documents.
    exec(g_conn, QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ИЗД', 'Изделие')"));
    exec(g_conn, QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                     "  WHILE (I < %1) DO BEGIN\n"
                     "    INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE)\n"
                     "      VALUES (%2 + :I, 'ИЗД', 'ИЗД-' || LPAD(:I, 6, '0'), 'Изделие ' || :I, '796', 1);\n"
                     "    I = I + 1;\n"
                     "  END\n"
                     "  I = 0;\n"
                     "  WHILE (I < 3 * %1) DO BEGIN\n"
                     "    INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE)\n"
                     "      VALUES (%3 + :I, 'ТП', 'ТПИ-' || LPAD(:I, 6, '0'), 'Процесс ' || :I, 1);\n"
                     "    INSERT INTO DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID)\n"
                     "      VALUES (%3 + :I, 'ТП', -1, 0, %2 + MOD(:I, %1), 'ИЗД');\n"
                     "    I = I + 1;\n"
                     "  END\n"
                     "END")
                     .arg(kProducts)
                     .arg(kFirstProduct)
                     .arg(kFirstProcess));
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
        TZelChangeMark readFrom; // as the project list's load takes it
        readFrom.Take(op.Query());
        tree->setUpdatesEnabled(false);
        QList<TZelProjectNode *> nodes;
        QList<QTreeWidgetItem *> items;
        for (int i = 0; i < roots; ++i) {
            auto *node = new TZelProjectNode;
            node->Item.Kind = TZelItemKind::Object;
            node->Item.Key = i + 1;
            nodes << node;
            items << node;
        }
        tree->addTopLevelItems(items);
        form.Manager->Projects()->LoadDetailsMany(nodes, op.Query());
        form.Manager->Projects()->LoadChildrenMany(nodes, QList<bool>(nodes.size(), true), op.Query());
        op.Commit();
        for (QTreeWidgetItem *item : items)
            item->setExpanded(true); // the next level is read already: expanding reads nothing
        tree->setUpdatesEnabled(true);
        readFrom.Advance();
        TZelPrjMgrProjectsTab *tab = form.Manager->Projects();
        for (TZelChangeMark *mark : {&tab->ChangedDocsMark, &tab->RestoredDocsMark, &tab->ObjDocsMark, &tab->ChangedObjsMark,
                                     &tab->DeletedObjsMark, &tab->RestoredObjsMark})
            mark->Reset(readFrom);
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

// The events in turn, each after its change committed in the other copy; "R" is a reload, not
// timed. After a reload an object change comes first, then a document change; document and
// object changes alternate, and each kind also follows itself.
constexpr const char *kSequence = "RODOODDRDODDOO";

// The unpaged list as the user reloads it, of every assembly (list 0) or of the plant's
// products (list 1); with expanded, every root opened.
void BM_EventsAfterReload(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const bool plant = state.range(0) != 0;
    const bool expanded = state.range(1) != 0;
    TZelProjectManagerForm form(nullptr, g_conn);
    TZelProjectManager *manager = form.Manager;
    for (QToolButton *b : manager->TypeButtons())
        b->setChecked(b->property("typeId").toString() == (plant ? QStringLiteral("ИЗД") : QStringLiteral("СБ")));
    auto reload = [&] {
        manager->LoadProjects();
        QTreeWidget *tree = manager->ProjectTree();
        if (expanded)
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                tree->topLevelItem(i)->setExpanded(true);
    };
    int step = 0;
    int change = 0;
    double docSeconds = 0, objSeconds = 0, slowest = 0;
    int docs = 0, objs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char event = kSequence[step++ % int(qstrlen(kSequence))];
        if (event == 'R') {
            reload();
            event = kSequence[step++ % int(qstrlen(kSequence))];
        }
        // A different item each time, spread over the list: an assembly or a part by turns.
        ++change;
        const int root = 1 + (change * 7919) % kAssemblies;
        if (plant && event == 'D')
            exec(g_other, QStringLiteral("update DOC set DOC_NAME = 'Процесс %1' where DOC_UK = %2")
                              .arg(change)
                              .arg(kFirstProcess + (change * 7919) % (3 * kProducts)));
        else if (plant)
            exec(g_other, QStringLiteral("update OBJ set OBJ_NAME = 'Изделие %1' where OBJ_UK = %2")
                              .arg(change)
                              .arg(kFirstProduct + (change * 7919) % kProducts));
        else if (event == 'D')
            exec(g_other, QStringLiteral("update DOC set DOC_NAME = 'Маршрут %1' where DOC_UK = %2").arg(change).arg(2 * root));
        else if (change % 2)
            exec(g_other, QStringLiteral("update OBJ set OBJ_NAME = 'Сборка %1' where OBJ_UK = %2").arg(change).arg(root));
        else
            exec(g_other, QStringLiteral("update OBJ set OBJ_NAME = 'Деталь %1' where OBJ_UK = %2")
                              .arg(change)
                              .arg(100000 + 4 * root));
        state.ResumeTiming();
        const auto start = Clock::now();
        manager->EventAlert(event == 'D' ? QStringLiteral("DOC_AU") : QStringLiteral("OBJ_AU"), 1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        (event == 'D' ? docSeconds : objSeconds) += seconds;
        ++(event == 'D' ? docs : objs);
    }
    state.counters["nodes"] = nodes(manager->ProjectTree());
    state.counters["doc_au_ms"] = docs ? 1000 * docSeconds / docs : 0;
    state.counters["obj_au_ms"] = objs ? 1000 * objSeconds / objs : 0;
    state.counters["slowest_ms"] = 1000 * slowest;
}
BENCHMARK(BM_EventsAfterReload)
    ->ArgNames({"list", "expanded"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);

// The same events as the other copy commits them: from its commit to the repaint of the
// changed row, through the database's event, the monitor and the manager's dispatch, on the
// plant's list after a reload (80,000 nodes). A product's name with the list collapsed, or a
// document's with every product open; one commit, or a burst of ten one after the other, the
// last of them on the row in view. The time is that of the last commit to the paint that shows
// the row as the database holds it after the burst; the burst's first commit to it is
// "burst_ms". "reload_ms" is the whole list's reload in the same run.
void BM_CommitToRepaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const bool documents = state.range(0) != 0;
    const int commits = int(state.range(1));
    TZelProjectManagerForm form(nullptr, g_conn);
    TZelProjectManager *manager = form.Manager;
    form.resize(1000, 700);
    form.show();
    for (QToolButton *b : manager->TypeButtons())
        b->setChecked(b->property("typeId").toString() == QStringLiteral("ИЗД"));
    QTreeWidget *tree = manager->ProjectTree();
    auto reload = [&] {
        manager->LoadProjects();
        if (documents)
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                tree->topLevelItem(i)->setExpanded(true);
    };
    reload();
    // The row of the round, found anew at every paint: a refresh may have made it again.
    int root = 0;
    auto rowOf = [&] {
        QTreeWidgetItem *row = tree->topLevelItem(root);
        return documents && row ? row->child(0) : row;
    };
    QString expected;
    TZelShownPaint shown(tree->viewport(), [&](const QRect &painted) {
        QTreeWidgetItem *row = rowOf();
        return row && row->text(1) == expected && painted.intersects(tree->visualItemRect(row));
    });
    ZelBenchWaitFor([&] { return manager->EventMonitor()->Armed(); });
    ZelBenchWaitFor([] { return false; }, 300); // the first paint of the window
    int change = 0;
    TZelRepaintTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        // The row changed last is brought into view; the others of the burst lie anywhere.
        root = (++change * 7919) % kProducts;
        tree->scrollToItem(rowOf());
        ZelBenchWaitFor([] { return false; }, 20);
        const qint64 key = static_cast<TZelProjectNode *>(rowOf())->Item.Key;
        expected = QStringLiteral("\x01"); // no paint shows it before the burst is read
        shown.Arm();
        const auto first = Clock::now();
        for (int c = 0; c < commits; ++c) {
            const bool last = c == commits - 1;
            const qint64 changed = last ? key
                                        : documents ? kFirstProcess + (change * 31 + c * 7) % (3 * kProducts)
                                                    : kFirstProduct + (change * 31 + c * 7) % kProducts;
            const QString name = QStringLiteral("Изменено %1.%2").arg(change).arg(c);
            exec(g_other, documents ? QStringLiteral("update DOC set DOC_NAME = '%1' where DOC_UK = %2").arg(name).arg(changed)
                                    : QStringLiteral("update OBJ set OBJ_NAME = '%1' where OBJ_UK = %2").arg(name).arg(changed));
        }
        const auto last = Clock::now();
        // What the row must show is what the database holds once the burst is in, read on a
        // connection of its own so that this copy's events wait as they would.
        expected = ZelBenchValue(g_other, documents ? QStringLiteral("select DOC_NAME from DOC where DOC_UK = %1").arg(key)
                                                    : QStringLiteral("select OBJ_NAME from OBJ where OBJ_UK = %1").arg(key));
        state.ResumeTiming();
        const bool seen = ZelBenchWaitFor([&] { return shown.Seen(); }, 5000);
        const auto end = Clock::now();
        if (!seen) {
            state.SkipWithError("the change was not shown within 5 s");
            break;
        }
        times.Add(state, first, last, end);
    }
    state.counters["nodes"] = nodes(tree);
    times.Report(state);
    // The whole reload beside it, as the user's Reload button runs it, in the same run.
    std::vector<double> reloads;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        reload();
        ZelBenchWaitFor([] { return false; }, 0);
        reloads.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(reloads.begin(), reloads.end());
    state.counters["reload_ms"] = 1000 * reloads[1];
}
BENCHMARK(BM_CommitToRepaint)
    ->ArgNames({"documents", "commits"})
    ->ArgsProduct({{0, 1}, {1, 10}})
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, prepare);
}
