#pragma once
// The product kernel: decides which loaded libraries are plug-ins, creates the data layer after
// the login and finds the plug-in entry points the workspace calls around documents. The plug-in
// host and the data layer lie above the kernel, so the program hands their entry points in.
#include "kernel/ZelAppClientKernel.h"

#include <QList>
#include <functional>

struct TZelOrvaKernelHooks
{
    // Plug-in host: runs "INITLIB" on a loaded library; sets the record's Info when accepted.
    std::function<bool(TZelLibraryRecord &record)> InitLibrary;
    // Plug-in host: appends the entry points of the record's registrations that match.
    std::function<void(const TZelLibraryRecord &record, const QString &typeId, const QString &procName,
                       int objectKind, int kind, QList<QFunctionPointer> &procs)>
        FindProcs;
    // Data layer: creates the root and loads its caches; raises what the loading raises.
    std::function<void()> CreateDataLayer;
    // Data layer: frees the root (before the connection goes).
    std::function<void()> FreeDataLayer;
    // The blanks administration window.
    std::function<void()> ShowBlanksForm;
};

class TZelORVAKernel : public TZelAppClientKernel
{
    Q_OBJECT
public:
    using TZelAppClientKernel::TZelAppClientKernel;
    ~TZelORVAKernel() override;

    TZelOrvaKernelHooks Hooks;

    void InitLibrary(TZelLibraryRecord &record, bool &accepted) override;
    void FreeLibraryHook(TZelLibraryRecord &record) override;
    void AfterInit(TZelStartResult &result) override;
    void ShowBlanksForm();
    // Entry points of the loaded plug-ins registered for the type, export name, object kind and
    // kind, in library and registration order; nothing for an empty type id.
    void FindPluginProcs(const QString &typeId, const QString &procName, int objectKind, int kind,
                         QList<QFunctionPointer> &procs) const;
};

// The one kernel as the product kernel; null when there is none.
TZelORVAKernel *OrvaKernel();
