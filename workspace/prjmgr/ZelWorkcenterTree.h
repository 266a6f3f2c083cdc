#pragma once
// The "Рабочие центры" tab of the project manager: departments, sections, work centres and
// their equipment.
#include <QSet>
#include <QString>
#include <QWidget>

class TZelConnection;
class TZelProjectManager;

class TZelWorkcenterTree : public QWidget
{
    Q_OBJECT
public:
    TZelWorkcenterTree(TZelProjectManager *manager, TZelConnection *connection);

    // Whether the manager shows the tab at all for the logged-in employee.
    static bool Allowed(TZelConnection *connection);

    void LoadWorkCenters();
    // The equipment (level 3) focused: the object it is; false for the other levels.
    bool GetCurrentItem(int &kind, qint64 &key, QString &typeId) const;

    // Refresh on database events: re-read the equipment rows of changed objects, remove those
    // of deleted objects, reload the equipment of the given work centres.
    void RefreshEquipmentRows(const QSet<qint64> &objectKeys);
    void RemoveEquipment(const QSet<qint64> &objectKeys);
    void ReloadEquipmentOf(const QSet<qint64> &workCentreKeys);

private:
    TZelProjectManager *m_manager;
    TZelConnection *m_connection;
};
