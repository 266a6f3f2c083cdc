// exeswap: replaces a program's file by its new image and starts the program again.
//   exeswap -i<file to replace> -s<new file>
#include "foundation/ZelSignals.h"
#include "foundation/ZelRuntimeFolder.h"
#include "foundation/ZelQtTranslation.h"
#include "replacer/ZelXswapKernel.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals();
    ZelEnsureRuntimeFolder(); // before the application object
    QCoreApplication app(argc, argv);
    ZelAttachTerminationSignals();
    ZelLoadQtTranslation();
    return ReplacerMain(QCoreApplication::arguments());
}
