/*
 * Takes over the termination signals at start-up and shows any exception that escapes an event
 * handler in an error box instead of letting it unwind through Qt's event loop.
 */
#include "kernel/ZelApplication.h"

#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"

TZelApplication::TZelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ZelAttachTerminationSignals();
}

bool TZelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ZelShowError(nullptr, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    } catch (...) {
        ZelShowError(nullptr, TZelAppKernel::GetCaption(), rserrunknown);
    }
    // After an exception the event is reported as not handled.
    return false;
}
