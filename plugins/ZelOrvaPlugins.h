#pragma once
// What a plug-in library registers when it accepts the registration ("INITLIB"), and the lookup
// of the registered exports.
#include "data/ZelItemRef.h"
#include "kernel/ZelAppKernel.h"
#include "plugins/ZelOrvaAbi.h"

#include <QFunctionPointer>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QLibrary;
class TZelOrvaPluginParam;

namespace ZelOrva_ {
class TZelApp;
}

struct TZelOrvaPluginDllItem
{
    int32_t Kind = 0;
    QString TypeId;     // compared exactly, letter case included
    int32_t ObjectKind = 0;
    QString ProcName;   // looked up in the library at every call
    QString ActionName; // ribbon commands: the command that guards the button
    QString GroupName;  // ribbon commands: the add-ins tab group
};

// The registration of one accepted library.
class TZelOrvaPluginDll : public TZelLibraryInfo
{
public:
    TZelOrvaPluginDll() = default;
    ~TZelOrvaPluginDll() override;
    TZelOrvaPluginDll(const TZelOrvaPluginDll &) = delete;
    TZelOrvaPluginDll &operator=(const TZelOrvaPluginDll &) = delete;

    QLibrary *Handle = nullptr; // the library; not owned
    std::vector<std::unique_ptr<TZelOrvaPluginDllItem>> Items;

private:
    friend class TZelOrvaPluginParam;
    std::vector<TZelOrvaPluginParam *> m_params; // registration objects that target this one
};

TZelOrvaPluginDll *NewPluginDll();
// Frees the items (last first) and the record, and clears the reference; nothing for null.
void FreePluginDll(TZelOrvaPluginDll *&dll);

// The registration object handed to "INITLIB". A library may keep it: once its target is freed
// a later call does nothing.
class TZelOrvaPluginParam : public TZelInterfacedObject<IZelOrvaPluginParam>
{
public:
    explicit TZelOrvaPluginParam(TZelOrvaPluginDll *target);
    ~TZelOrvaPluginParam() override;
    TZelResult ZEL_STDCALL RegisterItem(const TZelVariant *kind, const TZelVariant *objectKind,
                                        const TZelVariant *typeId, const TZelVariant *procName,
                                        const TZelVariant *actionName, const TZelVariant *groupName) noexcept override;
    TZelOrvaPluginDll *Target() const { return m_target; }
    void Detach();

private:
    TZelOrvaPluginDll *m_target;
};

// The command whose button was clicked, handed to "ONACTION".
class TZelOrvaAction : public TZelInterfacedObject<IZelOrvaAction>
{
public:
    explicit TZelOrvaAction(const QString &name) : m_name(name) {}
    TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept override;

private:
    QString m_name;
};

// The acceptance of one freshly loaded library: "INITLIB" with a registration object; True
// keeps the registration as the record's Info. An exception out of "INITLIB" is caught at the
// call, its text copied, the registration dropped, and a TZelException with that text raised
// (the start-up then ends); the kernel's error list gets it as "Kernel.LoadLibraries".
bool ZelOrvaInitLibrary(TZelLibraryRecord &record);
// Appends the address of ProcName in the record's library for every registration that matches
// kind, object kind, type id and export name exactly.
void ZelOrvaFindPluginProcs(const TZelLibraryRecord &record, const QString &typeId, const QString &procName,
                            int objectKind, int kind, QList<QFunctionPointer> &procs);

// One ribbon command of a plug-in as the add-ins tab shows it.
struct TZelOrvaRibbonCommand
{
    QLibrary *Library = nullptr;
    const TZelOrvaPluginDllItem *Item = nullptr;
};
// The commands for the active object, in library and registration order: "ONACTION" items of
// the object's kind and exact type whose command the main window holds and whose group is named.
std::vector<TZelOrvaRibbonCommand> ZelOrvaRibbonCommands(const QString &typeId, TZelItemKind objectKind);

// The message of an exception that left a plug-in's export; copied, so that it outlives the
// library that threw it.
QString ZelOrvaPluginErrorText(const std::exception_ptr &error);

// A click on a ribbon command of a plug-in: the command's right is checked ("У Вас нет прав на
// выполнение данного действия!"), "ONACTION" is looked up in the library at this moment
// (nothing when it is missing) and called with a new application object, the item, the document
// (may be null) and the command. The missing right and any failure are shown in a warning box
// over the main window; nothing raises.
void ZelOrvaExecuteAction(QLibrary *library, const QString &actionName, IZelOrvaItem *item, IZelDoc *doc);

// The value-help request of a document field: every "DOCHELPDATA" registered for the document
// type, in order, each with the same application object; a failing one is logged and the next
// one runs.
void ZelOrvaDocHelpData(const QString &typeId, IZelOrvaItem *item, IZelDocHelpData *request);

// The document hooks of an activation or cancellation ("DOCCHECK", "DOCACTIVE", "DOCCANCEL"),
// all with the application object of that activation. A plug-in's exception raises here as a
// TZelException, so that the activation or cancellation stops.
void ZelOrvaDocHooks(ZelOrva_::TZelApp &app, const QString &procName, const QString &typeId, IZelOrvaItem *item,
                     IZelDoc *doc);
// "DOCCHECK": True when the hooks left no line in the check window; otherwise the window is
// shown modally and the answer is False (do not activate). Raises as ZelOrvaDocHooks.
bool ZelOrvaDocCheck(ZelOrva_::TZelApp &app, const QString &typeId, IZelOrvaItem *item, IZelDoc *doc);
