#include "workspace/filter/ZelFilterTree.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelConnect.h"

#include <QHeaderView>

namespace {

enum { ItemTypeRole = Qt::UserRole + 1, IdRole };
enum { NameColumn, ConditionColumn, ValueColumn };

} // namespace

TZelFilterTreeList::TZelFilterTreeList(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Условие"), QStringLiteral("Значение")});
    header()->resizeSection(NameColumn, 150);
    header()->resizeSection(ConditionColumn, 110);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    // The paging rows: the start record hangs below the load count.
    TZelFilterItem paging;
    auto *count = newRow(nullptr, paging, QStringLiteral("Загрузить записей"));
    auto *start = newRow(count, paging, QStringLiteral("Начиная с записи"));
    count->setCheckState(NameColumn, Qt::Checked);
    start->setCheckState(NameColumn, Qt::Checked);
    expandAll();
}

QTreeWidgetItem *TZelFilterTreeList::newRow(QTreeWidgetItem *parent, const TZelFilterItem &item, const QString &caption)
{
    auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    row->setCheckState(NameColumn, item.Checked ? Qt::Checked : Qt::Unchecked);
    row->setText(NameColumn, caption);
    row->setText(ConditionColumn, item.Condition);
    row->setText(ValueColumn, item.Value);
    row->setData(NameColumn, ItemTypeRole, item.ItemType);
    row->setData(NameColumn, IdRole, item.ATTR_ID);
    return row;
}

QTreeWidgetItem *TZelFilterTreeList::AddCondition(int itemType, const QString &id, const QString &caption,
                                                  const QString &condition, const QString &value, bool checked)
{
    TZelFilterItem item;
    item.Checked = checked;
    item.ItemType = itemType;
    item.ATTR_ID = id;
    item.Condition = condition;
    item.Value = value;
    return newRow(nullptr, item, caption);
}

QTreeWidgetItem *TZelFilterTreeList::AddConditionRow(QTreeWidgetItem *row)
{
    if (!row || indexOfTopLevelItem(row) == 0 || row == StartRecordRow())
        return nullptr;
    QTreeWidgetItem *param = row->parent() ? row->parent() : row;
    TZelFilterItem item;
    item.Checked = param->checkState(NameColumn) == Qt::Checked;
    item.ItemType = param->data(NameColumn, ItemTypeRole).toInt();
    item.ATTR_ID = param->data(NameColumn, IdRole).toString();
    item.Condition = param->text(ConditionColumn);
    auto *child = newRow(param, item, QStringLiteral("Или"));
    param->setExpanded(true);
    setCurrentItem(child);
    return child;
}

void TZelFilterTreeList::ClearFilter()
{
    LoadCountRow()->setText(ValueColumn, QString());
    StartRecordRow()->setText(ValueColumn, QString());
    while (topLevelItemCount() > 1)
        delete takeTopLevelItem(topLevelItemCount() - 1);
}

QList<TZelFilterItem> TZelFilterTreeList::Items() const
{
    QList<TZelFilterItem> rows;
    auto read = [&rows](QTreeWidgetItem *row, int parent) {
        TZelFilterItem item;
        item.Checked = row->checkState(NameColumn) == Qt::Checked;
        item.ItemType = row->data(NameColumn, ItemTypeRole).toInt();
        item.ATTR_ID = row->data(NameColumn, IdRole).toString();
        item.Name = row->text(NameColumn);
        item.Condition = row->text(ConditionColumn);
        item.Value = row->text(ValueColumn);
        item.Parent = parent;
        rows << item;
    };
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = topLevelItem(i);
        const int at = rows.size();
        read(top, -1);
        for (int c = 0; c < top->childCount(); ++c)
            read(top->child(c), at);
    }
    return rows;
}

void TZelFilterTreeList::EndEdit()
{
    if (!IsEditing())
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Stand-ins until the tree keeps its references, menu and XML.
void TZelFilterTreeList::AddReference(const QString &, const QString &, const QString &, bool) {}
void TZelFilterTreeList::ShowMenu() {}

void TZelFilterTreeList::DeleteFocused()
{
    QTreeWidgetItem *row = currentItem();
    if (!row || row == LoadCountRow() || row == StartRecordRow())
        return;
    delete row;
}

QString TZelFilterTreeList::SaveToBase64()
{
    return QString();
}

void TZelFilterTreeList::LoadFromBase64(const QString &) {}

void ZelLoadFilterFields(TZelFilterTreeList *tree, TZelConnection *connection, const QString &savedFilter)
{
    using namespace ZelDB;
    static const char *const mainFields[][3] = {
        {"OBJ_ID", "Обозначение", ""},
        {"OBJ_NAME", "Наименование", ""},
        {"STAT_ID", "Статус", ""},
        {"OKPD_II_ID", "ОКПД2", ""},
        {"OKEI_ID", "Ед. изм.", ""},
        {"EMP_FULL_CREATE", "Создал", ""},
        {"DT_CREATE", "Дата создания", "00.00.0000 00:00:00"},
        {"EMP_FULL_UPDATE", "Изменил", ""},
        {"DT_UPDATE", "Дата изменения", "00.00.0000 00:00:00"},
        {"EMP_FULL_EDIT", "Редактирует", ""},
        {"DT_EDIT", "Дата блокировки", "00.00.0000 00:00:00"},
    };
    for (const auto &f : mainFields)
        tree->AddReference(QString::fromLatin1(f[0]), QString::fromUtf8(f[1]), QString::fromLatin1(f[2]), true);
    TZelDbOperation op(TZelDBStatements(connection).Connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select * from %s a order by a.%s ", {ATTRS.Name, ATTRS.ATTR_NAME}));
    op.Query().Open();
    for (; !op.Query().Eof(); op.Query().Next())
        tree->AddReference(op.Query().FieldByName(QStringLiteral("ATTR_ID")).AsString(),
                           op.Query().FieldByName(QStringLiteral("ATTR_NAME")).AsString(), QString(), false);
    op.Commit();
    if (!savedFilter.isEmpty())
        tree->LoadFromBase64(savedFilter);
}
