// The work-centre tab on an enterprise of 2,000 sections (200 departments of 10), 10,000 work
// centres and 40,000 pieces of equipment: the reload, expanding everything, and the refresh
// entry points of the database events over the whole expanded tree.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"
#include "ZelBenchPaint.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kDepartments = 200;
constexpr int kSections = 10;   // per department
constexpr int kCentres = 5;     // per section
constexpr int kEquipment = 4;   // per work centre
constexpr int kObjects = 1000;  // machines, each placed many times

TZelConnection *g_conn = nullptr;

void exec(const QString &sql)
{
    ZelBenchExec(g_conn, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("wcrbench");
    exec(QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ОБР', 'Оборудование')"));
    exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                        "  WHILE (I < %1) DO BEGIN\n"
                        "    INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) VALUES (:I + 1, 'ОБР', 'С-' || :I, 'Станок ' || :I);\n"
                        "    I = I + 1;\n"
                        "  END\n"
                        "END")
             .arg(kObjects));
    exec(QStringLiteral(
             "EXECUTE BLOCK AS DECLARE D INTEGER = 0; DECLARE S INTEGER; DECLARE W INTEGER; DECLARE E INTEGER;\n"
             "DECLARE K BIGINT; BEGIN\n"
             "  WHILE (D < %1) DO BEGIN\n"
             "    INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('Д' || :D, 'Цех ' || :D);\n"
             "    S = 0;\n"
             "    WHILE (S < %2) DO BEGIN\n"
             "      INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('Д' || :D, 'У' || :S, 'Участок ' || :S);\n"
             "      W = 0;\n"
             "      WHILE (W < %3) DO BEGIN\n"
             "        INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID, WCR_NAME) VALUES (NULL, 'Д' || :D, 'У' || :S,\n"
             "          'РЦ-' || :D || '-' || :S || '-' || :W, 'Центр') RETURNING WCR_UK INTO :K;\n"
             "        E = 0;\n"
             "        WHILE (E < %4) DO BEGIN\n"
             "          INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, OT_ID, WP_ID) VALUES (NULL, :K,\n"
             "            MOD(:K * 7 + :E, %5) + 1, 'ОБР', 'РМ');\n"
             "          E = E + 1;\n"
             "        END\n"
             "        W = W + 1;\n"
             "      END\n"
             "      S = S + 1;\n"
             "    END\n"
             "    D = D + 1;\n"
             "  END\n"
             "END")
             .arg(kDepartments)
             .arg(kSections)
             .arg(kCentres)
             .arg(kEquipment)
             .arg(kObjects));
}

// Every department and section expanded, as the user's "expand all" leaves it.
void expandEverything(TZelWorkcenterTree &tab)
{
    TZelTreeList *tree = tab.Tree();
    TZelUpdateScope update(*tree);
    for (TZelBaseNode *node = tree->GetFirstNode(); node; node = tree->GetNextNode(node))
        if (node->GetLevel() < 2)
            node->SetExpanded(true);
}

