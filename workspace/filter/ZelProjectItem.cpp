#include "workspace/filter/ZelProjectItem.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelAppKernel.h"
#include "plugins/ZelOrva_.h"
#include "kernel/ZelConnect.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

QString dateText(const QDateTime &t)
{
    if (!t.isValid() || t.toMSecsSinceEpoch() <= QDateTime(QDate(1899, 12, 30), QTime(0, 0)).toMSecsSinceEpoch())
        return QString();
    const TZelAppKernel *kernel = AppKernel();
    return ZelOrva_::ZelFormatDateTime(kernel ? kernel->DateTimeFormat : QString(), t);
}

} // namespace

const QList<TZelProjectColumn> &ZelProjectColumns()
{
    static const QList<TZelProjectColumn> columns = {
        {"Обозначение", "OBJ_ID", 120, 0},
        {"Наименование", "OBJ_NAME", 150, 1},
        {"Ед. изм", "OKEI_ID", 50, 2},
        {"Признак покупки/Тип документа", "OBJ_PUR", 120, 3},
        {"Статус", "STAT_ID", 100, 4},
        {"ОКПД2", "OKPD_II_ID", 100, 11},
        {"Создал", "EMP_FULL_CREATE", 100, 5},
        {"Дата создания", "DT_CREATE", 110, 6},
        {"Изменил", "EMP_FULL_UPDATE", 100, 7},
        {"Дата изменения", "DT_UPDATE", 110, 8},
        {"Редактирует", "EMP_FULL_EDIT", 100, 9},
        {"Дата блокировки", "DT_EDIT", 110, 10},
    };
    return columns;
}

void ZelSetupProjectColumns(QTreeWidget *tree)
{
    const QList<TZelProjectColumn> &columns = ZelProjectColumns();
    tree->setColumnCount(columns.size());
    QStringList captions;
    for (const TZelProjectColumn &c : columns)
        captions << QString::fromUtf8(c.Caption);
    tree->setHeaderLabels(captions);
    // The given width where the caption fits, else the caption's (fonts differ in width).
    for (int i = 0; i < columns.size(); ++i)
        tree->header()->resizeSection(i, std::max(columns[i].Width, tree->header()->sectionSizeHint(i)));
}

QString ZelProjectCellText(const TZelOrvaProjectItem &item, int tag)
{
    if (item.Kind != 1 && item.Kind != 2)
        return QString();
    const bool object = item.Kind == 1;
    switch (tag) {
    case 0: return item.Id;
    case 1: return item.Name;
    case 2: return object ? item.UnitOrTypeName.toLower() : QString();
    case 3:
        if (!object)
            return item.UnitOrTypeName;
        if (const TZelOrvaPurchasing *purchasing = OrvaRoot ? OrvaRoot->GetPurchasing() : nullptr) {
            const int index = purchasing->IndexOfPurId(item.PurchaseId);
            return index >= 0 ? purchasing->GetPurName(index) : QString();
        }
        return QString();
    case 4: return item.StatusId;
    case 5: return item.CreatorName;
    case 6: return dateText(item.CreatedAt);
    case 7: return item.UpdaterName;
    case 8: return dateText(item.UpdatedAt);
    case 9: return item.LockHolderName;
    case 10: return dateText(item.LockedAt);
    case 11: return object ? item.OkpdId : QString();
    default: return QString();
    }
}

void TZelProjectNode::UpdateTexts()
{
    const QList<TZelProjectColumn> &columns = ZelProjectColumns();
    for (int i = 0; i < columns.size(); ++i)
        setText(i, ZelProjectCellText(Item, columns[i].Tag));
}

