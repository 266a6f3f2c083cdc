/*
 * Loads the object and document types from the database, attaches the rights and category of each,
 * and answers questions about one type by its id and kind. Load runs the steps in a fixed order:
 * loadTypes adds the object types, then the document types, and a last query sets rights on
 * entries that are already in the list. The Can and Get methods go through find and IndexOfType,
 * so an unknown type comes out as false or -1. Entries point into the shared Images list by
 * position, which is why the pictures are copied along with them.
 */
#include "data/ZelOrvaTypes.h"

#include "data/ZelDBStatements.h"
#include "data/ZelItemRef.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"

#include <QHash>
#include <QImage>

using namespace ZelDB;

TZelOrvaTypes::~TZelOrvaTypes()
{
    // Emptied here, while the overrides of this class are still in force: once the base destructor
    // runs, a virtual call no longer reaches FreeItem.
    Clear();
}

const TZelOrvaTypeItem *TZelOrvaTypes::find(const QString &typeId, TZelItemKind mode) const
{
    const int index = IndexOfType(typeId, mode);
    return index < 0 ? nullptr : Type(index);
}

int TZelOrvaTypes::IndexOfType(const QString &typeId, TZelItemKind mode) const
{
    // An empty id or a kind other than the two cached ones is answered without consulting the
    // index.
    if (typeId.isEmpty() || (mode != TZelItemKind::Object && mode != TZelItemKind::Document))
        return -1;
    // The lambda gives the index the key of a stored item. It has to build the pair in the same
    // order as the sought key, mode first and id second, or nothing would match.
    return m_index.IndexOf(*this, qMakePair(mode, typeId), [](void *item) {
        const auto *t = static_cast<const TZelOrvaTypeItem *>(item);
        return qMakePair(t->Mode, t->TypeId);
    });
}

int TZelOrvaTypes::GetImageIndex(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    // A result of -1 covers two cases: the type is unknown, or it is known and has no icon.
    return t ? t->ImageIndex : -1;
}

bool TZelOrvaTypes::CanView(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    // The null test comes first, so an unknown type is refused instead of dereferenced. The other
    // right checks follow the same pattern.
    return t && t->RightView;
}

bool TZelOrvaTypes::CanEdit(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->RightEdit;
}

bool TZelOrvaTypes::CanExport(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->RightExport;
}

bool TZelOrvaTypes::CanChangeStatus(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->RightChStatus;
}

bool TZelOrvaTypes::CanPrint(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->RightPrint;
}

bool TZelOrvaTypes::GetCanCancelled(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->CanCancelled;
}

bool TZelOrvaTypes::GetCanActivated(const QString &typeId, TZelItemKind mode) const
{
    const TZelOrvaTypeItem *t = find(typeId, mode);
    return t && t->CanActivated;
}

void TZelOrvaTypes::Assign(const TZelOrvaPersistent &source)
{
    // The copied ImageIndex values are positions in Images, so the pictures have to come along. A
    // source of another class has none and leaves this list alone.
    if (const auto *types = dynamic_cast<const TZelOrvaTypes *>(&source))
        Images = types->Images;
    TZelOrvaPersistent::Assign(source);
}

void TZelOrvaTypes::CopyItem(void *&dest, void *const &source)
{
    // Does nothing when either slot is null. Otherwise both must hold a TZelOrvaTypeItem, as the
    // casts check nothing.
    if (dest && source)
        static_cast<TZelOrvaTypeItem *>(dest)->Assign(*static_cast<const TZelOrvaTypeItem *>(source));
}

void TZelOrvaTypes::FreeItem(void *&item)
{
    // The cast is needed because deleting through a void pointer would not run the destructor.
    // With the slot set to null, a second call does nothing.
    delete static_cast<TZelOrvaTypeItem *>(item);
    item = nullptr;
}

void TZelOrvaTypes::NewItem(void *&item)
{
    // Overwrites the slot without freeing it, so the slot must hold nothing that is still owned.
    item = new TZelOrvaTypeItem;
}

QString TZelOrvaTypes::GetCaption() const
{
    return QStringLiteral("Загрузка типов объектов");
}

// Appends one table's types in query order, so the order of the calls in Load decides that objects
// precede documents. Both tables are read with the OBJ_TYPES names for the sort, activation,
// cancelling and multi-active columns, so these names must exist in both.
void TZelOrvaTypes::loadTypes(TZelQuery &q, const char *table, TZelItemKind mode)
{
    const bool objects = mode == TZelItemKind::Object;
    const char *idColumn = objects ? OBJ_TYPES.OT_ID : DOC_TYPES.DT_ID;
    const char *nameColumn = objects ? OBJ_TYPES.OT_NAME : DOC_TYPES.DT_NAME;
    const char *iconColumn = objects ? OBJ_TYPES.OT_ICON : DOC_TYPES.DT_ICON;
    q.Close();
    q.SetSQL(ZelSql("select * from %s order by %s", {table, OBJ_TYPES.ORDER_}));
    q.Open();
    const auto column = [&q](const char *name) { return TZelDBStatements::FieldIndex(q, QLatin1String(name)); };
    // Positions are resolved once and then used for each row. Object types get -1 for autoId,
    // which is never used because the read below is limited to documents.
    const int id = column(idColumn), name = column(nameColumn), activated = column(OBJ_TYPES.CAN_ACTIVATED),
              cancelled = column(OBJ_TYPES.CAN_CANCELLED), multiActive = column(OBJ_TYPES.IS_MULTIACTIVE),
              autoId = objects ? -1 : column(DOC_TYPES.AUTO_ID), iconIndex = column(iconColumn);
    for (; !q.Eof(); q.Next()) {
        auto *t = static_cast<TZelOrvaTypeItem *>(AddItem());
        t->Mode = mode;
        t->TypeId = q.Fields(id).AsString();
        t->Name = q.Fields(name).AsString();
        t->CanActivated = q.Fields(activated).AsBoolean();
        t->CanCancelled = q.Fields(cancelled).AsBoolean();
        t->IsMultiActive = q.Fields(multiActive).AsBoolean();
        if (!objects)
            t->AutoId = q.Fields(autoId).AsBoolean();
        const TZelField icon = q.Fields(iconIndex);
        // The entry is already complete apart from its picture and keeps the ImageIndex of -1.
        if (icon.IsNull())
            continue;
        QImage image;
        // A picture that cannot be decoded ends the whole load, not only this entry: the exception
        // travels up to the handler in Load.
        if (!image.loadFromData(icon.AsBytes()))
            throw TZelException(QStringLiteral("Неверный формат значка типа \"%1\"!").arg(t->TypeId));
        // Masked with the colour of the top left pixel, as the icons are drawn.
        image = image.convertToFormat(QImage::Format_ARGB32).scaled(16, 16);
        // Taken before the loop, which clears this very pixel too. ARGB32 stores a pixel as one
        // QRgb, which the cast of the scan line relies on.
        const QRgb transparent = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent)
                    line[x] = 0;
        }
        Images.append(QPixmap::fromImage(image));
        // The index of the picture just appended: the third one gets 2.
        t->ImageIndex = int(Images.size()) - 1;
    }
}

