#pragma once
// What a plug-in library registers when it accepts the registration ("INITLIB"), and the lookup
// of the registered exports.
#include "foundation/ZelInterfaces.h"
#include "kernel/ZelAppKernel.h"

#include <QFunctionPointer>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QLibrary;
class TZelOrvaPluginParam;

// Kinds of registration.
enum : int32_t { zpkDocumentHook = 0, zpkFieldHelpHook = 1, zpkRibbonCommand = 2 };
// Kinds of item a registration applies to.
enum : int32_t { zokObject = 1, zokDocument = 2 };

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

struct IZelOrvaPluginParam : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{085DA0AD-5495-4F80-9756-D38DA126660F}");
    // Kind and ObjectKind read as integers, the others as texts; appends one item.
    virtual TZelResult ZEL_STDCALL RegisterItem(const TZelVariant *kind, const TZelVariant *objectKind,
                                                const TZelVariant *typeId, const TZelVariant *procName,
                                                const TZelVariant *actionName,
                                                const TZelVariant *groupName) noexcept = 0;
};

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

// The acceptance of one freshly loaded library: "INITLIB" with a registration object; True
// keeps the registration as the record's Info.
bool ZelOrvaInitLibrary(TZelLibraryRecord &record);
// Appends the address of ProcName in the record's library for every registration that matches
// kind, object kind, type id and export name exactly.
void ZelOrvaFindPluginProcs(const TZelLibraryRecord &record, const QString &typeId, const QString &procName,
                            int objectKind, int kind, QList<QFunctionPointer> &procs);
