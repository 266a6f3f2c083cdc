// A plug-in that works on the shared database through the program's interfaces; the command's
// name picks the work, the results go to the log window.
#include "SampleSupport.h"

using namespace sample;

namespace {

// Runs one database scenario per click: ONACTION takes the shared database from the application,
// compares the command's name and calls the matching function. A scenario usually starts its own
// transaction, takes a query from it, works through the small helpers at the top and writes one or
// more lines to the log, which carry the outcome. Scenarios share no variables, only the stored
// rows: Read and Update, for example, have notes to work on only if Write committed them earlier.
// Most statuses are logged rather than acted on, so a scenario runs on after a failed call.
struct Db
{
    // The reference is held for as long as the struct lives, so the plain pointers handed to the
    // scenarios stay valid until ONACTION returns.
    explicit Db(IZelApp *app) { app->GetDB(db.out()); }
    Ref<IZelDB> db;
};

TZelResult Start(IZelDB *db, bool readWrite, Ref<IZelTransaction> &transaction)
{
    // The flag is passed by address, so it needs a named variable that lasts through the call.
    const TZelVariant rw = Bool(readWrite);
    return db->StartTransaction(&rw, transaction.out());
}

// Returns the status of setting the text only; running the statement is a separate Open or ExecSQL
// by the caller.
TZelResult Sql(IZelQuery *query, const std::u16string &sql)
{
    const Text t(sql);
    return query->SetSQL(t.in());
}

// The value is passed on by address as it is. A text value points into the caller's Text, which
// therefore has to outlive this call.
TZelResult Param(IZelQuery *query, const std::u16string &name, const TZelVariant &value)
{
    const Text n(name);
    return query->SetParam(n.in(), &value);
}

// Drops the call's status and returns just the text. Callers that need to show an empty answer put
// marks around it, as Read does for a field that does not exist.
std::u16string Field(IZelQuery *query, const std::u16string &name)
{
    const Text n(name);
    Var v;
    query->FieldAsString(n.in(), v.out());
    return v.text();
}

// Puts the call's status before the value the call handed back, since commit and rollback report
// through both.
std::u16string Ending(TZelResult status, const Var &result)
{
    return Status(status) + u" " + result.text();
}

// Inserts one note on the transaction.
TZelResult Insert(IZelTransaction *transaction, int64_t key, const char16_t *text, double number)
{
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    // The time is a fixed literal, so that the formats tried in Read give predictable text.
    // NOTE_NULL is not in the column list; Read formats that column as a date as well.
    Sql(query.get(), u"insert into PLUGIN_NOTES (NOTE_UK, NOTE_TEXT, NOTE_NUM, NOTE_TIME) "
                     u"values (:NOTE_UK, :NOTE_TEXT, :NOTE_NUM, '2026-03-04 05:06:07')");
    const Text t(text);
    // The key goes as 64 bits even when it is small, while Update passes note 7 as 32 bits, so
    // both widths reach the same column.
    Param(query.get(), u"NOTE_UK", Int64(key));
    Param(query.get(), u"NOTE_TEXT", t.v);
    Param(query.get(), u"NOTE_NUM", ZelSdkVariantDouble(number));
    return query->ExecSQL();
}

// Counts inside the caller's transaction, so the number follows that transaction's isolation.
// Params depends on this when it compares two counts.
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
    // Together with 2.5 above, 1e-7 gives Read both a plain and a very small number to turn into
    // text.
    const TZelResult b = Insert(transaction.get(), 7, u"Узел", 1e-7);
    Var active, committed;
    // Asked before the commit, so the log shows the state while the inserts are still pending.
    transaction->GetActive(active.out());
    const TZelResult c = transaction->Commit(committed.out());
    Log(app, u"write " + Status(a) + u" " + Status(b) + u" active " + active.text() + u" commit " + Ending(c, committed));
}

