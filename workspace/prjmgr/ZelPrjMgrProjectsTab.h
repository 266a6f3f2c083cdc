#pragma once
// The "Проекты" tab of the project manager: a tree of the objects and documents the filter
// selects, paged, with the type buttons beside it and the filter below, its commands and its
// share of the refresh on database events. A document chosen in the tree goes to the workspace
// through the host.
#include "data/ZelItemRef.h"
#include "workspace/filter/ZelProjectItem.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>

class QFrame;
class QMenu;
class QSplitter;
class QToolButton;
class QTimer;
class QTreeWidget;
class TZelConnection;
class TZelFilterTreeList;
class TZelPrjMgrBinTab;
class TZelPrjMgrHost;
class TZelQuery;
class TZelRevisionMenuItem;
class TZelRibbonPanelToolBar;
class TZelWorkcenterTree;

// One type of the type buttons: mode the kind of the type's items.
struct TZelProjectType
{
    TZelItemKind Mode = TZelItemKind::None;
    QString TypeId;
    QString Name;
};

// Where a refresh reading rows by DT_UPDATE may start without missing a change it has not
// read. Every change carries the time its statement ran, which is no earlier than the start of
// its transaction; a change not yet committed belongs to a transaction that is still active,
// numbered no lower than the database's oldest active one. So the mark may move to the start
// of a reading transaction only once every transaction started before it has ended: until
// then it stays where the oldest of those could still write. Take runs first in the reading
// transaction; Advance, after the reading succeeded, moves the mark as far as that allows.
class TZelChangeMark
{
public:
    // The mark the reading must use; a mark never set stands for the very beginning.
    QDateTime Value() const;
    void Take(TZelQuery &query);
    void Advance();
    // Starts from what one reading read: the state of a whole load.
    void Reset(const TZelChangeMark &taken);

private:
    struct TZelSample
    {
        QDateTime Start;     // the reading transaction's start, cut to whole milliseconds
        qint64 Number = 0;   // its number
    };
    QDateTime m_value;
    TZelSample m_pending;
    QList<TZelSample> m_samples; // taken and not yet passed, oldest first
    qint64 m_oldestActive = 0;   // of the last Take
    bool m_taken = false;
};

