#pragma once
// The filter tree under the type buttons: two paging rows, then one row per parameter with its
// further conditions as child rows. The list query reads its rows in display order.
#include "workspace/filter/ZelFilterItem.h"

#include <QList>
#include <QTreeWidget>

class TZelConnection;

class TZelFilterTreeList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TZelFilterTreeList(QWidget *parent = nullptr);

    // The owners' face of the tree (project manager and search window alike).
    // A parameter a condition may be put on: a main parameter (a column) or an attribute.
    void AddReference(const QString &id, const QString &name, const QString &format, bool isMain);
    // Pops the tree's menu up at the mouse position.
    void ShowMenu();
    // Deletes the focused row with its children; the paging rows stay.
    void DeleteFocused();
    void ExpandAll() { expandAll(); }
    void CollapseAll() { collapseAll(); }
    // The filter as Base64 of its XML, for the settings file.
    QString SaveToBase64();
    void LoadFromBase64(const QString &text);

    // Adds a parameter row (itemType 1 main parameter, 2 attribute); returns it.
    QTreeWidgetItem *AddCondition(int itemType, const QString &id, const QString &caption,
                                  const QString &condition, const QString &value, bool checked = false);
    // Adds a further condition ("Или") under the parameter row of the given row.
    QTreeWidgetItem *AddConditionRow(QTreeWidgetItem *row);
    bool IsEditing() const { return state() == EditingState; }
    // Commits the value being typed.
    void EndEdit();
    // Empties the paging values and removes every condition row.
    void ClearFilter();

    QTreeWidgetItem *LoadCountRow() const { return topLevelItem(0); }
    QTreeWidgetItem *StartRecordRow() const { return topLevelItem(0)->child(0); }
    // The rows, parents before their children, in display order.
    QList<TZelFilterItem> Items() const;

private:
    QTreeWidgetItem *newRow(QTreeWidgetItem *parent, const TZelFilterItem &item, const QString &caption);
};

// Registers the main parameters of the list and every attribute of the dictionary (read on the
// connection, the kernel's when null) as the tree's references, then loads the saved filter
// when the text is not empty.
void ZelLoadFilterFields(TZelFilterTreeList *tree, TZelConnection *connection, const QString &savedFilter);
