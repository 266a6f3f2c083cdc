#pragma once
// The project manager: a tree of the objects and documents the filter selects, paged, with the
// filter below the type buttons; a document chosen in the tree goes to the workspace through
// the open callback. The recycle bin, the work centres and the right-hand tabs are tabs of their
// own, which the manager holds.
#include "foundation/ZelRibbon.h"
#include "workspace/filter/ZelFilterItem.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>
#include <span>

class QAction;
class QFrame;
class QMenu;
class QTabWidget;
class QSplitter;
class TZelRevisionMenuItem;
class TZelRibbonPanelToolBar;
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

// One type of the type buttons: mode the kind of the type's items.
struct TZelProjectType
{
    TZelItemKind Mode = TZelItemKind::None;
    QString TypeId;
    QString Name;
};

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

    // Rebuilds the project tree from the type buttons that are down and the ticked filter rows.
    void LoadProjects();
    void LoadDetails(TZelProjectNode *node, TZelQuery &query) override;
    void LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse) override;
    // What LoadDetails and LoadChildren give node by node, for many nodes in a few statements.
    // The parents lie in no other parent's subtree. Details listed in reuse (by kind and key)
    // are taken as shown instead of read again: the refresh passes what cannot have changed.
    // The details a tree shows, by item, except those of the changed items of one kind; looked
    // up only when a row is made, and valid while the tree is not changed.
    class TZelShownDetails
    {
    public:
        TZelShownDetails(QTreeWidget *tree, TZelItemKind changedKind, QSet<qint64> changed)
            : m_tree(tree), m_kind(changedKind), m_changed(std::move(changed))
        {
        }
        bool Unchanged(TZelItemKind kind, qint64 key) const
        {
            return kind != TZelItemKind::None && !(kind == m_kind && m_changed.contains(key));
        }
        const TZelOrvaProjectItem *Find(TZelItemKind kind, qint64 key) const;
        // The items (kind, key) whose children the change may have touched: every other item
        // whose children the tree holds keeps them as shown, unread.
        void LimitChildren(QSet<QPair<TZelItemKind, qint64>> parents)
        {
            m_parents = std::move(parents);
            m_limited = true;
        }
        bool ChildrenStand(const TZelProjectNode *node) const;
        // A node whose children were never read and cannot be seen (its parent is collapsed)
        // stays so: they are read when its parent opens, as they stand then.
        static bool ChildrenWait(const TZelProjectNode *node);

    private:
        QTreeWidget *m_tree;
        TZelItemKind m_kind;
        QSet<qint64> m_changed;
        bool m_limited = false;
        QSet<QPair<TZelItemKind, qint64>> m_parents;
        mutable bool m_built = false;
        mutable QHash<QPair<TZelItemKind, qint64>, const TZelOrvaProjectItem *> m_items;
    };
    void LoadDetailsMany(const QList<TZelProjectNode *> &nodes, TZelQuery &query, const TZelShownDetails *reuse = nullptr);
    void LoadChildrenMany(const QList<TZelProjectNode *> &parents, const QList<bool> &recurse, TZelQuery &query,
                          const TZelShownDetails *reuse = nullptr);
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
    // The revision menu of the focused document, popped up at the mouse.
    void OpenItem();
    // The card in create mode; a focused object's key is handed to it.
    void AddProjectItem();
    // The card for (kind, key); after a creation the new item becomes a focused root node.
    void EditItem(TZelItemKind kind, bool editing, qint64 key);
    // The revision window over the focused item, locked while it is open.
    void SetItemStatus();
    // Empties the menu and fills it with a document node's revisions; False for other nodes.
    bool FillRevisionMenu(TZelProjectNode *node, QMenu *menu);
    void RevisionItemClick(TZelRevisionMenuItem *item);
    // The project tree's popup: the revisions of a document, the copies and Delete.
    void BuildProjectMenu();
    // Plain text of the focused cell, or of the visible cells of the focused row joined by tabs.
    void CopyCellText();
    void CopyRowText();
    void LeftTabChanged();
    void RightTabChanged();
    // The focused row of the projects or the bin tab while that tab is shown, else null.
    TZelProjectNode *FocusedListNode() const;
    void ShowFilterMenu();
    void ExpandFilterTree();
    void CollapseFilterTree();
    // Registers the filter's parameters and restores the saved filter of section "PrjMgr".
    void LoadFilterFields();

    // The monitor's alert: refreshes what the event names, then the details tabs. Errors are
    // shown once here, so that one failing refresh does not stop the alerts.
    void EventAlert(const QString &name, int count);
    // Re-reads the right-hand tab shown for the focused item.
    void RefreshDetails() override;
    bool GuardedRefresh(const std::function<void()> &work) override { return guardedRefresh(work); }
    // Writes the layout into the settings section "PrjMgr".
    virtual void SaveLayout();
    // The filter's part of the layout: the filter tree and the join mode.
    void SaveFilterLayout();
    // The item the details tabs and their commands act on: the focused row of the list tab shown,
    // or the focused equipment of the work-centre tab.
    bool GetCurrentItem(TZelItemRef &item) const override;
    QWidget *HostWidget() override { return this; }
    TZelEventMonitor *EventMonitor() const { return m_monitor; }

    // The main window's action of that name; null without a ribbon main window or such action.
    static QAction *GetAction(const QString &name);
    // The kernel's settings; defaults without a settings object, and writes are dropped.
    static bool ReadBoolSetting(const QString &section, const QString &key, bool defaultValue);
    static int ReadIntegerSetting(const QString &section, const QString &key, int defaultValue);
    static void WriteBoolSetting(const QString &section, const QString &key, bool value);
    static void WriteIntegerSetting(const QString &section, const QString &key, int value);

    QString JoinText = QStringLiteral(" and ");
    QDateTime ObjectsMark;
    TZelProjectOpenEvent OnOpen;

    QTabWidget *LeftTabs() const override { return m_left; }
    QTabWidget *RightTabs() const { return m_right; }
    QTreeWidget *ProjectTree() const override { return m_projectTree; }
    QTreeWidget *BinTree() const override;
    TZelFilterTreeList *FilterTree() const { return m_filterTree; }
    TZelPrjMgrDetails *Details() const { return m_details; }
    TZelWorkcenterTree *Workcenters() const { return m_workcenters; }
    const QList<TZelProjectType> &Types() const { return m_types; }
    QList<QToolButton *> TypeButtons() const { return m_typeButtons; }
    TZelProjectNode *FocusedNode() const;
    TZelPrjMgrBinTab *BinTab() const { return m_bin; }
    QMenu *RevisionMenu() const { return m_revisionMenu; }
    QMenu *ProjectMenu() const { return m_projectMenu; }
    // A tool button of the projects or the bin tool bar, by its action's name.
    QToolButton *ToolButton(const QString &actionName) const;
    QSplitter *MainSplitter() const { return m_splitter; }
    QSplitter *TypeSplitter() const { return m_typeSplitter; }
    QSplitter *FilterSplitter() const { return m_filterSplitter; }

