// The program as orva's entry point makes it, on a test's program folder with the demo database
// (arguments: the folder, the application name). Once the main window is up it opens the
// document "ТП-1", locks it and changes it without saving, then says READY; at its end it says
// END and its exit code. The steps of its end go to stderr with the time since the signal.
#include "data/ZelDBDocument.h"
#include "document/ZelDoc.h"
#include "foundation/ZelQtTranslation.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRuntimeFolder.h"
#include "foundation/ZelSignals.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/tabs/ZelProjectForm.h"
#include "tests/workspace/peer/ZelDemoDocumentTab.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals();
    ZelEnsureRuntimeFolder();
    TZelApplication app(argc, argv);
    ZelLoadQtTranslation();
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    // A box that waits for the user shows on stderr, for the test's log.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        static QPointer<QWidget> last;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != last) {
            last = box;
            std::fprintf(stderr, "BOX %s\n", qUtf8Printable(box->text().simplified()));
        }
    });
    boxes.start(20);
    // The steps of the end, timed from the signal.
    QElapsedTimer sinceSignal;
    QTimer signalled;
    QObject::connect(&signalled, &QTimer::timeout, [&] {
        if (ZelQuitRequested() && !sinceSignal.isValid())
            sinceSignal.start();
    });
    signalled.start(5);
    auto step = [&](const char *what) {
        std::fprintf(stderr, "STEP %s %lld ms\n", what, sinceSignal.isValid() ? sinceSignal.elapsed() : -1LL);
    };
    int exitCode = 0;
    {
        auto kernel = std::make_unique<TZelORVAKernel>(&app);
        kernel->SetProgramDir(args[1]);
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        kernel->SetAppName(args[2]);
        kernel->RequiredFonts.clear(); // the drawing standard's font is not installed here: its box would wait
        exitCode = kernel->Run([] {
            auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
            auto *poll = new QTimer(form);
            QObject::connect(poll, &QTimer::timeout, form, [form, poll] {
                if (!form->isVisible())
                    return;
                poll->stop();
                TZelProjectForm *work = form->ProjectForm();
                TZelTabSheet *tab = ZelOpenDemoDocumentTab(work);
                if (!tab || !work->LockTab(tab)) {
                    say(QStringLiteral("NOT LOCKED"));
                    return;
                }
                TZelDoc *doc = TZelProjectForm::TabData(tab)->Doc;
                doc->AddRecord(QStringLiteral("Op"));
                doc->SetRecordFieldText(int(doc->Records().size()) - 1, QStringLiteral("Text"),
                                        QStringLiteral("Правка без сохранения"));
                doc->ChangeModified(true); // as the user's edit command marks it
                say(doc->Modified() ? QStringLiteral("READY") : QStringLiteral("NOT MODIFIED"));
            });
            poll->start(10);
            return form;
        });
        step("loop ended");
    }
    step("kernel freed");
    ZelFirebirdShutdown();
    step("engine shut down");
    say(QStringLiteral("END %1").arg(exitCode));
    return exitCode;
}
