#include "data/ZelOrvaDemo.h"

#include "data/ZelDBDocument.h"
#include "data/ZelOrvaDemoBlanks.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"

#include <QTemporaryDir>

namespace {

void exec(TZelConnection *connection, const QString &sql)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    op.Query().ExecSQL();
    op.Commit();
}

} // namespace

void ZelFillProductDemo(TZelConnection *connection, const QString &productScript)
{
    // The demo rows carry the administrator as their author.
    exec(connection, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                    "select first 1 null, EMP_UK from EMPLOYEES where EMP_ID = 'Admin'"));
    for (const QByteArray &xml : {ZelTitleSheetBlankXml(), ZelRouteCardBlankXml()}) {
        TZelDbOperation op(connection, TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into BLANK (BNK_ID, BNK_FILE) values (null, :BNK_FILE)"));
        op.Query().ParamByName(QStringLiteral("BNK_FILE")).SetAsBlob(xml);
        op.Query().ExecSQL();
        op.Commit();
    }
    TZelSqlScript(connection).Execute(productScript);

    QList<QPair<qint64, QString>> docs;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select DOC_UK, DOC_ID from DOC order by DOC_UK"));
        op.Query().Open();
        for (; !op.Query().Eof(); op.Query().Next())
            docs.append({op.Query().Fields(0).AsLargeInt(), op.Query().Fields(1).AsString()});
    }
    QTemporaryDir work;
    const TZelDBDocument statements(connection, work.path());
    for (const auto &[key, id] : docs) {
        QString typeId;
        statements.GetTypeId(key, typeId);
        TZelDocCore doc;
        if (!statements.LoadDocument(typeId, doc, 0))
            continue;
        if (doc.Blank().ID() == QStringLiteral("МК-ДЕМО"))
            ZelFillDemoRouteCard(doc);
        qint64 file = 0;
        statements.SaveRevision(file, doc, QStringLiteral("По умолчанию"), key);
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
