#pragma once
// The rows of the project list as the project manager and the search window show them: the
// record of one object or document, its tree node with the twelve column texts, and the reader
// of its detail columns.
#include "data/ZelItemRef.h"

#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>

class QTreeWidget;
class TZelQuery;

// What a node of the project tree stands for, with its detail columns.
struct TZelOrvaProjectItem : TZelItemRef
{
    QString Id;
    QString Name;
    QString UnitOrTypeName;
    int PurchaseId = 0;
    QString StatusId;
    qint64 CreatorKey = 0;
    QString CreatorName;
    QDateTime CreatedAt;
    qint64 UpdaterKey = 0;
    QString UpdaterName;
    QDateTime UpdatedAt;
    qint64 LockHolderKey = 0;
    QString LockHolderName;
    QDateTime LockedAt;
    int RecId = -1000;
    int ItemId = -1000;
    QString OkpdId;

    bool operator==(const TZelOrvaProjectItem &) const = default;
};

// The cell texts are made from Item when the view asks for them, so a list of tens of
// thousands of rows formats only the few it paints; a text set by hand stands until
// UpdateTexts.
class TZelProjectNode : public QTreeWidgetItem
{
public:
    TZelOrvaProjectItem Item;
    bool ChildrenLoaded = false;
    // Item changed: a tree that shows the node paints it anew.
    void UpdateTexts();
    // Texts were set by hand in place of the record's.
    bool HasOwnTexts() const { return QTreeWidgetItem::data(0, Qt::DisplayRole).isValid(); }
    // The picture of the row's type in the first column, shared by the rows of the type
    // without a value of each row's own; an icon set by setIcon stands before it.
    void SetTypeIcon(const QIcon &icon);
    QVariant data(int column, int role) const override;

private:
    QIcon m_typeIcon;
    bool m_hasTypeIcon = false;
};

// Columns of the project and recycle-bin trees, in display order; the cell texts are chosen by
// the tag (ZelProjectCellText).
struct TZelProjectColumn
{
    const char *Caption;
    const char *Name;
    int Width;
    int Tag;
};
const QList<TZelProjectColumn> &ZelProjectColumns();
// The text of one cell by the column's tag: times in the kernel's date and time format, the
// purchasing kind's name for objects, empty cells for a record of kind 0.
QString ZelProjectCellText(const TZelOrvaProjectItem &item, int tag);
// Gives a tree the twelve columns with their default widths.
void ZelSetupProjectColumns(QTreeWidget *tree);

// How the database orders two texts of its default collation (designations): by code points,
// the shorter padded with blanks. Below 0 when a comes first, 0 when they tie.
int ZelCompareAsStored(QStringView a, QStringView b);

// Re-reads the detail columns of the item by its kind and key (the record's place in the
// tree is kept). withDocType false keeps the document's type id as the list row gave it.
void ZelReadProjectDetails(TZelQuery &query, TZelOrvaProjectItem &item, bool withDocType = true);

// The same details as ZelReadProjectDetails, for many items at once: one statement per run of
// near keys instead of one per item. Items of kind 0 are left as they are.
void ZelReadProjectDetailsMany(TZelQuery &query, const QList<TZelOrvaProjectItem *> &items, bool withDocType = true);

// The details columns of a list statement whose rows are alias t1 of OBJ or DOC, to stand
// after its own columns, and the join they need (alias tl); see ZelReadProjectRows.
QString ZelProjectDetailsColumns(TZelItemKind kind);
QString ZelProjectDetailsJoin(TZelItemKind kind);
// Reads every row of an open list statement of one kind that selects the details columns:
// listed makes the item a row lists, which takes the row's details as ZelReadProjectDetailsMany
// gives them. The names of the employees and document types are read once the rows are in,
// on the same query.
void ZelReadProjectRows(TZelQuery &query, TZelItemKind kind,
                        const std::function<TZelOrvaProjectItem *(const TZelQuery &)> &listed);

// One child of a node as the children read makes it.
struct TZelProjectChildRow : TZelItemRef
{
    int RecId = -1000;
    int ItemId = -1000;
};
// The children of many nodes at once: an object's documents, a document's sub-documents then
// its listed objects, each list in the order the one-node statements give. One list per parent.
QList<QList<TZelProjectChildRow>> ZelReadProjectChildrenMany(TZelQuery &query,
                                                             const QList<const TZelOrvaProjectItem *> &parents);
// The same children, each with its details as ZelReadProjectDetailsMany reads them (the place in
// its listing kept): an object's documents come with theirs in the statement that lists them.
QList<QList<TZelOrvaProjectItem>> ZelReadProjectChildrenDetailsMany(TZelQuery &query,
                                                                   const QList<const TZelOrvaProjectItem *> &parents);
// The attached documents of many objects (the first part of an object's children).
QList<QList<TZelProjectChildRow>> ZelReadObjectDocumentsMany(TZelQuery &query, const QList<qint64> &objects);

