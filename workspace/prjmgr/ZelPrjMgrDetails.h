#pragma once
// The right-hand tabs of the project manager: attributes, links and the warehouse figures of
// the item the manager names current, with the commands that edit attributes and units of
// measure and add, remove and follow links.
#include "data/ZelItemRef.h"
#include "foundation/ZelTrees.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QTabWidget;
class QToolButton;
class TZelConnection;
class TZelPrjMgrWhsTab;
class TZelPrjMgrHost;
class TZelProjectNode;
class TZelQuery;

// One link type: a group of the links tab.
struct TZelLinkItem
{
    int Kind = 0; // 1 documents holding the item, 2 objects holding it, 3 a row of LINKS
    QString LinkId;
    QString LinkName;
    bool TwoWay = false;
    bool Expanded = true; // the group's state, kept across refreshes
};

// The record of a links tree row: level 0 a group, level 1 a linked item.
struct TZelOrvaLinkItem
{
    int GroupKind = 0;
    TZelItemRef Item; // the linked item; TZelItemKind::None on a group row
    QString ItemId;
    QString ItemName;
    QString LinkId;
};

class TZelPrjMgrDetails : public QObject
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;

    // The record of an attributes tree row. Nested: the attribute cache's item has that name.
    struct TZelOrvaAttrItem
    {
        QString AttrKey; // ATTR_ID, OKEI_ID, or the group's key "Attr", "AttrLink", "Units"
        QString AttrCaption;
        QString AttrValue;
    };

    TZelPrjMgrDetails(TZelPrjMgrHost *host, TZelConnection *connection);
    ~TZelPrjMgrDetails() override;

    // Adds the "Атрибуты", "Связи" and "Склад" tabs to the page control and reads the link
    // types (a database error leaves the call).
    void Build(QTabWidget *tabs);
    // Clears the trees and loads the tab that is shown for the current item, ending an edit.
    void Refresh();
    // While a database alert is handled (HoldRefresh(true) up to HoldRefresh(false)) the
    // refreshes it asks for wait; RefreshHeld, at the alert's end, runs them as one. That one
    // leaves an open attribute editor with its text: it runs once the edit is over.
    void HoldRefresh(bool hold);
    void RefreshHeld();
    // Column widths into the settings section "PrjMgr".
    void SaveLayout();

    void LoadLinkTypes();
    void LoadAttributes();
    void LoadLinksTab();
    void LoadLinks(Node *group);
    void LoadWarehouseTab();

    // Commands; each checks its own right and shows its own failure.
    void AddObjectUnit();
    void DeleteObjectUnit();
    void FocusUnitRow(const QString &okeiId);
    void GoToLink();
    void AddLink();
    void DeleteLink();
    // The search window's choice for AddLink, linked to the item and into the link type the
    // search was opened for (outside a search: the current ones); accept stays false unless a
    // link was added.
    void LinkChosen(QObject *sender, const TZelItemRef &chosen, bool &accept);
    // Fill the popup menus for the focused row (before they pop up).
    void BuildAttrMenu();
    void BuildLinksMenu();

    TZelTreeList *AttrsTree() const { return m_attrs; }
    TZelTreeList *LinksTree() const { return m_links; }
    TZelPrjMgrWhsTab *WarehouseTab() const { return m_whs; }
    QMenu *AttrMenu() const { return m_attrMenu; }
    QMenu *LinksMenu() const { return m_linksMenu; }
    const QList<TZelLinkItem> &LinkTypes() const { return m_linkTypes; }
    QToolButton *GoToButton() const { return m_goToButton; }
    QToolButton *AddLinkButton() const { return m_addLinkButton; }
    QToolButton *DeleteLinkButton() const { return m_deleteLinkButton; }

    static TZelOrvaAttrItem *AttrData(const Node *node)
    {
        return node ? static_cast<TZelOrvaAttrItem *>(node->Data) : nullptr;
    }
    static TZelOrvaLinkItem *LinkData(const Node *node)
    {
        return node ? static_cast<TZelOrvaLinkItem *>(node->Data) : nullptr;
    }
    // The root row (group) a row of the attributes or links tree belongs to.
    static Node *GroupOf(Node *node);

