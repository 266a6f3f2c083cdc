#include "workspace/filter/ZelProjectItem.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBStatements.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelAppKernel.h"
#include "plugins/ZelOrva_.h"
#include "kernel/ZelConnect.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelTrees.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {

QString dateText(const QDateTime &t)
{
    // The zero of the stored day count, compared as wall time: a conversion to an instant
    // asks the system for the time zone each time, and a list formats tens of thousands.
    static const QDate zero(1899, 12, 30);
    if (!t.isValid())
        return QString();
    const QDate day = t.date();
    if (day < zero || (day == zero && t.time() <= QTime(0, 0)))
        return QString();
    const TZelAppKernel *kernel = AppKernel();
    return ZelOrva_::ZelFormatDateTime(kernel ? kernel->DateTimeFormat : QString(), t);
}

// Every row is the list's one row high and shows its texts on one line. The view measures a
// row by the columns from the first in view onwards only: measured from the cells, a row laid
// out while the picture's column is scrolled away came out lower than the others.
class TProjectRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), ZelDefNodeHeight};
    }
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (QChar &c : text)
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        return text;
    }
};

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
    tree->setItemDelegate(new TProjectRowDelegate(tree));
    tree->setUniformRowHeights(true);
    // The given width where the caption fits, else the caption's (fonts differ in width).
    for (int i = 0; i < columns.size(); ++i)
        tree->header()->resizeSection(i, std::max(columns[i].Width, tree->header()->sectionSizeHint(i)));
}

QString ZelProjectCellText(const TZelOrvaProjectItem &item, int tag)
{
    if (item.Kind != TZelItemKind::Object && item.Kind != TZelItemKind::Document)
        return QString();
    const bool object = item.Kind == TZelItemKind::Object;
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
    const int columns = int(ZelProjectColumns().size());
    for (int i = 0; i < columns; ++i)
        if (QTreeWidgetItem::data(i, Qt::DisplayRole).isValid())
            setData(i, Qt::DisplayRole, QVariant());
    QTreeWidget *tree = treeWidget();
    if (!tree)
        return;
    // The model tells the view of the columns the node holds values for, which may be the
    // first alone; the rest is painted with the view's next paint. (The row's own rectangle
    // would cost a walk over every row above it.)
    emitDataChanged();
    if (columnCount() < columns && tree->isVisible())
        tree->viewport()->update();
}

void TZelProjectNode::SetTypeIcon(const QIcon &icon)
{
    if (m_hasTypeIcon && icon.cacheKey() == m_typeIcon.cacheKey())
        return;
    m_typeIcon = icon;
    m_hasTypeIcon = true;
    if (treeWidget() && !QTreeWidgetItem::data(0, Qt::DecorationRole).isValid())
        emitDataChanged();
}

