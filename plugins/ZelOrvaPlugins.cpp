/*
 * Carries a plug-in library from its INITLIB registration to the calls of its other exports.
 * ZelOrvaInitLibrary hands the library a TZelOrvaPluginParam, whose RegisterItem fills a
 * TZelOrvaPluginDll; on acceptance that becomes the record's Info. The ribbon list and the export
 * lookup read those items later, and the action, help and document hook functions make the calls.
 * A registration and its params point at each other and both destructors clear the link, so either
 * may go first. An exception out of an export is turned into text at the call, then shown, logged
 * or raised again, depending on the caller.
 */
#include "plugins/ZelOrvaPlugins.h"

#include "document/ZelDocIntf.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelOrvaKernel.h"
#include "plugins/ZelDocCheckedForm.h"
#include "plugins/ZelOrva_.h"

#include <QLibrary>
#include <algorithm>

TZelOrvaPluginDll::~TZelOrvaPluginDll()
{
    while (!Items.empty())
        Items.pop_back();
    // Walks a copy of the list, because Detach erases the param from m_params and would invalidate
    // an iteration over the list itself.
    for (TZelOrvaPluginParam *param : std::vector<TZelOrvaPluginParam *>(m_params))
        param->Detach();
}

TZelOrvaPluginDll *NewPluginDll()
{
    return new TZelOrvaPluginDll;
}

void FreePluginDll(TZelOrvaPluginDll *&dll)
{
    delete dll;
    dll = nullptr;
}

TZelOrvaPluginParam::TZelOrvaPluginParam(TZelOrvaPluginDll *target) : m_target(target)
{
    if (m_target)
        m_target->m_params.push_back(this);
}

TZelOrvaPluginParam::~TZelOrvaPluginParam()
{
    Detach();
}

void TZelOrvaPluginParam::Detach()
{
    if (!m_target)
        return;
    auto &params = m_target->m_params;
    params.erase(std::remove(params.begin(), params.end(), this), params.end());
    m_target = nullptr;
}

// A null argument is reported even when the target is gone. With valid pointers and no target the
// call answers ZEL_S_OK and drops the item, so a library that kept the object sees no error.
TZelResult ZEL_STDCALL TZelOrvaPluginParam::RegisterItem(const TZelVariant *kind, const TZelVariant *objectKind,
                                                         const TZelVariant *typeId, const TZelVariant *procName,
                                                         const TZelVariant *actionName,
                                                         const TZelVariant *groupName) noexcept
{
    return ZelGuardedCall([&]() -> TZelResult {
        if (!kind || !objectKind || !typeId || !procName || !actionName || !groupName)
            return ZEL_E_POINTER;
        if (!m_target)
            return ZEL_S_OK;
        // Every value is read before the item is added: one that does not convert fails the call
        // and registers nothing.
        auto item = std::make_unique<TZelOrvaPluginDllItem>();
        item->Kind = ZelArgInt(kind);
        item->ObjectKind = ZelArgInt(objectKind);
        item->TypeId = ZelArgText(typeId);
        item->ProcName = ZelArgText(procName);
        item->ActionName = ZelArgText(actionName);
        item->GroupName = ZelArgText(groupName);
        m_target->Items.push_back(std::move(item));
        return ZEL_S_OK;
    });
}

bool ZelOrvaInitLibrary(TZelLibraryRecord &record)
{
    // An earlier registration is dropped first, so every failing path below leaves the record
    // without Info.
    record.Info.reset();
    auto dll = std::make_unique<TZelOrvaPluginDll>();
    dll->Handle = record.Handle.get();
    // Held through an interface pointer, not owned by dll: the library may take its own reference,
    // and the object then outlives this function.
    TZelInterfacePtr<IZelOrvaPluginParam> param(new TZelOrvaPluginParam(dll.get()));
    if (!record.Handle)
        return false;
    // Boolean in the low byte of the result register; any non-zero byte accepts.
    auto initLib = reinterpret_cast<TZelInitLibProc>(record.Handle->resolve("INITLIB"));
    if (!initLib)
        return false;
    uint8_t accepted = 0;
    QString error;
    bool failed = false;
    try {
        accepted = initLib(param.get());
    } catch (...) {
        // The exception object belongs to the library: its text is copied here, before the
        // library can go.
        error = ZelOrvaPluginErrorText(std::current_exception());
        failed = true;
    }
    // Handled after the catch block, so the library's exception object is already released when
    // the new exception is raised. Resetting dll detaches the param, and a reference the library
    // kept turns inert.
    if (failed) {
        dll.reset();
        if (TZelAppKernel *kernel = AppKernel())
            kernel->AddError(QStringLiteral("Kernel.LoadLibraries"), error);
        throw TZelException(error);
    }
    if (accepted == 0)
        return false; // the registration and whatever it got go with dll
    // Only ownership moves; the registration keeps its address. A param the library kept therefore
    // still targets it and can add items after the acceptance.
    record.Info = std::move(dll);
    return true;
}

QString ZelOrvaPluginErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return ZelExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error in a plug-in library");
    }
}

TZelResult ZEL_STDCALL TZelOrvaAction::GetName(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutText(result, m_name); });
}

