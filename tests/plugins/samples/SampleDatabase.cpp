// A plug-in that works on the shared database through the program's interfaces; the command's
// name picks the work, the results go to the log window.
#include "SampleSupport.h"

using namespace sample;

namespace {

struct Db
{
    explicit Db(IZelApp *app) { app->GetDB(db.out()); }
    Ref<IZelDB> db;
};

TZelResult Start(IZelDB *db, bool readWrite, Ref<IZelTransaction> &transaction)
{
    const TZelVariant rw = Bool(readWrite);
    return db->StartTransaction(&rw, transaction.out());
}

TZelResult Sql(IZelQuery *query, const std::u16string &sql)
{
    const Text t(sql);
    return query->SetSQL(t.in());
}

TZelResult Param(IZelQuery *query, const std::u16string &name, const TZelVariant &value)
{
    const Text n(name);
    return query->SetParam(n.in(), &value);
}

std::u16string Field(IZelQuery *query, const std::u16string &name)
{
    const Text n(name);
    Var v;
    query->FieldAsString(n.in(), v.out());
    return v.text();
}

std::u16string Ending(TZelResult status, const Var &result)
{
    return Status(status) + u" " + result.text();
}

// Inserts one note on the transaction.
TZelResult Insert(IZelTransaction *transaction, int64_t key, const char16_t *text, double number)
{
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"insert into PLUGIN_NOTES (NOTE_UK, NOTE_TEXT, NOTE_NUM, NOTE_TIME) "
                     u"values (:NOTE_UK, :NOTE_TEXT, :NOTE_NUM, '2026-03-04 05:06:07')");
    const Text t(text);
    Param(query.get(), u"NOTE_UK", Int64(key));
    Param(query.get(), u"NOTE_TEXT", t.v);
    Param(query.get(), u"NOTE_NUM", ZelSdkVariantDouble(number));
    return query->ExecSQL();
}

std::u16string Count(IZelTransaction *transaction)
{
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"select count(*) as N from PLUGIN_NOTES");
    query->Open();
    return Field(query.get(), u"N");
}

void Write(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    // A key above 2^31 and a small one.
    const TZelResult a = Insert(transaction.get(), 5000000001LL, u"Деталь 'А'", 2.5);
    const TZelResult b = Insert(transaction.get(), 7, u"Узел", 1e-7);
    Var active, committed;
    transaction->GetActive(active.out());
    const TZelResult c = transaction->Commit(committed.out());
    Log(app, u"write " + Status(a) + u" " + Status(b) + u" active " + active.text() + u" commit " + Ending(c, committed));
}

void WriteNoCommit(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Log(app, u"nocommit " + Status(Insert(transaction.get(), 99, u"Потеряется", 0)));
}

void Read(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, false, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"select NOTE_UK, NOTE_TEXT, NOTE_NUM, NOTE_TIME, NOTE_NULL from PLUGIN_NOTES order by NOTE_UK");
    const TZelResult opened = query->Open();
    Log(app, u"open " + Status(opened));
    Var eof;
    for (query->GetEof(eof.out()); eof.v.Type == zvBoolean && !eof.v.Boolean; query->GetEof(eof.out())) {
        const Text num(u"NOTE_NUM"), time(u"NOTE_TIME"), none(u"NOTE_NULL"), empty(u""), f1(u"DD.MM.YYYY HH:MM"),
            f2(u"YYYY-MM-DD HH:NN:SS");
        Var fl, t0, t1, t2, tn;
        query->FieldAsFloatText(num.in(), fl.out());
        query->FieldAsDateTimeText(time.in(), empty.in(), t0.out());
        query->FieldAsDateTimeText(time.in(), f1.in(), t1.out());
        query->FieldAsDateTimeText(time.in(), f2.in(), t2.out());
        query->FieldAsDateTimeText(none.in(), f1.in(), tn.out());
        Log(app, u"row " + Field(query.get(), u"NOTE_UK") + u"|" + Field(query.get(), u"NOTE_TEXT") + u"|" + fl.text() +
                     u"|" + t0.text() + u"|" + t1.text() + u"|" + t2.text() + u"|" + tn.text() + u"|");
        query->Next();
    }
    Log(app, u"missing [" + Field(query.get(), u"NO_SUCH_FIELD") + u"]");
    Var sql;
    query->GetSQL(sql.out());
    Log(app, u"sql " + sql.text());
}

void FailingStatement(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    const TZelResult bad = Sql(query.get(), u"select * from NO_SUCH_TABLE");
    const TZelResult open = query->Open();
    const Text unknown(u"NOT_A_PARAM");
    // The statement goes as written: a line comment ends at its line.
    Sql(query.get(), u"select 1 as X -- one\nfrom RDB$DATABASE");
    const TZelResult param = query->SetParam(unknown.in(), &unknown.v);
    const TZelResult commented = query->Open();
    Log(app, u"failing " + Status(bad) + u" " + Status(open) + u" " + Status(param) + u" " + Status(commented) + u" " +
                 Field(query.get(), u"X"));
}

