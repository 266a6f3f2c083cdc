#include "workspace/prjmgr/ZelPrjMgrDetails.h"

#include "workspace/prjmgr/ZelProjectManager.h"

#include <QTabWidget>

TZelPrjMgrDetails::TZelPrjMgrDetails(TZelProjectManager *manager, TZelConnection *connection)
    : QObject(manager), m_manager(manager), m_connection(connection)
{
}

void TZelPrjMgrDetails::Build(QTabWidget *tabs)
{
    m_tabs = tabs;
    tabs->addTab(new QWidget, QStringLiteral("Атрибуты"));
    tabs->addTab(new QWidget, QStringLiteral("Связи"));
    tabs->addTab(new QWidget, QStringLiteral("Склад"));
}

void TZelPrjMgrDetails::Refresh() {}