protected:
    // A placeholder while nothing is built.
    void paintEvent(QPaintEvent *event) override;

private:
    // The rows of the project tree that are open, known without asking the view row by row
    // (which costs more than the rest of a refresh over a long list): the manager notes every
    // row the tree opens. Rows of other trees, or after a command opened every row, are asked.
    struct TZelOpenRows
    {
        // A row gone since it opened has lost its place; its address may name another by now.
        const QHash<const QTreeWidgetItem *, QPersistentModelIndex> *Rows = nullptr;
        const QTreeWidget *Tree = nullptr;
        bool Ask = false;
        bool IsOpen(const QTreeWidgetItem *item) const
        {
            if (Ask || item->treeWidget() != Tree)
                return item->isExpanded();
            const auto it = Rows->constFind(item);
            return it != Rows->cend() && it->isValid();
        }
    };
    TZelOpenRows openRows();
    QList<bool> openStates(const QList<TZelProjectNode *> &nodes);
    TZelConnection *connection() const;
    void buildProjectsTab(QWidget *tab);
    // The group box "Фильтр по параметрам" with its tool bar and tree (ZelProjectManagerFilter.cpp).
    void buildFilterBox(QSplitter *vsplit);
    void loadTypes();
    void expanded(QTreeWidgetItem *item);
    // Refuses (raises) when any connection has the item open or holds its edit lock.
    QDateTime serverTime();
    void checkNotInUse(const TZelOrvaProjectItem &item, bool orLocked);

    TZelConnection *m_connection;
    bool m_built = false;
    QTabWidget *m_left = nullptr;
    QTabWidget *m_right = nullptr;
    QTreeWidget *m_projectTree = nullptr;
    TZelFilterTreeList *m_filterTree = nullptr;
    QList<TZelProjectType> m_types;
    QList<QToolButton *> m_typeButtons;
    TZelEventMonitor *m_monitor = nullptr;
    TZelPrjMgrDetails *m_details = nullptr;
    TZelWorkcenterTree *m_workcenters = nullptr;
    QToolButton *m_joinAnd = nullptr;
    QToolButton *m_joinOr = nullptr;

    void reloadProjectsCommand();
    // False, showing the refusal, when the main window does not hold the command enabled.
    bool commandAllowed(const QString &action, const QString &refusal, bool asWarning);
    QToolButton *addToolButton(TZelRibbonPanelToolBar *bar, const QString &actionName, QWidget *previous,
                               void (TZelProjectManager::*handler)());
    void readLayout();
    bool typeRight(const QString &typeId, TZelItemKind kind, int right) const;
    void focusRoot(TZelProjectNode *node, int column);
    // Where a reload would list the item among the roots: its type's rows follow those of the
    // types whose buttons come before, in the order of the designations; the end when its
    // type is not listed.
    int sortedRootPlace(const TZelOrvaProjectItem &item) const;
    // The picture of the item's type: one icon per picture, shared by the rows.
    QIcon typeIcon(const TZelOrvaProjectItem &item);
    // The rows a reload took out of the list are freed once it is shown, a share at a time
    // while the program is idle, not on the way to the first paint: a long list costs as
    // much to free as to read. What is left of them goes at the next reload, or with the manager.
    void freeReplacedShare();
    void freeReplacedRows();
    // The monitor's alerts wait for the events queued with them; each run of alerts of one
    // name is handled as one, with the counts added.
    void queueAlert(const QString &name, int count);
    void deliverAlerts();
    QList<QPair<QString, int>> m_pendingAlerts;

    QSplitter *m_splitter = nullptr;       // the left and the right page controls
    QSplitter *m_typeSplitter = nullptr;   // the type buttons and the tree with its filter
    QSplitter *m_filterSplitter = nullptr; // the project tree above the filter box
    QFrame *m_typePanel = nullptr;
    QWidget *m_projectsTab = nullptr;
    TZelPrjMgrBinTab *m_bin = nullptr;
    QMenu *m_revisionMenu = nullptr;
    QMenu *m_projectMenu = nullptr;
    QList<QToolButton *> m_toolButtons;
    // The project tree's open rows, each with its place, which the tree clears when the row goes.
    QHash<const QTreeWidgetItem *, QPersistentModelIndex> m_opened;
    qsizetype m_openedKept = 0;   // rows noted after the last sweep of those gone
    bool m_openedUnknown = false; // every row was opened at once, unnoted
    // The sizes read from the settings, in force until the window is shown.
    int m_rightWidth = 210;
    int m_typeWidth = 56;
    int m_filterHeight = 280;
    QHash<qint64, QIcon> m_typeIcons; // by the picture's cache key
    QList<QTreeWidgetItem *> m_replaced;
    bool m_loading = false;

    // Refresh on database events (ZelProjectManagerRefresh.cpp), run by EventAlert. Each
    // routine re-reads in one read-only transaction what its event may have changed and updates
    // the trees in one batch; a failure ends it with the trees repainted and its transaction
    // rolled back, and gives False with the message kept for the dispatcher to show once.