private:
    // The item the manager shows now, if any.
    std::optional<TZelItemRef> currentItem() const;
    // Focuses the value column of the first row, as every load of a tab leaves it.
    static void focusFirstRow(TZelTreeList *tree);
    TZelConnection *connection() const;
    void buildAttrsTab(QWidget *tab);
    void buildLinksTab(QWidget *tab);
    void initAttrEvents();
    void initLinkEvents();
    // The attribute row's editor kind for the current item (only the value column edits).
    TZelEditType attrEditType(Node *node, TZelHeaderColumnItem *column) const;
    bool attrEditable(const Node *node) const;
    bool attrEditable(const Node *node, const TZelItemRef &item) const;
    // An item as a command found it: a change is stored only while the item is still there,
    // of its type, and in the bin or out of it as it was shown.
    struct TShownItem
    {
        TZelItemRef Item;
        bool InBin = false;
    };
    std::optional<TShownItem> shownItem() const;
    // Stores what was typed for the item the editor was opened on (without an editor, the
    // current one). Raises, storing nothing, when another user changed or removed the value
    // the row shows since it was read, or the item itself.
    void storeAttrValue(Node *node, TZelHeaderColumnItem *column, const QString &text);
    // The item's attribute rowId (or with unit the ratio of its unit rowId) becomes value when
    // the database still holds seen (empty: none); false, storing nothing, when it holds
    // something else, the item is not as shown, or another transaction holds the rows. value
    // becomes what was stored.
    bool storeIfUnchanged(const TShownItem &item, bool unit, const QString &rowId, const QString &seen, QString &value) const;
    // Runs work in one writing transaction that first holds the item's row: false, with nothing
    // stored, when the item is not as shown, work says so, or another transaction holds a row.
    bool writeToShownItem(const TShownItem &item, const std::function<bool(TZelQuery &)> &work) const;
    // Adds or removes the link of the item with linkedKey; raises the refusal when the item is
    // not as shown.
    bool writeLink(bool add, const TShownItem &item, const QString &linkId, qint64 linkedKey);
    // Reads the tab again and raises the refusal of a change another user's change overtook.
    [[noreturn]] void refuseChange();
    // The held refresh once the attribute editor has closed.
    void refreshAfterEdit();
    void runRefreshAfterEdit();
    void readWidths(TZelTreeList *tree, const QString &name);
    void writeWidths(TZelTreeList *tree, const QString &name);

    TZelPrjMgrHost *m_host;
    TZelConnection *m_connection;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_attrsTab = nullptr;
    QWidget *m_linksTab = nullptr;
    TZelTreeList *m_attrs = nullptr;
    TZelTreeList *m_links = nullptr;
    TZelPrjMgrWhsTab *m_whs = nullptr;
    // The width the right side had before the warehouse tab widened it; -1 while it is not widened.
    int m_narrowWidth = -1;
    void fitRightWidth(bool warehouse);
    QMenu *m_attrMenu = nullptr;
    QMenu *m_linksMenu = nullptr;
    QToolButton *m_goToButton = nullptr;
    QToolButton *m_addLinkButton = nullptr;
    QToolButton *m_deleteLinkButton = nullptr;
    TZelImageList m_attrImages;
    TZelImageList m_linkMenuImages;
    QList<TZelLinkItem> m_linkTypes;
    int m_holdDepth = 0;
    bool m_refreshHeld = false;      // asked for while held
    bool m_refreshAfterEdit = false; // held until the attribute editor closes
    // The item the open attribute editor was opened on: an alert may change the current one.
    std::optional<TShownItem> m_editItem;
    // The item and link type the open search window adds links to, for the same reason.
    std::optional<TShownItem> m_linkItem;
    QString m_linkId;
};
