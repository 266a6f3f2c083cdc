// The start of orva to its shown main window, offscreen, on a demo installation: kernel,
// folders, settings, fonts, connection, styles, plug-in folders, login, data layer, the
// rights registration and the main window. The start window's designed one-second pause and
// the message boxes are left out (the UI service answers at once). The first repetition is
// the cold start of the process; the others start again in the same process.
#include "database/ZelDbScripts.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"

#include "ZelBenchInstallation.h"
#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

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

void MakeInstallation()
{
    g_program = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-coldstart-XXXXXX")));
    ZelBenchCreateDemoDatabase(g_program->path());
}

void BM_StartToShownMainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        double shownAfter = 0;
        timer.start();
        {
            TZelORVAKernel kernel;
            kernel.SetProgramDir(g_program->path());
            ZelOrvaSetIdentity(kernel);
            ZelOrvaBindKernel(kernel);
            kernel.Run([&] {
                auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
                auto *poll = new QTimer(form);
                QObject::connect(poll, &QTimer::timeout, form, [&, form] {
                    if (!form->isVisible())
                        return;
                    shownAfter = timer.nsecsElapsed() / 1e9;
                    form->close();
                });
                poll->start(0);
                return form;
            });
            if (kernel.GetErrorCount() != 0 || shownAfter == 0)
                state.SkipWithError("the start did not reach the main window");
        }
        state.SetIterationTime(shownAfter);
    }
}
BENCHMARK(BM_StartToShownMainWindow)->UseManualTime()->Iterations(1)->Repetitions(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const int result = ZelRunWidgetBenchmarks(argc, argv, [] {
        SetZelUi(std::make_unique<TInstantUi>());
        MakeInstallation();
    });
    delete g_program;
    return result;
}
