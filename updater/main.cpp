// orvaupd: brings the database and the program folder up to the newest update package, then
// starts the program named by "-a".
//   orvaupd -a<program file name, or a path to the program in the utility's folder>
#include "foundation/ZelLocalTime.h"
#include "foundation/ZelReplaceFailure.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelRuntimeFolder.h"
#include "foundation/ZelQtTranslation.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "updater/ZelOrvaUpdKernel.h"

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals(); // before any thread starts
    ZelTakeReplaceFailure(); // before any thread reads the environment or a program inherits it
    ZelEnsureRuntimeFolder(); // before the application object
    ZelKeepLocalTimeZone();
    TZelApplication app(argc, argv);
    ZelLoadQtTranslation();
    QApplication::setApplicationDisplayName(QStringLiteral("Утилита обновления (zel-orva.example)"));
    const int status = UpdaterMain();
    ZelFirebirdShutdown(); // the kernel and its connection are gone
    return status;
}
