#pragma once
// The project manager: the projects, work-centre and recycle bin tabs on the left, the details
// tabs on the right, and what they share: the database events with their one table, the
// refresh errors, the layout of the two sides and the open callback a chosen document goes to.
#include "foundation/ZelRibbon.h"
#include "workspace/filter/ZelFilterItem.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"
#include "workspace/prjmgr/ZelPrjMgrProjectsTab.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>
#include <span>

class QAction;
class QMenu;
class QTabWidget;
class QSplitter;
class QToolButton;
class QTreeWidget;
class TZelConnection;
class TZelEventMonitor;
class TZelPrjMgrDetails;
class TZelWorkcenterTree;
class TZelFilterTreeList;
class TZelQuery;

// The item to open, its file key the chosen revision.
using TZelProjectOpenEvent = std::function<void(QObject *sender, const TZelItemRef &item)>;

class TZelProjectManager : public QWidget, public TZelPrjMgrHost
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    explicit TZelProjectManager(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    // Tears the controls down, which saves the layout.
    ~TZelProjectManager() override;

    // Builds the tabs, the type buttons and the filter, and restores the layout from the settings
    // section "PrjMgr". Does nothing without a connection; a second call rebuilds.
    void InitControls();
    // Saves the layout and frees what InitControls built.
    void DestroyControls();
    bool Built() const { return m_built; }

    // The projects tab's list and commands, forwarded for the callers of the manager; each does
    // nothing while nothing is built.
    void LoadProjects() { if (m_projects) m_projects->LoadProjects(); }
    void LoadDetails(TZelProjectNode *node, TZelQuery &query) override;
    void LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse) override;
    void EditFocusedItem() { if (m_projects) m_projects->EditFocusedItem(); }
    void DeleteItem() { if (m_projects) m_projects->DeleteItem(); }
    void OpenItem() { if (m_projects) m_projects->OpenItem(); }
    void AddProjectItem() { if (m_projects) m_projects->AddProjectItem(); }
    void EditItem(TZelItemKind kind, bool editing, qint64 key) { if (m_projects) m_projects->EditItem(kind, editing, key); }
    void SetItemStatus() { if (m_projects) m_projects->SetItemStatus(); }
    void LeftTabChanged();
    void RightTabChanged();
    // The focused row of the projects or the bin tab while that tab is shown, else null.
    TZelProjectNode *FocusedListNode() const override;
    bool IsTabShown(const QWidget *tab) const override;
    void ShowListItem(const TZelItemRef &item, bool inBin, TZelQuery &query) override;

    // The monitor's alert: refreshes what the event names, then the details tabs. Errors are
    // shown once here, so that one failing refresh does not stop the alerts.
    void EventAlert(const QString &name, int count);
    // Re-reads the right-hand tab shown for the focused item.
    void RefreshDetails() override;
    bool GuardedRefresh(const std::function<void()> &work) override { return guardedRefresh(work); }
    void ShowRefreshError() override { showRefreshError(); }
    bool CanOpen() const override { return bool(OnOpen); }
    void OpenItemRef(const TZelItemRef &item) override;
    // Writes the layout into the settings section "PrjMgr".
    virtual void SaveLayout();
    // The item the details tabs and their commands act on: the focused row of the list tab shown,
    // or the focused equipment of the work-centre tab.
    bool GetCurrentItem(TZelItemRef &item) const override;
    bool CurrentItemInBin() const override;
    QWidget *HostWidget() override { return this; }
    TZelEventMonitor *EventMonitor() const { return m_monitor; }

    // The main window's action of that name; null without a ribbon main window or such action.
    static QAction *GetAction(const QString &name);
    // The kernel's settings; defaults without a settings object, and writes are dropped.
    static bool ReadBoolSetting(const QString &section, const QString &key, bool defaultValue);
    static int ReadIntegerSetting(const QString &section, const QString &key, int defaultValue);
    static void WriteBoolSetting(const QString &section, const QString &key, bool value);
    static void WriteIntegerSetting(const QString &section, const QString &key, int value);

    TZelProjectOpenEvent OnOpen;

    QTabWidget *LeftTabs() const { return m_left; }
    QTabWidget *RightTabs() const { return m_right; }
    QTreeWidget *ProjectTree() const;
    QTreeWidget *BinTree() const;
    TZelPrjMgrProjectsTab *Projects() const { return m_projects; }
    TZelFilterTreeList *FilterTree() const { return m_projects ? m_projects->FilterTree() : nullptr; }
    TZelPrjMgrDetails *Details() const { return m_details; }
    TZelWorkcenterTree *Workcenters() const { return m_workcenters; }
    QList<TZelProjectType> Types() const { return m_projects ? m_projects->Types() : QList<TZelProjectType>(); }
    QList<QToolButton *> TypeButtons() const { return m_projects ? m_projects->TypeButtons() : QList<QToolButton *>(); }
    TZelProjectNode *FocusedNode() const { return m_projects ? m_projects->FocusedNode() : nullptr; }
    TZelPrjMgrBinTab *BinTab() const { return m_bin; }
    QMenu *RevisionMenu() const { return m_projects ? m_projects->RevisionMenu() : nullptr; }
    QMenu *ProjectMenu() const { return m_projects ? m_projects->ProjectMenu() : nullptr; }
    // A tool button of the projects or the bin tool bar, by its action's name.
    QToolButton *ToolButton(const QString &actionName) const;
    QSplitter *MainSplitter() const { return m_splitter; }
    QSplitter *TypeSplitter() const { return m_projects ? m_projects->TypeSplitter() : nullptr; }
    QSplitter *FilterSplitter() const { return m_projects ? m_projects->FilterSplitter() : nullptr; }

