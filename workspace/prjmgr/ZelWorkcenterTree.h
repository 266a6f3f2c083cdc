#pragma once
// The "Рабочие центры" tab of the project manager: departments, sections, work centres and
// their equipment. Departments and sections are read by the reload; work centres and equipment
// one level ahead of what the user expands, so every visible row knows whether it has children.
#include "data/ZelItemRef.h"
#include "foundation/ZelTrees.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QMenu;
class QToolButton;
class TZelConnection;
class TZelPrjMgrHost;
class TZelProjectManagerWcrItemForm;
class TZelQuery;
class TZelRibbonPanelToolBar;

// The record of one node; owned by the node.
struct TZelMrpWcrItem
{
    qint64 Key = 0;    // WCR_UK of a work centre, OBJ_UK of equipment; 0 otherwise
    QString TypeId;    // OT_ID of equipment
    TZelItemKind Kind = TZelItemKind::None; // Object for equipment
    QString Id;        // DEP_ID, DEP_PCS, WCR_ID or OBJ_ID by level
    QString Name;
    QString InvNo;     // INV_NO of equipment, which users may change
    bool Flag = false; // IS_AUTO of a work centre, IS_USED of equipment
    QString Workplace;
    qint64 RowKey = 0; // EQP_UK of equipment: the row, whatever its number now
    int EquipmentRead = 0; // of a work centre: the equipment refresh its rows are from
    int ObjectsRead = 0;   // of a work centre: the object refresh its rows' objects are from
};

