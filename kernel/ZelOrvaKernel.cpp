#include "kernel/ZelOrvaKernel.h"

#include <QLibrary>

TZelORVAKernel *OrvaKernel()
{
    return qobject_cast<TZelORVAKernel *>(AppKernel());
}

TZelORVAKernel::~TZelORVAKernel()
{
    // Main window and data layer first, while the connection still stands.
    FreeMainForm();
    if (Hooks.FreeDataLayer)
        Hooks.FreeDataLayer();
}

void TZelORVAKernel::InitLibrary(TZelLibraryRecord &record, bool &accepted)
{
    TZelAppClientKernel::InitLibrary(record, accepted);
    if (Hooks.InitLibrary)
        accepted = Hooks.InitLibrary(record);
}

void TZelORVAKernel::FreeLibraryHook(TZelLibraryRecord &record)
{
    TZelAppClientKernel::FreeLibraryHook(record);
}

void TZelORVAKernel::AfterInit(TZelStartResult &result)
{
    TZelAppClientKernel::AfterInit(result);
    // After the login only loading is left: the data layer loads within the start window's
    // last second.
    if (GetErrorCount() == 0 && result == zsrContinue)
        StartLastSecond();
    // Whatever the login's outcome; an error of the loading leaves the step.
    if (Hooks.CreateDataLayer)
        Hooks.CreateDataLayer();
}

void TZelORVAKernel::ShowBlanksForm()
{
    if (Hooks.ShowBlanksForm)
        Hooks.ShowBlanksForm();
}

void TZelORVAKernel::FindPluginProcs(const QString &typeId, const QString &procName, int objectKind, int kind,
                                     QList<QFunctionPointer> &procs) const
{
    procs.clear();
    if (typeId.isEmpty() || !Hooks.FindProcs)
        return;
    for (const auto &record : GetLibraries())
        if (record->Info && record->Handle)
            Hooks.FindProcs(*record, typeId, procName, objectKind, kind, procs);
}