QVariant TZelProjectNode::data(int column, int role) const
{
    if (role == Qt::DecorationRole && column == 0 && m_hasTypeIcon) {
        QVariant set = QTreeWidgetItem::data(column, role);
        return set.isValid() ? set : QVariant(m_typeIcon);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QTreeWidgetItem::data(column, role);
    const QList<TZelProjectColumn> &columns = ZelProjectColumns();
    if (column < 0 || column >= columns.size())
        return QVariant();
    QVariant set = QTreeWidgetItem::data(column, role);
    if (set.isValid())
        return set;
    return ZelProjectCellText(Item, columns[column].Tag);
}

int ZelCompareAsStored(QStringView a, QStringView b)
{
    auto next = [](QStringView s, qsizetype &i) -> char32_t {
        if (i >= s.size())
            return U' ';
        const QChar c = s[i++];
        if (c.isHighSurrogate() && i < s.size() && s[i].isLowSurrogate())
            return QChar::surrogateToUcs4(c, s[i++]);
        return c.unicode();
    };
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const char32_t x = next(a, i), y = next(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

using namespace ZelDB;

// The details select of one kind without its key condition; alias o (objects) or d (documents).
// Without the names of employees and document types, a list of many rows takes those from one
// read of the few employees and types it names, where a join costs every row a lookup per name.
// Each names its employee columns EMP_UK_EDIT, EMP_FULL_CREATE and so on; the order is free.
QString objectDetailsSelect(bool withNames)
{
    const QString names = ZelSql(", e1.%s EMP_FULL_CREATE, e2.%s EMP_FULL_UPDATE, e3.%s EMP_FULL_EDIT",
                                 {EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL});
    const QString joins = ZelSql(" left join %s e1 on (e1.%s = o.%s) left join %s e2 on (e2.%s = o.%s) "
                                 "left join %s e3 on (e3.%s = lo.%s)",
                                 {EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ.EMP_UK_CREATE, EMPLOYEES.Name, EMPLOYEES.EMP_UK,
                                  OBJ.EMP_UK_UPDATE, EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ_EDIT.EMP_UK});
    return ZelSql("select o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, o.%s, lo.%s EMP_UK_EDIT, lo.%s DT_EDIT",
                  {OBJ.OBJ_ID, OBJ.OBJ_NAME, OBJ.OT_ID, OBJ.OKEI_ID, OBJ.PUR_ID, OBJ.EMP_UK_CREATE, OBJ.DT_CREATE,
                   OBJ.EMP_UK_UPDATE, OBJ.DT_UPDATE, OBJ.STAT_ID, OBJ.OKPD_II_ID, OBJ_EDIT.EMP_UK, OBJ_EDIT.DT_LOCK})
           + (withNames ? names : QString())
           + ZelSql(" from %s o left join %s lo on (lo.%s = o.%s)", {OBJ.Name, OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK, OBJ.OBJ_UK})
           + (withNames ? joins : QString()) + ZelSql(" where o.%s = ", {OBJ.OBJ_UK});
}

QString documentDetailsSelect(bool withNames)
{
    const QString names = ZelSql(", dt.%s, e1.%s EMP_FULL_CREATE, e2.%s EMP_FULL_UPDATE, e3.%s EMP_FULL_EDIT",
                                 {DOC_TYPES.DT_NAME, EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL, EMPLOYEES.EMP_FULL});
    const QString joins = ZelSql(" inner join %s dt on (dt.%s = d.%s) left join %s e1 on (e1.%s = d.%s) "
                                 "left join %s e2 on (e2.%s = d.%s) left join %s e3 on (e3.%s = lo.%s)",
                                 {DOC_TYPES.Name, DOC_TYPES.DT_ID, DOC.DT_ID, EMPLOYEES.Name, EMPLOYEES.EMP_UK,
                                  DOC.EMP_UK_CREATE, EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC.EMP_UK_UPDATE,
                                  EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC_EDIT.EMP_UK});
    return ZelSql("select d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, ", {DOC.DOC_ID, DOC.DT_ID, DOC.DOC_NAME,
                  DOC.DOC_UK, DOC.EMP_UK_CREATE, DOC.DT_CREATE, DOC.EMP_UK_UPDATE, DOC.DT_UPDATE})
           + TZelDBDocument::StatusSql(ZelSql("d.%s", {DOC.DOC_UK}))
           + ZelSql(" %s, lo.%s EMP_UK_EDIT, lo.%s DT_EDIT", {DOC_STAT_ID.STAT_ID, DOC_EDIT.EMP_UK, DOC_EDIT.DT_LOCK})
           + (withNames ? names : QString())
           + ZelSql(" from %s d left join %s lo on (lo.%s = d.%s)", {DOC.Name, DOC_EDIT.Name, DOC_EDIT.DOC_UK, DOC.DOC_UK})
           + (withNames ? joins : QString()) + ZelSql(" where d.%s = ", {DOC.DOC_UK});
}

// The details as one row of either statement gives them.
struct TZelDetailsRow
{
    QString TypeId, Id, Name, UnitOrTypeName, StatusId, OkpdId, CreatorName, UpdaterName, LockHolderName;
    qint64 Key = 0, CreatorKey = 0, UpdaterKey = 0, LockHolderKey = 0;
    int PurchaseId = 0;
    QDateTime CreatedAt, UpdatedAt, LockedAt;
    // Which employee keys were set: a missing one names nobody, as the joins give it.
    bool HasCreator = false, HasUpdater = false, HasLockHolder = false;
    const TZelOrvaProjectItem *TakenBy = nullptr; // the item that took the row's texts
    bool Found = false;                           // a row of the key was read
};

// The positions of the named columns of one statement, found once: a name search per value
// costs more than the value on a list of tens of thousands of rows. -1 for a column the
// statement lacks, which raises the usual error when read.
struct TZelDetailsColumns
{
    enum Column { TypeId, Id, Name, Unit, Purchase, Okpd, Key, TypeName, Status, Creator, Created, Updater,
                  Updated, Holder, Locked, CreatorName, UpdaterName, HolderName, Count };
    int At[Count];

    TZelDetailsColumns(const TZelQuery &query, TZelItemKind kind)
    {
        static const char *const objects[Count] = {"OT_ID", "OBJ_ID", "OBJ_NAME", "OKEI_ID", "PUR_ID", "OKPD_II_ID",
                                                   nullptr, nullptr, "STAT_ID", "EMP_UK_CREATE", "DT_CREATE",
                                                   "EMP_UK_UPDATE", "DT_UPDATE", "EMP_UK_EDIT", "DT_EDIT",
                                                   "EMP_FULL_CREATE", "EMP_FULL_UPDATE", "EMP_FULL_EDIT"};
        static const char *const documents[Count] = {"DT_ID", "DOC_ID", "DOC_NAME", nullptr, nullptr, nullptr,
                                                     "DOC_UK", "DT_NAME", "STAT_ID", "EMP_UK_CREATE", "DT_CREATE",
                                                     "EMP_UK_UPDATE", "DT_UPDATE", "EMP_UK_EDIT", "DT_EDIT",
                                                     "EMP_FULL_CREATE", "EMP_FULL_UPDATE", "EMP_FULL_EDIT"};
        const char *const *names = kind == TZelItemKind::Object ? objects : documents;
        const QStringList fields = query.FieldNames();
        for (int c = 0; c < Count; ++c) {
            At[c] = -1;
            for (int i = 0; names[c] && i < fields.size() && At[c] < 0; ++i)
                if (fields[i].compare(QLatin1String(names[c]), Qt::CaseInsensitive) == 0)
                    At[c] = i;
            Names[c] = names[c];
        }
    }
    // The column's position; a column the statement lacks raises the usual error.
    int Of(const TZelQuery &query, Column c) const
    {
        if (At[c] < 0)
            query.FieldByName(QLatin1String(Names[c]));
        return At[c];
    }

private:
    const char *Names[Count];
};

// withNames: the statement carries the names (the one-item statements); otherwise they are
// filled in later from the keys.
void readRow(const TZelQuery &query, TZelItemKind kind, const TZelDetailsColumns &columns, TZelDetailsRow &row,
             bool withNames = true)
{
    using C = TZelDetailsColumns;
    auto at = [&](C::Column c) { return columns.Of(query, c); };
    auto text = [&](C::Column c) { return query.StringAt(at(c)); };
    row.TypeId = text(C::TypeId);
    row.Id = text(C::Id);
    row.Name = text(C::Name);
    if (kind == TZelItemKind::Object) {
        row.UnitOrTypeName = text(C::Unit);
        row.PurchaseId = query.IntegerAt(at(C::Purchase));
        row.OkpdId = text(C::Okpd);
    } else {
        row.Key = query.LargeIntAt(at(C::Key));
        if (withNames)
            row.UnitOrTypeName = text(C::TypeName);
    }
    row.StatusId = text(C::Status);
    auto employee = [&](C::Column c, qint64 &key, bool &set) {
        const int i = at(c);
        set = !query.IsNullAt(i);
        key = query.LargeIntAt(i);
    };
    employee(C::Creator, row.CreatorKey, row.HasCreator);
    row.CreatedAt = query.DateTimeAt(at(C::Created));
    employee(C::Updater, row.UpdaterKey, row.HasUpdater);
    row.UpdatedAt = query.DateTimeAt(at(C::Updated));
    employee(C::Holder, row.LockHolderKey, row.HasLockHolder);
    row.LockedAt = query.DateTimeAt(at(C::Locked));
    if (withNames) {
        row.CreatorName = text(C::CreatorName);
        row.UpdaterName = text(C::UpdaterName);
        row.LockHolderName = text(C::HolderName);
    }
}

// Clears the details and keeps what identifies the item and its place in the tree.
void clearDetails(TZelOrvaProjectItem &item)
{
    TZelOrvaProjectItem cleared;
    cleared.Key = item.Key;
    cleared.Kind = item.Kind;
    cleared.TypeId = std::move(item.TypeId);
    cleared.RecId = item.RecId;
    cleared.ItemId = item.ItemId;
    item = std::move(cleared);
}

// Row is a TZelDetailsRow, or the item another node of the same key took its row into;
// a row handed over as a temporary gives its texts away.
template <typename Row> void applyRow(TZelOrvaProjectItem &item, Row &&row, bool withDocType)
{
    if (item.Kind == TZelItemKind::Object) {
        item.TypeId = std::forward<Row>(row).TypeId;
        item.OkpdId = std::forward<Row>(row).OkpdId;
        item.PurchaseId = row.PurchaseId;
    } else {
        if (withDocType)
            item.TypeId = std::forward<Row>(row).TypeId;
        item.Key = row.Key;
    }
    item.Id = std::forward<Row>(row).Id;
    item.Name = std::forward<Row>(row).Name;
    item.UnitOrTypeName = std::forward<Row>(row).UnitOrTypeName;
    item.StatusId = std::forward<Row>(row).StatusId;
    item.CreatorKey = row.CreatorKey;
    item.CreatorName = std::forward<Row>(row).CreatorName;
    item.CreatedAt = row.CreatedAt;
    item.UpdaterKey = row.UpdaterKey;
    item.UpdaterName = std::forward<Row>(row).UpdaterName;
    item.UpdatedAt = row.UpdatedAt;
    item.LockHolderKey = row.LockHolderKey;
    item.LockHolderName = std::forward<Row>(row).LockHolderName;
    item.LockedAt = row.LockedAt;
}

struct TZelKeyStatement
{
    QString Select; // the one-key statement, its key place written "{KEY}"
};

// The statement over a range of keys: the key column is selected first (KEY_) and compared
// by range. A statement with an order orders by the key first, so that each key's rows keep
// the one-key order; one without gives its rows as they come (the engine would otherwise sort
// every wide row of a long list, on disk).
QString rangeStatement(const QString &select)
{
    static const QRegularExpression keyPlace(QStringLiteral("(\\w+\\.\\w+) = \\{KEY\\}"));
    const QRegularExpressionMatch m = keyPlace.match(select);
    Q_ASSERT(m.hasMatch());
    const QString key = m.captured(1);
    QString sql = select;
    sql.replace(m.capturedStart(), m.capturedLength(), key + QStringLiteral(" between :LO and :HI"));
    sql.replace(0, 7, QStringLiteral("select ") + key + QStringLiteral(" KEY_, "));
    const qsizetype order = sql.lastIndexOf(QStringLiteral(" order by "));
    if (order >= 0)
        sql.insert(order + 10, key + QStringLiteral(", "));
    return sql;
}

// The distinct keys of a read, sorted: a key's place among them is its slot, where the
// reader keeps what the key's rows gave.
class TZelKeySlots
{
public:
    explicit TZelKeySlots(const QList<qint64> &keys) : m_keys(keys.cbegin(), keys.cend())
    {
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
    }
    qsizetype Size() const { return qsizetype(m_keys.size()); }
    qint64 Key(qsizetype slot) const { return m_keys[size_t(slot)]; }
    // The slot of a key, -1 for a key not asked for.
    qsizetype Slot(qint64 key) const { return Size() == 0 ? -1 : Slot(key, 0, Size() - 1); }
    // The same among the slots from..to; a run of consecutive keys needs no search.
    qsizetype Slot(qint64 key, qsizetype from, qsizetype to) const
    {
        const qint64 low = m_keys[size_t(from)], high = m_keys[size_t(to)];
        if (key < low || key > high)
            return -1;
        if (quint64(high) - quint64(low) == quint64(to - from))
            return from + qsizetype(quint64(key) - quint64(low));
        const auto begin = m_keys.cbegin() + from, end = m_keys.cbegin() + to + 1;
        const auto at = std::lower_bound(begin, end, key);
        return at != end && *at == key ? qsizetype(at - m_keys.cbegin()) : -1;
    }

private:
    std::vector<qint64> m_keys;
};

// Runs a one-key statement for many keys: the sorted keys are taken as ranges, each range
// read by one statement and the rows of keys not asked for passed over. A gap of a few
// unasked keys joins two ranges; wider gaps start a new range, so the rows passed over stay
// within a few per key asked. The callback gets the key, its slot and the position of the
// first of the one-key statement's columns.
template <typename Row>
void readByKeys(TZelQuery &query, const TZelKeyStatement &statement, const TZelKeySlots &keys, Row &&row,
                qint64 joinGap = 8)
{
    if (keys.Size() == 0)
        return;
    const QString sql = rangeStatement(statement.Select);
    query.Close();
    if (query.SQL() != sql)
        query.SetSQL(sql);
    for (qsizetype i = 0; i < keys.Size();) {
        qsizetype j = i;
        while (j + 1 < keys.Size() && quint64(keys.Key(j + 1)) - quint64(keys.Key(j)) <= quint64(joinGap))
            ++j;
        query.ParamByName(QStringLiteral("LO")).SetAsLargeInt(keys.Key(i));
        query.ParamByName(QStringLiteral("HI")).SetAsLargeInt(keys.Key(j));
        for (query.Open(); !query.Eof(); query.Next()) {
            const qint64 key = query.LargeIntAt(0);
            const qsizetype slot = keys.Slot(key, i, j);
            if (slot >= 0)
                row(std::as_const(query), key, slot, 1);
        }
        query.Close();
        ZelBusyTick();
        i = j + 1;
    }
}

const TZelKeyStatement &objectDetailsStatement()
{
    static const TZelKeyStatement sql = [] {
        const QString select = objectDetailsSelect(/*withNames*/ false) + QStringLiteral("{KEY}");
        return TZelKeyStatement{select};
    }();
    return sql;
}

const TZelKeyStatement &documentDetailsStatement()
{
    static const TZelKeyStatement sql = [] {
        const QString select = documentDetailsSelect(/*withNames*/ false) + QStringLiteral("{KEY}");
        return TZelKeyStatement{select};
    }();
    return sql;
}

const TZelKeyStatement &employeeNamesStatement()
{
    static const TZelKeyStatement sql{ZelSql("select e.%s from %s e where e.%s = {KEY}",
                                             {EMPLOYEES.EMP_FULL, EMPLOYEES.Name, EMPLOYEES.EMP_UK})};
    return sql;
}

// The database compares keys without their trailing blanks.
QString withoutTrailingBlanks(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    text.truncate(n);
    return text;
}

// The names the joins of the one-item statements give, for rows read without them.
void fillNames(TZelQuery &query, std::vector<TZelDetailsRow> &rows, TZelItemKind kind)
{
    QList<qint64> keys;
    for (const TZelDetailsRow &row : std::as_const(rows)) {
        if (!row.Found)
            continue;
        if (row.HasCreator)
            keys << row.CreatorKey;
        if (row.HasUpdater)
            keys << row.UpdaterKey;
        if (row.HasLockHolder)
            keys << row.LockHolderKey;
    }
    const TZelKeySlots employees(keys);
    std::vector<QString> names(size_t(employees.Size()));
    std::vector<char> named(size_t(employees.Size()), 0);
    readByKeys(query, employeeNamesStatement(), employees, [&](const TZelQuery &q, qint64, qsizetype slot, int at) {
        if (!named[size_t(slot)]) {
            names[size_t(slot)] = q.StringAt(at);
            named[size_t(slot)] = 1;
        }
    });
    QHash<QString, QString> typeNames;
    if (kind == TZelItemKind::Document) {
        // Every document names its type (a key the database holds), and types are few.
        query.Close();
        query.SetSQL(ZelSql("select %s, %s from %s", {DOC_TYPES.DT_ID, DOC_TYPES.DT_NAME, DOC_TYPES.Name}));
        for (query.Open(); !query.Eof(); query.Next())
            typeNames.insert(withoutTrailingBlanks(query.StringAt(0)), query.StringAt(1));
        query.Close();
    }
    auto name = [&](bool set, qint64 key) {
        const qsizetype slot = set ? employees.Slot(key) : -1;
        return slot >= 0 ? names[size_t(slot)] : QString();
    };
    for (TZelDetailsRow &row : rows) {
        if (!row.Found)
            continue;
        row.CreatorName = name(row.HasCreator, row.CreatorKey);
        row.UpdaterName = name(row.HasUpdater, row.UpdaterKey);
        row.LockHolderName = name(row.HasLockHolder, row.LockHolderKey);
        if (kind == TZelItemKind::Document)
            row.UnitOrTypeName = typeNames.value(withoutTrailingBlanks(row.TypeId));
    }
}

} // namespace

QString ZelProjectDetailsColumns(TZelItemKind kind)
{
    if (kind == TZelItemKind::Object)
        return ZelSql("t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, tl.%s EMP_UK_EDIT, "
                      "tl.%s DT_EDIT",
                      {OBJ.OBJ_ID, OBJ.OBJ_NAME, OBJ.OT_ID, OBJ.OKEI_ID, OBJ.PUR_ID, OBJ.EMP_UK_CREATE, OBJ.DT_CREATE,
                       OBJ.EMP_UK_UPDATE, OBJ.DT_UPDATE, OBJ.STAT_ID, OBJ.OKPD_II_ID, OBJ_EDIT.EMP_UK, OBJ_EDIT.DT_LOCK});
    return ZelSql("t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, ",
                  {DOC.DOC_ID, DOC.DT_ID, DOC.DOC_NAME, DOC.DOC_UK, DOC.EMP_UK_CREATE, DOC.DT_CREATE, DOC.EMP_UK_UPDATE,
                   DOC.DT_UPDATE})
           + TZelDBDocument::StatusSql(ZelSql("t1.%s", {DOC.DOC_UK}))
           + ZelSql(" %s, tl.%s EMP_UK_EDIT, tl.%s DT_EDIT", {DOC_STAT_ID.STAT_ID, DOC_EDIT.EMP_UK, DOC_EDIT.DT_LOCK});
}

QString ZelProjectDetailsJoin(TZelItemKind kind)
{
    if (kind == TZelItemKind::Object)
        return ZelSql("left join %s tl on (tl.%s = t1.%s)", {OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK, OBJ.OBJ_UK});
    return ZelSql("left join %s tl on (tl.%s = t1.%s)", {DOC_EDIT.Name, DOC_EDIT.DOC_UK, DOC.DOC_UK});
}

void ZelReadProjectRows(TZelQuery &query, TZelItemKind kind,
                        const std::function<TZelOrvaProjectItem *(const TZelQuery &)> &listed)
{
    std::optional<TZelDetailsColumns> columns;
    QList<TZelOrvaProjectItem *> items;
    std::vector<TZelDetailsRow> rows;
    for (; !query.Eof(); query.Next()) {
        TZelOrvaProjectItem *item = listed(std::as_const(query));
        if (!columns)
            columns.emplace(query, kind);
        TZelDetailsRow &row = rows.emplace_back();
        readRow(query, kind, *columns, row, /*withNames*/ false);
        row.Found = true;
        items << item;
    }
    query.Close();
    fillNames(query, rows, kind);
    for (qsizetype i = 0; i < items.size(); ++i) {
        clearDetails(*items[i]);
        applyRow(*items[i], std::move(rows[size_t(i)]), /*withDocType*/ true);
    }
}

void ZelReadProjectDetails(TZelQuery &query, TZelOrvaProjectItem &item, bool withDocType)
{
    clearDetails(item);
    query.Close();
    // A query that ran the same statement before keeps it prepared: a tree reads many rows.
    auto use = [&query](const QString &sql) {
        if (query.SQL() != sql)
            query.SetSQL(sql);
    };
    if (item.Kind == TZelItemKind::Object) {
        use(objectDetailsSelect(/*withNames*/ true) + QStringLiteral(":OBJ_UK"));
        query.ParamByName(QStringLiteral("OBJ_UK")).SetAsLargeInt(item.Key);
    } else if (item.Kind == TZelItemKind::Document) {
        use(documentDetailsSelect(/*withNames*/ true) + QStringLiteral(":DOC_UK"));
        query.ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(item.Key);
    } else {
        return;
    }
    query.Open();
    if (!query.Eof()) {
        TZelDetailsRow row;
        readRow(query, item.Kind, TZelDetailsColumns(query, item.Kind), row);
        applyRow(item, std::move(row), withDocType);
    }
    query.Close();
}

void ZelReadProjectDetailsMany(TZelQuery &query, const QList<TZelOrvaProjectItem *> &items, bool withDocType)
{
    for (TZelItemKind kind : {TZelItemKind::Object, TZelItemKind::Document}) {
        QList<qint64> keys;
        keys.reserve(items.size());
        for (const TZelOrvaProjectItem *item : items)
            if (item->Kind == kind)
                keys << item->Key;
        if (keys.isEmpty())
            continue;
        // The first row of each key, as the one-item read takes it; the items change only
        // once everything is read.
        const TZelKeySlots keySlots(keys);
        std::vector<TZelDetailsRow> rows(size_t(keySlots.Size()));
        std::optional<TZelDetailsColumns> columns; // one statement for the kind
        readByKeys(query, kind == TZelItemKind::Object ? objectDetailsStatement() : documentDetailsStatement(), keySlots,
                   [&](const TZelQuery &q, qint64, qsizetype slot, int) {
                       TZelDetailsRow &row = rows[size_t(slot)];
                       if (row.Found)
                           return;
                       if (!columns)
                           columns.emplace(q, kind);
                       readRow(q, kind, *columns, row, /*withNames*/ false);
                       row.Found = true;
                   });
        fillNames(query, rows, kind);
        for (TZelOrvaProjectItem *item : items) {
            if (item->Kind != kind)
                continue;
            clearDetails(*item);
            TZelDetailsRow &row = rows[size_t(keySlots.Slot(item->Key))];
            if (!row.Found)
                continue;
            // The first item of the key takes the row's texts; another of the same key copies them.
            if (row.TakenBy) {
                applyRow(*item, *row.TakenBy, withDocType);
            } else {
                applyRow(*item, std::move(row), withDocType);
                row.TakenBy = item;
            }
        }
    }
}

namespace {

// Each child select returns the child's key and type, then its REC_ID and ITEM_ID where it
// comes from a listing, then the parent's type for the documents' own listings.
// Without the one-object order (the type's ORDER_, then DOC_ID): over a long list the engine
// would sort every row on disk, where each object's few rows are put in that order here, and
// the few types' orders are read once instead of joined to every row (every document has its
// type: the database holds the reference).
// withDetails: each row carries the document's details as the details statement reads them
// (without the names), so that a load of every object reads its documents once.
const TZelKeyStatement &objectDocumentsStatement(bool withDetails)
{
    static const auto make = [](bool details) {
        const QString from = ZelSql(" from %s od inner join %s d on (d.%s = od.%s and d.%s = od.%s and d.%s = 0)",
                                    {DOC_RECS_ITEMS_OBJ.Name, DOC.Name, DOC.DOC_UK, DOC_RECS_ITEMS_OBJ.DOC_UK,
                                     DOC.DT_ID, DOC_RECS_ITEMS_OBJ.DT_ID, DOC.IS_DELETED});
        const QString where = ZelSql(" where (od.%s = {KEY}) and (od.%s < 0)",
                                     {DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.REC_ID});
        if (!details)
            return TZelKeyStatement{ZelSql("select d.%s, d.%s, d.%s", {DOC.DOC_UK, DOC.DT_ID, DOC.DOC_ID}) + from + where};
        return TZelKeyStatement{
            ZelSql("select d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, d.%s, ",
                   {DOC.DOC_UK, DOC.DT_ID, DOC.DOC_ID, DOC.DOC_NAME, DOC.EMP_UK_CREATE, DOC.DT_CREATE,
                    DOC.EMP_UK_UPDATE, DOC.DT_UPDATE})
            + TZelDBDocument::StatusSql(ZelSql("d.%s", {DOC.DOC_UK}))
            + ZelSql(" %s, lo.%s EMP_UK_EDIT, lo.%s DT_EDIT", {DOC_STAT_ID.STAT_ID, DOC_EDIT.EMP_UK, DOC_EDIT.DT_LOCK})
            + from + ZelSql(" left join %s lo on (lo.%s = d.%s)", {DOC_EDIT.Name, DOC_EDIT.DOC_UK, DOC.DOC_UK}) + where};
    };
    static const TZelKeyStatement plain = make(false), detailed = make(true);
    return withDetails ? detailed : plain;
}

// The documents' listings: the one-node statement also tests the parent's type, which comes
// back here as PARENT_TYPE and is compared by the caller. Without the one-node order (REC_ID,
// ITEM_ID), which the reader gives each document's rows itself.
const TZelKeyStatement &listingStatement(bool documents)
{
    static const TZelKeyStatement subDocs = [] {
        const QString select = ZelSql("select d.%s, d.%s, d.%s, d.%s, d.%s from %s d inner join %s o on (o.%s = d.%s and o.%s = d.%s and o.%s = 0) "
                            "where ((d.%s = {KEY}) and (d.%s >= 0))",
                            {DOC_RECS_ITEMS_DOC.DOC_UK_SUB, DOC_RECS_ITEMS_DOC.DT_ID_SUB, DOC_RECS_ITEMS_DOC.REC_ID,
                             DOC_RECS_ITEMS_DOC.ITEM_ID, DOC_RECS_ITEMS_DOC.DT_ID, DOC_RECS_ITEMS_DOC.Name, DOC.Name,
                             DOC.DOC_UK, DOC_RECS_ITEMS_DOC.DOC_UK_SUB, DOC.DT_ID, DOC_RECS_ITEMS_DOC.DT_ID_SUB,
                             DOC.IS_DELETED, DOC_RECS_ITEMS_DOC.DOC_UK, DOC_RECS_ITEMS_DOC.REC_ID});
        return TZelKeyStatement{select};
    }();
    static const TZelKeyStatement objects = [] {
        const QString select = ZelSql("select d.%s, d.%s, d.%s, d.%s, d.%s from %s d inner join %s o on (o.%s = d.%s and o.%s = d.%s and o.%s = 0) "
                            "where ((d.%s = {KEY}) and (d.%s >= 0))",
                            {DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OT_ID, DOC_RECS_ITEMS_OBJ.REC_ID,
                             DOC_RECS_ITEMS_OBJ.ITEM_ID, DOC_RECS_ITEMS_OBJ.DT_ID, DOC_RECS_ITEMS_OBJ.Name, OBJ.Name,
                             OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OBJ_UK, OBJ.OT_ID, DOC_RECS_ITEMS_OBJ.OT_ID, OBJ.IS_DELETED,
                             DOC_RECS_ITEMS_OBJ.DOC_UK, DOC_RECS_ITEMS_OBJ.REC_ID});
        return TZelKeyStatement{select};
    }();
    return documents ? subDocs : objects;
}

} // namespace

namespace {

// The attached documents of many objects as read, with for each object the places of its
// rows in the one-object order.
struct TZelObjectDocuments
{
    struct TRow
    {
        qsizetype Slot = 0; // of the object
        TZelProjectChildRow Row;
        QString Id;
        bool HasId = false; // null first, as the database orders
    };
    explicit TZelObjectDocuments(const QList<qint64> &objects) : Objects(objects) {}
    TZelKeySlots Objects;
    std::vector<TRow> Read;
    std::vector<TZelDetailsRow> Details; // one per row read, when read with them
    std::vector<qsizetype> Start;        // per object slot, its first place, and the end
    std::vector<qsizetype> Placed;       // rows read, by place
};

TZelObjectDocuments readObjectDocuments(TZelQuery &query, const QList<qint64> &objects, bool withDetails)
{
    TZelObjectDocuments out(objects);
    std::optional<TZelDetailsColumns> columns;
    readByKeys(query, objectDocumentsStatement(withDetails), out.Objects,
               [&](const TZelQuery &q, qint64, qsizetype slot, int at) {
                   TZelObjectDocuments::TRow &row = out.Read.emplace_back();
                   row.Slot = slot;
                   row.Row.Kind = TZelItemKind::Document;
                   row.Row.Key = q.LargeIntAt(at);
                   row.Row.TypeId = q.StringAt(at + 1);
                   row.HasId = !q.IsNullAt(at + 2);
                   if (row.HasId)
                       row.Id = q.StringAt(at + 2);
                   if (withDetails) {
                       if (!columns)
                           columns.emplace(q, TZelItemKind::Document);
                       TZelDetailsRow &details = out.Details.emplace_back();
                       readRow(q, TZelItemKind::Document, *columns, details, /*withNames*/ false);
                       details.Found = true;
                   }
               }, 64);
    if (withDetails)
        fillNames(query, out.Details, TZelItemKind::Document);
    QHash<QString, qint64> typeOrder;
    if (!out.Read.empty()) {
        query.Close();
        query.SetSQL(ZelSql("select %s, %s from %s", {DOC_TYPES.DT_ID, DOC_TYPES.ORDER_, DOC_TYPES.Name}));
        for (query.Open(); !query.Eof(); query.Next())
            typeOrder.insert(withoutTrailingBlanks(query.StringAt(0)), query.LargeIntAt(1));
        query.Close();
    }
    const std::vector<TZelObjectDocuments::TRow> &read = out.Read;
    auto order = [&typeOrder](const TZelObjectDocuments::TRow &row) {
        return typeOrder.value(withoutTrailingBlanks(row.Row.TypeId));
    };
    auto before = [&](qsizetype x, qsizetype y) {
        const TZelObjectDocuments::TRow &a = read[size_t(x)], &b = read[size_t(y)];
        if (a.Row.TypeId != b.Row.TypeId) {
            const qint64 p = order(a), q = order(b);
            if (p != q)
                return p < q;
        }
        if (!a.HasId || !b.HasId)
            return !a.HasId && b.HasId;
        return ZelCompareAsStored(a.Id, b.Id) < 0;
    };
    // Each object's rows together in the order read (a counting sort), then in the one-object order.
    out.Start.assign(size_t(out.Objects.Size()) + 1, 0);
    for (const TZelObjectDocuments::TRow &row : read)
        ++out.Start[size_t(row.Slot) + 1];
    for (size_t i = 1; i < out.Start.size(); ++i)
        out.Start[i] += out.Start[i - 1];
    out.Placed.resize(read.size());
    std::vector<qsizetype> next(out.Start.cbegin(), out.Start.cend() - 1);
    for (size_t i = 0; i < read.size(); ++i)
        out.Placed[size_t(next[size_t(read[i].Slot)]++)] = qsizetype(i);
    for (size_t slot = 0; slot + 1 < out.Start.size(); ++slot)
        if (out.Start[slot + 1] - out.Start[slot] > 1)
            std::stable_sort(out.Placed.begin() + out.Start[slot], out.Placed.begin() + out.Start[slot + 1], before);
    return out;
}

// Per document key: the rows of its listings with the parent type they were listed under,
// the sub-documents first, then the objects, as the one-node read adds them.
struct TZelListings
{
    explicit TZelListings(const QList<qint64> &documents) : Documents(documents), Rows(size_t(Documents.Size())) {}
    TZelKeySlots Documents;
    std::vector<QList<QPair<QString, TZelProjectChildRow>>> Rows;
    // The rows listed under the parent's own type.
    QList<TZelProjectChildRow> Of(const TZelOrvaProjectItem &parent) const
    {
        QList<TZelProjectChildRow> children;
        for (const auto &[type, row] : Rows[size_t(Documents.Slot(parent.Key))])
            if (type == parent.TypeId)
                children << row;
        return children;
    }
};

TZelListings readListings(TZelQuery &query, const QList<qint64> &documents)
{
    TZelListings out(documents);
    std::vector<qsizetype> objectsFrom(out.Rows.size(), 0); // where each document's objects begin
    auto byPlace = [](const QPair<QString, TZelProjectChildRow> &a, const QPair<QString, TZelProjectChildRow> &b) {
        return a.second.RecId != b.second.RecId ? a.second.RecId < b.second.RecId : a.second.ItemId < b.second.ItemId;
    };
    for (bool subDocs : {true, false}) {
        readByKeys(query, listingStatement(subDocs), out.Documents, [&](const TZelQuery &q, qint64, qsizetype slot, int at) {
            TZelProjectChildRow row;
            row.Kind = subDocs ? TZelItemKind::Document : TZelItemKind::Object;
            row.Key = q.LargeIntAt(at);
            row.TypeId = q.StringAt(at + 1);
            row.RecId = q.IntegerAt(at + 2);
            row.ItemId = q.IntegerAt(at + 3);
            out.Rows[size_t(slot)].append({q.StringAt(at + 4), row});
        }, 64);
        // Each listing in its place order (REC_ID, ITEM_ID are unique per document): sorted
        // here, the engine reads the rows in storage order instead of walking the index.
        for (size_t slot = 0; slot < out.Rows.size(); ++slot) {
            QList<QPair<QString, TZelProjectChildRow>> &rows = out.Rows[slot];
            const qsizetype from = subDocs ? 0 : objectsFrom[slot];
            if (rows.size() - from > 1)
                std::sort(rows.begin() + from, rows.end(), byPlace);
            if (subDocs)
                objectsFrom[slot] = rows.size();
        }
    }
    return out;
}

TZelOrvaProjectItem itemOf(const TZelProjectChildRow &row)
{
    TZelOrvaProjectItem item;
    item.Kind = row.Kind;
    item.Key = row.Key;
    item.TypeId = row.TypeId;
    item.RecId = row.RecId;
    item.ItemId = row.ItemId;
    return item;
}

void splitParents(const QList<const TZelOrvaProjectItem *> &parents, QList<qint64> &objects, QList<qint64> &documents)
{
    for (const TZelOrvaProjectItem *p : parents) {
        if (p->Kind == TZelItemKind::Object)
            objects << p->Key;
        else if (p->Kind == TZelItemKind::Document)
            documents << p->Key;
    }
}

} // namespace

QList<QList<TZelProjectChildRow>> ZelReadObjectDocumentsMany(TZelQuery &query, const QList<qint64> &objects)
{
    const TZelObjectDocuments read = readObjectDocuments(query, objects, false);
    QList<QList<TZelProjectChildRow>> out;
    out.reserve(objects.size());
    for (qint64 key : objects) {
        const size_t slot = size_t(read.Objects.Slot(key));
        QList<TZelProjectChildRow> children;
        children.reserve(read.Start[slot + 1] - read.Start[slot]);
        for (qsizetype i = read.Start[slot]; i < read.Start[slot + 1]; ++i)
            children << read.Read[size_t(read.Placed[size_t(i)])].Row;
        out << std::move(children);
    }
    return out;
}

QList<QList<TZelOrvaProjectItem>> ZelReadProjectChildrenDetailsMany(TZelQuery &query,
                                                                   const QList<const TZelOrvaProjectItem *> &parents)
{
    QList<qint64> objects, documents;
    splitParents(parents, objects, documents);
    TZelObjectDocuments ofObjects(QList<qint64>{});
    if (!objects.isEmpty())
        ofObjects = readObjectDocuments(query, objects, true);
    const TZelListings listings = readListings(query, documents);
    QList<QList<TZelOrvaProjectItem>> out;
    out.reserve(parents.size());
    for (const TZelOrvaProjectItem *p : parents) {
        QList<TZelOrvaProjectItem> children;
        if (p->Kind == TZelItemKind::Object) {
            const size_t slot = size_t(ofObjects.Objects.Slot(p->Key));
            children.reserve(ofObjects.Start[slot + 1] - ofObjects.Start[slot]);
            for (qsizetype i = ofObjects.Start[slot]; i < ofObjects.Start[slot + 1]; ++i) {
                const size_t at = size_t(ofObjects.Placed[size_t(i)]);
                TZelOrvaProjectItem &item = children.emplace_back(itemOf(ofObjects.Read[at].Row));
                applyRow(item, ofObjects.Details[at], /*withDocType*/ true);
            }
        } else if (p->Kind == TZelItemKind::Document) {
            for (const TZelProjectChildRow &row : listings.Of(*p))
                children << itemOf(row);
        }
        out << std::move(children);
    }
    // The listed rows' details by their keys.
    QList<TZelOrvaProjectItem *> listed;
    for (qsizetype i = 0; i < parents.size(); ++i)
        if (parents[i]->Kind == TZelItemKind::Document)
            for (TZelOrvaProjectItem &item : out[i])
                listed << &item;
    ZelReadProjectDetailsMany(query, listed);
    return out;
}

QList<QList<TZelProjectChildRow>> ZelReadProjectChildrenMany(TZelQuery &query,
                                                             const QList<const TZelOrvaProjectItem *> &parents)
{
    QList<qint64> objects, documents;
    splitParents(parents, objects, documents);
    // One list per object parent, in the parents' order.
    const QList<QList<TZelProjectChildRow>> ofObjects =
        objects.isEmpty() ? QList<QList<TZelProjectChildRow>>() : ZelReadObjectDocumentsMany(query, objects);
    const TZelListings listings = readListings(query, documents);
    QList<QList<TZelProjectChildRow>> out;
    out.reserve(parents.size());
    qsizetype object = 0;
    for (const TZelOrvaProjectItem *p : parents) {
        if (p->Kind == TZelItemKind::Object)
            out << ofObjects[object++];
        else if (p->Kind == TZelItemKind::Document)
            out << listings.Of(*p);
        else
            out << QList<TZelProjectChildRow>();
    }
    return out;
}