void WriteNoCommit(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    // Nothing commits this transaction before its reference goes out of scope. The line therefore
    // reports only that the insert itself was accepted, not that note 99 was kept.
    Log(app, u"nocommit " + Status(Insert(transaction.get(), 99, u"Потеряется", 0)));
}

void Read(IZelApp *app, IZelDB *db)
{
    Ref<IZelTransaction> transaction;
    // Started with the read-write flag false, as only selects follow.
    Start(db, false, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    Sql(query.get(), u"select NOTE_UK, NOTE_TEXT, NOTE_NUM, NOTE_TIME, NOTE_NULL from PLUGIN_NOTES order by NOTE_UK");
    const TZelResult opened = query->Open();
    Log(app, u"open " + Status(opened));
    Var eof;
    // The end mark is fetched before the first test and again after each Next. Checking the type
    // as well ends the loop if the answer is not a Boolean, for example after a failed Open. With
    // the two notes from Write it visits 7, then 5000000001, and stops at the third check.
    for (query->GetEof(eof.out()); eof.v.Type == zvBoolean && !eof.v.Boolean; query->GetEof(eof.out())) {
        // The first format uses MM for the month and again after the hours, the second uses NN for
        // minutes. The stored time has month 03 and minute 06, so the text shows which of the two
        // each mark produced.
        const Text num(u"NOTE_NUM"), time(u"NOTE_TIME"), none(u"NOTE_NULL"), empty(u""), f1(u"DD.MM.YYYY HH:MM"),
            f2(u"YYYY-MM-DD HH:NN:SS");
        Var fl, t0, t1, t2, tn;
        query->FieldAsFloatText(num.in(), fl.out());
        query->FieldAsDateTimeText(time.in(), empty.in(), t0.out());
        query->FieldAsDateTimeText(time.in(), f1.in(), t1.out());
        query->FieldAsDateTimeText(time.in(), f2.in(), t2.out());
        // Formats a column that Insert leaves without a value; the closing bar in the log line
        // keeps an empty result visible.
        query->FieldAsDateTimeText(none.in(), f1.in(), tn.out());
        Log(app, u"row " + Field(query.get(), u"NOTE_UK") + u"|" + Field(query.get(), u"NOTE_TEXT") + u"|" + fl.text() +
                     u"|" + t0.text() + u"|" + t1.text() + u"|" + t2.text() + u"|" + tn.text() + u"|");
        // Must stay the last step of the body: the loop header asks for the end mark right after
        // it, and without the move it would see the same row for ever.
        query->Next();
    }
    // The brackets make an empty answer for the unknown field readable in the log.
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
    // Both this status and that of Open are kept, so the log shows at which of the two steps the
    // missing table is reported. The same query object is then given a new statement, which shows
    // whether it can be used after a failure.
    const TZelResult bad = Sql(query.get(), u"select * from NO_SUCH_TABLE");
    const TZelResult open = query->Open();
    const Text unknown(u"NOT_A_PARAM");
    // The statement goes as written: a line comment ends at its line.
    Sql(query.get(), u"select 1 as X -- one\nfrom RDB$DATABASE");
    // The statement has no parameters, so the name cannot match; the value passed is just the name
    // again and has no meaning.
    const TZelResult param = query->SetParam(unknown.in(), &unknown.v);
    // If the line break were lost on the way, the from clause would become part of the comment and
    // the statement would be incomplete. X is read afterwards to prove that the row came back.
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
    // Stores a flag in the context of this transaction, where code inside the database can read it
    // during the commit. The flag disappears with the transaction, so other commands do not see
    // it.
    Sql(query.get(), u"select rdb$set_context('USER_TRANSACTION', 'FAIL_COMMIT', '1') as X from RDB$DATABASE");
    // The function is evaluated by running the select, so this has to come before the commit.
    query->Open();
    Var committed, rolled;
    const TZelResult c = transaction->Commit(committed.out());
    Var active;
    // Asked between the commit and the rollback, so the log tells whether the commit left the
    // transaction open for the rollback to act on.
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
    // The status for an unknown parameter name is only logged; the scenario goes on with the
    // reader either way.
    const TZelResult unknown = reader->AddParam(bogus.in());
    if (snapshot) {
        // Clears the list first, so that the three names below are the complete set and nothing
        // from the start or from the attempt above mixes with them.
        reader->ClearParams();
        for (const char16_t *name : {u"isc_tpb_concurrency", u"isc_tpb_nowait", u"isc_tpb_write"}) {
            const Text t(name);
            reader->AddParam(t.in());
        }
    }
    // Must run before the writer inserts, because it fixes what the reader saw first. With two
    // notes stored, a snapshot then logs "2 2", while read committed logs "2 3".
    const std::u16string before = Count(reader.get());
    Ref<IZelTransaction> writer;
    Start(db, true, writer);
    Insert(writer.get(), 500, u"Параллельно", 0);
    Var done;
    // The writer has to commit before the second count; uncommitted, its note would be invisible
    // under both isolation levels and the comparison would show nothing.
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
    // No row count is asked for, so the line gives the statement's status and the commit's answer,
    // not whether note 7 existed.
    const TZelResult done = query->ExecSQL();
    Var committed;
    transaction->Commit(committed.out());
    Log(app, u"update " + Status(done) + u" " + committed.text());
}

void Escape(IZelApp *app, IZelDB *db)
{
    // The first text has quotes inside a word, before a word and at the very end; the second has
    // none, for the case with nothing to escape.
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
    // After the item's own code come a fraction, letters, an empty text and a negative number, to
    // show how codes that are not plain whole numbers are answered.
    for (const std::u16string &code : {known.text(), std::u16string(u"7.5"), std::u16string(u"шт"), std::u16string(),
                                       std::u16string(u"-999999")}) {
        const Text t(code);
        // Declared inside the loop, so a lookup that hands back nothing cannot show the id of the
        // previous code.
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
    // Only the statuses are logged; the helpers are put to use by the document, object and
    // warehouse commands.
    const TZelResult d = db->GetDbDoc(doc.out()), o = db->GetDbObj(obj.out()), w = db->GetWarehouse(warehouse.out());
    Log(app, u"helpers " + Status(d) + u" " + Status(o) + u" " + Status(w));
}


// The item's key as the plug-in got it; a key that fits goes as a 32-bit variant, to show that
// both convert.
TZelVariant ItemKey(IZelOrvaItem *item)
{
    Var uk;
    item->GetUK(uk.out());
    // A key of another type, or one that was not filled in, becomes 0.
    const int64_t key = uk.v.Type == zvInt64 ? uk.v.Int64 : uk.v.Type == zvInt32 ? uk.v.Int32 : 0;
    // The limits belong to the 32-bit side: 2147483647 still goes as Int, 2147483648 as Int64.
    return key >= INT32_MIN && key <= INT32_MAX ? Int(int32_t(key)) : Int64(key);
}

std::u16string ItemType(IZelOrvaItem *item)
{
    Var type;
    item->GetTypeId(type.out());
    return type.text();
}

std::u16string Repeat(const std::u16string &part, int count)
{
    std::u16string s;
    for (int i = 0; i < count; ++i)
        s += part;
    return s;
}

// Records, their attributes and items, and the document's own attributes, in one transaction.
void DocRecords(IZelApp *app, IZelDB *db, IZelOrvaItem *item)
{
    Ref<IZelDbDoc> helper;
    db->GetDbDoc(helper.out());
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    // Item number nine is not added here, so it serves for the search that should find nothing;
    // bad is an object kind meant to be turned down.
    const TZelVariant key = ItemKey(item), rec = Int(1), one = Int(1), two = Int(2), nine = Int(9), object = Int(zokObject),
                      bad = Int(3);
    const Text type(ItemType(item)), a1(u"A1"), a2(u"A2"), d1(u"D1"), d2(u"D2"), empty(u""), x(u"x");
    // 149 letters, one character outside the basic plane, then more: 150 code points stay.
    const Text longValue(Repeat(u"Ж", 149) + u"\U0001D538" + Repeat(u"Ж", 50)), docValue(Repeat(u"Ж", 200));
    const Text xId(u"ВАЛ-1"), xName(u"Вал"), xType(u"ДЕТ");
    Var added, attr, set, deleted, found, missing;
    // Preset to 9, which is neither 0 nor 1, so an answer that was not written shows up in the
    // log.
    uint8_t listed = 9, refused = 9;
    // The record comes first because the attributes and items below are filed under its number.
    helper->AddRecord(query.get(), &key, type.in(), &rec, added.out());
    helper->SetRecordAttr(query.get(), &key, type.in(), &rec, a1.in(), longValue.in(), attr.out());
    helper->SetRecordAttr(query.get(), &key, type.in(), &rec, a2.in(), x.in(), set.out());
    // The attribute was given a value one line earlier, so the empty text here meets an existing
    // entry. For D1 below, the empty text comes without this command having set a value.
    helper->SetRecordAttr(query.get(), &key, type.in(), &rec, a2.in(), empty.in(), deleted.out());
    helper->AddRecordItem(query.get(), &key, type.in(), &rec, &one, xId.in(), xName.in(), xType.in(), &object, &listed);
    helper->AddRecordItem(query.get(), &key, type.in(), &rec, &two, xId.in(), xName.in(), xType.in(), &bad, &refused);
    helper->SetDocAttr(query.get(), &key, type.in(), d1.in(), empty.in());
    helper->SetDocAttr(query.get(), &key, type.in(), d2.in(), docValue.in());
    helper->FindRecordItem(query.get(), &key, type.in(), &rec, &one, found.out());
    helper->FindRecordItem(query.get(), &key, type.in(), &rec, &nine, missing.out());
    Var committed;
    transaction->Commit(committed.out());
    // The type of the found value is logged beside its text, because the text alone does not tell
    // a 32-bit key from a 64-bit one.
    Log(app, u"doc " + added.text() + u" " + attr.text() + u" " + set.text() + u" " + deleted.text() + u" " +
                 Var::number(listed) + u" " + Var::number(refused) + u" found " + found.text() + u" " +
                 Var::number(found.v.Type) + u" missing " + missing.text() + u" commit " + committed.text());
}

// The document's attributes that its type defines as not custom, then its records go.
void DocAttrs(IZelApp *app, IZelDB *db, IZelOrvaItem *item)
{
    Ref<IZelDbDoc> helper;
    db->GetDbDoc(helper.out());
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    const TZelVariant key = ItemKey(item);
    // The helper only prepares the query; it is opened and read here like one with its own
    // statement.
    helper->SelectDocAttrs(query.get(), &key);
    query->Open();
    std::u16string line = u"attrs";
    Var eof;
    for (query->GetEof(eof.out()); eof.v.Type == zvBoolean && !eof.v.Boolean; query->GetEof(eof.out())) {
        line += u" " + Field(query.get(), u"ATTR_ID") + u"=" + Field(query.get(), u"ATTR_VALUE");
        query->Next();
    }
    Var deleted, committed;
    // Reuses the query, so the attributes have to be read to the end and copied into the line
    // before this call.
    helper->DeleteRecords(query.get(), &key, deleted.out());
    transaction->Commit(committed.out());
    Log(app, line + u" delete " + deleted.text() + u" " + committed.text());
}

void ObjHelpers(IZelApp *app, IZelDB *db, IZelOrvaItem *item)
{
    Ref<IZelDbObj> helper;
    db->GetDbObj(helper.out());
    const Text id(u"ВАЛ-1"), name(u"Вал"), kg(u"кг"), none(u"НЕТ"), other(u"НЕТ-1");
    Var ratio, unknownUnit, unknownObject, added, failed;
    // The three lookups change one thing at a time: all known, then an unknown unit, then an
    // unknown object.
    helper->GetOkeiRatio(id.in(), name.in(), kg.in(), ratio.out());
    helper->GetOkeiRatio(id.in(), name.in(), none.in(), unknownUnit.out());
    helper->GetOkeiRatio(other.in(), name.in(), kg.in(), unknownObject.out());
    const Text type(ItemType(item)), newId(u"НОВ-1"), newName(u"Новая деталь"), unit(u"ШТ"), okpd(u"");
    const TZelVariant pur = Int(1);
    const TZelResult ok = helper->AddObject(type.in(), newId.in(), newName.in(), unit.in(), &pur, okpd.in(), added.out());
    const Text badType(u"НЕТ ТАКОГО");
    // Only the type differs from the call before; its answer goes to a separate variable so that
    // it cannot overwrite the first.
    const TZelResult bad =
        helper->AddObject(badType.in(), newId.in(), newName.in(), unit.in(), &pur, okpd.in(), failed.out());
    Log(app, u"obj " + ratio.text() + u" " + unknownUnit.text() + u" " + unknownObject.text() + u" add " + Status(ok) +
                 u" " + added.text() + u" " + Var::number(added.v.Type) + u" bad " + Status(bad));
}

void WhCells(IZelApp *app, IZelDB *db)
{
    Ref<IZelWarehouse> warehouse;
    db->GetWarehouse(warehouse.out());
    // Cell 01/01/A/1 is the one expected to exist. Piece 99 and department 77 supply the negative
    // answer for each question.
    const Text dep(u"01"), pcs(u"01"), area(u"A"), cell(u"1"), otherPcs(u"99"), otherDep(u"77");
    Var has, hasNot, depHas, depHasNot, pcsHas, pcsHasNot, uk, ukNone;
    warehouse->HasCell(dep.in(), pcs.in(), area.in(), cell.in(), has.out());
    warehouse->HasCell(dep.in(), otherPcs.in(), area.in(), cell.in(), hasNot.out());
    warehouse->DepartmentHasCells(dep.in(), depHas.out());
    warehouse->DepartmentHasCells(otherDep.in(), depHasNot.out());
    warehouse->PieceHasCells(dep.in(), pcs.in(), pcsHas.out());
    warehouse->PieceHasCells(dep.in(), otherPcs.in(), pcsHasNot.out());
    warehouse->GetCellUK(dep.in(), pcs.in(), area.in(), cell.in(), uk.out());
    warehouse->GetCellUK(dep.in(), otherPcs.in(), area.in(), cell.in(), ukNone.out());
    Log(app, u"cells " + has.text() + u" " + hasNot.text() + u" " + depHas.text() + u" " + depHasNot.text() + u" " +
                 pcsHas.text() + u" " + pcsHasNot.text() + u" " + uk.text() + u" " + Var::number(uk.v.Type) + u" " +
                 ukNone.text());
}

// A note of the plug-in's own, then one movement of the item's object into cell 01/01/A/1;
// commit decides whether the plug-in commits afterwards.
void WhMove(IZelApp *app, IZelDB *db, IZelOrvaItem *item, const char16_t *unitText, bool extended, bool commit)
{
    Ref<IZelWarehouse> warehouse;
    db->GetWarehouse(warehouse.out());
    Ref<IZelTransaction> transaction;
    Start(db, true, transaction);
    // Written on the same transaction as the movement, so reading note 42 later shows whether the
    // plug-in's own work shared the movement's fate.
    const TZelResult note = Insert(transaction.get(), 42, u"До движения", 0);
    Ref<IZelQuery> query;
    transaction->NewQuery(query.out());
    const Text dep(u"01"), pcs(u"01"), area(u"A"), cell(u"1");
    Var cellUk;
    warehouse->GetCellUK(dep.in(), pcs.in(), area.in(), cell.in(), cellUk.out());
    // The item key is above the 32-bit range, so a narrowing on the way would change it. Both 1.5
    // and 2.25 are exact in binary, so their comparison needs no tolerance.
    const TZelVariant key = ItemKey(item), recItem = Int64(6000000007LL), mode = Int(1), moveType = Int(2),
                      count = ZelSdkVariantDouble(1.5), price = ZelSdkVariantDouble(2.25);
    const Text type(ItemType(item)), unit(unitText), ord(u"З-1"), acc(u"С-2"), inv(u"123"), decl(u"Д/1");
    Var moved;
    if (extended)
        warehouse->AddMovementEx(transaction.get(), query.get(), &key, type.in(), &cellUk.v, &recItem, unit.in(), &mode,
                                 &moveType, &count, &price, ord.in(), acc.in(), inv.in(), decl.in(), moved.out());
    else
        warehouse->AddMovement(transaction.get(), query.get(), &key, type.in(), &cellUk.v, &recItem, unit.in(), &mode,
                               &moveType, &count, &price, moved.out());
    // Stays unfilled when commit is false, and the log line then ends without an answer after the
    // word "commit".
    Var committed;
    if (commit)
        transaction->Commit(committed.out());
    Log(app, u"move " + Status(note) + u" " + moved.text() + u" commit " + committed.text());
}

// A movement on a query of another transaction is refused.
void WhForeignQuery(IZelApp *app, IZelDB *db, IZelOrvaItem *item)
{
    Ref<IZelWarehouse> warehouse;
    db->GetWarehouse(warehouse.out());
    Ref<IZelTransaction> transaction, other;
    Start(db, true, transaction);
    // Two transactions are open at once: the movement names the first, while its query is taken
    // from the second.
    Start(db, true, other);
    Ref<IZelQuery> query;
    other->NewQuery(query.out());
    // The values are fillers, reused for several arguments; the call is about the mismatch of
    // query and transaction, not about them.
    const TZelVariant key = ItemKey(item), zero = Int(0), mode = Int(1), price = ZelSdkVariantDouble(1);
    const Text type(ItemType(item)), unit(u"ШТ");
    Var moved;
    const TZelResult r = warehouse->AddMovement(transaction.get(), query.get(), &key, type.in(), &zero, &zero, unit.in(),
                                                &mode, &mode, &price, &price, moved.out());
    Log(app, u"foreign " + Status(r) + u" " + moved.text());
}
} // namespace

// Needs nothing from the parameter: no state is set up here, since ONACTION fetches the database
// anew for each command.
ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *)
{
    return 1;
}

// A name that matches no branch does nothing. The movement commands share WhMove: the first flag
// picks the extended call, the second the commit, and WhBadUnit differs from WhMove only in the
// unit.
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
    else if (name == u"DocRecords")
        DocRecords(app, db.db.get(), item);
    else if (name == u"DocAttrs")
        DocAttrs(app, db.db.get(), item);
    else if (name == u"ObjHelpers")
        ObjHelpers(app, db.db.get(), item);
    else if (name == u"WhCells")
        WhCells(app, db.db.get());
    else if (name == u"WhMove")
        WhMove(app, db.db.get(), item, u"ШТ", false, true);
    else if (name == u"WhMoveEx")
        WhMove(app, db.db.get(), item, u"ШТ", true, true);
    else if (name == u"WhMoveNoCommit")
        WhMove(app, db.db.get(), item, u"ШТ", false, false);
    else if (name == u"WhBadUnit")
        WhMove(app, db.db.get(), item, u"НЕТ", false, true);
    else if (name == u"WhForeignQuery")
        WhForeignQuery(app, db.db.get(), item);
}
