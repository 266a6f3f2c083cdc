// A running copy of a client kernel for tests that signal it: the kernel on the given program
// folder and database, the main window shell, and with "modal" a modal window over it.
// Says READY on stdout once the main window (and the modal window) is up, with LOGGED-IN when
// the login succeeded (the test itself keeps off the database while the copy runs).
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"

#include <QDialog>
#include <QTimer>
#include <cstdio>

namespace {

const char *ready()
{
    return ClientKernel()->Connection()->Login() ? "READY LOGGED-IN" : "READY";
}

} // namespace

int main(int argc, char **argv)
{
    ZelHoldTerminationSignals(); // as orva's main does
    TZelApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    int exitCode = 0;
    {
        TZelAppClientKernel kernel(&app);
        kernel.SetProgramDir(args[1]);
        kernel.SetAppName(args[2]);
        kernel.SetAppID(QStringLiteral("ORVA"));
        kernel.DatabaseFileName = QStringLiteral("orva.fdb");
        const bool modal = args.size() > 3 && args[3] == QStringLiteral("modal");
        exitCode = kernel.Run([modal] {
            auto *form = TZelRibbonForm::Create<TZelAppMainForm>();
            form->setObjectName(QStringLiteral("PeerMainForm"));
            form->setGeometry(123, 45, 640, 480);
            // Once the message loop shows the window, as a user's command would open a dialog.
            auto *poll = new QTimer(form);
            QObject::connect(poll, &QTimer::timeout, form, [form, poll, modal] {
                if (!form->isVisible())
                    return;
                poll->stop();
                if (!modal) {
                    std::printf("%s\n", ready());
                    std::fflush(stdout);
                    return;
                }
                QDialog dialog(form);
                QTimer::singleShot(0, &dialog, [] {
                    std::printf("%s\n", ready());
                    std::fflush(stdout);
                });
                dialog.exec();
            });
            poll->start(10);
            return form;
        });
    }
    return exitCode;
}