class TZelPrjMgrProjectsTab : public QWidget
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    TZelPrjMgrProjectsTab(TZelPrjMgrHost *host, TZelConnection *connection);
    // Reads the types and builds the tool bar, the type buttons, the tree and the filter; the
    // manager calls it once its other tabs stand, so that the readings keep their order.
    void Build();
    // Frees the rows a reload took out of the list and not freed yet.
    ~TZelPrjMgrProjectsTab() override;

    // Rebuilds the project tree from the type buttons that are down and the ticked filter rows.
    void LoadProjects();
    // The tab came to the front: an empty list is read when the user may reload it.
    void Shown();
    void LoadDetails(TZelProjectNode *node, TZelQuery &query);
    void LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse);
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
    // The texts and icons of nodes whose details were just read; before holds what those of
    // them in a tree showed, in order.
    void showDetails(const QList<TZelProjectNode *> &nodes, const QList<TZelOrvaProjectItem> &before);
    // Brings a row up to date with its record: its texts when texts is set, its icon when one
    // is given and differs. Only a view that shows the row on screen hears of it: told of a
    // changed row, a view looks for its rectangle by measuring every row above it, which over
    // tens of thousands of rows of their own heights takes up to seconds.
    static void ShowRow(TZelProjectNode *node, bool texts, const QIcon *icon);
    void LoadChildrenMany(const QList<TZelProjectNode *> &parents, const QList<bool> &recurse, TZelQuery &query,
                          const TZelShownDetails *reuse = nullptr);
    // Opens the focused document's latest revision through the host.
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
    void ShowFilterMenu();
    void ExpandFilterTree();
    void CollapseFilterTree();
    // Registers the filter's parameters and restores the saved filter of section "PrjMgr".
    void LoadFilterFields();

    // The layout in the settings section "PrjMgr". The splitters are sized within the manager's
    // size, beside the right-hand tabs' width; shown says whether they hold real sizes yet.
    void ReadLayout(const QSize &manager, int rightWidth);
    void SaveColumnWidths();
    void SaveLayout(bool shown);
    // The filter's part of the layout: the filter tree and the join mode.
    void SaveFilterLayout();

    QTreeWidget *Tree() const { return m_projectTree; }
    TZelFilterTreeList *FilterTree() const { return m_filterTree; }
    const QList<TZelProjectType> &Types() const { return m_types; }
    QList<QToolButton *> TypeButtons() const { return m_typeButtons; }
    TZelProjectNode *FocusedNode() const;
    QMenu *RevisionMenu() const { return m_revisionMenu; }
    QMenu *ProjectMenu() const { return m_projectMenu; }
    // A button of the tab's tool bar, by its action's name.
    QToolButton *ToolButton(const QString &actionName) const;
    QSplitter *TypeSplitter() const { return m_typeSplitter; }
    QSplitter *FilterSplitter() const { return m_filterSplitter; }

    QString JoinText = QStringLiteral(" and ");
    // One mark per routine that reads by DT_UPDATE, each moved by its own routine only, so that
    // the order in which alerts come cannot let one routine skip what another read.
    TZelChangeMark ChangedDocsMark;  // DOC_AU
    TZelChangeMark RestoredDocsMark; // DOC_RESTORE
    TZelChangeMark ObjDocsMark;      // OBJ_AI
    TZelChangeMark ChangedObjsMark;  // OBJ_AU
    TZelChangeMark DeletedObjsMark;  // OBJ_DEL
    TZelChangeMark RestoredObjsMark; // OBJ_RESTORE

    // Refresh on database events (ZelPrjMgrProjectsRefresh.cpp), run by the manager's event
    // table. Each routine re-reads in one read-only transaction what its event may have changed
    // and updates the trees in one batch; a failure ends it with the trees repainted and its
    // transaction rolled back, and gives False with the message kept by the host to show once.
    // The other tabs named take their part on the same reading.
    bool RefreshChangedDocs(int count);
    bool RemoveDeletedDocs(TZelPrjMgrBinTab &bin);
    bool RefreshDocLocks();
    bool RefreshRestoredDocs(int count, TZelPrjMgrBinTab &bin);
    bool RefreshObjDocs();
    bool RefreshChangedObjs(TZelPrjMgrBinTab &bin, TZelWorkcenterTree *workcenters);
    bool RemoveDeletedObjs(TZelWorkcenterTree *workcenters);
    bool RefreshObjDocLinks();
    bool RefreshObjLocks();
    bool RefreshRestoredObjs(TZelPrjMgrBinTab &bin, TZelWorkcenterTree *workcenters);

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
    // The rows of the project tree that are open, known without asking the view row by row
    // (which costs more than the rest of a refresh over a long list): the tab notes every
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
    // The steps of LoadChildrenMany (see there).
    struct TZelChildLevel
    {
        TZelProjectNode *Parent = nullptr;
        bool Kept = false;                 // the shown children are the rows read
        bool Waits = false;                // children never read, unseen: they stay unread
        QList<TZelProjectNode *> Children; // the shown ones when kept, else made here
        QList<TZelOrvaProjectItem> Read;   // kept: what was read for them, with the details
    };
    QList<TZelChildLevel> readChildLevel(const QList<TZelProjectNode *> &level, const QList<bool> &shown, TZelQuery &query,
                                         const TZelShownDetails *reuse, QList<TZelProjectNode *> &owner);
    void readChildDetails(const QList<QList<TZelChildLevel> *> &levels, TZelQuery &query, const TZelShownDetails *reuse,
                          QList<TZelOrvaProjectItem> &read, QList<TZelProjectNode *> &readFor);
    void showReadDetails(const QList<TZelOrvaProjectItem> &read, const QList<TZelProjectNode *> &readFor);
    void settleChildLevels(const QList<TZelChildLevel> &first, const QList<TZelChildLevel> &second, const QList<bool> &recurse,
                           const TZelShownDetails *reuse);
    TZelConnection *connection() const;
    QWidget *owner() const;
    // The group box "Фильтр по параметрам" with its tool bar and tree (ZelPrjMgrProjectsFilter.cpp).
    void buildFilterBox(QSplitter *vsplit);
    void loadTypes();
    void expanded(QTreeWidgetItem *item);
    // Refuses (raises) when any connection has the item open or holds its edit lock.
    void checkNotInUse(const TZelOrvaProjectItem &item, bool orLocked);
    void reloadProjectsCommand();
    // False, showing the refusal, when the main window does not hold the command enabled.
    bool commandAllowed(const QString &action, const QString &refusal, bool asWarning);
    QToolButton *addToolButton(TZelRibbonPanelToolBar *bar, const QString &actionName, QWidget *previous,
                               void (TZelPrjMgrProjectsTab::*handler)());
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
    // much to free as to read. What is left of them goes at the next reload, or with the tab.
    void freeReplacedShare();
    void freeReplacedRows();
    // The next share on a timer of no delay: it runs once the posted events are handled, the
    // paints among them.
    void scheduleFreeing();
    // A routine of one statement on one read-only query: runs it, hands the query to apply.
    bool refreshOnce(const QString &sql, const std::function<void(TZelQuery &)> &apply);
    // The live documents a document alert of that count may concern: the newest count and
    // every one stamped since the mark.
    static QSet<qint64> changedDocuments(TZelQuery &q, int count, const TZelChangeMark &mark);
    // Brings every node of those documents, and every list of children that shows or now
    // lists one, up to date.
    void refreshDocuments(TZelQuery &q, const QSet<qint64> &changed);

    TZelPrjMgrHost *m_host;
    TZelConnection *m_connection;
    QTreeWidget *m_projectTree = nullptr;
    TZelFilterTreeList *m_filterTree = nullptr;
    QList<TZelProjectType> m_types;
    QList<QToolButton *> m_typeButtons;
    QToolButton *m_joinAnd = nullptr;
    QToolButton *m_joinOr = nullptr;
    QSplitter *m_typeSplitter = nullptr;   // the type buttons and the tree with its filter
    QSplitter *m_filterSplitter = nullptr; // the project tree above the filter box
    QFrame *m_typePanel = nullptr;
    QMenu *m_revisionMenu = nullptr;
    QMenu *m_projectMenu = nullptr;
    QList<QToolButton *> m_toolButtons;
    // The project tree's open rows, each with its place, which the tree clears when the row goes.
    QHash<const QTreeWidgetItem *, QPersistentModelIndex> m_opened;
    qsizetype m_openedKept = 0;   // rows noted after the last sweep of those gone
    bool m_openedUnknown = false; // every row was opened at once, unnoted
    // The sizes read from the settings, in force until the window is shown.
    int m_typeWidth = 56;
    int m_filterHeight = 280;
    QHash<qint64, QIcon> m_typeIcons; // by the picture's cache key
    QList<QTreeWidgetItem *> m_replaced;
    bool m_loading = false;
    QTimer *m_freeTimer = nullptr;
};
