#include "plugins/ZelOrvaPlugins.h"

#include <QLibrary>
#include <algorithm>

TZelOrvaPluginDll::~TZelOrvaPluginDll()
{
    while (!Items.empty())
        Items.pop_back();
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
        auto item = std::make_unique<TZelOrvaPluginDllItem>();
        item->Kind = ZelVariantToQVariant(*kind).toInt();
        item->ObjectKind = ZelVariantToQVariant(*objectKind).toInt();
        item->TypeId = ZelVariantToQVariant(*typeId).toString();
        item->ProcName = ZelVariantToQVariant(*procName).toString();
        item->ActionName = ZelVariantToQVariant(*actionName).toString();
        item->GroupName = ZelVariantToQVariant(*groupName).toString();
        m_target->Items.push_back(std::move(item));
        return ZEL_S_OK;
    });
}

bool ZelOrvaInitLibrary(TZelLibraryRecord &record)
{
    record.Info.reset();
    auto dll = std::make_unique<TZelOrvaPluginDll>();
    dll->Handle = record.Handle.get();
    TZelInterfacePtr<IZelOrvaPluginParam> param(new TZelOrvaPluginParam(dll.get()));
    if (!record.Handle)
        return false;
    // Boolean in the low byte of the result register; any non-zero byte accepts.
    using TInitLib = uint8_t(ZEL_STDCALL *)(IZelOrvaPluginParam *);
    auto initLib = reinterpret_cast<TInitLib>(record.Handle->resolve("INITLIB"));
    if (!initLib || initLib(param.get()) == 0)
        return false; // the registration and whatever it got go with dll
    record.Info = std::move(dll);
    return true;
}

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
