#include "workspace/prjmgr/ZelWorkcenterTree.h"

TZelWorkcenterTree::TZelWorkcenterTree(TZelProjectManager *manager, TZelConnection *connection)
    : m_manager(manager), m_connection(connection)
{
}

bool TZelWorkcenterTree::Allowed(TZelConnection *)
{
    return false;
}

void TZelWorkcenterTree::LoadWorkCenters() {}

bool TZelWorkcenterTree::GetCurrentItem(int &, qint64 &, QString &) const
{
    return false;
}

void TZelWorkcenterTree::RefreshEquipmentRows(const QSet<qint64> &) {}
void TZelWorkcenterTree::RemoveEquipment(const QSet<qint64> &) {}
void TZelWorkcenterTree::ReloadEquipmentOf(const QSet<qint64> &) {}