void ZelOrvaExecuteAction(QLibrary *library, const QString &actionName, IZelOrvaItem *item, IZelDoc *doc)
{
    QString error;
    try {
        // Thrown inside the try on purpose: the missing right takes the same path to the warning
        // box as a plug-in's failure. A missing export just returns, without a message.
        if (!IsActionEnabled(actionName))
            throw TZelException(rserrright_action);
        auto proc = library ? reinterpret_cast<TZelOnActionProc>(library->resolve("ONACTION")) : nullptr;
        if (!proc)
            return;
        TZelInterfacePtr<IZelApp> app(new ZelOrva_::TZelApp);
        TZelInterfacePtr<IZelOrvaItem> itemRef(item);
        TZelInterfacePtr<IZelOrvaAction> action(new TZelOrvaAction(actionName));
        // Ends when the try block is left, by return or by exception, so the lending is over
        // before the message box opens.
        const TZelDocLendScope lent(doc);
        proc(app.get(), item, doc, action.get());
    } catch (...) {
        error = ZelOrvaPluginErrorText(std::current_exception());
    }
    if (!error.isNull())
        ZelUi().MessageBox(ZelApplicationMainForm(), TZelAppKernel::GetCaption(), error, QMessageBox::Warning,
                           QMessageBox::Ok, QMessageBox::Ok);
}

namespace {

// Gives an empty list when there is no kernel of this type, so callers simply run no hooks.
QList<QFunctionPointer> findProcs(const QString &typeId, const QString &procName, int objectKind, int kind)
{
    QList<QFunctionPointer> procs;
    if (TZelORVAKernel *kernel = OrvaKernel())
        kernel->FindPluginProcs(typeId, procName, objectKind, kind, procs);
    return procs;
}

} // namespace

// The result holds plain pointers into the library records and their items. It must not be used
// after a record or its Info is gone.
std::vector<TZelOrvaRibbonCommand> ZelOrvaRibbonCommands(const QString &typeId, TZelItemKind objectKind)
{
    std::vector<TZelOrvaRibbonCommand> commands;
    TZelAppKernel *kernel = AppKernel();
    if (!kernel || typeId.isEmpty())
        return commands;
    for (const auto &record : kernel->GetLibraries()) {
        // Null for a record without Info, as a refused library leaves it, and for Info of another
        // type; both are skipped.
        const auto *dll = dynamic_cast<const TZelOrvaPluginDll *>(record->Info.get());
        if (!dll || !record->Handle)
            continue;
        for (const auto &item : dll->Items) {
            if (item->Kind == zpkRibbonCommand && item->ProcName == QLatin1String("ONACTION") &&
                item->ObjectKind == int(objectKind) && item->TypeId == typeId && !item->ActionName.isEmpty() &&
                !item->GroupName.isEmpty() && FindAction(item->ActionName))
                commands.push_back({record->Handle.get(), item.get()});
        }
    }
    return commands;
}

void ZelOrvaDocHelpData(const QString &typeId, IZelOrvaItem *item, IZelDocHelpData *request)
{
    const QList<QFunctionPointer> procs = findProcs(typeId, QStringLiteral("DOCHELPDATA"), zokDocument, zpkFieldHelpHook);
    if (procs.isEmpty())
        return;
    TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
    TZelInterfacePtr<IZelOrvaItem> itemRef(item);
    for (QFunctionPointer proc : procs) {
        QString error;
        // The try sits inside the loop, so a failing export costs only its own answer and the next
        // one still gets the request.
        try {
            reinterpret_cast<TZelDocHelpDataProc>(proc)(app.get(), item, request);
        } catch (...) {
            error = ZelOrvaPluginErrorText(std::current_exception());
        }
        if (!error.isNull())
            ZelOrva_::TZelApp::AddLog(error);
    }
}

// The exports are looked up once, before the first runs. The first failure ends the loop, and the
// hooks after it are not called.
void ZelOrvaDocHooks(ZelOrva_::TZelApp &app, const QString &procName, const QString &typeId, IZelOrvaItem *item,
                     IZelDoc *doc)
{
    TZelInterfacePtr<ZelOrva_::TZelApp> appRef(&app);
    TZelInterfacePtr<IZelOrvaItem> itemRef(item);
    for (QFunctionPointer proc : findProcs(typeId, procName, zokDocument, zpkDocumentHook)) {
        QString error;
        // A flag of its own, since the text may be empty: an exception without a message must
        // still stop the activation.
        bool failed = false;
        try {
            const TZelDocLendScope lent(doc);
            reinterpret_cast<TZelDocHookProc>(proc)(&app, item, doc);
        } catch (...) {
            error = ZelOrvaPluginErrorText(std::current_exception());
            failed = true;
        }
        if (failed)
            throw TZelException(error);
    }
}

bool ZelOrvaDocCheck(ZelOrva_::TZelApp &app, const QString &typeId, IZelOrvaItem *item, IZelDoc *doc)
{
    // All checks run before the window is looked at, so the user gets the lines of every hook in
    // one window. If one hook leaves 1 line and another 2, Count is 3 and the answer is False.
    ZelOrvaDocHooks(app, QStringLiteral("DOCCHECK"), typeId, item, doc);
    TZelDocCheckedForm *form = app.CheckedForm();
    if (!form || form->Count() == 0)
        return true;
    form->ShowModal();
    return false;
}

// Appends without clearing procs, so results of several libraries can be gathered in one list. An
// item registered twice yields its address twice. An export the library does not have is skipped
// silently.
void ZelOrvaFindPluginProcs(const TZelLibraryRecord &record, const QString &typeId, const QString &procName,
                            int objectKind, int kind, QList<QFunctionPointer> &procs)
{
    const auto *dll = dynamic_cast<const TZelOrvaPluginDll *>(record.Info.get());
    if (!dll || !record.Handle)
        return;
    for (const auto &item : dll->Items) {
        if (item->ObjectKind != objectKind || item->Kind != kind || item->TypeId != typeId || item->ProcName != procName)
            continue;
        if (QFunctionPointer proc = record.Handle->resolve(procName.toUtf8().constData()))
            procs.append(proc);
    }
}
