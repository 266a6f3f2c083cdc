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
    {
        // The details are read once, at the end, and an edit in them stays open.
        m_details->HoldRefresh(true);
        const auto hold = qScopeGuard([this] { m_details->HoldRefresh(false); });
        for (const TZelEventHandler &handler : EventHandlers())
            if (name == QLatin1String(handler.Name)) {
                handler.Handle(*this, count);
                break;
            }
        guardedRefresh([this] { RefreshDetails(); });
    }
    guardedRefresh([this] { m_details->RefreshHeld(); });
    showRefreshError();
}

std::span<const TZelProjectManager::TZelEventHandler> TZelProjectManager::EventHandlers()
{
    using M = TZelProjectManager;
    // A routine that reads by DT_UPDATE takes its own mark before it reads; the mark moves only
    // after the routine and its tabs' parts succeeded, so that the next alert re-reads what a
    // failed one missed, and never past a change that a transaction still open can commit.
    static constexpr auto marked = [](bool ok, TZelChangeMark &mark) {
        if (ok)
            mark.Advance();
    };
    static constexpr auto reloadBin = [](M &m, int) { m.m_bin->ReloadOnAlert(); };
    // In the order the monitor registers them, which is the order the alerts of one delivery
    // come in: each routine keeps its own mark, so that order never decides what is read.
    static const TZelEventHandler handlers[] = {
        {"OBJ_AD", reloadBin},
        {"OBJ_AI", [](M &m, int) { marked(m.m_projects->RefreshObjDocs(), m.m_projects->ObjDocsMark); }},
        {"OBJ_AU",
         [](M &m, int) { marked(m.m_projects->RefreshChangedObjs(*m.m_bin, m.m_workcenters), m.m_projects->ChangedObjsMark); }},
        {"OBJ_DEL",
         [](M &m, int) {
             const bool ok = m.m_projects->RemoveDeletedObjs(m.m_workcenters);
             m.m_bin->RefreshRecycleBinObjs();
             m.m_bin->RefreshRecycleBinDocs();
             marked(ok, m.m_projects->DeletedObjsMark);
         }},
        {"OBJ_DOC", [](M &m, int) { m.m_projects->RefreshObjDocLinks(); }},
        {"OBJ_EDIT", [](M &m, int) { m.m_projects->RefreshObjLocks(); }},
        {"OBJ_RESTORE",
         [](M &m, int) {
             marked(m.m_projects->RefreshRestoredObjs(*m.m_bin, m.m_workcenters), m.m_projects->RestoredObjsMark);
         }},
        // A link shows only on the details tabs, which every alert refreshes.
        {"LINKS", [](M &, int) {}},
        {"DOC_AD", reloadBin},
        {"DOC_AU", [](M &m, int count) { marked(m.m_projects->RefreshChangedDocs(count), m.m_projects->ChangedDocsMark); }},
        {"DOC_DEL",
         [](M &m, int) {
             m.m_projects->RemoveDeletedDocs(*m.m_bin);
             m.m_bin->RefreshRecycleBinDocs();
         }},
        {"DOC_EDIT", [](M &m, int) { m.m_projects->RefreshDocLocks(); }},
        {"DOC_RESTORE",
         [](M &m, int count) { marked(m.m_projects->RefreshRestoredDocs(count, *m.m_bin), m.m_projects->RestoredDocsMark); }},
        {"EQUIPMENT",
         [](M &m, int) {
             if (m.m_workcenters)
                 m.m_workcenters->EquipmentAlert();
         }},
    };
    return handlers;
}