public:
    // A database event the manager handles, with what it refreshes before the details refresh
    // every alert ends with. The one table both subscribes the monitor and dispatches the alerts.
    struct TZelEventHandler
    {
        const char *Name;
        void (*Handle)(TZelProjectManager &manager, int count);
    };
    static std::span<const TZelEventHandler> EventHandlers();
    bool RefreshChangedDocs(int count);
    bool RemoveDeletedDocs();
    bool RefreshDocLocks();
    bool RefreshRestoredDocs(int count);
    bool RefreshObjDocs();
    bool RefreshChangedObjs();
    bool RemoveDeletedObjs();
    bool RefreshObjDocLinks();
    bool RefreshObjLocks();
    bool RefreshRestoredObjs();

    // The focused project node's (Key, Kind) pairs from its root down; empty when none is focused.
    struct TZelFocusPath
    {
        QList<QPair<qint64, TZelItemKind>> Steps;
        QPersistentModelIndex Focused; // turns invalid when the refresh removes that node
    };
    void SaveFocusPath(TZelFocusPath &path) const;
    // Only when the refresh took the focused node away: focuses the first node of the same path
    // in column and scrolls to it. The path is emptied in every case.
    void RestoreFocusPath(TZelFocusPath &path, int column);

private:
    bool guardedRefresh(const std::function<void()> &work);
    // A routine of one statement on one read-only query: runs it, hands the query to apply.
    bool refreshOnce(const QString &sql, const std::function<void(TZelQuery &)> &apply);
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