void FailingCommit(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"select rdb$set_context('USER_TRANSACTION', 'FAIL_COMMIT', '1') as X from RDB$DATABASE");
    query->Open();
    Var committed, rolled;
    const TZelResult c = transaction->Commit(committed.out());
    Var active;
    transaction->GetActive(active.out());
    const TZelResult r = transaction->Rollback(rolled.out());
    Log(app, u"commit " + Ending(c, committed) + u" active " + active.text() + u" rollback " + Ending(r, rolled));
}

// Snapshot or read committed, by the names of the transaction's parameters.
void Params(IZelApp *app, IZelDB *db, bool snapshot)
{
    Ref<IZelTransaction> reader;
    Start(db, true, reader);
    const Text bogus(u"isc_tpb_bogus");
    const TZelResult unknown = reader->AddParam(bogus.in());
    if (snapshot) {
        reader->ClearParams();
        for (const char16_t *name : {u"isc_tpb_concurrency", u"isc_tpb_nowait", u"isc_tpb_write"}) {
            const Text t(name);
            reader->AddParam(t.in());
        }
    }
    const std::u16string before = Count(reader.get());
    Ref<IZelTransaction> writer;
    Start(db, true, writer);
    Insert(writer.get(), 500, u"Параллельно", 0);
    Var done;
    writer->Commit(done.out());
    const std::u16string after = Count(reader.get());
    Log(app, u"params " + Status(unknown) + u" " + before + u" " + after);
}

// Renames note 7 in a transaction of its own.
void Update(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"update PLUGIN_NOTES set NOTE_TEXT = :NOTE_TEXT where NOTE_UK = :NOTE_UK");
    const Text text(u"Переименована");
    Param(query.get(), u"NOTE_TEXT", text.v);
    Param(query.get(), u"NOTE_UK", Int(7));
    const TZelResult done = query->ExecSQL();
    Var committed;
    transaction->Commit(committed.out());
    Log(app, u"update " + Status(done) + u" " + committed.text());
}

void Escape(IZelApp *app, IZelDB *db)
{
    const Text one(u"O'Brien 'x'"), none(u"без кавычек");
    Var a, b;
    db->EscapeQuotes(one.in(), a.out());
    db->EscapeQuotes(none.in(), b.out());
    Log(app, u"escape " + a.text() + u"|" + b.text());
}

// The code to look up comes as the item's type.
void Okei(IZelApp *app, IZelDB *db, IZelOrvaItem *item)
{
    Var known;
    item->GetTypeId(known.out());
    std::u16string line = u"okei";
    for (const std::u16string &code : {known.text(), std::u16string(u"7.5"), std::u16string(u"шт"), std::u16string(),
                                       std::u16string(u"-999999")}) {
        const Text t(code);
        Var id;
        const TZelResult r = db->GetOkeiId(t.in(), id.out());
        line += u" " + Status(r) + u":" + id.text();
    }
    Log(app, line);
}

void Helpers(IZelApp *app, IZelDB *db)
{
    Ref<IZelDbDoc> doc;
    Ref<IZelDbObj> obj;
    Ref<IZelWarehouse> warehouse;
    const TZelResult d = db->GetDbDoc(doc.out()), o = db->GetDbObj(obj.out()), w = db->GetWarehouse(warehouse.out());
    Log(app, u"helpers " + Status(d) + u" " + Status(o) + u" " + Status(w));
}

} // namespace

ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *)
{
    return 1;
}

ZEL_ORVA_EXPORT void ZEL_STDCALL ONACTION(IZelApp *app, IZelOrvaItem *item, IZelDoc *, IZelOrvaAction *action)
{
    Db db(app);
    const std::u16string name = ActionName(action);
    if (name == u"DbWrite")
        Write(app, db.db.get());
    else if (name == u"DbNoCommit")
        WriteNoCommit(app, db.db.get());
    else if (name == u"DbRead")
        Read(app, db.db.get());
    else if (name == u"DbFailing")
        FailingStatement(app, db.db.get());
    else if (name == u"DbFailCommit")
        FailingCommit(app, db.db.get());
    else if (name == u"DbSnapshot")
        Params(app, db.db.get(), true);
    else if (name == u"DbReadCommitted")
        Params(app, db.db.get(), false);
    else if (name == u"DbUpdate")
        Update(app, db.db.get());
    else if (name == u"DbEscape")
        Escape(app, db.db.get());
    else if (name == u"DbOkei")
        Okei(app, db.db.get(), item);
    else if (name == u"DbHelpers")
        Helpers(app, db.db.get());
}
