/*
 * Builds and runs the SQL behind the document and object helpers that plug-ins call. The usual
 * path is to turn the arguments into texts, format a statement from schema names, bind the values
 * by name and execute. TZelDbDoc places its statement on the query the plug-in passes and leaves
 * the commit to it, while TZelDbObj works through a TZelDbOperation of its own. Methods with an
 * answer store a default before touching the database, so an error that logged swallows leaves
 * that default standing. AddObject is the exception: its errors reach the plug-in.
 */
#include "plugins/ZelOrvaDbHelpers.h"

#include "data/ZelOrvaSchema.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTextUtils.h"
#include "kernel/ZelConnect.h"

namespace ZelOrva_ {

namespace {

using namespace ZelDB;

// Runs the work, logging what it raises; a null out value still fails the call, since there is
// nowhere to answer.
template <typename Work>
TZelResult logged(Work &&work) noexcept
{
    // The inner catch ends the error, so the outer guard sees work that finished normally. The
    // caller therefore learns of a failure only from the default answer it stored beforehand, or
    // from the log.
    return ZelGuardedCall([&] {
        try {
            work();
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    });
}

// Every value goes as text to the parameter named after its column; the server converts it.
void bind(::TZelQuery &q, const char *name, const QString &text)
{
    // Values travel as parameters and are never formatted into the SQL text; only schema names
    // are.
    q.ParamByName(QLatin1String(name)).SetAsString(text);
}

QString keyText(const TZelVariant *value)
{
    // The round trip through an integer validates the key: text " 42 " becomes "42", an empty
    // variant becomes "0", and text that is no number raises.
    return QString::number(ZelArgInt64(value));
}

QString numberText(const TZelVariant *value)
{
    // Same idea with the 32-bit range: 2147483648 raises before any statement is set.
    return QString::number(ZelArgInt(value));
}

// The plug-in's query with a new statement.
::TZelQuery &statement(IZelQuery *query, const QString &sql)
{
    ::TZelQuery &q = HostQuery(query).Checked();
    // Replaces whatever statement the plug-in had on its query, so binding has to come after this
    // call.
    q.SetSQL(sql);
    return q;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Document helper

TZelDbDoc::TZelDbDoc(TZelDB *db) : m_db(db), m_dbRef(db) {}

TZelResult ZEL_STDCALL TZelDbDoc::FindRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                 const TZelVariant *recId, const TZelVariant *itemId,
                                                 TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        // Stands outside logged on purpose: a null result raises here and fails the call, whereas
        // errors further in are only logged.
        ZelPutInt64(result, 0);
        logged([&] {
            // All arguments are converted before statement() runs, so a bad one leaves the
            // plug-in's query with its old SQL. The other document methods keep this order too.
            const QString doc = keyText(docUk), type = ZelArgText(dtId), rec = numberText(recId), item = numberText(itemId);
            const auto &o = DOC_RECS_ITEMS_OBJ;
            // The rows the database derives from the items that name a known object.
            ::TZelQuery &q = statement(query, ZelSql("select o.%s from %s o where (o.%s = :%s) and (o.%s = :%s) and "
                                                     "(o.%s = :%s) and (o.%s = :%s)",
                                                     {o.REC_ITEM_UK, o.Name, o.DOC_UK, o.DOC_UK, o.DT_ID, o.DT_ID,
                                                      o.REC_ID, o.REC_ID, o.ITEM_ID, o.ITEM_ID}));
            // Each parameter bears the name of its column, which is why the name list above
            // repeats every column in pairs.
            bind(q, o.DOC_UK, doc);
            bind(q, o.DT_ID, type);
            bind(q, o.REC_ID, rec);
            bind(q, o.ITEM_ID, item);
            q.Open();
            // The query stays open on the row.
            if (!q.Eof())
                ZelPutInt64(result, q.FieldByName(QLatin1String(o.REC_ITEM_UK)).AsLargeInt());
        });
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::AddRecord(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                            const TZelVariant *recId, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutBool(result, false);
        logged([&] {
            const QString doc = keyText(docUk), type = ZelArgText(dtId), rec = numberText(recId);
            const auto &r = DOC_RECS;
            ::TZelQuery &q = statement(query, ZelSql("insert into %s (%s,%s,%s) values (:%s,:%s,:%s)",
                                                     {r.Name, r.DOC_UK, r.DT_ID, r.REC_ID, r.DOC_UK, r.DT_ID, r.REC_ID}));
            bind(q, r.DOC_UK, doc);
            bind(q, r.DT_ID, type);
            bind(q, r.REC_ID, rec);
            q.ExecSQL();
            // Reached only when the insert did not raise; a refused row, such as a duplicate key,
            // leaves the False from above. The new row still depends on the plug-in's commit.
            ZelPutBool(result, true);
        });
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::DeleteRecords(IZelQuery *query, const TZelVariant *docUk, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutBool(result, false);
        logged([&] {
            const QString doc = keyText(docUk);
            const auto &r = DOC_RECS;
            ::TZelQuery &q = statement(query, ZelSql("delete from %s where (%s = :%s)", {r.Name, r.DOC_UK, r.DOC_UK}));
            bind(q, r.DOC_UK, doc);
            q.ExecSQL();
            // True means that the statement ran, not that rows were removed: a document without
            // records gives True as well.
            ZelPutBool(result, true);
        });
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::SetRecordAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                const TZelVariant *recId, const TZelVariant *attrId,
                                                const TZelVariant *value, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutBool(result, false);
        logged([&] {
            const QString doc = keyText(docUk), type = ZelArgText(dtId), rec = numberText(recId), attr = ZelArgText(attrId);
            const QString text = ZelArgText(value);
            const auto &a = DOC_RECS_ATTRS;
            ::TZelQuery *q = nullptr;
            // An empty variant and an empty text both arrive here as empty and remove the
            // attribute. A single space is not empty and is stored.
            if (text.isEmpty()) {
                q = &statement(query, ZelSql("delete from %s where ((%s = :%s) and (%s = :%s) and (%s = :%s) and (%s = :%s))",
                                             {a.Name, a.DOC_UK, a.DOC_UK, a.DT_ID, a.DT_ID, a.REC_ID, a.REC_ID, a.ATTR_ID,
                                              a.ATTR_ID}));
            } else {
                // With no MATCHING clause, the database looks for an existing row by the table's
                // primary key and overwrites it, or inserts a new one. The value is bound inside
                // this branch because the delete has no such parameter.
                q = &statement(query, ZelSql("update or insert into %s (%s,%s,%s,%s,%s) values (:%s,:%s,:%s,:%s,:%s)",
                                             {a.Name, a.DOC_UK, a.DT_ID, a.REC_ID, a.ATTR_ID, a.ATTR_VALUE, a.DOC_UK,
                                              a.DT_ID, a.REC_ID, a.ATTR_ID, a.ATTR_VALUE}));
                // Counted and cut by code points, never inside a surrogate pair.
                bind(*q, a.ATTR_VALUE, CutText(text, MaxRecordAttrLength, false));
            }
            // These four parameters occur in both statements, so they are bound once, after the
            // choice.
            bind(*q, a.DOC_UK, doc);
            bind(*q, a.DT_ID, type);
            bind(*q, a.REC_ID, rec);
            bind(*q, a.ATTR_ID, attr);
            q->ExecSQL();
            ZelPutBool(result, true);
        });
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::AddRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                const TZelVariant *recId, const TZelVariant *itemId,
                                                const TZelVariant *xId, const TZelVariant *xName,
                                                const TZelVariant *xType, const TZelVariant *xKind,
                                                uint8_t *result) noexcept
{
    // The answer is a plain byte rather than a variant, so the null check is made by hand and
    // returns its code without raising.
    if (!result)
        return ZEL_E_POINTER;
    *result = 0;
    return logged([&] {
        QString kind;
        // The kind is settled first: a number other than these two raises, is logged and leaves
        // the answer 0 with the query untouched.
        switch (ZelArgInt(xKind)) {
        case zokObject: kind = QStringLiteral("Object"); break;
        case zokDocument: kind = QStringLiteral("Document"); break;
        default: throw TZelException(rsexprjmgrobjtype);
        }
        const QString doc = keyText(docUk), type = ZelArgText(dtId), rec = numberText(recId), item = numberText(itemId);
        const QString id = ZelArgText(xId), name = ZelArgText(xName), itemType = ZelArgText(xType);
        // The last value passes through upper() in the statement, so zokObject, bound as "Object",
        // is stored as "OBJECT".
        const auto &i = DOC_RECS_ITEMS;
        ::TZelQuery &q = statement(query, ZelSql("insert into %s (%s,%s,%s,%s,%s,%s,%s,%s) values "
                                                 "(:%s,:%s,:%s,:%s,:%s,:%s,:%s,upper(:%s))",
                                                 {i.Name, i.DOC_UK, i.DT_ID, i.REC_ID, i.ITEM_ID, i.X_ID, i.X_NAME,
                                                  i.X_TYPE, i.MODE_ID, i.DOC_UK, i.DT_ID, i.REC_ID, i.ITEM_ID, i.X_ID,
                                                  i.X_NAME, i.X_TYPE, i.MODE_ID}));
        bind(q, i.DOC_UK, doc);
        bind(q, i.DT_ID, type);
        bind(q, i.REC_ID, rec);
        bind(q, i.ITEM_ID, item);
        bind(q, i.X_ID, id);
        bind(q, i.X_NAME, name);
        bind(q, i.X_TYPE, itemType);
        bind(q, i.MODE_ID, kind);
        q.ExecSQL();
        *result = 1;
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::SetDocAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                             const TZelVariant *attrId, const TZelVariant *value) noexcept
{
    // There is no out value here, so the plug-in cannot tell a failed write from a good one; the
    // log holds the only trace.
    return logged([&] {
        const QString doc = keyText(docUk), type = ZelArgText(dtId), attr = ZelArgText(attrId), text = ZelArgText(value);
        const auto &a = DOC_ATTRS;
        // Stored as given: neither cut nor deleted when empty.
        ::TZelQuery &q = statement(query, ZelSql("update or insert into %s (%s,%s,%s,%s) values (:%s,:%s,:%s,:%s)",
                                                 {a.Name, a.DOC_UK, a.DT_ID, a.ATTR_ID, a.ATTR_VALUE, a.DOC_UK, a.DT_ID,
                                                  a.ATTR_ID, a.ATTR_VALUE}));
        bind(q, a.DOC_UK, doc);
        bind(q, a.DT_ID, type);
        bind(q, a.ATTR_ID, attr);
        bind(q, a.ATTR_VALUE, text);
        q.ExecSQL();
    });
}

TZelResult ZEL_STDCALL TZelDbDoc::SelectDocAttrs(IZelQuery *query, const TZelVariant *docUk) noexcept
{
    return logged([&] {
        // The statement keeps those attributes of the document whose type and attribute pair is
        // listed with IS_CUSTOM = 0. Because exists only tests for a match, a row appears once
        // even if several listings fit it. As in SetDocAttr, a failure shows only in the log.
        const QString doc = keyText(docUk);
        const auto &d = DOC_ATTRS;
        const auto &t = DOC_TYPES_ATTRS;
        ::TZelQuery &q = statement(query, ZelSql("select d.* from %s d where (d.%s = :%s) and exists (select 1 from %s dt "
                                                 "where (dt.%s = d.%s) and (dt.%s = d.%s) and (dt.%s = 0))",
                                                 {d.Name, d.DOC_UK, d.DOC_UK, t.Name, t.DT_ID, d.DT_ID, t.ATTR_ID,
                                                  d.ATTR_ID, t.IS_CUSTOM}));
        bind(q, d.DOC_UK, doc);
        // Run once so that a fault shows here; the plug-in opens the query and reads the rows.
        q.ExecSQL();
    });
}

// ---------------------------------------------------------------------------------------------
// Object helper

TZelDbObj::TZelDbObj(TZelDB *db) : m_db(db), m_dbRef(db) {}

TZelResult ZEL_STDCALL TZelDbObj::GetOkeiRatio(const TZelVariant *objId, const TZelVariant *objName,
                                               const TZelVariant *okeiId, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        // The answer is a text, not a number, and "0" stands for both a failure and no row found.
        ZelPutText(result, QStringLiteral("0"));
        logged([&] {
            const QString id = ZelArgText(objId), name = ZelArgText(objName), unit = ZelArgText(okeiId);
            const auto &p = CHK_OBJ_OKEI_ID_BY_PARAM;
            // No query comes from the plug-in here, so the read runs in a transaction of its own,
            // independent of the plug-in's.
            TZelDbOperation op(&TZelDB::Connection(), ::TZelTransaction::Reading);
            ::TZelQuery &q = op.Query();
            q.SetSQL(ZelSql("select %s from %s(:%s,:%s,upper(:%s))", {p.OKEI_RATIO, p.Name, p.OBJ_ID, p.OBJ_NAME, p.OKEI_ID}));
            bind(q, p.OBJ_ID, id);
            bind(q, p.OBJ_NAME, name);
            bind(q, p.OKEI_ID, unit);
            q.Open();
            // Leaves only the inner lambda; the "0" stored above remains the answer.
            if (q.Eof())
                return;
            // A row whose ratio is null answers with an empty text, which differs from the "0" of
            // no row. A ratio of 0.001 answers "0.001", with a point in every locale.
            const TZelField ratio = q.FieldByName(QLatin1String(p.OKEI_RATIO));
            const QString text = ratio.IsNull() ? QString() : ZelFloatText(ratio.AsFloat());
            // Releases the "0" text before it is overwritten, since ZelPutText makes no such call
            // itself.
            ZelVariantClear(*result);
            ZelPutText(result, text);
        });
    });
}

TZelResult ZEL_STDCALL TZelDbObj::AddObject(const TZelVariant *otId, const TZelVariant *objId,
                                            const TZelVariant *objName, const TZelVariant *okeiId,
                                            const TZelVariant *purId, const TZelVariant *okpdIIId,
                                            TZelVariant *result) noexcept
{
    // Not caught: an error of the insert fails the plug-in's call.
    return ZelGuardedCall([&] {
        // Conversion errors raise here, before result is written or a transaction is opened.
        const QString type = ZelArgText(otId), id = ZelArgText(objId), name = ZelArgText(objName),
                      unit = ZelArgText(okeiId), okpd = ZelArgText(okpdIIId);
        const int purchasing = ZelArgInt(purId);
        // Storing 0 first also tests the pointer: a null result raises before the insert, so no
        // object is created whose key could not be handed back.
        ZelPutInt64(result, 0);
        ZelPutInt64(result, InsertObject(type, id, name, unit, purchasing, okpd));
    });
}

qint64 TZelDbObj::InsertObject(const QString &otId, const QString &objId, const QString &objName, const QString &okeiId,
                               int purId, const QString &okpdIIId)
{
    const auto &o = OBJ;
    TZelDbOperation op(&TZelDB::Connection(), ::TZelTransaction::Writing);
    ::TZelQuery &q = op.Query();
    // The key goes in as NULL and comes back through RETURNING, so its value is supplied on the
    // database side. IS_DELETED starts as 0.
    q.SetSQL(ZelSql("INSERT INTO %s (%s,%s,%s,%s,%s,%s,%s,%s) VALUES (NULL,:%s,:%s,:%s,:%s,:%s,0,:%s) RETURNING %s",
                    {o.Name, o.OBJ_UK, o.OT_ID, o.OBJ_ID, o.OBJ_NAME, o.OKEI_ID, o.PUR_ID, o.IS_DELETED, o.OKPD_II_ID,
                     o.OT_ID, o.OBJ_ID, o.OBJ_NAME, o.OKEI_ID, o.PUR_ID, o.OKPD_II_ID, o.OBJ_UK}));
    bind(q, o.OT_ID, otId);
    bind(q, o.OBJ_ID, objId);
    bind(q, o.OBJ_NAME, objName);
    bind(q, o.OKEI_ID, okeiId);
    // Bound as an integer, unlike its neighbours, because the value is already an int.
    q.ParamByName(QLatin1String(o.PUR_ID)).SetAsInteger(purId);
    // Clear sends a null, whereas binding the empty text would send an empty string.
    if (okpdIIId.isEmpty())
        q.ParamByName(QLatin1String(o.OKPD_II_ID)).Clear();
    else
        bind(q, o.OKPD_II_ID, okpdIIId);
    // Opened rather than executed, because RETURNING delivers the new key as a row.
    q.Open();
    // The key is copied out before Close, after which the row can no longer be read.
    const qint64 key = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt();
    q.Close();
    // An error in any earlier step skips this commit, so the insert is not kept and the exception
    // travels on to the caller.
    op.Commit();
    return key;
}

} // namespace ZelOrva_
