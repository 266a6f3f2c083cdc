// The "ОК" of the object and document card on a new item, on a demo installation with the kernel
// started as orva starts it (logged in, data layer loaded): the checks for duplicates, the
// insert and the reload of the row. The first repetition is the first save of the run; the
// others are the later ones. Opening the card (the type tree, the automatic designation) is
// measured apart.
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/tabs/ZelProjectForm.h"
#include "workspace/cards/ZelPrjMgrObjForm.h"

#include "foundation/ZelLocalTime.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <utility>
#include <QTimer>

namespace {

class TInstantUi : public TZelUiServices
{
public:
    // The card shown modally: filled as the user fills it and closed by a click on "ОК", the
    // time from the click to the end of the command is the save's.
    std::function<int(QDialog *)> onModal;
    int ExecModal(QDialog *dialog) override { return onModal ? onModal(dialog) : TZelUiServices::ExecModal(dialog); }
    QMessageBox::StandardButton MessageBox(QWidget *, const QString &, const QString &, QMessageBox::Icon,
                                           QMessageBox::StandardButtons, QMessageBox::StandardButton d) override
    {
        return d;
    }
    void Sleep(int) override {}
};

TInstantUi *g_ui = nullptr;
QTemporaryDir *g_program = nullptr;
TZelORVAKernel *g_kernel = nullptr;
int g_serial = 0;

void Start()
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-cardsave-XXXXXX")));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), g_program->filePath(QStringLiteral("lock")));
    g_kernel = new TZelORVAKernel;
    g_kernel->SetProgramDir(g_program->path());
    ZelOrvaSetIdentity(*g_kernel);
    ZelOrvaBindKernel(*g_kernel);
    {
        TZelConnection c;
        ZelCreateDemoDatabase(&c, g_kernel->GetDatabasePath(), QStringLiteral("ZelUsr"), g_kernel->GetSecretsFileName());
    }
    if (g_kernel->Init() != zsrContinue || !OrvaRoot)
        qFatal("the demo installation did not start");
}

// The card's type marked and its fields filled as the user fills them.
void Fill(TZelPrjMgrObjForm &card, const QString &typeId)
{
    for (TZelBaseNode *n = card.TypeTree->GetFirstNode(); n; n = card.TypeTree->GetNextNode(n))
        if (const auto *t = TZelPrjMgrObjForm::NodeData(n)->TypeItem; t && t->TypeId == typeId)
            card.MarkTypeNode(n);
    ++g_serial;
    if (card.DesignationEdit->isEnabled())
        card.DesignationEdit->setText(QStringLiteral("БЕНЧ-%1").arg(g_serial));
    card.NameEdit->setText(QStringLiteral("Изделие %1").arg(g_serial));
}

// A card on a new item of the type, filled.
std::unique_ptr<TZelPrjMgrObjForm> OpenCard(const QString &typeId)
{
    auto card = std::unique_ptr<TZelPrjMgrObjForm>(TZelRibbonForm::Create<TZelPrjMgrObjForm>());
    card->OpenItem(TZelItemKind::Object, 0, 0);
    Fill(*card, typeId);
    return card;
}

void Save(benchmark::State &state, const QString &typeId)
{
    for (auto _ : state) {
        auto card = OpenCard(typeId);
        QElapsedTimer timer;
        timer.start();
        card->ValidateAndSave();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (card->GetKey() == 0)
            state.SkipWithError("nothing was saved");
    }
}

void BM_NewObjectOk(benchmark::State &state) { Save(state, QStringLiteral("PART")); }
void BM_NewProcessPlanOk(benchmark::State &state) { Save(state, QStringLiteral("ТП")); }