protected:
    // A placeholder while nothing is built.
    void paintEvent(QPaintEvent *event) override;

private:
    TZelConnection *connection() const;
    void readLayout();
    // The monitor's alerts wait for the events queued with them; each run of alerts of one
    // name is handled as one, with the counts added.
    void queueAlert(const QString &name, int count);
    void deliverAlerts();
    QList<QPair<QString, int>> m_pendingAlerts;
    bool m_alertsWaitForIdle = false; // held by a busy scope

    TZelConnection *m_connection;
    bool m_built = false;
    QTabWidget *m_left = nullptr;
    QTabWidget *m_right = nullptr;
    TZelEventMonitor *m_monitor = nullptr;
    TZelPrjMgrDetails *m_details = nullptr;
    TZelPrjMgrProjectsTab *m_projects = nullptr;
    TZelWorkcenterTree *m_workcenters = nullptr;
    TZelPrjMgrBinTab *m_bin = nullptr;
    QSplitter *m_splitter = nullptr; // the left and the right page controls
    // The width read from the settings, in force until the window is shown.
    int m_rightWidth = 210;

    // Refresh on database events (ZelProjectManagerRefresh.cpp), run by EventAlert: the table
    // hands each alert to the tabs it concerns, whose routines keep their failures here for the
    // dispatcher to show once.
public:
    // A database event the manager handles, with what it refreshes before the details refresh
    // every alert ends with. The one table both subscribes the monitor and dispatches the alerts.
    struct TZelEventHandler
    {
        const char *Name;
        void (*Handle)(TZelProjectManager &manager, int count);
    };
    static std::span<const TZelEventHandler> EventHandlers();

private:
    bool guardedRefresh(const std::function<void()> &work);
    void showRefreshError();
    QString m_refreshError;      // the first failure of the alert being handled
    QString m_shownRefreshError; // shown already; not again until an alert succeeds
    bool m_showingRefreshError = false;
};

class TZelProjectManagerForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    // Restores the bounds saved under "PRJMGRFORM".
    explicit TZelProjectManagerForm(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    // Saves the bounds, then frees the manager, which saves its layout.
    ~TZelProjectManagerForm() override;

    TZelProjectManager *Manager = nullptr;
};