class TZelWorkcenterTree : public QWidget
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;
    using Column = TZelHeaderColumnItem;
    enum { lvDepartment = 0, lvSection = 1, lvWorkCenter = 2, lvEquipment = 3 };

    // A null connection means the kernel's.
    TZelWorkcenterTree(TZelPrjMgrHost *host, TZelConnection *connection);
    ~TZelWorkcenterTree() override;

    // Whether the manager shows the tab at all for the logged-in employee.
    static bool Allowed(TZelConnection *connection);

    // The reload: levels 0 and 1 afresh.
    void LoadWorkCenters();
    // The tab came to the front: the first time, an empty tree is read when the user may reload
    // it (the tab may have read itself already when it was shown, before this).
    void Shown();
    void LoadSectionWorkCenters(Node *section);
    void LoadWorkCenterDetails(Node *workCentre);
    // Deletes the work centre's children and reads its equipment again.
    void LoadEquipment(Node *workCentre);
    // Re-reads one equipment row, found by its row key, on the caller's query; false when the
    // row is gone from its work centre (the caller removes the node).
    bool RefreshEquipmentRow(Node *node, TZelQuery &query);
    Node *FindDepartmentNode(const QString &depId) const;
    // The first work centre in display order with that key.
    Node *FindWorkCenterNode(qint64 key) const;

    // The equipment (level 3) focused: the object it is; false for the other levels.
    bool GetCurrentItem(TZelItemRef &item) const;

    // Refresh on the object events: objects were renamed, recycled or restored, so every work
    // centre's rows may show stale objects. Those on screen and the focused equipment's are read
    // now with their objects, the others when they come on screen, a hidden tab's all of them.
    void RefreshObjects();
    // Another copy placed, changed, moved or removed equipment: the work centres on screen and
    // the focused equipment's are brought up to date in place, so rows keep their focus and
    // expansion; the others are when they come on screen again, a hidden tab's all of them.
    void RefreshEquipment();
    // The database event of equipment: RefreshEquipment, a failure kept by the host for the
    // alert's one message.
    void EquipmentAlert();

    // Commands of the tool bar; each tests its own right first and shows its own failure.
    void ReloadClick();
    // Pops the tab's menu up at the mouse position.
    void AddClick();
    void EditWorkCenterItem();
    void DeleteWorkCenterItem();
    void MoveWorkCenterItem(bool down);
    void MoveUpClick();
    void MoveDownClick();
    void ExpandAllClick();
    void CollapseAllClick();

    // Refills the popup menu for the focused node; false, after showing why, without the right.
    bool BuildWorkCenterMenu();
    // The adding items of the menu: level 0 to 2 open the item dialog, 3 creates equipment.
    void AddWorkCenterItem(int level, const QString &caption);
    void AddEquipmentLink();

    // Confirmations of the item dialog; they raise the reason when they refuse.
    void ConfirmWorkCenterAdd(TZelProjectManagerWcrItemForm *dialog, const QString &id, const QString &name,
                              int level, bool &ok);
    void ConfirmWorkCenterEdit(TZelProjectManagerWcrItemForm *dialog, const QString &id, const QString &name,
                               int level, bool &ok);
    // The search window's selection. Raises when the link fails.
    void EquipmentLinkChosen(QObject *sender, const TZelItemRef &item, bool &accept);

    // The column widths into the settings section "PrjMgr".
    void SaveLayout();

    TZelTreeList *Tree() const { return m_tree; }
    QMenu *Menu() const { return m_menu; }
    QToolButton *Button(const QString &actionName) const;
    const TZelImageList &Images() const { return m_images; }
    static TZelMrpWcrItem *Item(const Node *node)
    {
        return node ? static_cast<TZelMrpWcrItem *>(node->Data) : nullptr;
    }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TZelConnection *connection() const;
    void buildTree();
    void bindCellTexts();
    void bindNavigation();
    void bindCellEditors();
    void buildToolBar();
    void loadImages();
    Node *addNode(Node *parent);
    void loadSectionWorkCenters(Node *section, TZelQuery &query);
    void loadEquipment(Node *workCentre, TZelQuery &query);
    // Brings the work centre's rows to the fresh ones in place. Without the objects read it
    // stops (false) at a row new to the tree or now of another object: the caller then merges
    // the rows read with their objects, which puts everything right.
    bool mergeEquipment(Node *workCentre, const std::vector<TZelMrpWcrItem> &fresh, bool withObjects);
    // Brings the equipment of the work centres up to date in place, in one statement per run
    // of near keys; with their objects where an object refresh passed them over.
    void refreshCentres(const std::vector<Node *> &centres, TZelQuery &query);
    // The equipment of the work centres by their keys, each in its stored order: with the
    // objects (the recycle bin left out), or the placements alone.
    QHash<qint64, std::vector<TZelMrpWcrItem>> readCentres(const std::vector<Node *> &centres, bool withObjects,
                                                           TZelQuery &query);
    // Whether a refresh passed the work centre's rows over.
    bool stale(const Node *centre) const;
    // The work centres of a section that has come on screen whose rows an equipment refresh
    // passed over meanwhile.
    void refreshStaleCentres(Node *section, std::vector<Node *> &stale) const;
    // The work centres on screen, in display order, then the focused equipment's; none while
    // the tree is not shown.
    std::vector<Node *> centresShown() const;
    bool staleShown() const;
    // Reads the rows of the work centres on screen that an equipment refresh passed over.
    void refreshShown();
    // The same for rows a scroll, a resize or a paint brought on screen, showing a failure.
    void refreshShownGuarded();
    // The focused work centre, or the work centre of the focused equipment.
    Node *focusedWorkCenter() const;
    Column *focusColumn() const;
    void focusNode(Node *node, Column *column);
    // The reload after a refused move: the focus goes back to the item of that path (one record
    // per level, from the department down) when it is still there.
    void reloadAndFind(const std::vector<TZelMrpWcrItem> &path, Column *column);
    // Item dialog for levels 0 to 2.
    void runItemDialog(const QString &caption, int level, const QString &id, const QString &name, bool adding);
    // The object card; after a creation the new object becomes equipment of the focused work centre.
    void editObject(bool editing, qint64 key);
    bool allowed(const QString &actionName) const;
    // Refuses (raises) without the right.
    void requireRight(const QString &actionName) const;
    // In-place editing.
    void beforeCreateEditor(Node *node, Column *column, bool &accept);
    void beforeDestroyEditor();
    void storeCell(Node *node, Column *column, const QString &text);
    // After another user changed or removed the row meanwhile: the node shows what is stored
    // now, or goes once the editing is over.
    void rereadRow(Node *node);

    TZelPrjMgrHost *m_host;
    TZelConnection *m_connection;
    TZelRibbonPanelToolBar *m_toolBar = nullptr;
    TZelTreeList *m_tree = nullptr;
    QMenu *m_menu = nullptr;
    QList<QToolButton *> m_buttons;
    TZelImageList m_images;
    bool m_shownOnce = false;
    // The object whose edit lock the open in-place editor holds; 0 when none.
    qint64 m_editLockKey = 0;
    int m_equipmentRefreshes = 0; // the refreshes of the equipment so far
    int m_objectRefreshes = 0;    // the same of the objects
    bool m_refreshingShown = false;
    bool m_shownRefreshQueued = false;
    bool m_shownRefreshFailed = false; // until the next equipment refresh
    // The equipment row as the user saw it when the editor opened: the edit is stored only
    // when the row still holds that value.
    TZelMrpWcrItem m_editSeen;
};