void BM_OpenNewProcessPlanCard(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto card = OpenCard(QStringLiteral("ТП"));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

// The whole command as the user runs it: "Добавить" in the project manager, the card, "ОК", the
// new row in the tree, and the database's alerts that reach the manager afterwards.
void AddThroughTheManager(benchmark::State &state, const QString &typeId)
{
    // The main window with the workspace and its manager, two demo documents open in tabs.
    auto main = std::unique_ptr<TZelOrvaMainForm>(TZelRibbonForm::Create<TZelOrvaMainForm>());
    main->show();
    TZelProjectForm *workspace = main->ProjectForm();
    for (const char *id : {"ТП-1", "ТП-2"}) {
        TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select DOC_UK, DT_ID from DOC where DOC_ID = :ID"));
        op.Query().ParamByName(QStringLiteral("ID")).SetAsString(QString::fromUtf8(id));
        op.Query().Open();
        const qint64 key = op.Query().Fields(0).AsLargeInt();
        const QString type = op.Query().Fields(1).AsString();
        op.Commit();
        workspace->OpenItem(nullptr, {TZelItemKind::Document, key, 0, type});
    }
    if (!workspace->ProjectManagerForm) {
        state.SkipWithError("the workspace has no project manager");
        return;
    }
    TZelProjectManagerForm &form = *workspace->ProjectManagerForm;
    form.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        g_ui->onModal = [&](QDialog *dialog) {
            auto *card = qobject_cast<TZelPrjMgrObjForm *>(dialog);
            if (!card)
                return int(mrCancel);
            // Shown by the platform's own modal loop; the click comes once it runs.
            QTimer::singleShot(50, card, [&, card] {
                Fill(*card, typeId);
                QCoreApplication::processEvents();
                timer.start();
                card->OkButton->click();
            });
            return dialog->exec();
        };
        const int rows = form.Manager->ProjectTree()->topLevelItemCount();
        form.Manager->AddProjectItem();
        // The window repaints and the alerts of the insert, which arrive from the engine's
        // thread, are handled by the manager: counted while the loop has work.
        QCoreApplication::processEvents();
        double busy = timer.nsecsElapsed() / 1e9;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            busy += step.nsecsElapsed() / 1e9;
            QThread::msleep(5);
        }
        state.SetIterationTime(busy);
        if (form.Manager->ProjectTree()->topLevelItemCount() != rows + 1)
            state.SkipWithError("the new row is not in the tree");
    }
    g_ui->onModal = nullptr;
}

void BM_AddObjectThroughTheManager(benchmark::State &state) { AddThroughTheManager(state, QStringLiteral("PART")); }
void BM_AddProcessPlanThroughTheManager(benchmark::State &state) { AddThroughTheManager(state, QStringLiteral("ТП")); }

// The same saves and the open on real volumes: 20,000 objects and 60,000 documents more, the
// process plans among them numbered like the automatic designations.
void FillVolumes()
{
    static bool filled = false;
    if (std::exchange(filled, true))
        return;
    TZelDbOperation op(g_kernel->Connection(), TZelTransaction::Writing);
    op.Query().SetParamCheck(false);
    op.Query().SetSQL(QStringLiteral(
        "execute block as declare i integer = 0; begin "
        "while (i < 20000) do begin "
        "insert into OBJ (OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, PUR_ID) values ('PART', 'ОБ-' || :i, 'Деталь ' || :i, 'ШТ', 0); "
        "i = i + 1; end "
        "i = 0; "
        "while (i < 60000) do begin "
        "insert into DOC (DT_ID, DOC_ID, DOC_NAME) values (iif(mod(:i, 2) = 0, 'ТП', 'ИИ'), "
        "iif(mod(:i, 2) = 0, 'ТП-', 'ИИ-') || (:i + 100), 'Документ ' || :i); "
        "i = i + 1; end end"));
    op.Query().ExecSQL();
    op.Commit();
}

void BM_NewObjectOkLarge(benchmark::State &state)
{
    FillVolumes();
    Save(state, QStringLiteral("PART"));
}
void BM_NewProcessPlanOkLarge(benchmark::State &state)
{
    FillVolumes();
    Save(state, QStringLiteral("ТП"));
}
void BM_OpenNewProcessPlanCardLarge(benchmark::State &state)
{
    FillVolumes();
    BM_OpenNewProcessPlanCard(state);
}

BENCHMARK(BM_AddObjectThroughTheManager)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddProcessPlanThroughTheManager)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewObjectOk)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewProcessPlanOk)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNewProcessPlanCard)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewObjectOkLarge)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewProcessPlanOkLarge)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNewProcessPlanCardLarge)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

// Offscreen unless a platform is chosen: with QT_QPA_PLATFORM=xcb on a display the card's
// windows are real ones, as the user has them.
int main(int argc, char **argv)
{
    ZelKeepLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto ui = std::make_unique<TInstantUi>();
    g_ui = ui.get();
    SetZelUi(std::move(ui));
    Start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_kernel;
    delete g_program;
    return 0;
}
