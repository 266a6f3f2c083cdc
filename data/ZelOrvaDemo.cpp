/*
 * Fills a new database with demo content and prepares the settings that make it visible.
 * ZelFillProductDemo works in a fixed order: a login row, the blanks, the product script, the type
 * pictures, and last a pass over the documents that saves revisions and versions through
 * TZelDBDocument. Each database step commits its own operation, so the next one builds on stored
 * rows. ZelPressDemoTypeButtons is a separate step that counts the types in the database and
 * writes one setting for each.
 */
#include "data/ZelOrvaDemo.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaDemoBlanks.h"
#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelConf.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Resources of a static library must be pulled in by name, from the global namespace.
static void initDemoResources() { Q_INIT_RESOURCE(ZelOrvaDemo); }

namespace {

// Runs one statement in an operation of its own and commits it before returning, so the
// statement's effect is there for the operations opened afterwards.
void exec(TZelConnection *connection, const QString &sql)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    op.Query().ExecSQL();
    op.Commit();
}

// The demo types carry pictures (from the same icon theme as the command glyphs), so the type
// buttons and the project tree show them.
void setTypeIcons(TZelConnection *connection)
{
    // Has to come before the first ":/demo" path is opened, or the pictures may not be registered
    // and the open below fails.
    initDemoResources();
    using ZelDB::DOC_TYPES;
    using ZelDB::OBJ_TYPES;
    struct Icon
    {
        bool Object;
        const char *Key, *File;
    };
    static const Icon icons[] = {
        {true, "ASSEMBLY", "assembly"}, {true, "PART", "part"},         {true, "МАТ", "material"},
        {true, "ОБР", "equipment"},     {false, "ТП", "process"},       {false, "ИИ", "instruction"},
        {false, "СП", "partslist"},
    };
    // One operation covers all the pictures, and a missing file throws before the Commit is
    // reached.
    TZelDbOperation op(connection, TZelTransaction::Writing);
    for (const Icon &icon : icons) {
        QFile file(QStringLiteral(":/demo/DemoIcons/%1.png").arg(QLatin1String(icon.File)));
        if (!file.open(QIODevice::ReadOnly))
            throw TZelException(QStringLiteral("The picture %1 is missing from the program").arg(file.fileName()));
        // Both statements use the same parameter names, so the binding below works for object and
        // document types alike.
        op.Query().SetSQL(icon.Object ? ZelSql("update %s set %s = :ICON where %s = :ID",
                                               {OBJ_TYPES.Name, OBJ_TYPES.OT_ICON, OBJ_TYPES.OT_ID})
                                      : ZelSql("update %s set %s = :ICON where %s = :ID",
                                               {DOC_TYPES.Name, DOC_TYPES.DT_ICON, DOC_TYPES.DT_ID}));
        op.Query().ParamByName(QStringLiteral("ICON")).SetAsBlob(file.readAll());
        // Some keys are Cyrillic and need UTF-8 decoding, while the file names are plain ASCII and
        // can go through QLatin1String.
        op.Query().ParamByName(QStringLiteral("ID")).SetAsString(QString::fromUtf8(icon.Key));
        op.Query().ExecSQL();
    }
    op.Commit();
}

} // namespace

void ZelFillProductDemo(TZelConnection *connection, const QString &productScript)
{
    // The demo rows carry the administrator as their author.
    exec(connection, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                    "select first 1 null, EMP_UK from EMPLOYEES where EMP_ID = 'Admin'"));
    for (const QByteArray &xml : {ZelTitleSheetBlankXml(), ZelRouteCardBlankXml()})
        TZelDBBlank(connection).StoreBlank(TZelDBBlank::FromXml(xml));
    TZelSqlScript(connection).Execute(productScript);
    setTypeIcons(connection);

    // The keys are collected in full and the reading operation ends with this block, so no result
    // set is open on DOC while the loop below saves documents.
    QList<QPair<qint64, QString>> docs;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select DOC_UK, DOC_ID from DOC order by DOC_UK"));
        op.Query().Open();
        for (; !op.Query().Eof(); op.Query().Next())
            docs.append({op.Query().Fields(0).AsLargeInt(), op.Query().Fields(1).AsString()});
    }
    // The folder and its files are deleted when this object is destroyed. It is declared before
    // statements, which works in that folder, and so outlives it.
    QTemporaryDir work;
    const TZelDBDocument statements(connection, work.path());
    for (const auto &[key, id] : docs) {
        QString typeId;
        statements.GetTypeId(key, typeId);
        TZelDocCore doc;
        // A document that cannot be loaded is skipped and gets no revision, and the rest still go
        // through.
        if (!statements.LoadDocument(typeId, doc, 0))
            continue;
        // Filled before the first save, so that every revision and version saved below contains
        // the operations.
        if (doc.Blank().ID() == QStringLiteral("МК-ДЕМО"))
            ZelFillDemoRouteCard(doc);
        qint64 file = 0;
        statements.SaveRevision(file, doc, QStringLiteral("По умолчанию"), key);
        // The order of saves makes the history. A document ТП-1 of type ТП gets a default
        // revision, a second revision, a version, and then one more revision that follows the
        // version.
        if (typeId == QStringLiteral("ТП")) {
            qint64 next = 0;
            statements.SaveRevision(next, doc, QStringLiteral("Уточнены режимы резания"), key);
        }
        // Some documents are in force, one has a revision after its version.
        if (id == QStringLiteral("ТП-1") || id == QStringLiteral("ТП-2") || id == QStringLiteral("ИИ-1") ||
            id == QStringLiteral("РЦ-100.00.000")) {
            qint64 version = 0;
            statements.SaveNewVersion(doc, key, version);
        }
        if (id == QStringLiteral("ТП-1")) {
            qint64 next = 0;
            statements.SaveRevision(next, doc, QStringLiteral("Изменение 1"), key);
        }
    }
    exec(connection, QStringLiteral("delete from EMPLOYEES_LOGIN where MON_ATTACH = current_connection"));
}

void ZelPressDemoTypeButtons(TZelConnection *connection, const QString &settingsFile)
{
    // A button's key is its type's place in the types cache: the object types, then the
    // document types (the project manager's "PrjMgr"/"Type.<place>").
    int types = 0;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        // RDB$DATABASE holds exactly one row in Firebird, so the select returns a single row with
        // the sum of the two counts.
        op.Query().SetSQL(ZelSql("select (select count(*) from %s) + (select count(*) from %s) from RDB$DATABASE",
                                 {ZelDB::OBJ_TYPES.Name, ZelDB::DOC_TYPES.Name}));
        op.Query().Open();
        types = op.Query().Fields(0).AsInteger();
        op.Commit();
    }
    // Existing settings are read before any are written, because the save at the end writes the
    // file from this object.
    TZelConfigFile settings;
    if (QFileInfo::exists(settingsFile))
        settings.LoadFromFile(settingsFile);
    // With 4 object types and 3 document types the keys run from Type.0 to Type.6, the last three
    // being document types.
    for (int i = 0; i < types; ++i)
        settings.WriteBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.%1").arg(i), true);
    // mkpath also succeeds when the folder is already there, so this throws just when the folder
    // cannot be made.
    if (!QDir().mkpath(QFileInfo(settingsFile).absolutePath()))
        throw TZelException(QStringLiteral("Cannot create the folder %1").arg(QFileInfo(settingsFile).absolutePath()));
    settings.SaveToFile(settingsFile);
}
