// The search window on a database of 20,000 documents: the first page of 50 rows, and the whole
// type of 20,000 rows at once (every row's details read, no children).
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelRibbon.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/search/ZelSearchForm.h"
#include "workspace/search/ZelSearchManager.h"

#include "ZelBenchDatabase.h"
#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Times how long a search window takes to load documents from a database that is filled once. The
// runner started in main is given prepare, which sets the shared connection and the global types
// cache, so it must finish before a Window is built. Each benchmark makes its Window and sets the
// row count ahead of the timed loop, leaving only LoadProjects and a read of the top-level row
// count inside it.
constexpr int kDocuments = 20000;

TZelConnection *g_conn = nullptr;

void exec(const QString &sql)
{
    ZelBenchExec(g_conn, sql);
}

void prepare()
{
    g_conn = ZelBenchCreateDatabase("srchbench");
    exec(QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (1, 'bench', 1, 'Замер')"));
    // This id is repeated in the generated DOC rows and in the cached type's TypeId below; change
    // all of them together.
    exec(QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('ТП', 'Технологический процесс', 1)"));
    // One block inserts every row in a single statement instead of one call per document. Keys
    // start one above the counter: I = 0 gives DOC_UK 1 and 'ТП-000000', and the last, I = 19999,
    // gives 20000 and 'ТП-019999'.
    exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                        "  WHILE (I < %1) DO BEGIN\n"
                        "    INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE)\n"
                        "      VALUES (:I + 1, 'ТП', 'ТП-' || LPAD(:I, 6, '0'), 'Маршрут ' || :I, 1);\n"
                        "    I = I + 1;\n"
                        "  END\n"
                        "END")
             .arg(kDocuments));
    // The window needs the settings of a kernel, the types cache and the commands of a main window.
    new TZelORVAKernel;
    // qApp becomes the parent, so the application object must exist before prepare runs.
    OrvaRoot = new TZelOrva(qApp);
    auto *type = static_cast<TZelOrvaTypeItem *>(OrvaRoot->GetTypes()->AddItem());
    type->Mode = TZelItemKind::Document;
    type->TypeId = QStringLiteral("ТП");
    type->Name = QStringLiteral("Технологический процесс");
    type->RightView = true;
    auto *main = TZelRibbonForm::Create<TZelRibbonMainForm>();
    main->AddAction(QStringLiteral("ActSearchFormProjectReload"), QString(), QString(), QString());
}

struct Window
{
    Window()
    {
        form.SetKinds(true, 1 << 2);
        // Taking the first button requires that at least one exists by now.
        m->TypeButtons().first()->SetDown(true);
    }
    void Page(const QString &count)
    {
        // The load-count row is the tree's first row.
        TZelFilterTreeList *f = m->FilterTree();
        f->SetRootCheckState(f->GetNode(0), true);
        f->SetCellText(f->GetNode(0), f->GetColumns().FindByTag(2), count);
    }
    TZelSearchForm form{nullptr, g_conn};
    // Members are initialised in declaration order, so form must stay above m, which is taken from
    // it and is usable only while form lives.
    TZelSearchManager *m = form.Manager();
};

void BM_SearchFirstPage(benchmark::State &state)
{
    Window w;
    w.Page(QStringLiteral("50"));
    for (auto _ : state) {
        w.m->LoadProjects();
        benchmark::DoNotOptimize(w.m->ProjectTree()->topLevelItemCount());
    }
}
BENCHMARK(BM_SearchFirstPage)->Unit(benchmark::kMillisecond);

void BM_SearchWholeType(benchmark::State &state)
{
    Window w;
    w.Page(QString::number(state.range(0)));
    for (auto _ : state) {
        w.m->LoadProjects();
        benchmark::DoNotOptimize(w.m->ProjectTree()->topLevelItemCount());
    }
    state.SetComplexityN(state.range(0));
}
// The largest argument equals the number of rows inserted; a larger one could not load more
// documents and would distort the fitted growth.
BENCHMARK(BM_SearchWholeType)->Arg(5000)->Arg(10000)->Arg(kDocuments)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, prepare);
}
