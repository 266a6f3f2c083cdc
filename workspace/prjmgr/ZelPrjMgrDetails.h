#pragma once
// The right-hand tabs of the project manager: attributes, links and the warehouse figures of
// the item the manager names current.
#include <QObject>

class QTabWidget;
class TZelConnection;
class TZelProjectManager;

class TZelPrjMgrDetails : public QObject
{
    Q_OBJECT
public:
    TZelPrjMgrDetails(TZelProjectManager *manager, TZelConnection *connection);

    // Adds the "Атрибуты", "Связи" and "Склад" tabs to the page control.
    void Build(QTabWidget *tabs);
    // Clears the trees and loads the tab that is shown for the current item.
    void Refresh();

private:
    TZelProjectManager *m_manager;
    TZelConnection *m_connection;
    QTabWidget *m_tabs = nullptr;
};
