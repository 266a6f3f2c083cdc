#pragma once
// The project manager: a tree of the objects and documents the filter selects, paged, with the
// filter below the type buttons; a document chosen in the tree goes to the workspace through
// the open callback. The recycle bin and the right-hand tabs are filled by their own loaders.
#include "foundation/ZelRibbon.h"
#include "workspace/filter/ZelFilterItem.h"
#include "workspace/filter/ZelProjectItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>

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

// sender, kind (1 object, 2 document), key, file key (the chosen revision), type id.
using TZelProjectOpenEvent =
    std::function<void(QObject *sender, int kind, qint64 key, qint64 fileKey, const QString &typeId)>;

// One type of the type buttons: mode 1 object type, 2 document type.
struct TZelProjectType
{
    int Mode = 0;
    QString TypeId;
    QString Name;
};

class TZelProjectManager : public QWidget
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    explicit TZelProjectManager(QWidget *owner = nullptr, TZelConnection *connection = nullptr);

    // Builds the tabs, the type buttons and the filter. Does nothing without a connection.
    void InitControls();
    bool Built() const { return m_built; }

    // Rebuilds the project tree from the type buttons that are down and the ticked filter rows.
    void LoadProjects();
    void LoadDetails(TZelProjectNode *node, TZelQuery &query);
    void LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse);
    // Opens the focused document's latest revision through OnOpen.
    void OpenFocused();
    // Commands of the tool bars; each checks its own right and shows its own failure.
    void EditFocusedItem();
    void DeleteItem();
    void ExpandProjectTree();
    void CollapseProjectTree();
    void JoinFilterAsAnd();
    void JoinFilterAsOr();
    void DeleteFilterItem();
    void ShowFilterMenu();
    void ExpandFilterTree();
    void CollapseFilterTree();
    // Registers the filter's parameters and restores the saved filter of section "PrjMgr".
    void LoadFilterFields();

    // The monitor's alert: refreshes what the event names, then the details tabs. Errors are
    // shown once here, so that one failing refresh does not stop the alerts.
    void EventAlert(const QString &name, int count);
    // Re-reads the right-hand tab shown for the focused item.
    virtual void RefreshDetails();
    // Writes the layout into the settings section "PrjMgr".
    virtual void SaveLayout();
    // The filter's part of the layout: the filter tree and the join mode.
    void SaveFilterLayout();
    // The item the details tabs and their commands act on: the focused row of the list tab shown,
    // or the focused equipment of the work-centre tab. kind 1 object, 2 document.
    bool GetCurrentItem(int &kind, qint64 &key, QString &typeId) const;
    TZelEventMonitor *EventMonitor() const { return m_monitor; }

    QString JoinText = QStringLiteral(" and ");
    QDateTime ObjectsMark;
    QDateTime RestoreMark;
    TZelProjectOpenEvent OnOpen;

    QTabWidget *LeftTabs() const { return m_left; }
    QTabWidget *RightTabs() const { return m_right; }
    QTreeWidget *ProjectTree() const { return m_projectTree; }
    QTreeWidget *BinTree() const { return m_binTree; }
    TZelFilterTreeList *FilterTree() const { return m_filterTree; }
    TZelPrjMgrDetails *Details() const { return m_details; }
    TZelWorkcenterTree *Workcenters() const { return m_workcenters; }
    const QList<TZelProjectType> &Types() const { return m_types; }
    QList<QToolButton *> TypeButtons() const { return m_typeButtons; }
    TZelProjectNode *FocusedNode() const;

private:
    TZelConnection *connection() const;
    void buildProjectsTab(QWidget *tab);
    // The group box "Фильтр по параметрам" with its tool bar and tree (ZelProjectManagerFilter.cpp).
    void buildFilterBox(QSplitter *vsplit);
    void loadTypes();
    void expanded(QTreeWidgetItem *item);
    // Refuses (raises) when any connection has the item open or holds its edit lock.
    QDateTime serverTime();
    QSet<qint64> changedKeys(int kind, bool deleted);
    void removeDeleted(int kind);
    void refreshChanged(int kind, bool all);
    void refreshObjectDocs();
    void checkNotInUse(const TZelOrvaProjectItem &item, bool orLocked);

    TZelConnection *m_connection;
    bool m_built = false;
    QTabWidget *m_left = nullptr;
    QTabWidget *m_right = nullptr;
    QTreeWidget *m_projectTree = nullptr;
    QTreeWidget *m_binTree = nullptr; // the recycle bin's tree, on the "Корзина" tab
    TZelFilterTreeList *m_filterTree = nullptr;
    QList<TZelProjectType> m_types;
    QList<QToolButton *> m_typeButtons;
    TZelEventMonitor *m_monitor = nullptr;
    TZelPrjMgrDetails *m_details = nullptr;
    TZelWorkcenterTree *m_workcenters = nullptr;
    QToolButton *m_joinAnd = nullptr;
    QToolButton *m_joinOr = nullptr;
};

class TZelProjectManagerForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelProjectManagerForm(QWidget *owner = nullptr, TZelConnection *connection = nullptr);

    TZelProjectManager *Manager = nullptr;
    TZelProjectOpenEvent OnOpen;
    // Hands the choice to the open callback, as the manager's tree does on a double click.
    void OpenItem(int kind, qint64 key, qint64 fileKey, const QString &typeId);
};
