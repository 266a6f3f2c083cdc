// The work-centre tab on an enterprise of 2,000 sections (200 departments of 10), 10,000 work
// centres and 40,000 pieces of equipment: the reload, expanding everything, the refresh entry
// points of the database events over the whole expanded tree, and the equipment and object
// refreshes of a hidden and of a shown tab beside reading what is on screen whole.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"
#include "ZelBenchPaint.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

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

void openTab(TZelWorkcenterTree &tab, int open, bool onScreen);

// The event refresh of changed objects on a shown tab with everything open: every machine
// changed, so every work centre is stale and those on screen are read.
void BM_RefreshEveryEquipmentRow(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    openTab(tab, 2, true);
    for (auto _ : state)
        tab.RefreshObjects();
}
BENCHMARK(BM_RefreshEveryEquipmentRow)->Unit(benchmark::kMillisecond)->Iterations(2);

// The refreshes of the recycle bin's two events, on a shown tab with everything open: each
// reads the work centres on screen.
void BM_RemoveHalfAndReloadEveryWorkCentre(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    openTab(tab, 2, true);
    for (auto _ : state) {
        tab.RefreshObjects();
        tab.RefreshObjects();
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

// The work centres with a row on the viewport of a shown tab, in display order.
std::vector<TZelBaseNode *> centresOnScreen(TZelWorkcenterTree &tab)
{
    std::vector<TZelBaseNode *> centres;
    TZelTreeList *tree = tab.Tree();
    const TZelFlatList &rows = tree->Nodes();
    TZelBaseNode *first = tree->GetNavNode(2);
    TZelBaseNode *last = tree->GetNavNode(6);
    if (!first || !last)
        return centres;
    for (int row = rows.VisibleRowOf(first), end = rows.VisibleRowOf(last); row >= 0 && row <= end; ++row) {
        TZelBaseNode *node = rows.VisibleAt(row);
        TZelBaseNode *centre = node->GetLevel() == 3 ? node->Parent() : node->GetLevel() == 2 ? node : nullptr;
        if (centre && (centres.empty() || centres.back() != centre))
            centres.push_back(centre);
    }
    return centres;
}

// A tab as the user has it: on screen (800 by 600) when shown, else behind another tab.
void openTab(TZelWorkcenterTree &tab, int open, bool onScreen)
{
    tab.resize(800, 600);
    if (onScreen)
        tab.show();
    tab.LoadWorkCenters();
    expandShown(tab, open);
    QCoreApplication::processEvents();
}

// Another copy changed one placement (the "EQUIPMENT" event) while the tab is hidden (shown 0)
// or on screen (shown 1), with one section, one department or everything open: a hidden tab
// reads nothing, a shown one the work centres on screen. The references of the same run:
// reading the work centres on screen whole (a reload of their equipment), and re-reading the
// one row had the event named it.
void BM_RefreshEquipmentAfterOneChange(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    openTab(tab, int(state.range(0)), state.range(1) != 0);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exec(QStringLiteral("update EQUIPMENT set WP_ID = 'Р%1' where EQP_UK = 20000").arg(++round));
        state.ResumeTiming();
        tab.RefreshEquipment();
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_RefreshEquipmentAfterOneChange)
    ->ArgNames({"open", "shown"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Another copy renamed one machine (the "OBJ_AU" event), or moved it to the recycle bin and
// back ("OBJ_DEL", then "OBJ_RESTORE"), as the projects tab hands the events on: with the tab
// hidden (shown 0) or on screen (shown 1), one section, one department or everything open.
// The machine stands in 40 placements all over the enterprise. The references of the same run
// are those of the equipment refresh: the work centres on screen read whole, and one row re-read.
void BM_ObjectEventAfterOneChange(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    openTab(tab, int(state.range(0)), state.range(1) != 0);
    const bool recycle = state.range(2) != 0;
    constexpr qint64 machine = 1;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (recycle) {
            exec(QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_UK = %1").arg(machine));
            state.ResumeTiming();
            tab.RefreshObjects();
            state.PauseTiming();
            exec(QStringLiteral("update OBJ set IS_DELETED = 0 where OBJ_UK = %1").arg(machine));
            state.ResumeTiming();
            tab.RefreshObjects();
        } else {
            exec(QStringLiteral("update OBJ set OBJ_NAME = 'Станок Р%1' where OBJ_UK = %2").arg(++round).arg(machine));
            state.ResumeTiming();
            tab.RefreshObjects();
        }
    }
    state.counters["rows"] = tab.Tree()->GetCount();
}
BENCHMARK(BM_ObjectEventAfterOneChange)
    ->ArgNames({"open", "shown", "recycle"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ReloadWorkCentresOnScreen(benchmark::State &state)
{
    TZelWorkcenterTree tab(nullptr, g_conn);
    openTab(tab, int(state.range(0)), true);
    const std::vector<TZelBaseNode *> centres = centresOnScreen(tab);
    for (auto _ : state)
        for (TZelBaseNode *centre : centres)
            tab.LoadEquipment(centre);
    state.counters["centres"] = double(centres.size());
}
BENCHMARK(BM_ReloadWorkCentresOnScreen)->ArgName("open")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(5);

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