void TZelOrvaTypes::Load()
{
    try {
        TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        loadTypes(q, OBJ_TYPES.Name, TZelItemKind::Object);
        loadTypes(q, DOC_TYPES.Name, TZelItemKind::Document);
        const auto &o = GET_OBJ_RIGHTS;
        const auto &d = GET_DOC_RIGHTS;
        q.Close();
        // The two selects are told apart by MODE, 1 for objects and 2 for documents, and these
        // literals must agree with the TZelItemKind values used in the key below. A union takes
        // its column names from the first select, so document rights are also read under the
        // object names.
        q.SetSQL(ZelSql("select 1 MODE, t1.%s TYPE_ID, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s, t1.%s from %s t1 "
                        "union select 2 MODE, t2.%s TYPE_ID, t2.%s, t2.%s, t2.%s, t2.%s, t2.%s, t2.%s, t2.%s from %s t2",
                        {o.OT_ID, o.RIGHT_VIEW, o.RIGHT_EDIT, o.RIGHT_CH_STATUS, o.RIGHT_PRINT, o.RIGHT_EXPORT,
                         o.CATEGORY_UK, o.CATEGORY_NAM, o.Name, d.DT_ID, d.RIGHT_VIEW, d.RIGHT_EDIT,
                         d.RIGHT_CH_STATUS, d.RIGHT_PRINT, d.RIGHT_EXPORT, d.CATEGORY_UK, d.CATEGORY_NAM, d.Name}));
        q.Open();
        const auto column = [&q](const char *name) { return TZelDBStatements::FieldIndex(q, QLatin1String(name)); };
        const int typeIdColumn = column("TYPE_ID"), modeColumn = column("MODE"), view = column(o.RIGHT_VIEW),
                  edit = column(o.RIGHT_EDIT), chStatus = column(o.RIGHT_CH_STATUS), print = column(o.RIGHT_PRINT),
                  exportColumn = column(o.RIGHT_EXPORT), category = column(o.CATEGORY_UK),
                  categoryName = column(o.CATEGORY_NAM);
        // One pass over the rows with an index of the entries, instead of a scan per row.
        QHash<QString, QList<TZelOrvaTypeItem *>> byKey;
        // The key is the mode number, a bar and the id, so mode 2 with id A gives 2|A, and an
        // object type and a document type with equal ids stay apart. Entries sharing a key are
        // kept together and all receive the rights.
        for (int i = 0; i < Count(); ++i)
            byKey[QString::number(int(Type(i)->Mode)) + QLatin1Char('|') + Type(i)->TypeId].append(Type(i));
        for (; !q.Eof(); q.Next()) {
            const QString typeId = q.Fields(typeIdColumn).AsString();
            const int mode = q.Fields(modeColumn).AsInteger();
            if (TZelItemKind(mode) != TZelItemKind::Object && TZelItemKind(mode) != TZelItemKind::Document)
                throw TZelException(QStringLiteral("Неизвестная ошибка!"));
            const auto it = byKey.constFind(QString::number(mode) + QLatin1Char('|') + typeId);
            // A rights row for a type that was not loaded is skipped and adds no entry.
            if (it == byKey.constEnd())
                continue;
            for (TZelOrvaTypeItem *t : *it) {
                // Any non-zero number grants the right. If several rows name one type, the last
                // one read wins.
                t->RightView = q.Fields(view).AsInteger() != 0;
                t->RightEdit = q.Fields(edit).AsInteger() != 0;
                t->RightChStatus = q.Fields(chStatus).AsInteger() != 0;
                t->RightPrint = q.Fields(print).AsInteger() != 0;
                t->RightExport = q.Fields(exportColumn).AsInteger() != 0;
                t->CategoryUK = q.Fields(category).AsLargeInt();
                t->CategoryName = q.Fields(categoryName).AsString();
            }
        }
    } catch (const std::exception &e) {
        // Entries added before the failure stay. If it came before the rights were read, those
        // entries keep their default of no rights.
        ZelUi().MessageBox(ZelApplicationMainForm(), TZelAppKernel::GetCaption(), QString::fromUtf8(e.what()),
                           QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
    }
}
