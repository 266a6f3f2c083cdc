// The warehouse tab of an object stored in every cell of a large enterprise: 20,000 cells in
// 50 departments of 10 sections each, every cell with figures for the object.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "workspace/prjmgr/ZelWarehouseTab.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Times loading one stored object into the warehouse tab, and clicking a level button on a tab
// already loaded. The runner calls for prepare, which opens the shared connection and inserts the
// object with its departments, sections and cells; both benchmarks pass that connection to their
// own tab. The three constants multiply to the total: 50 * 10 * 40 = 20000 cells.
constexpr int kDepartments = 50;
constexpr int kSections = 10;
constexpr int kCellsPerSection = 40;

TZelConnection *g_conn = nullptr;

void exec(const QString &sql)
{
    ZelBenchExec(g_conn, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("whsbench");
    exec(QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (1, 'bench', 1, 'Замер')"));
    exec(QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('МАТ', 'Материал')"));
    exec(QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (1, 'МАТ', 'К-1', 'Круг', 1)"));
    exec(QStringLiteral("insert into WAREHOUSE (OBJ_UK, OT_ID, WH_NOW) values (1, 'МАТ', 1)"));
    // Each department, section and cell is inserted before the rows that refer to it. S and C
    // restart in their outer loop, but K never does, which keeps CELL_UK unique across
    // departments: the first cell of D = 1 gets K = 401, after the 400 cells of D = 0.
    exec(QStringLiteral(
             "EXECUTE BLOCK AS DECLARE D INTEGER = 0; DECLARE S INTEGER; DECLARE C INTEGER; DECLARE K INTEGER = 0; BEGIN\n"
             "  WHILE (D < %1) DO BEGIN\n"
             "    INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('Ц' || LPAD(:D, 3, '0'), 'Цех');\n"
             "    S = 0;\n"
             "    WHILE (S < %2) DO BEGIN\n"
             "      INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('Ц' || LPAD(:D, 3, '0'), 'У' || :S, 'Участок');\n"
             "      C = 0;\n"
             "      WHILE (C < %3) DO BEGIN\n"
             "        K = K + 1;\n"
             "        INSERT INTO REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID)\n"
             "          VALUES (:K, 'Ц' || LPAD(:D, 3, '0'), 'У' || :S, 'С', LPAD(:C, 4, '0'));\n"
             "        INSERT INTO WAREHOUSE_CELLS (OBJ_UK, OT_ID, CELL_UK, WH_NOW, WH_PRICE) VALUES (1, 'МАТ', :K, 1.5, 10);\n"
             "        C = C + 1;\n"
             "      END\n"
             "      S = S + 1;\n"
             "    END\n"
             "    D = D + 1;\n"
             "  END\n"
             "END")
             .arg(kDepartments)
             .arg(kSections)
             .arg(kCellsPerSection));
}

void BM_LoadItem(benchmark::State &state)
{
    TZelPrjMgrWhsTab tab(nullptr, g_conn);
    for (auto _ : state) {
        // Key 1 and type 'МАТ' must match the OBJ row from prepare. The tab is kept between
        // passes, so every load after the first goes into a tab that was loaded before.
        tab.LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("МАТ")});
        benchmark::DoNotOptimize(tab.WhsTree->GetCount());
    }
    // Set once after the loop, outside the timing, so the report shows beside the time how many
    // nodes the last load left in the tree.
    state.counters["rows"] = tab.WhsTree->GetCount();
}
BENCHMARK(BM_LoadItem)->Unit(benchmark::kMillisecond);

void BM_LevelButton(benchmark::State &state)
{
    TZelPrjMgrWhsTab tab(nullptr, g_conn);
    // Loaded ahead of the loop so that the query and the tree fill stay out of the click's time.
    tab.LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("МАТ")});
    // The same button is clicked on each pass, so later clicks start from the state the previous
    // one left.
    for (auto _ : state)
        tab.LevelButtonClick(tab.Level03Button);
}
BENCHMARK(BM_LevelButton)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return ZelRunWidgetBenchmarks(argc, argv, prepare); }
