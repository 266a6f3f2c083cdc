// orva: the product kernel runs the start-up and the main window of the workspace.
#include "foundation/ZelRibbon.h"
#include "foundation/ZelLocalTime.h"
#include "foundation/ZelReplaceFailure.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelRuntimeFolder.h"
#include "foundation/ZelQtTranslation.h"
#include "kernel/ZelApplication.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelPassword.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"

#include <memory>

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals(); // before any thread starts
    ZelTakeReplaceFailure(); // before any thread reads the environment or a program inherits it
    ZelEnsureRuntimeFolder(); // before the application object
    ZelKeepLocalTimeZone();
    // The longest step of the start begins first, beside all the others; it lives longer than
    // the kernel that takes its result.
    TZelPasswordPrecheck precheck;
    ZelOrvaStartPasswordPrecheck(precheck);
    TZelApplication app(argc, argv);
    ZelLoadQtTranslation();
    int exitCode = 0;
    {
        // Freed before the application object: main window and data layer, then the
        // connection (logout), then the settings and the plug-in libraries.
        auto kernel = std::make_unique<TZelORVAKernel>(&app);
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        kernel->SetPasswordPrecheck(&precheck);
        exitCode = kernel->Run([] { return TZelRibbonForm::Create<TZelOrvaMainForm>(); });
    }
    ZelFirebirdShutdown(); // every connection is closed by now
    return exitCode;
}