void ZelReadProjectDetails(TZelQuery &query, TZelOrvaProjectItem &item, bool withDocType)
{
    using namespace ZelDB;
    const TZelOrvaProjectItem keep = item;
    item = TZelOrvaProjectItem();
    item.Key = keep.Key;
    item.Kind = keep.Kind;
    item.TypeId = keep.TypeId;
    item.RecId = keep.RecId;
    item.ItemId = keep.ItemId;
    query.Close();
    // A query that ran the same statement before keeps it prepared: a tree reads many rows.
    auto use = [&query](const QString &sql) {
        if (query.SQL() != sql)
            query.SetSQL(sql);
    };
    if (item.Kind == 1) {
        use(ZelSql("select o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, "
                            "e1.%s EMP_FULL_CREATE, e2.%s EMP_FULL_UPDATE, lo.%s EMP_UK_EDIT, e3.%s EMP_FULL_EDIT, "
                            "lo.%s DT_EDIT from %s o left join %s e1 on (e1.%s = o.%s) left join %s e2 on (e2.%s = o.%s) "
                            "left join %s lo on (lo.%s = o.%s) left join %s e3 on (e3.%s = lo.%s) where o.%s = :OBJ_UK",
                            {OBJ.OBJ_ID, OBJ.OBJ_NAME, OBJ.OT_ID, OBJ.OKEI_ID, OBJ.PUR_ID, OBJ.EMP_UK_CREATE,
                             OBJ.DT_CREATE, OBJ.EMP_UK_UPDATE, OBJ.DT_UPDATE, OBJ.STAT_ID, OBJ.OKPD_II_ID,
                             EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL, OBJ_EDIT.EMP_UK, EMPLOYEES.EMP_FULL,
                             OBJ_EDIT.DT_LOCK, OBJ.Name, EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ.EMP_UK_CREATE,
                             EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ.EMP_UK_UPDATE, OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK,
                             OBJ.OBJ_UK, EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ_EDIT.EMP_UK, OBJ.OBJ_UK}));
        query.ParamByName(QStringLiteral("OBJ_UK")).SetAsLargeInt(item.Key);
    } else if (item.Kind == 2) {
        use(ZelSql("select d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, (select ss.%s from %s(d.%s) ss) %s, "
                            "dt.%s, e1.%s EMP_FULL_CREATE, e2.%s EMP_FULL_UPDATE, lo.%s EMP_UK_EDIT, e3.%s EMP_FULL_EDIT, "
                            "lo.%s DT_EDIT from %s d inner join %s dt on (dt.%s = d.%s) left join %s e1 on (e1.%s = d.%s) "
                            "left join %s e2 on (e2.%s = d.%s) left join %s lo on (lo.%s = d.%s) "
                            "left join %s e3 on (e3.%s = lo.%s) where d.%s = :DOC_UK",
                            {DOC.DOC_ID, DOC.DT_ID, DOC.DOC_NAME, DOC.DOC_UK, DOC.EMP_UK_CREATE, DOC.DT_CREATE,
                             DOC.EMP_UK_UPDATE, DOC.DT_UPDATE, DOC_STAT_ID.STAT_ID, DOC_STAT_ID.Name, DOC.DOC_UK,
                             DOC_STAT_ID.STAT_ID, DOC_TYPES.DT_NAME, EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL,
                             DOC_EDIT.EMP_UK, EMPLOYEES.EMP_FULL, DOC_EDIT.DT_LOCK, DOC.Name, DOC_TYPES.Name,
                             DOC_TYPES.DT_ID, DOC.DT_ID, EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC.EMP_UK_CREATE,
                             EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC.EMP_UK_UPDATE, DOC_EDIT.Name, DOC_EDIT.DOC_UK,
                             DOC.DOC_UK, EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC_EDIT.EMP_UK, DOC.DOC_UK}));
        query.ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(item.Key);
    } else {
        return;
    }
    query.Open();
    if (!query.Eof()) {
        auto text = [&query](const char *name) { return query.FieldByName(QLatin1String(name)).AsString(); };
        auto key = [&query](const char *name) { return query.FieldByName(QLatin1String(name)).AsLargeInt(); };
        auto time = [&query](const char *name) {
            const TZelField f = query.FieldByName(QLatin1String(name));
            return f.IsNull() ? QDateTime() : f.AsDateTime();
        };
        if (item.Kind == 1) {
            item.TypeId = text("OT_ID");
            item.Id = text("OBJ_ID");
            item.Name = text("OBJ_NAME");
            item.UnitOrTypeName = text("OKEI_ID");
            item.PurchaseId = query.FieldByName(QStringLiteral("PUR_ID")).AsInteger();
            item.OkpdId = text("OKPD_II_ID");
        } else {
            if (withDocType)
                item.TypeId = text("DT_ID");
            item.Id = text("DOC_ID");
            item.Name = text("DOC_NAME");
            item.Key = key("DOC_UK");
            item.UnitOrTypeName = text("DT_NAME");
        }
        item.StatusId = text("STAT_ID");
        item.CreatorKey = key("EMP_UK_CREATE");
        item.CreatorName = text("EMP_FULL_CREATE");
        item.CreatedAt = time("DT_CREATE");
        item.UpdaterKey = key("EMP_UK_UPDATE");
        item.UpdaterName = text("EMP_FULL_UPDATE");
        item.UpdatedAt = time("DT_UPDATE");
        item.LockHolderKey = key("EMP_UK_EDIT");
        item.LockHolderName = text("EMP_FULL_EDIT");
        item.LockedAt = time("DT_EDIT");
    }
    query.Close();
}
