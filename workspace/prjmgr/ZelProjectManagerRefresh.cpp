#include "workspace/prjmgr/ZelProjectManager.h"

#include "foundation/ZelBusy.h"
#include "foundation/ZelUiServices.h"
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include <QScopeGuard>

#include <utility>

bool TZelProjectManager::guardedRefresh(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        if (m_refreshError.isEmpty())
            m_refreshError = QString::fromUtf8(e.what());
    } catch (...) {
        if (m_refreshError.isEmpty())
            m_refreshError = QStringLiteral("Unknown error");
    }
    return false;
}

void TZelProjectManager::showRefreshError()
{
    const QString text = std::exchange(m_refreshError, QString());
    if (text.isEmpty()) {
        m_shownRefreshError.clear();
        return;
    }
    // A storm of alerts that all fail the same way (the server gone) shows one box; so does an
    // alert handled while that box is open.
    if (m_showingRefreshError || text == m_shownRefreshError)
        return;
    m_shownRefreshError = text;
    m_showingRefreshError = true;
    const auto done = qScopeGuard([this] { m_showingRefreshError = false; });
    ZelShowError(this, ZelAppCaption(), text);
}

void TZelProjectManager::EventAlert(const QString &name, int count)
{
    if (count <= 0 || !m_built)
        return;
    if (TZelBusyScope::Active()) {
        queueAlert(name, count); // held until the trees are whole again
        return;
    }
    m_refreshError.clear();
    // The details are read once, at the end, and an edit in them stays open.
    m_details->HoldRefresh(true);
    auto hold = qScopeGuard([this] { m_details->HoldRefresh(false); });
    for (const TZelEventHandler &handler : EventHandlers())
        if (name == QLatin1String(handler.Name)) {
            handler.Handle(*this, count);
            break;
        }
    guardedRefresh([this] { RefreshDetails(); });
    hold.dismiss();
    m_details->HoldRefresh(false);
    guardedRefresh([this] { m_details->RefreshHeld(); });
    showRefreshError();
}

std::span<const TZelProjectManager::TZelEventHandler> TZelProjectManager::EventHandlers()
{
    using M = TZelProjectManager;
    // The marks move only after every routine of the alert succeeded, so that the next alert
    // re-reads what a failed one missed.
    static constexpr auto moveMark = [](M &m, QDateTime &mark) { return m.guardedRefresh([&] { mark = m.m_projects->ServerTime(); }); };
    static constexpr auto reloadBin = [](M &m, int) { m.m_bin->ReloadOnAlert(); };
    // In the order the monitor registers them, which is the order the alerts of one delivery
    // come in: the routines of several tabs share the marks, so the table stays one for all the
    // tabs, each entry handing the alert to the tabs it concerns.
    static const TZelEventHandler handlers[] = {
        {"OBJ_AD", reloadBin},
        {"OBJ_AI",
         [](M &m, int) {
             if (m.m_projects->RefreshObjDocs())
                 moveMark(m, m.m_projects->ObjectsMark);
         }},
        {"OBJ_AU", [](M &m, int) { m.m_projects->RefreshChangedObjs(*m.m_bin, m.m_workcenters); }},
        {"OBJ_DEL",
         [](M &m, int) {
             bool ok = m.m_projects->RemoveDeletedObjs(m.m_workcenters);
             ok = m.m_bin->RefreshRecycleBinObjs() && ok;
             ok = m.m_bin->RefreshRecycleBinDocs() && ok;
             if (ok && moveMark(m, m.m_projects->ObjectsMark))
                 m.m_bin->RestoreMark = m.m_projects->ObjectsMark;
         }},
        {"OBJ_DOC", [](M &m, int) { m.m_projects->RefreshObjDocLinks(); }},
        {"OBJ_EDIT", [](M &m, int) { m.m_projects->RefreshObjLocks(); }},
        {"OBJ_RESTORE",
         [](M &m, int) {
             if (m.m_projects->RefreshRestoredObjs(*m.m_bin, m.m_workcenters))
                 moveMark(m, m.m_bin->RestoreMark);
         }},
        // A link shows only on the details tabs, which every alert refreshes.
        {"LINKS", [](M &, int) {}},
        {"DOC_AD", reloadBin},
        {"DOC_AU", [](M &m, int count) { m.m_projects->RefreshChangedDocs(count); }},
        {"DOC_DEL",
         [](M &m, int) {
             m.m_projects->RemoveDeletedDocs(*m.m_bin);
             m.m_bin->RefreshRecycleBinDocs();
         }},
        {"DOC_EDIT", [](M &m, int) { m.m_projects->RefreshDocLocks(); }},
        {"DOC_RESTORE", [](M &m, int count) { m.m_projects->RefreshRestoredDocs(count, *m.m_bin); }},
        {"EQUIPMENT",
         [](M &m, int) {
             if (m.m_workcenters)
                 m.m_workcenters->EquipmentAlert();
         }},
    };
    return handlers;
}

bool TZelProjectManager::RefreshChangedDocs(int count) { return !m_built || m_projects->RefreshChangedDocs(count); }
bool TZelProjectManager::RemoveDeletedDocs() { return !m_built || m_projects->RemoveDeletedDocs(*m_bin); }
bool TZelProjectManager::RefreshDocLocks() { return !m_built || m_projects->RefreshDocLocks(); }
bool TZelProjectManager::RefreshRestoredDocs(int count) { return !m_built || m_projects->RefreshRestoredDocs(count, *m_bin); }
bool TZelProjectManager::RefreshObjDocs() { return !m_built || m_projects->RefreshObjDocs(); }
bool TZelProjectManager::RefreshChangedObjs() { return !m_built || m_projects->RefreshChangedObjs(*m_bin, m_workcenters); }
bool TZelProjectManager::RemoveDeletedObjs() { return !m_built || m_projects->RemoveDeletedObjs(m_workcenters); }
bool TZelProjectManager::RefreshObjDocLinks() { return !m_built || m_projects->RefreshObjDocLinks(); }
bool TZelProjectManager::RefreshObjLocks() { return !m_built || m_projects->RefreshObjLocks(); }
bool TZelProjectManager::RefreshRestoredObjs() { return !m_built || m_projects->RefreshRestoredObjs(*m_bin, m_workcenters); }
