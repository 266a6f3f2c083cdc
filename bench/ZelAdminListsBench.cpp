// The administration lists at large sizes: reading the employees list, reading a role's rights
// over every command and inverting them in one transaction, and deleting rows one after another
// from a long list (each delete focuses the neighbour).
#include "database/ZelDbScripts.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientEmployees.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppClientRoles.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelConnect.h"

#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times the employees and roles windows against one database that all the benchmarks share. The
// runner calls Prepare once the application object exists, and Prepare leaves an open connection,
// the kernel and the main form in globals. Each benchmark then calls GrowTo, makes its window and
// times that window's own methods. GrowTo adds just the rows still lacking, judged by counters
// kept here and not by asking the database, so code that deletes rows must lower the counter too.
// The UI service answers Yes to a message box at once, so a confirmation never waits for a user.
class TYesUi : public TZelUiServices
{
public:
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Yes;
    }
};

QTemporaryDir *g_program = nullptr;
TZelAppClientKernel *g_kernel = nullptr;
TZelRibbonMainForm *g_main = nullptr;
int g_employees = 0;
int g_actions = 0;
// Never goes back, unlike g_employees, so an id is not given out twice. With 16000 employees made
// and 1600 deleted, g_employees falls to 14400, but the next id is still emp0016000 or higher and
// cannot meet a row left in the table.
int g_serial = 0;

// Employees and commands are added in steps as the benchmarks ask for larger sizes.
void GrowTo(int rows)
{
    // One writing operation and one commit cover both tables, so growth by thousands of rows does
    // not pay for a commit per row.
    TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // The one parameter ID stands in all five columns, so a single assignment per row fills them.
    q.SetSQL(QStringLiteral("insert into EMPLOYEES (EMP_ID, EMP_FULL, EMP_FAM, EMP_NAM, EMP_MID) "
                            "values (:ID, :ID, :ID, :ID, :ID)"));
    for (; g_employees < rows; ++g_employees) {
        q.ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("emp%1").arg(g_serial++, 7, 10, QLatin1Char('0')));
        q.ExecSQL();
    }
    q.SetSQL(QStringLiteral("insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, APP_ID) values (:ID, 'C', :ID, 'ORVA')"));
    // The benchmarks here delete no commands, so the count can also serve as the number in the id.
    // Zeros pad it to six digits, which keeps text order equal to number order: Act000009 comes
    // before Act000010.
    for (; g_actions < rows; ++g_actions) {
        q.ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("Act%1").arg(g_actions, 6, 10, QLatin1Char('0')));
        q.ExecSQL();
    }
    op.Commit();
}

void Prepare()
{
    SetZelUi(std::make_unique<TYesUi>());
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-adminbench-XXXXXX")));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), g_program->filePath(QStringLiteral("lock")));
    QDir(g_program->path()).mkpath(QStringLiteral("Database"));
    g_kernel = new TZelAppClientKernel();
    g_kernel->SetProgramDir(g_program->path());
    g_kernel->DatabaseFileName = QStringLiteral("BENCH.FDB");
    {
        // A connection of its own creates the file and is closed before the kernel's connection
        // opens the same path.
        TZelConnection c;
        ZelCreateDatabase(&c, g_kernel->GetDatabasePath(), QStringLiteral("ZelUsr"));
        c.Close();
    }
    g_kernel->Connection()->SetUserName(QStringLiteral("ZelUsr"));
    g_kernel->Connection()->SetDatabaseName(g_kernel->GetDatabasePath());
    g_kernel->Connection()->Open();
    {
        TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Writing);
        // GrowTo's commands name the application ORVA and the category C, and the rights benchmark
        // needs a role to focus, so these rows come first.
        for (const char *sql : {"insert into APP (APP_ID) values ('ORVA')", "insert into ACTIONS_CATEGORIES values ('C')",
                                "insert into ROLES (ROLE_ID, ROLE_NAM) values ('R', 'R')"}) {
            op.Query().SetSQL(QLatin1String(sql));
            op.Query().ExecSQL();
        }
        op.Commit();
    }
    g_main = TZelRibbonForm::Create<TZelRibbonMainForm>();
    SetZelApplicationMainForm(g_main);
    for (const TZelKernelCommand &command : ZelKernelCommands())
        g_main->AddAction(QString::fromLatin1(command.Name), QString(), QString(), QString());
}

void BM_EmployeesListReload(benchmark::State &state)
{
    GrowTo(int(state.range(0)));
    // Made outside the loop, so the time is that of LoadList alone.
    std::unique_ptr<TZelAppClientEmployeesForm> window(TZelRibbonForm::Create<TZelAppClientEmployeesForm>());
    for (auto _ : state)
        window->LoadList();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EmployeesListReload)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RightsReloadAndInvertAll(benchmark::State &state)
{
    GrowTo(int(state.range(0)));
    std::unique_ptr<TZelAppClientRolesForm> window(TZelRibbonForm::Create<TZelAppClientRolesForm>());
    auto *page = window->AddPage<TZelAppClientActionsRightsForm>();
    window->LoadList();
    // The rights page works on a role, so the list is loaded and its first row focused before the
    // first inversion.
    ZelFocusRow(window->Tree(), window->Tree()->GetFirstNode(), false);
    for (auto _ : state)
        page->InvertRights();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RightsReloadAndInvertAll)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

// Deleting a tenth of the rows from the front of the list, row by row (the database delete
// included, as the window does it).
void BM_DeleteRowsFromTheFront(benchmark::State &state)
{
    GrowTo(int(state.range(0)));
    std::unique_ptr<TZelAppClientEmployeesForm> window(TZelRibbonForm::Create<TZelAppClientEmployeesForm>());
    const int deletes = int(state.range(0)) / 10;
    for (auto _ : state) {
        state.PauseTiming();
        window->LoadList();
        state.ResumeTiming();
        for (int i = 0; i < deletes; ++i) {
            // The first node is asked for again each time, because the delete before it removed
            // the node that was first.
            ZelFocusRow(window->Tree(), window->Tree()->GetFirstNode(), false);
            window->EmployeesDelete();
        }
        state.PauseTiming();
        // The window knows nothing of this counter. At size 1000 it drops by 100, and GrowTo works
        // from the lowered value, with the clock stopped.
        g_employees -= deletes;
        GrowTo(int(state.range(0)));
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeleteRowsFromTheFront)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv, Prepare);
}