void BM_ReloadDepartmentsAndSections(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    for (auto _ : state) {
        tab.LoadWorkCenters();
        benchmark::DoNotOptimize(tab.Tree()->GetCount());
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_ReloadDepartmentsAndSections)->Unit(benchmark::kMillisecond);

void BM_ExpandEverything(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    for (auto _ : state) {
        state.PauseTiming();
        tab.LoadWorkCenters();
        state.ResumeTiming();
        expandEverything(tab);
        benchmark::DoNotOptimize(tab.Tree()->GetCount());
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_ExpandEverything)->Unit(benchmark::kMillisecond)->Iterations(2);

// The event refresh of changed objects: every machine changed, so every equipment row is re-read.
void BM_RefreshEveryEquipmentRow(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    tab.LoadWorkCenters();
    expandEverything(tab);
    QSet<qint64> keys;
    for (int i = 1; i <= kObjects; ++i)
        keys.insert(i);
    for (auto _ : state)
        tab.RefreshEquipmentRows(keys);
}
BENCHMARK(BM_RefreshEveryEquipmentRow)->Unit(benchmark::kMillisecond)->Iterations(2);

// Deleting half the machines removes half the rows; reloading every work centre brings them back.
void BM_RemoveHalfAndReloadEveryWorkCentre(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    tab.LoadWorkCenters();
    expandEverything(tab);
    QSet<qint64> half;
    for (int i = 1; i <= kObjects; i += 2)
        half.insert(i);
    QSet<qint64> centres;
    for (TZelBaseNode *node = tab.Tree()->GetFirstNode(); node; node = tab.Tree()->GetNextNode(node))
        if (node->GetLevel() == 2)
            centres.insert(TZelWorkcenterTree::Item(node)->Key);
    for (auto _ : state) {
        tab.RemoveEquipment(half);
        tab.ReloadEquipmentOf(centres);
        benchmark::DoNotOptimize(tab.Tree()->GetCount());
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_RemoveHalfAndReloadEveryWorkCentre)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the user has open: one section of one department, one department, or everything.
void expandShown(TZelWorkcenterTree &tab, int shown)
{
    if (shown == 2) {
        expandEverything(tab);
        return;
    }
    TZelTreeList *tree = tab.Tree();
    TZelUpdateScope update(*tree);
    TZelBaseNode *department = tree->GetFirstNode();
    department->SetExpanded(true);
    for (TZelBaseNode *section : department->Children()) {
        section->SetExpanded(true);
        if (shown == 0)
            break;
    }
}

// Another copy changed one placement (the "EQUIPMENT" event): the work centres on screen are
// brought up to date in place, against re-reading that one row had the event named it.
void BM_RefreshEquipmentAfterOneChange(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    tab.LoadWorkCenters();
    expandShown(tab, int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exec(QStringLiteral("update EQUIPMENT set WP_ID = 'Р%1' where EQP_UK = 20000").arg(++round));
        state.ResumeTiming();
        tab.RefreshEquipment();
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_RefreshEquipmentAfterOneChange)->ArgName("shown")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the other copy's commit to the tab's repaint, through the database's event and the
// monitor, as the manager dispatches it; one commit, or a burst of ten one after the other
// (each a placement of another work centre, the last of them on screen). The time is that of
// the last commit to the paint that shows it; the burst's first commit to it is "burst_ms".
void BM_EquipmentCommitToRepaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const int commits = int(state.range(1));
    TZelConnection other;
    other.SetDatabaseName(g_conn->DatabaseName());
    other.SetUserName(QStringLiteral("ZELUSR"));
    other.Open();
    TZelWorkcenterTree tab(nullptr, g_conn);
    tab.resize(800, 600);
    tab.show();
    tab.LoadWorkCenters();
    expandShown(tab, int(state.range(0)));
    TZelEventMonitor monitor(g_conn, {QStringLiteral("EQUIPMENT")});
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, &tab, [&](const QString &, int) { tab.RefreshEquipment(); });
    monitor.Register();
    ZelBenchWaitFor([&] { return monitor.Armed(); });
    // The first row of the first work centre on screen changes last; the round ends at the
    // paint that shows it as the database holds it after the burst.
    TZelBaseNode *centre = tab.Tree()->GetFirstNode()->GetChild(0)->GetChild(0);
    const qint64 shownRow = TZelWorkcenterTree::Item(centre->GetChild(0))->RowKey;
    QString expected;
    TZelShownPaint shown(tab.Tree()->viewport(), [&](const QRect &) {
        // Found anew at every paint: a refresh may have made the rows again.
        TZelBaseNode *first = tab.Tree()->GetFirstNode();
        for (int level = 0; first && level < 3; ++level)
            first = first->GetChild(0);
        return first && TZelWorkcenterTree::Item(first)->Workplace == expected;
    });
    int round = 0;
    TZelRepaintTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        ZelBenchWaitFor([] { return false; }, 20); // what is left of the last round
        expected = QStringLiteral("\x01"); // no paint shows it before the burst is read
        shown.Arm();
        const auto first = Clock::now();
        for (int c = 1; c < commits; ++c)
            ZelBenchExec(&other, QStringLiteral("update EQUIPMENT set WP_ID = 'Б%1' where EQP_UK = %2").arg(++round).arg(30000 + c));
        ZelBenchExec(&other, QStringLiteral("update EQUIPMENT set WP_ID = 'Р%1' where EQP_UK = %2").arg(++round).arg(shownRow));
        const auto last = Clock::now();
        expected = ZelBenchValue(&other, QStringLiteral("select WP_ID from EQUIPMENT where EQP_UK = %1").arg(shownRow));
        state.ResumeTiming();
        const bool seen = ZelBenchWaitFor([&] { return shown.Seen(); }, 5000);
        const auto end = Clock::now();
        if (!seen) {
            state.SkipWithError("the change was not shown within 5 s");
            break;
        }
        times.Add(state, first, last, end);
    }
    times.Report(state);
    monitor.Unregister();
}
BENCHMARK(BM_EquipmentCommitToRepaint)
    ->ArgNames({"shown", "commits"})
    ->ArgsProduct({{0, 2}, {1, 10}})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_RereadOneEquipmentRow(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    tab.LoadWorkCenters();
    expandEverything(tab);
    TZelBaseNode *row = nullptr;
    for (TZelBaseNode *node = tab.Tree()->GetFirstNode(); node && !row; node = tab.Tree()->GetNextNode(node))
        if (node->GetLevel() == 3 && TZelWorkcenterTree::Item(node)->RowKey == 20000)
            row = node;
    for (auto _ : state) {
        TZelDbOperation op(g_conn, TZelTransaction::Reading);
        benchmark::DoNotOptimize(tab.RefreshEquipmentRow(row, op.Query()));
        op.Commit();
    }
}
BENCHMARK(BM_RereadOneEquipmentRow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, prepare);
}
