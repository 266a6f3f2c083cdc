/*
 * Exercises the document statements against a real database over two connections, covering blanks,
 * revisions, locks, events, links, rights and the rows that triggers derive. Docs works on Conn as
 * the first employee and Docs2 on Second() as the other one, which is how the tests play two users
 * against each other. A typical test makes a document with NewDocument, acts through these objects
 * and then reads the tables with Count or ReadText. Several expected numbers depend on the rows
 * SetUp inserts and on earlier steps of the same test.
 */
#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBRecyclebin.h"
#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelClasses.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QThread>

#include <string_view>

namespace {

// Goes through the program's own writer, so the text has the form the reader expects. An empty id
// is still written out, which gives a test a blank that the reader has to refuse.
QByteArray blankXml(const QString &id, const QString &caption, int version)
{
    TZelBlank blank;
    blank.SetID(id);
    blank.SetCaption(caption);
    blank.SetVersion(version);
    return blank.SaveToXml();
}

// Polls for up to 20 seconds while running the Qt event loop, since alerts reach the tests through
// it. The condition is evaluated once more for the return value, so it must still hold when asked
// again right after succeeding. A plain sleep in place of processEvents would leave queued alerts
// undelivered.
template <typename F> bool waitFor(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return condition();
}

// Two employees, each on one attachment, a document type with a default blank, and the
// document statements of both attachments.
class DocDb : public TZelDbTest
{
protected:
    // Blanks are stored before the rows that tie them to a type. МК-1 is the default although ТК-1
    // comes first in ORDER_, so a test that gets МК-1 knows the default flag was followed and not
    // the order. The type ПУСТО has no blank at all.
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral(
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'ivanov', 'Иванов И. И.');\n"
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ПУСТО', 'Без бланка', 2);\n"
            "INSERT INTO LINKS (LINK_ID, LINK_NAME, IS_TWOWAY) VALUES ('АНАЛОГ', 'Аналог', 1);\n"
            "INSERT INTO LINKS (LINK_ID, LINK_NAME, IS_TWOWAY) VALUES ('ССЫЛКА', 'Ссылка', 0);\n"
            "COMMIT;\n"));
        AddBlank(blankXml(QStringLiteral("ТК-1"), QStringLiteral("Титульный лист"), 3));
        AddBlank(blankXml(QStringLiteral("МК-1"), QStringLiteral("Маршрутная карта"), 1));
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'ТК-1', 0, 1);\n"
                               "INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'МК-1', 1, 2);\n"
                               "COMMIT;\n"));
        Login(*Conn, QStringLiteral("ivanov"));
        Login(Second(), QStringLiteral("petrov"));
        // Both objects share one working folder, so WorkFolderEmpty also notices files left behind
        // by the second user.
        Docs = std::make_unique<TZelDBDocument>(Conn.get(), work.path());
        Docs2 = std::make_unique<TZelDBDocument>(&Second(), work.path());
    }
    // The document objects hold pointers to the connections, so they go before the base class
    // tears those down.
    void TearDown() override
    {
        Docs.reset();
        Docs2.reset();
        TZelDbTest::TearDown();
    }
    void AddBlank(const QByteArray &xml) { TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(xml)); }
    // Ties the connection to an employee through an insert from a select. An unknown login matches
    // no row, so nothing is inserted and the commit still succeeds; a mistyped name would only
    // show later, in checks of rights or lock owners.
    static void Login(TZelConnection &c, const QString &login)
    {
        TZelDbOperation op(&c, TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "select null, EMP_UK from EMPLOYEES where EMP_ID = :EMP_ID"));
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
        op.Query().ExecSQL();
        op.Commit();
    }
    void Exec(TZelConnection &c, const QString &sql) { ZelExecSql(c, sql); }
    QString ReadText(const QString &sql) const { return ZelReadText(*Conn, sql); }
    int Count(const QString &sql) const { return ZelReadInteger(*Conn, sql); }
    // A document on the type's default blank, saved as its first revision.
    qint64 NewDocument(const QString &id, qint64 *file = nullptr)
    {
        // Three steps: create the row, load file 0, which gives the type's default blank, and save
        // it with a file key of 0, which makes a new revision and returns its key. EXPECT is used
        // instead of ASSERT because ASSERT needs a function returning void. The caller gets a key
        // even when a check failed.
        const qint64 key = Docs->AddDocument(id, QStringLiteral("ТП"), QStringLiteral("Деталь ") + id);
        TZelDocCore doc;
        EXPECT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, 0));
        qint64 f = 0;
        EXPECT_TRUE(Docs->SaveRevision(f, doc, QStringLiteral("По умолчанию"), key));
        if (file)
            *file = f;
        return key;
    }
    // GetFileVersion leaves its arguments alone when the file does not exist, so an unknown key
    // shows up as -1.-1 and not as a believable 0.0.
    QString Numbers(qint64 file) const
    {
        int v = -1, r = -1;
        Docs->GetFileVersion(file, v, r);
        return QStringLiteral("%1.%2").arg(v).arg(r);
    }
    // Also true when the DOC folder was never created, since listing an absent directory gives an
    // empty list.
    bool WorkFolderEmpty() const
    {
        return QDir(work.filePath(QStringLiteral("DOC"))).entryList(QDir::Files).isEmpty();
    }

    QTemporaryDir work;
    std::unique_ptr<TZelDBDocument> Docs;
    std::unique_ptr<TZelDBDocument> Docs2;
};

// Every record of the identifier table, seen as its name followed by its columns.
template <typename R> QStringList identifiers(const R &record)
{
    // Reads the record as a plain array of text pointers, so the record must consist of const char
    // pointers and nothing else. The assertion checks only that the size fits. The first entry is
    // the table or procedure name, and the rest are its columns or parameters in order of
    // declaration.
    static_assert(sizeof(R) % sizeof(const char *) == 0);
    const auto *names = reinterpret_cast<const char *const *>(&record);
    QStringList out;
    for (size_t i = 0; i < sizeof(R) / sizeof(const char *); ++i)
        out << QString::fromLatin1(names[i]);
    return out;
}

} // namespace

// Compares the identifier records with the system tables, so a misspelt or dropped name fails here
// and not in some statement at run time.
TEST_F(DocDb, EveryIdentifierOfTheTableNamesATableColumnOrProcedureParameter)
{
    using namespace ZelDB;
    const QList<QStringList> tables = {
        identifiers(DOC), identifiers(DOC_FILES), identifiers(DOC_ATTRS), identifiers(DOC_EDIT), identifiers(DOC_OPEN),
        identifiers(DOC_LINKS), identifiers(DOC_RECS), identifiers(DOC_RECS_ATTRS), identifiers(DOC_RECS_ITEMS),
        identifiers(DOC_RECS_ITEMS_DOC), identifiers(DOC_RECS_ITEMS_OBJ), identifiers(OBJ), identifiers(OBJ_ATTRS),
        identifiers(OBJ_EDIT), identifiers(OBJ_OKEI), identifiers(OBJ_OPEN), identifiers(OBJ_LINKS),
        identifiers(DOC_TYPES), identifiers(DOC_TYPES_ATTRS), identifiers(DOC_TYPES_BLANKS), identifiers(OBJ_TYPES),
        identifiers(OBJ_TYPES_ATTRS), identifiers(OBJ_TYPES_RIGHTS), identifiers(ATTRS), identifiers(ATTRS_VARIABLES),
        identifiers(LINKS), identifiers(REF_DEP), identifiers(REF_DEP_PIECE), identifiers(REF_DEP_PIECE_CELLS),
        identifiers(REF_PURCHASING), identifiers(REF_OKEI), identifiers(REF_OKPD_II), identifiers(WORKCENTER),
        identifiers(EQUIPMENT), identifiers(WAREHOUSE), identifiers(WAREHOUSE_CELLS), identifiers(WAREHOUSE_DOCS),
        identifiers(WAREHOUSE_LOCK), identifiers(BLANK)};
    // Starts at 1 because entry 0 is the table's own name. The check runs in one direction: a
    // column that exists in the database but not in the record is not reported.
    for (const QStringList &t : tables)
        for (int i = 1; i < t.size(); ++i)
            EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '%1' "
                                           "and RDB$FIELD_NAME = '%2'").arg(t[0], t[i])), 1)
                << qPrintable(t[0] + QLatin1Char('.') + t[i]);
    const QList<QStringList> procedures = {
        identifiers(DOC_LOAD), identifiers(DOC_SAVE), identifiers(DOC_DELETE), identifiers(DOC_STAT_ID),
        identifiers(GET_DOC_RIGHTS), identifiers(GET_OBJ_RIGHTS), identifiers(GET_DOC_TYPES_ATTRS_RIGHTS),
        identifiers(GET_OBJ_TYPES_ATTRS_RIGHTS), identifiers(GET_DOC_LINKS), identifiers(GET_DOC_OWNER_DOC),
        identifiers(GET_DOC_OWNER_OBJ), identifiers(GET_OBJ_LINKS), identifiers(GET_OBJ_OWNER_DOC),
        identifiers(GET_PE_PARENT_OBJ), identifiers(GET_AUTO_DOC_ID), identifiers(GET_AUTO_OBJ_ID),
        identifiers(CHK_OBJ_OKEI_ID_BY_PARAM), identifiers(MOV_DEP), identifiers(MOV_DEP_PIECE), identifiers(MOV_WCR),
        identifiers(MOV_WCR_OBJ)};
    for (const QStringList &pr : procedures) {
        // For procedures the number of parameters must match as well, so a parameter missing from
        // the record fails too. With the loop below, which finds each name exactly once, the
        // record and the procedure have to agree completely.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = '%1'")
                            .arg(pr[0])),
                  pr.size() - 1)
            << qPrintable(pr[0]);
        for (int i = 1; i < pr.size(); ++i)
            EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = '%1' "
                                           "and RDB$PARAMETER_NAME = '%2'").arg(pr[0], pr[i])), 1)
                << qPrintable(pr[0] + QLatin1Char('.') + pr[i]);
    }
    // Keys are 64-bit everywhere (type 16 is BIGINT).
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
                                   "rf.RDB$FIELD_SOURCE where rf.RDB$FIELD_NAME like '%\\_UK%' escape '\\' "
                                   "and f.RDB$FIELD_TYPE <> 16 and rf.RDB$SYSTEM_FLAG = 0")),
              0);
}

// The key is computed twice, once by a database function and once in C++, and a lookup works only
// if both give the same text. The cases gather characters on which trimming or upper-casing could
// differ between the two.
TEST_F(DocDb, TheDatabaseDesignationKeyEqualsTheProgramsOverAwkwardTexts)
{
    struct TCase
    {
        QString Id, Name;
    };
    // A null id and a blank one are different cases. With a null id the key is made from the name,
    // while an id of spaces counts as given and yields the key of an empty text. The initialiser
    // {} makes the null string.
    const QList<TCase> cases = {
        {QStringLiteral("  ab-1 "), {}},
        {QStringLiteral("AB-1"), QStringLiteral("other")},
        {{}, QStringLiteral("Имя без обозначения")},
        {QStringLiteral("   "), QStringLiteral("name")}, // blanks only: the empty key, not the name
        {QStringLiteral("\t\r\nдеталь ёлка\u00A0"), {}},
        {QStringLiteral("\uFEFF\u200Eкорпус\u200F"), {}},
        {QStringLiteral("straße ﬁ µ ı ǆ"), {}},
        {QStringLiteral("№ 5 «ось» — §2 € ™"), {}},
        {QStringLiteral("ЂЃЉЊЋЏђѓљњћџЎўЈҐЄЇІіґєїјЅѕ"), {}},
        {QStringLiteral("эмодзи 😀 и 𐐨𝔸"), {}},
        {QStringLiteral("日本語 ελληνικά"), {}},
        {QStringLiteral("a\u0098b\u00ADc"), {}},
        // Code 0 is trimmed like the other control characters, at either end.
        {QChar(0) + QStringLiteral("вал-1") + QChar(0), {}},
        {QString(QChar(0)), QStringLiteral(" имя")},
    };
    for (const TCase &c : cases) {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select ZEL_DESIGNATION_KEY(:X_ID, :X_NAME) from rdb$database"));
        op.Query().ParamByName(QStringLiteral("X_ID")).SetAsString(c.Id);
        op.Query().ParamByName(QStringLiteral("X_NAME")).SetAsString(c.Name);
        op.Query().Open();
        EXPECT_EQ(op.Query().Fields(0).AsString(), TZelDBObject::DesignationKey(c.Id, c.Name)) << qPrintable(c.Id);
    }
    // The loop only shows that both sides agree; these lines fix the actual value. The text " ab-1
    // " is trimmed and raised to AB-1, and the key is the MD5 of that. With neither id nor name
    // the key is empty, not the digest of an empty text.
    EXPECT_EQ(TZelDBObject::DesignationKey(QStringLiteral(" ab-1 "), {}), StringMD5(QStringLiteral("AB-1")));
    EXPECT_EQ(TZelDBObject::DesignationKey(QStringLiteral("  "), QStringLiteral("n")), StringMD5(QString()));
    EXPECT_TRUE(TZelDBObject::DesignationKey({}, {}).isEmpty());
    // The stored key of an object is the same one.
    Exec(*Conn, QStringLiteral("insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ДЕТ', 'Деталь')"));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, PUR_ID) values (null, 'ДЕТ', ' Вал-1 ', 'Вал', -1)"));
    EXPECT_EQ(ReadText(QStringLiteral("select OBJ_MDV from OBJ")), TZelDBObject::DesignationKey(QStringLiteral("вал-1"), {}));
}

// The hash is compared three ways: as stored, as computed from the blank in memory, and as
// computed after loading it back. A difference anywhere would make an unchanged blank look
// changed.
TEST_F(DocDb, StoredBlanksKeepTheProgramsValuesAndHashAndAreFoundInAnyLetterCase)
{
    TZelBlank blank;
    blank.SetID(QStringLiteral("КЭ-7"));
    // Quotes, an ampersand and angle brackets have to be escaped in XML, so the caption shows
    // whether the stored name is the decoded text.
    blank.SetCaption(QStringLiteral("Карта \"эскизов\" & <чертежей>"));
    blank.SetVersion(12);
    AddBlank(blank.SaveToXml());
    EXPECT_EQ(ReadText(QStringLiteral("select BNK_NAME from BLANK where BNK_ID = 'КЭ-7'")), blank.Caption());
    TZelDBBlank blanks(Conn.get());
    QString hash;
    blanks.GetBlankHash(QStringLiteral("кэ-7"), hash); // letter case does not matter
    EXPECT_EQ(hash, blank.Hash());
    EXPECT_EQ(blanks.GetBlankVersion(QStringLiteral("кЭ-7")), 12);
    EXPECT_FALSE(ReadText(QStringLiteral("select DT_UPDATE from BLANK where BNK_ID = 'КЭ-7'")).isEmpty());
    TZelBlank loaded;
    ASSERT_TRUE(blanks.LoadBlankFile(QStringLiteral("КЭ-7"), loaded));
    EXPECT_EQ(loaded.Hash(), blank.Hash());

    // An unknown blank does not raise an error: the hash becomes the MD5 of an empty text, the
    // version is 0 and loading returns false. A caller that tests the hash for emptiness would not
    // notice the absence.
    blanks.GetBlankHash(QStringLiteral("НЕТ"), hash);
    EXPECT_EQ(hash, StringMD5(QString()));
    EXPECT_EQ(blanks.GetBlankVersion(QStringLiteral("НЕТ")), 0);
    EXPECT_FALSE(blanks.LoadBlankFile(QStringLiteral("НЕТ"), loaded));

    // A large blank hashes alike.
    TZelBlank big;
    big.SetID(QStringLiteral("БОЛЬШОЙ"));
    TZelSectionItem *section = big.Sections().Add();
    section->SetName(QStringLiteral("Body"));
    for (int i = 0; i < 600; ++i)
        section->Fields().Add()->SetName(QStringLiteral("Поле_%1").arg(i));
    // Guards the test itself: if the XML became much shorter, this would no longer be the large
    // case it is meant to be.
    ASSERT_GT(big.SaveToXml().size(), 70000);
    AddBlank(big.SaveToXml());
    blanks.GetBlankHash(QStringLiteral("БОЛЬШОЙ"), hash);
    EXPECT_EQ(hash, big.Hash());

    // The reader refuses a text without an id, or no blank at all, before anything is written.
    EXPECT_THROW(AddBlank(blankXml(QString(), QStringLiteral("без id"), 1)), TZelException);
    EXPECT_THROW(AddBlank(QByteArray("not a blank")), TZelException);
    // Four rows: the two blanks from SetUp, КЭ-7 and БОЛЬШОЙ. Neither of the refused texts added
    // one.
    EXPECT_EQ(ReadText(QStringLiteral("select count(*) from BLANK")), QStringLiteral("4"));
    // Replacing the file stores the new values, the id included.
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        // The query is opened on the old id, and its result row already carries the new values:
        // field 0 is the id КЭ-8 and field 2 the version. It is closed before the commit.
        TZelDBBlank::OpenUpdate(op.Query(), QStringLiteral("КЭ-7"),
                                TZelDBBlank::FromXml(blankXml(QStringLiteral("КЭ-8"), QStringLiteral("Новый"), 2)));
        EXPECT_EQ(op.Query().Fields(0).AsString(), QStringLiteral("КЭ-8"));
        EXPECT_EQ(op.Query().Fields(2).AsInteger(), 2);
        op.Query().Close();
        op.Commit();
    }
    // The expected hash comes from a blank read from the same XML, so it does not depend on what
    // was stored.
    TZelBlank replaced;
    replaced.LoadFromXml(blankXml(QStringLiteral("КЭ-8"), QStringLiteral("Новый"), 2));
    blanks.GetBlankHash(QStringLiteral("КЭ-8"), hash);
    EXPECT_EQ(hash, replaced.Hash());
}

// The database derives nothing, not even from a valid blank: it takes the values it is given and
// refuses a row that lacks them, or a new file that keeps the hash of the old one.
TEST_F(DocDb, TheBlankTriggerOnlyChecksTheValuesItIsGiven)
{
    // The row the two update cases below work on. Its version 3 is checked at the end to show that
    // they left it alone.
    AddBlank(blankXml(QStringLiteral("КЭ-7"), QStringLiteral("Карта"), 3));
    // Holds the parameter with its colon; mid(1) strips the colon to give the name the query knows
    // it by.
    const QString file = QStringLiteral(":F");
    struct Case
    {
        const char *name;
        const char *sql;
        const char *refusal; // nullptr: accepted
    };
    // An absent id, hash or file and an id of only spaces share one refusal text, while a bad hash
    // has its own. The last case gives a name that differs from the one inside the file, to show
    // which of them is stored.
    const Case cases[] = {
        {"only the file", "insert into BLANK (BNK_ID, BNK_FILE) values (null, :F)", "В файле бланка нет идентификатора!"},
        {"no hash", "insert into BLANK (BNK_ID, BNK_FILE) values ('Б-1', :F)", "В файле бланка нет идентификатора!"},
        {"a blank id", "insert into BLANK (BNK_ID, BNK_FILE, BNK_HSH) values ('  ', :F, '0123456789ABCDEF0123456789ABCDEF')",
         "В файле бланка нет идентификатора!"},
        {"no file", "insert into BLANK (BNK_ID, BNK_HSH) values ('Б-1', '0123456789ABCDEF0123456789ABCDEF')",
         "В файле бланка нет идентификатора!"},
        {"not a digest", "insert into BLANK (BNK_ID, BNK_FILE, BNK_HSH) values ('Б-1', :F, 'abc')", "Неверный хеш бланка!"},
        {"a new file under the old hash", "update BLANK set BNK_FILE = :F where BNK_ID = 'КЭ-7'", "Неверный хеш бланка!"},
        {"the name alone", "update BLANK set BNK_NAME = 'Карта 2' where BNK_ID = 'КЭ-7'", nullptr},
        {"a file with its values",
         "insert into BLANK (BNK_ID, BNK_NAME, BNK_FILE, BNK_VERSION, BNK_HSH) "
         "values ('Б-2', 'Сырой', :F, null, '0123456789ABCDEF0123456789ABCDEF')",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stays in place when nothing is thrown, so an unexpected acceptance fails with a readable
        // difference.
        QString message = QStringLiteral("<accepted>");
        try {
            TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
            op.Query().SetSQL(QString::fromUtf8(c.sql));
            // Two of the statements, the one without a file and the one changing only the name,
            // have no :F, so the blob is bound only where the parameter exists.
            if (op.Query().ParamNames().contains(file.mid(1)))
                op.Query().ParamByName(file.mid(1)).SetAsBlob(blankXml(QStringLiteral("Б-9"), QStringLiteral("Девять"), 1));
            op.Query().ExecSQL();
            op.Commit();
        } catch (const TZelDatabaseError &e) {
            message = e.RaisedText();
        }
        EXPECT_EQ(message, c.refusal ? QString::fromUtf8(c.refusal) : QStringLiteral("<accepted>"));
    }
    // The null version was stored as 0 and the name is Сырой as given, although the file itself
    // says Девять. Nothing was taken from the file.
    EXPECT_EQ(ReadText(QStringLiteral("select BNK_VERSION || ' ' || BNK_NAME from BLANK where BNK_ID = 'Б-2'")),
              QStringLiteral("0 Сырой"));
    EXPECT_EQ(ReadText(QStringLiteral("select BNK_VERSION from BLANK where BNK_ID = 'КЭ-7'")), QStringLiteral("3"));
}

// Follows one document through its numbers: 0.0, 0.1 and 0.2 as drafts, 1.0 on activation, 1.1 as
// a draft after it and 2.0 on the next activation. Activating raises the version and sets the
// revision back to 0; saving a draft raises only the revision.
TEST_F(DocDb, RevisionsAreNumberedAndActivationClosesThePreviousVersion)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("ТП-1"), &first);
    EXPECT_EQ(Numbers(first), QStringLiteral("0.0"));
    QString status;
    Docs->GetStatus(key, status);
    EXPECT_EQ(status, QStringLiteral("В разработке"));

    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, first));
    EXPECT_EQ(doc.Blank().ID(), QStringLiteral("МК-1")); // the blank marked default
    // A key of 0 asks SaveRevision for a new row and receives its key. A key already filled in
    // makes it write into that row instead.
    qint64 r1 = 0, r2 = 0;
    ASSERT_TRUE(Docs->SaveRevision(r1, doc, QStringLiteral("правка"), key));
    ASSERT_TRUE(Docs->SaveRevision(r2, doc, QStringLiteral("ещё"), key));
    EXPECT_EQ(Numbers(r1), QStringLiteral("0.1"));
    EXPECT_EQ(Numbers(r2), QStringLiteral("0.2"));
    // Saving into an existing revision keeps the numbers.
    qint64 same = r1;
    ASSERT_TRUE(Docs->SaveRevision(same, doc, QString(), key));
    EXPECT_EQ(same, r1);
    // Still 2 after the save into r1, so overwriting an existing revision does not use up a
    // number.
    EXPECT_EQ(Count(QStringLiteral("select LAST_REVISION from DOC")), 2);
    EXPECT_EQ(ReadText(QStringLiteral("select HASH from DOC_FILES where FILE_UK = %1").arg(r1)).size(), 32);

    qint64 v1 = 0, v2 = 0;
    ASSERT_TRUE(Docs->SaveNewVersion(doc, key, v1));
    EXPECT_EQ(Numbers(v1), QStringLiteral("1.0"));
    EXPECT_EQ(Docs->GetActiveFile(key), v1);
    Docs->GetStatus(key, status);
    EXPECT_EQ(status, QStringLiteral("Действует"));
    qint64 r3 = 0;
    ASSERT_TRUE(Docs->SaveRevision(r3, doc, QStringLiteral("после"), key));
    EXPECT_EQ(Numbers(r3), QStringLiteral("1.1"));
    // The last file and the current file part ways here: the draft 1.1 is the newest, but the
    // active 1.0 stays the current one.
    EXPECT_EQ(Docs->GetLastFile(key), r3);
    EXPECT_EQ(Docs->GetCurrentFile(key), v1);

    ASSERT_TRUE(Docs->SaveNewVersion(doc, key, v2));
    EXPECT_EQ(Numbers(v2), QStringLiteral("2.0"));
    EXPECT_EQ(Docs->GetActiveFile(key), v2);
    // The closed version points to its successor by file key. Only v1 has an end date at this
    // moment, because v2 has just taken over.
    EXPECT_EQ(Count(QStringLiteral("select REPLACED from DOC_FILES where FILE_UK = %1").arg(v1)), int(v2));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES where ACTIVE_DT_END is not null")), 1);

    // The user's cancellation ends the version without a successor.
    ASSERT_TRUE(Docs->CloseActiveRevision(v2));
    EXPECT_EQ(ReadText(QStringLiteral("select coalesce(REPLACED, -7) from DOC_FILES where FILE_UK = %1").arg(v2)),
              QStringLiteral("-7"));
    Docs->GetStatus(key, status);
    EXPECT_EQ(status, QStringLiteral("Архив"));
    EXPECT_EQ(Docs->GetActiveFile(key), 0);
    // A cancelled version is no longer active, yet it is still found as the activated one. The two
    // getters answer different questions and cannot replace each other.
    EXPECT_EQ(Docs->GetActivatedFile(key), v2);
    EXPECT_TRUE(WorkFolderEmpty());

    // The value 77 is a marker: an unknown file leaves both numbers as they were, and the call
    // still returns true. Callers have to set their own defaults beforehand.
    int v = 77, r = 77;
    EXPECT_TRUE(Docs->GetFileVersion(999999, v, r));
    EXPECT_EQ(v, 77);
    Docs->GetStatus(424242, status);
    EXPECT_TRUE(status.isEmpty());
}

// Lists compute the status with an expression of their own; it gives what the procedure
// gives for every history of revision files.
TEST_F(DocDb, TheListsStatusEqualsTheStatusProcedure)
{
    // Makes ПУСТО keep several active versions, so the same letters can mean different things per
    // type. In "aea" the second file has ended but the first and third are still open, hence
    // Действует; in "ae" the only open file of ТП was followed by an ended one, hence Архив.
    Exec(*Conn, QStringLiteral("update DOC_TYPES set IS_MULTIACTIVE = 1 where DT_ID = 'ПУСТО'"));
    // Each file: d draft, a activated (ends the active one unless the type keeps several),
    // e activated and then ended.
    const struct
    {
        const char *Type, *Files, *Expected;
    } cases[] = {
        {"ТП", "", "В разработке"},         {"ТП", "dd", "В разработке"},  {"ТП", "a", "Действует"},
        {"ТП", "e", "Архив"},               {"ТП", "ed", "Архив"},         {"ТП", "aa", "Действует"},
        {"ТП", "dad", "Действует"},         {"ТП", "ae", "Архив"},         {"ПУСТО", "aea", "Действует"},
        {"ПУСТО", "ee", "Архив"},           {"ПУСТО", "aad", "Действует"},
    };
    QList<qint64> keys;
    int n = 0;
    for (const auto &c : cases) {
        const qint64 key = Docs->AddDocument(QStringLiteral("С-%1").arg(++n), QString::fromUtf8(c.Type), QStringLiteral("Статус"));
        // Each letter becomes one row, numbered by how many files the document already has, so
        // "dad" gives revisions 0, 1 and 2. The rows are inserted directly, bypassing
        // SaveRevision, so that a history can be written in any shape.
        for (const char f : std::string_view(c.Files))
            Exec(*Conn, QStringLiteral("insert into DOC_FILES (DOC_UK, VERSION, REVISION, ACTIVE_DT_BEG, ACTIVE_DT_END) "
                                       "values (%1, 0, (select count(*) from DOC_FILES where DOC_UK = %1), %2, %3)")
                            .arg(key)
                            .arg(f == 'd' ? QStringLiteral("null") : QStringLiteral("current_timestamp"))
                            .arg(f == 'e' ? QStringLiteral("current_timestamp") : QStringLiteral("null")));
        keys << key;
    }
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // One query returns the procedure's answer and the list expression side by side for every
    // document. The rows come in key order, which matches the cases because the documents were
    // created in that order; line i of the result belongs to case i.
    q.SetSQL(QStringLiteral("select d.DOC_UK, (select s.STAT_ID from DOC_STAT_ID(d.DOC_UK) s), ")
             + TZelDBDocument::StatusSql(QStringLiteral("d.DOC_UK")) + QStringLiteral(" from DOC d order by d.DOC_UK"));
    int i = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++i) {
        // Stops the test before cases and keys are read past their end, should the table hold more
        // documents than were made here.
        ASSERT_LT(i, int(std::size(cases)));
        SCOPED_TRACE(cases[i].Files);
        EXPECT_EQ(q.Fields(0).AsLargeInt(), keys[i]);
        EXPECT_EQ(q.Fields(1).AsString(), QString::fromUtf8(cases[i].Expected));
        EXPECT_EQ(q.Fields(2).AsString(), q.Fields(1).AsString());
    }
    // Catches the opposite: with fewer rows the loop would end early and the remaining cases would
    // pass unseen.
    EXPECT_EQ(i, int(std::size(cases)));
}

// The counterpart of the numbering test: with the flag set, the second activation leaves the first
// version open, so two files have a beginning and no end.
TEST_F(DocDb, MultiActiveTypesKeepEveryActivatedVersion)
{
    Exec(*Conn, QStringLiteral("update DOC_TYPES set IS_MULTIACTIVE = 1 where DT_ID = 'ТП'"));
    const qint64 key = NewDocument(QStringLiteral("М-1"));
    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, 0));
    qint64 a = 0, b = 0;
    ASSERT_TRUE(Docs->SaveNewVersion(doc, key, a));
    ASSERT_TRUE(Docs->SaveNewVersion(doc, key, b));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES where ACTIVE_DT_BEG is not null and ACTIVE_DT_END is null")), 2);
}

// Goes down through the fallbacks of LoadDocument: the stored file, then the type's default blank
// when the row has no file, then false when the type has no blank either. The last part shows that
// a working-file name is checked before it is used as a path.
TEST_F(DocDb, ARevisionLoadsBackWithItsContentAndFallsBackToTheDefaultBlank)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Л-1"), &file);
    TZelDocCore loaded;
    ASSERT_TRUE(Docs2->LoadDocument(QStringLiteral("ТП"), loaded, file)); // another attachment reads it
    EXPECT_EQ(loaded.Blank().ID(), QStringLiteral("МК-1"));
    EXPECT_TRUE(WorkFolderEmpty());
    // A revision row without a stored file starts on the default blank.
    Exec(*Conn, QStringLiteral("delete from DOC_FILES_BLOB"));
    TZelDocCore fallback;
    EXPECT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), fallback, file));
    EXPECT_EQ(fallback.Blank().ID(), QStringLiteral("МК-1"));
    // A type without any blank file gives False.
    TZelDocCore none;
    EXPECT_FALSE(Docs->LoadDocument(QStringLiteral("ПУСТО"), none, 0));
    // A working-file name that is not a UUID is refused before anything is written.
    Exec(*Conn, QStringLiteral("update DOC_FILES set FILE_UUID = '../../etc/x' where DOC_UK = %1").arg(key));
    // A copy is passed because SaveRevision takes the key by reference and file is needed
    // unchanged.
    qint64 same = file;
    EXPECT_THROW(Docs->SaveRevision(same, loaded, QString(), key), TZelException);
    // All blobs were deleted earlier in this test, so any count above 0 would mean the refused
    // save had written one.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES_BLOB")), 0);
    // A well-formed UUID followed by a path step is refused too, so matching just the beginning of
    // the name would not be enough.
    EXPECT_THROW(Docs->WorkingFile(QStringLiteral("12345678-1234-1234-1234-1234567890AB/..")), TZelException);
}

// The file key belongs to document A but the save names document B. The answer is false and not an
// exception, so a caller has to look at the return value.
TEST_F(DocDb, ARevisionSavedToAnotherDocumentsFileIsRefusedAndLeavesNothing)
{
    qint64 fileA = 0;
    NewDocument(QStringLiteral("A"), &fileA);
    const qint64 b = NewDocument(QStringLiteral("B"));
    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, fileA));
    // The hash is remembered so that the comparison below can show A's revision was not
    // overwritten on the way to the refusal.
    const QString hash = ReadText(QStringLiteral("select HASH from DOC_FILES where FILE_UK = %1").arg(fileA));
    qint64 f = fileA;
    EXPECT_FALSE(Docs->SaveRevision(f, doc, QString(), b)); // the procedure answers 0
    EXPECT_EQ(f, fileA);
    EXPECT_EQ(ReadText(QStringLiteral("select HASH from DOC_FILES where FILE_UK = %1").arg(fileA)), hash);
    EXPECT_TRUE(WorkFolderEmpty());
}

// The search trims both arguments and ignores their letter case, and the uniqueness rule ignores
// case as well. If the two differed, a document could be refused as a duplicate and yet not be
// found.
TEST_F(DocDb, FindingDocumentsIgnoresCaseAndBlanksAndTheDesignationIsUniquePerType)
{
    const qint64 key = Docs->AddDocument(QStringLiteral("Деталь-5"), QStringLiteral("ТП"), QStringLiteral("x"));
    EXPECT_EQ(Docs->FindDocument(QStringLiteral("  дЕТАЛЬ-5 "), QStringLiteral(" тп")), key);
    // A designation of only spaces finds nothing and gives 0, the same answer as for an unknown
    // one.
    EXPECT_EQ(Docs->FindDocument(QStringLiteral("   "), QStringLiteral("ТП")), 0);
    // The document's own key is left out of the search, so checking a designation against its own
    // record reports no clash.
    EXPECT_EQ(Docs->FindOtherDocument(QStringLiteral("деталь-5"), QStringLiteral("ТП"), key), 0);
    EXPECT_THROW(Docs->AddDocument(QStringLiteral("ДЕТАЛЬ-5"), QStringLiteral("ТП"), QStringLiteral("y")), TZelDatabaseError);
    // Upper case as the database makes it: the sharp s is not "SS" there.
    const qint64 street = Docs->AddDocument(QStringLiteral("Straße-1"), QStringLiteral("ТП"), QString());
    // Full Unicode upper-casing turns the sharp s into SS, which would make these two designations
    // equal. The database keeps the letter, so the program must do the same or it would find a
    // document the database considers a different one.
    EXPECT_EQ(Docs->FindDocument(QStringLiteral("strasse-1"), QStringLiteral("ТП")), 0);
    EXPECT_EQ(Docs->FindDocument(QStringLiteral("STRAßE-1"), QStringLiteral("ТП")), street);
    QString typeId, id, name;
    Docs->GetTypeId(key, typeId);
    EXPECT_EQ(typeId, QStringLiteral("ТП"));
    ASSERT_TRUE(Docs->Rename(QStringLiteral("Д-6"), QStringLiteral("новое"), key));
    Docs->GetIdAndName(typeId, key, id, name);
    EXPECT_EQ(id + QLatin1Char('|') + name, QStringLiteral("Д-6|новое"));
    // Proposed designations only read.
    Exec(*Conn, QStringLiteral("update DOC_TYPES set DT_PREFIX = 'Д-', AUTO_ID = 1 where DT_ID = 'ТП'"));
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select DOC_ID from GET_AUTO_DOC_ID(:DT_ID)"));
    op.Query().ParamByName(QStringLiteral("DT_ID")).SetAsString(QStringLiteral("ТП"));
    op.Query().Open();
    // Д-7 follows from the rename above: with the prefix Д- the highest existing number is that of
    // Д-6, and the proposal is one more. It runs in a reading transaction, so it reserves nothing.
    EXPECT_EQ(op.Query().Fields(0).AsString(), QStringLiteral("Д-7"));
}

// Besides refusing the second lock, the message has to name the holder and the time, since this is
// what the other user gets to see.
TEST_F(DocDb, OneAttachmentWinsTheLockAndTheOtherIsToldWhoHoldsItAndSince)
{
    const qint64 key = NewDocument(QStringLiteral("Б-1"));
    ASSERT_TRUE(Docs->Lock(key));
    EXPECT_TRUE(Docs2->IsLocked(QStringLiteral("ТП"), key));
    // The type is part of the question: the same key under another type counts as not locked.
    EXPECT_FALSE(Docs2->IsLocked(QStringLiteral("ДРУГОЙ"), key));
    try {
        Docs2->Lock(key);
        // EXPECT_THROW would discard the exception, and its text is what matters here, so the test
        // catches it by hand and reports a failure if nothing was thrown.
        ADD_FAILURE() << "the second lock was taken";
    } catch (const TZelDatabaseError &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(QStringLiteral("Иванов И. И."))) << e.what();
        // Only the first ten characters of the stored time are compared, so the message may
        // present the rest of it differently.
        EXPECT_TRUE(message.contains(ReadText(QStringLiteral("select DT_LOCK from DOC_EDIT")).left(10))) << e.what();
    }
    // The lock row was inserted from the document key alone as far as the caller is concerned, yet
    // it carries the employee, the attachment and the type. All three are needed to say who holds
    // it and whether the holder is still connected.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT e join EMPLOYEES p on p.EMP_UK = e.EMP_UK "
                                   "where p.EMP_ID = 'ivanov' and e.MON_ATTACH = %1 and e.DT_ID = 'ТП'")
                        .arg(Conn->AttachmentId())),
              1);
    // The other attachment cannot remove a live lock that is not its own.
    EXPECT_THROW(Docs2->Unlock(key), TZelDatabaseError);
    EXPECT_TRUE(Docs->IsLocked(QStringLiteral("ТП"), key));
    ASSERT_TRUE(Docs->Unlock(key));
    EXPECT_FALSE(Docs->IsLocked(QStringLiteral("ТП"), key));
    EXPECT_TRUE(Docs->Unlock(key)); // nothing to remove
    // Once released, the lock can be taken by the other attachment, which shows that no trace of
    // the first holder is left.
    ASSERT_TRUE(Docs2->Lock(key));
}

// IsOpen asks about marks of all attachments, IsOpenHere only about its own. Deleting a mark that
// this attachment never set succeeds and leaves the other user's mark in place, so closing a
// window here cannot hide that someone else still has the document open.
TEST_F(DocDb, OpenMarksBelongToTheirAttachment)
{
    const qint64 key = NewDocument(QStringLiteral("О-1"));
    ASSERT_TRUE(Docs2->AddOpenMark(QStringLiteral("ТП"), key));
    EXPECT_TRUE(Docs->IsOpen(key));
    EXPECT_FALSE(Docs->IsOpenHere(key));
    EXPECT_TRUE(Docs2->IsOpenHere(key));
    ASSERT_TRUE(Docs->DeleteOpenMark(key)); // removes only this attachment's
    EXPECT_TRUE(Docs->IsOpen(key));
    ASSERT_TRUE(Docs2->DeleteOpenMark(key));
    EXPECT_FALSE(Docs->IsOpen(key));
}

// Both attachments mark the same document, so after one disconnects the remaining count of 1
// proves that the clean-up took only the leaving attachment's rows.
TEST_F(DocDb, ADisconnectRemovesItsOwnMarksAndLocks)
{
    const qint64 key = NewDocument(QStringLiteral("Р-1"));
    ASSERT_TRUE(Docs2->AddOpenMark(QStringLiteral("ТП"), key));
    ASSERT_TRUE(Docs2->Lock(key));
    ASSERT_TRUE(Docs->AddOpenMark(QStringLiteral("ТП"), key));
    // The object keeps a pointer to the connection, so it is released before that connection is
    // closed.
    Docs2.reset();
    Second().Close();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN")), 1);
}

// A killed process cannot clean up after itself, so its rows stay until somebody checks. The test
// first shows that a live holder is respected, then that the same rows are cleared once its
// process is dead.
TEST_F(DocDb, TheRowsOfACrashedCopyGoBeforeARunningCopyIsToldTheDocumentIsLocked)
{
    const qint64 key = NewDocument(QStringLiteral("К-1"));
    Exec(*Conn, QStringLiteral("insert into OBJ_TYPES (OT_ID) values ('ДЕТ')"));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID) values (null, 'ДЕТ', 'К-1')"));
    // A separate process is needed because it must be killed outright; closing a connection of
    // this process would be an orderly disconnect, which removes the rows by itself.
    QProcess peer;
    peer.start(QStringLiteral(ZEL_DB_PEER),
               {QStringLiteral("keep"), Db->Path(),
                QStringLiteral("INSERT INTO DOC_EDIT (DOC_UK) VALUES (%1);\nINSERT INTO DOC_OPEN (DOC_UK) VALUES (%1);\n"
                               "INSERT INTO OBJ_EDIT (OBJ_UK) SELECT OBJ_UK FROM OBJ;\n"
                               "INSERT INTO OBJ_OPEN (OBJ_UK) SELECT OBJ_UK FROM OBJ;\n"
                               "INSERT INTO WAREHOUSE_LOCK (OBJ_UK) SELECT OBJ_UK FROM OBJ;\nCOMMIT;\n").arg(key)});
    ASSERT_TRUE(peer.waitForStarted(10000));
    // Waits for the peer's READY line before the tables are looked at. The short waitForReadyRead
    // lets QProcess take in the output while the loop goes on handling events.
    ASSERT_TRUE(waitFor([&] { return peer.canReadLine() || peer.waitForReadyRead(50); }));
    ASSERT_EQ(QString::fromUtf8(peer.readLine()).trimmed(), QStringLiteral("READY"));
    // A live holder in another process keeps its lock across new connections.
    EXPECT_EQ(ZelReadInteger(*Db->Connect(), QStringLiteral("select count(*) from DOC_EDIT")), 1);
    EXPECT_EQ(ZelReadInteger(*Db->Connect(), QStringLiteral("select count(*) from WAREHOUSE_LOCK")), 1);
    EXPECT_THROW(Docs->Unlock(key), TZelDatabaseError);
    // Listens on the second attachment, since the point is that other running copies are told, not
    // only the one that cleans up. It is registered before the kill, so it cannot miss the event.
    TZelEventMonitor monitor(&Second(), {QStringLiteral("DOC_EDIT")});
    int lockEvents = 0;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &, int count) { lockEvents += count; });
    monitor.Register();
    QCoreApplication::processEvents();
    peer.kill();
    ASSERT_TRUE(peer.waitForFinished(10000));
    // The copy that is still running sees no holder: the test of the lock removes what the
    // dead copy left, and the lock is taken at once.
    EXPECT_FALSE(Docs->IsLocked(QStringLiteral("ТП"), key));
    // The check asked about one document lock, but the leftovers in all five tables are gone,
    // including those of objects and the warehouse.
    for (const char *table : {"DOC_EDIT", "DOC_OPEN", "OBJ_EDIT", "OBJ_OPEN", "WAREHOUSE_LOCK"})
        EXPECT_EQ(Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0) << table;
    // The other copies learn of it through the usual lock event.
    EXPECT_TRUE(waitFor([&] { return lockEvents > 0; }));
    EXPECT_TRUE(Docs->Lock(key));
}

// Removing rows of dead attachments relies on the list of living ones, and an ordinary account
// sees only its own there. To such an account every other lock looks abandoned, so the clean-up
// must not act on what it merely fails to see.
TEST_F(DocDb, ACleanUpByAnotherAccountLeavesLocksItCannotSee)
{
    const qint64 key = NewDocument(QStringLiteral("Н-1"));
    ASSERT_TRUE(Docs->Lock(key));
    // Without these grants the calls below could fail for lack of privileges, and the test would
    // pass for the wrong reason.
    Db->Run(QStringLiteral("GRANT ALL ON DOC_EDIT TO PUBLIC;\nGRANT ALL ON DOC_OPEN TO PUBLIC;\nGRANT ALL ON OBJ_EDIT TO PUBLIC;\n"
                           "GRANT ALL ON OBJ_OPEN TO PUBLIC;\nGRANT ALL ON WAREHOUSE_LOCK TO PUBLIC;\nCOMMIT;\n"));
    TZelConnection other;
    other.SetDatabaseName(Db->Path());
    other.SetUserName(QStringLiteral("OTHERUSR"));
    other.Open(); // sees only its own attachments
    // Confirms the premise: the first user is connected, yet this account sees one attachment, its
    // own.
    EXPECT_EQ(ZelReadInteger(other, QStringLiteral("select count(*) from MON$ATTACHMENTS")), 1);
    // Opening the connection did not remove the lock, and the failed Unlock below must not remove
    // it either.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT")), 1);
    EXPECT_THROW(TZelDBDocument(&other).Unlock(key), TZelDatabaseError);
    EXPECT_TRUE(Docs->IsLocked(QStringLiteral("ТП"), key));
}

// Events make other copies refresh their lists, so one save has to count as one change even though
// it touches several rows. The test adds up the alerts of a whole document life and compares the
// exact totals at the end.
TEST_F(DocDb, ARevisionSavePostsOneDocumentChangeToAnotherAttachment)
{
    const qint64 key = NewDocument(QStringLiteral("С-1"));
    TZelEventMonitor monitor(&Second(), {QStringLiteral("DOC_AU"), QStringLiteral("DOC_EDIT"), QStringLiteral("DOC_DEL"),
                                         QStringLiteral("DOC_RESTORE"), QStringLiteral("DOC_AD")});
    // Counts are added up and not set, because one alert can stand for several posts and several
    // alerts can arrive for one name.
    QMap<QString, int> got;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int count) { got[name] += count; });
    // Registered after the first document was created and saved, so that save is not part of the
    // totals.
    monitor.Register();
    QCoreApplication::processEvents();
    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, 0));
    qint64 f = 0;
    ASSERT_TRUE(Docs->SaveRevision(f, doc, QStringLiteral("x"), key)); // counter, row, hash and file: one row changed
    ASSERT_TRUE(waitFor([&] { return got.contains(QStringLiteral("DOC_AU")); }));
    ASSERT_TRUE(Docs->Lock(key));
    ASSERT_TRUE(Docs->Unlock(key));
    // Locking and unlocking each post one event. The condition accepts 2 or more, and the exact
    // number is checked at the end.
    ASSERT_TRUE(waitFor([&] { return got.value(QStringLiteral("DOC_EDIT")) >= 2; }));
    // Two documents into the bin in one transaction: two rows, count 2.
    const qint64 other = NewDocument(QStringLiteral("С-2"));
    Exec(*Conn, QStringLiteral("update DOC set IS_DELETED = 1"));
    ASSERT_TRUE(waitFor([&] { return got.contains(QStringLiteral("DOC_DEL")); }));
    // Only the second document is restored. The first stays in the bin, which DeleteDocument
    // requires.
    ASSERT_TRUE(Docs->Restore(other));
    ASSERT_TRUE(waitFor([&] { return got.contains(QStringLiteral("DOC_RESTORE")); }));
    ASSERT_TRUE(Docs->DeleteDocument(key));
    ASSERT_TRUE(waitFor([&] { return got.contains(QStringLiteral("DOC_AD")); }));
    // Gives surplus events a last chance to arrive. Without this pause the exact comparisons could
    // pass before a superfluous alert was delivered.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    // The save, the second document's save, and the destroy, whose file deletions touch the
    // document before its row goes.
    EXPECT_EQ(got.value(QStringLiteral("DOC_AU")), 3);
    EXPECT_EQ(got.value(QStringLiteral("DOC_EDIT")), 2);
    EXPECT_EQ(got.value(QStringLiteral("DOC_DEL")), 2);
    EXPECT_EQ(got.value(QStringLiteral("DOC_RESTORE")), 1);
    EXPECT_EQ(got.value(QStringLiteral("DOC_AD")), 1);
}

// The time is first set far back, so any date after 2001 proves that the call wrote it. This needs
// no comparison with the clock and works within the same second.
TEST_F(DocDb, SoftDeleteAndRestoreSetTheUpdateTime)
{
    const qint64 key = NewDocument(QStringLiteral("В-1"));
    Exec(*Conn, QStringLiteral("update DOC set DT_UPDATE = timestamp '2000-01-01 00:00:00'"));
    ASSERT_TRUE(Docs->MarkDeleted(key));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where DT_UPDATE > timestamp '2001-01-01 00:00:00' and IS_DELETED = 1")), 1);
    Exec(*Conn, QStringLiteral("update DOC set DT_UPDATE = timestamp '2000-01-01 00:00:00'"));
    ASSERT_TRUE(Docs->Restore(key));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where DT_UPDATE > timestamp '2001-01-01 00:00:00' and IS_DELETED = 0")), 1);
}

// Shows the two refusals and then success. Each time the counts of files, blobs and rows tell
// whether everything stayed or everything went; a partial deletion would leave a document without
// its content.
TEST_F(DocDb, DestroyingADocumentRemovesEveryFileAndTheRowOrNothing)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("У-1"), &file);
    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, file));
    qint64 second = 0;
    ASSERT_TRUE(Docs->SaveRevision(second, doc, QStringLiteral("2"), key));
    // A live document is refused: neither its files nor its row go.
    EXPECT_THROW(Docs->DeleteDocument(key), TZelNotInBinError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES_BLOB")), 2);
    ASSERT_TRUE(Docs->MarkDeleted(key));
    // Another attachment holds the first file's row: the whole destroy fails and nothing goes.
    TZelDbOperation hold(&Second(), TZelTransaction::Writing);
    // This update is left uncommitted on purpose. It keeps the row of the first file locked for
    // the other attachment until the rollback below.
    hold.Query().SetSQL(QStringLiteral("update DOC_FILES set REV_DESC = 'занят' where FILE_UK = %1").arg(file));
    hold.Query().ExecSQL();
    ZelExpectLockConflict([&] { Docs->DeleteDocument(key); });
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC")), 1);
    // Releases the row and discards the changed description; the same call that failed before now
    // succeeds.
    hold.Transaction().Rollback();
    ASSERT_TRUE(Docs->DeleteDocument(key));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES_BLOB")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC")), 0);
    // Without files the row goes at once; a key that no row has gives False.
    const qint64 empty = Docs->AddDocument(QStringLiteral("У-2"), QStringLiteral("ТП"), QString());
    ASSERT_TRUE(Docs->MarkDeleted(empty));
    EXPECT_TRUE(Docs->DeleteDocument(empty));
    // The second call finds no row and returns false, whereas a document that exists outside the
    // bin raises an error. A caller can thus tell a document already gone from one that must not
    // be deleted.
    EXPECT_FALSE(Docs->DeleteDocument(empty));
}

// Both sequences are moved beyond 4294967296, so a key cut to 32 bits anywhere on the way would
// address the wrong row or none.
TEST_F(DocDb, KeysBeyondThirtyTwoBitsPassWhole)
{
    Exec(*Conn, QStringLiteral("alter sequence SEQ_DOC restart with 5000000000"));
    Exec(*Conn, QStringLiteral("alter sequence SEQ_DOC_FILES restart with 7000000000"));
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Б-64"), &file);
    EXPECT_GT(key, qint64(1) << 32);
    EXPECT_GT(file, qint64(1) << 32);
    ASSERT_TRUE(Docs->Lock(key));
    EXPECT_TRUE(Docs->IsLocked(QStringLiteral("ТП"), key));
    // The key less 2 to the power of 32 has the same lower 32 bits: for 5000000000 it is
    // 705032704. A comparison that looked only at the lower half would report this one as locked
    // too.
    EXPECT_FALSE(Docs->IsLocked(QStringLiteral("ТП"), key - (qint64(1) << 32)));
    EXPECT_EQ(Docs->GetLastFile(key), file);
    ASSERT_TRUE(Docs->MarkDeleted(key));
    ASSERT_TRUE(Docs->Unlock(key));
    EXPECT_TRUE(Docs->DeleteDocument(key));
}

// An empty value means deletion, so a document never keeps an attribute row without content.
// Setting a second value changes the existing row and adds none, as the count of 1 shows.
TEST_F(DocDb, AttributesRoundTripAndAnEmptyValueDeletes)
{
    const qint64 key = NewDocument(QStringLiteral("А-1"));
    Exec(*Conn, QStringLiteral("insert into ATTRS (ATTR_ID, ATTR_NAME) values ('МАТ', 'Материал')"));
    QString value = QStringLiteral("Сталь 45");
    ASSERT_TRUE(Docs->SetDocumentAttr(QStringLiteral("ТП"), QStringLiteral("МАТ"), value, key));
    value = QStringLiteral("Сталь 40Х");
    ASSERT_TRUE(Docs->SetDocumentAttr(QStringLiteral("ТП"), QStringLiteral("МАТ"), value, key));
    // The value is passed by reference and could come back altered, so it is checked as well as
    // the stored text.
    EXPECT_EQ(value, QStringLiteral("Сталь 40Х"));
    EXPECT_EQ(ReadText(QStringLiteral("select ATTR_VALUE from DOC_ATTRS")), QStringLiteral("Сталь 40Х"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_ATTRS")), 1);
    value.clear();
    ASSERT_TRUE(Docs->SetDocumentAttr(QStringLiteral("ТП"), QStringLiteral("МАТ"), value, key));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_ATTRS")), 0);
    // Deleting what is not there also succeeds, so callers need not ask first whether the
    // attribute exists.
    ASSERT_TRUE(Docs->SetDocumentAttr(QStringLiteral("ТП"), QStringLiteral("МАТ"), value, key)); // nothing to delete
}

// Starts with two pairs, x with s and y with t. Linking x and y makes each take over the other's
// partners: x also gets t and y also gets s. The partners themselves are not joined, so s and t
// stay apart.
TEST_F(DocDb, TwoWayLinksJoinGroupsAndRemovingLeavesTheGroup)
{
    const qint64 x = NewDocument(QStringLiteral("X")), y = NewDocument(QStringLiteral("Y"));
    const qint64 s = NewDocument(QStringLiteral("S")), t = NewDocument(QStringLiteral("T"));
    const QString two = QStringLiteral("АНАЛОГ");
    ASSERT_TRUE(Docs->AddLink(two, s, x)); // x - s
    ASSERT_TRUE(Docs->AddLink(two, t, y)); // y - t
    ASSERT_TRUE(Docs->AddLink(two, y, x));
    // Tests one direction only, so the pairs below are listed both ways where a two-way link must
    // have two rows.
    auto linked = [&](qint64 a, qint64 b) {
        return Count(QStringLiteral("select count(*) from DOC_LINKS where DOC_UK = %1 and DOC_UK_SUB = %2").arg(a).arg(b)) == 1;
    };
    for (auto [a, b] : QList<QPair<qint64, qint64>>{{x, y}, {y, x}, {y, s}, {s, y}, {x, t}, {t, x}, {x, s}, {y, t}})
        EXPECT_TRUE(linked(a, b)) << a << "->" << b;
    EXPECT_FALSE(linked(s, t)); // the partners are not linked with each other
    const int rows = Count(QStringLiteral("select count(*) from DOC_LINKS"));
    // By now x and y are among each other's partners, so taking over partners again could link a
    // document to itself. The unchanged row count and the check for equal keys rule out both that
    // and duplicates.
    ASSERT_TRUE(Docs->AddLink(two, y, x)); // again: no duplicates, no link to itself
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_LINKS")), rows);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_LINKS where DOC_UK = DOC_UK_SUB")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_LINKS where DT_ID = 'ТП' and DT_ID_SUB = 'ТП'")), rows);
    // A document cannot be linked to itself: the call returns false and does not throw.
    EXPECT_FALSE(Docs->AddLink(two, x, x));

    // Removing the link to y also cuts x off from s and t, which it may have been linked with
    // before or gained through y. The rows of y with s and t are untouched.
    ASSERT_TRUE(Docs->RemoveLink(two, y, x)); // x leaves y's whole group; the others stay linked
    for (auto [a, b] : QList<QPair<qint64, qint64>>{{x, y}, {y, x}, {x, t}, {t, x}, {x, s}, {s, x}})
        EXPECT_FALSE(linked(a, b)) << a << "->" << b;
    EXPECT_TRUE(linked(y, t));
    EXPECT_TRUE(linked(y, s));
    // A one-way link, and an unknown link id, write the single row.
    ASSERT_TRUE(Docs->AddLink(QStringLiteral("ССЫЛКА"), y, x));
    ASSERT_TRUE(Docs->AddLink(QStringLiteral("НЕИЗВЕСТНО"), y, x));
    EXPECT_FALSE(linked(y, x));
    // Two rows, one for each link id, both going from x to y. The document passed last is the
    // owner of the row, and the one before it is the linked one.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_LINKS where DOC_UK = %1 and DOC_UK_SUB = %2").arg(x).arg(y)), 2);
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select DOC_ID from GET_DOC_LINKS(:DOC_UK_IN, :LINK_ID)"));
    op.Query().ParamByName(QStringLiteral("DOC_UK_IN")).SetAsLargeInt(x);
    op.Query().ParamByName(QStringLiteral("LINK_ID")).SetAsString(QStringLiteral("ССЫЛКА"));
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsString(), QStringLiteral("Y"));
}

// The menu object is used twice, first for a document without files and then for one with three.
// The five entries of the second run show that the old entry was cleared and not added to.
TEST_F(DocDb, TheRevisionMenuListsCurrentAndLastThenEveryVersion)
{
    const qint64 empty = Docs->AddDocument(QStringLiteral("М-0"), QStringLiteral("ТП"), QString());
    QMenu menu;
    QList<qint64> clicked;
    auto onClick = [&](TZelRevisionMenuItem *item) { clicked << item->FileKey; };
    ASSERT_TRUE(Docs->BuildRevisionMenu(&menu, onClick, empty));
    ASSERT_EQ(menu.actions().size(), 1);
    auto *only = qobject_cast<TZelRevisionMenuItem *>(menu.actions()[0]);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->text(), QStringLiteral("Открыть"));
    // Without any file there is nothing to choose, so a single item opens the document with key 0,
    // which LoadDocument takes as a request for the default blank.
    EXPECT_EQ(only->FileKey, 0);
    EXPECT_EQ(only->Kind, TZelItemKind::Document);

    qint64 f0 = 0;
    const qint64 key = NewDocument(QStringLiteral("М-1"), &f0);
    TZelDocCore doc;
    ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), doc, f0));
    qint64 f1 = 0, v1 = 0;
    // The history is now 0.0, 0.1 and 1.0. This gives two version submenus, and since 1.0 is both
    // active and newest, the first two entries show the same number.
    ASSERT_TRUE(Docs->SaveRevision(f1, doc, QStringLiteral("правка"), key));
    ASSERT_TRUE(Docs->SaveNewVersion(doc, key, v1));
    ASSERT_TRUE(Docs->BuildRevisionMenu(&menu, onClick, key));
    const QList<QAction *> top = menu.actions();
    ASSERT_EQ(top.size(), 5); // active, last, separator, two versions
    EXPECT_EQ(top[0]->text(), QStringLiteral("Действующий - 1.0"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Последняя редакция - 1.0"));
    EXPECT_TRUE(top[2]->isSeparator());
    EXPECT_EQ(top[3]->text(), QStringLiteral("Версия 0"));
    EXPECT_EQ(top[4]->text(), QStringLiteral("Версия 1"));
    const QList<QAction *> v0 = top[3]->menu()->actions();
    ASSERT_EQ(v0.size(), 2);
    // The description is added in brackets after the number. The entry stands second, so the
    // revisions run from old to new.
    EXPECT_EQ(v0[1]->text(), QStringLiteral("Редакция 0.1 (правка)"));
    auto *item = qobject_cast<TZelRevisionMenuItem *>(v0[1]);
    EXPECT_EQ(item->Key, key);
    EXPECT_EQ(item->TypeId, QStringLiteral("ТП"));
    // Triggering the entry shows that the callback is attached to items inside the submenus too,
    // and that it receives the key of revision 0.1.
    item->trigger();
    EXPECT_EQ(clicked, QList<qint64>{f1});
}

// An employee with two roles must get one row per type with the rights combined, not a row per
// role. The reader role gives view and print and the writer role edit and export, so for ТП only
// the third right, changing the status, stays 0.
TEST_F(DocDb, RightsAreOneRowPerTypeAggregatedOverTheRoles)
{
    Db->Run(QStringLiteral(
        "INSERT INTO ROLES (ROLE_ID) VALUES ('ЧИТАТЕЛЬ');\nINSERT INTO ROLES (ROLE_ID) VALUES ('ПИСАТЕЛЬ');\n"
        "INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME) VALUES (NULL, 'Технология');\n"
        "UPDATE DOC_TYPES SET DT_CAT_UK = (SELECT MAX(DT_CAT_UK) FROM DOC_CATEGORIES);\n"
        "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_PRINT) VALUES ('ТП', 'ЧИТАТЕЛЬ', 1, 1);\n"
        "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_EDIT, RIGHT_EXPORT) VALUES ('ТП', 'ПИСАТЕЛЬ', 1, 1);\n"
        "INSERT INTO OBJ_TYPES (OT_ID) VALUES ('ДЕТ');\n"
        "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_CH_STATUS) VALUES ('ДЕТ', 'ЧИТАТЕЛЬ', 1);\n"
        "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ДЕТ', 'ПИСАТЕЛЬ', 1);\n"
        "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ЧИТАТЕЛЬ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
        "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ПИСАТЕЛЬ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
        "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ЧИТАТЕЛЬ' FROM EMPLOYEES WHERE EMP_ID = 'petrov';\n"
        "COMMIT;\n"));
    // Joins every column of a row with bars, so one text comparison covers all rights, the
    // category and the number of columns returned.
    auto rights = [](TZelConnection &c, const QString &proc) {
        TZelDbOperation op(&c, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select * from %1").arg(proc));
        op.Query().Open();
        QStringList rows;
        for (; !op.Query().Eof(); op.Query().Next()) {
            QString row;
            for (int i = 0; i < op.Query().FieldCount(); ++i)
                row += op.Query().Fields(i).AsString() + QLatin1Char('|');
            rows << row;
        }
        return rows;
    };
    EXPECT_EQ(rights(*Conn, QStringLiteral("GET_DOC_RIGHTS")),
              QStringList{QStringLiteral("ТП|1|1|0|1|1|%1|Технология|")
                              .arg(ReadText(QStringLiteral("select DT_CAT_UK from DOC_CATEGORIES")))});
    // Object types have no category, so that column is -1 and its name is empty. The first
    // employee has view from one role and status change from the other; the second has only the
    // reader role, so view drops to 0 in the next check.
    EXPECT_EQ(rights(*Conn, QStringLiteral("GET_OBJ_RIGHTS")), QStringList{QStringLiteral("ДЕТ|1|0|1|0|0|-1||")});
    EXPECT_EQ(rights(Second(), QStringLiteral("GET_OBJ_RIGHTS")), QStringList{QStringLiteral("ДЕТ|0|0|1|0|0|-1||")});
    // This connection has no row in EMPLOYEES_LOGIN, so it belongs to no employee and the
    // procedure returns nothing at all.
    auto nobody = Db->Connect(); // not logged in: no rights at all
    EXPECT_TRUE(rights(*nobody, QStringLiteral("GET_DOC_RIGHTS")).isEmpty());
}

// Items name their target by text, and the database keeps separate rows that hold the target's
// key. These have to follow changes from both sides: an item written before its object exists, an
// object renamed later, and an item deleted.
TEST_F(DocDb, RecordItemsNameObjectsAndDocumentsThroughDerivedRows)
{
    const qint64 owner = NewDocument(QStringLiteral("СБ-1"));
    const qint64 sub = NewDocument(QStringLiteral("Д-2"));
    Exec(*Conn, QStringLiteral("insert into OBJ_TYPES (OT_ID) values ('ДЕТ')"));
    // Named before the object exists: the row appears when it is created.
    Exec(*Conn, QStringLiteral("insert into DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
                               "values (%1, 'ТП', -1, 0, ' вал-1', 'Вал', 'ДЕТ', upper('Object'))").arg(owner));
    Exec(*Conn, QStringLiteral("insert into DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
                               "values (%1, 'ТП', 3, 1, 'д-2', '', 'ТП', upper('Document'))").arg(owner));
    // The named object does not exist yet, so nothing is derived for it, while the document item
    // finds its target at once although д-2 is written in lower case.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS_OBJ")), 0);
    EXPECT_EQ(Count(QStringLiteral("select DOC_UK_SUB from DOC_RECS_ITEMS_DOC where DOC_UK = %1").arg(owner)), int(sub));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) values (null, 'ДЕТ', 'ВАЛ-1', 'Вал')"));
    // Creating the object was enough to complete the item; the item itself was not touched. A
    // record number of -1 is handled like any other.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS_OBJ where REC_ID = -1 and DOC_UK = %1").arg(owner)), 1);
    EXPECT_GT(Count(QStringLiteral("select REC_ITEM_UK from DOC_RECS_ITEMS_OBJ")), 0);
    // Renaming the object takes it out of the record; deleting the item removes the rows.
    Exec(*Conn, QStringLiteral("update OBJ set OBJ_ID = 'ВАЛ-2'"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS_OBJ")), 0);
    Exec(*Conn, QStringLiteral("delete from DOC_RECS_ITEMS where REC_ID = 3"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS_DOC")), 0);
}

// The program upper-cases texts itself before comparing them with what the database made. The test
// goes through all of Unicode because a single differing letter would make a stored designation
// impossible to find.
TEST_F(DocDb, UpperCaseMatchesTheEnginesForEveryCodePoint)
{
    // Code points 1 .. U+10FFFF without the surrogates, in pieces that fit one text.
    QList<uint> points;
    // Surrogates are only halves of a pair in UTF-16 and no characters by themselves, so they
    // cannot be sent as text.
    for (uint c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            points.append(c);
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select upper(cast(:T as varchar(4000) character set utf8)) from rdb$database"));
    int differences = 0;
    // Each piece has 4000 code points, which is exactly what the varchar in the query holds.
    for (qsizetype at = 0; at < points.size(); at += 4000) {
        const QList<uint> piece = points.mid(at, 4000);
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(piece.constData()), piece.size());
        op.Query().Close();
        op.Query().ParamByName(QStringLiteral("T")).SetAsString(text);
        op.Query().Open();
        // Both results are compared as code points. As UTF-16 a character beyond U+FFFF takes two
        // units, and the index would no longer match the one in piece.
        const QList<uint> engine = op.Query().Fields(0).AsString().toUcs4();
        const QList<uint> ours = TZelDBStatements::UpperLikeDatabase(text).toUcs4();
        // Upper-casing must map one character to one. A result of another length would shift every
        // later comparison and could make the loop read past the end.
        ASSERT_EQ(engine.size(), ours.size());
        // Stops after ten differences, so a systematic mismatch does not flood the log with
        // thousands of lines.
        for (qsizetype i = 0; i < ours.size() && differences < 10; ++i)
            if (engine[i] != ours[i]) {
                ++differences;
                ADD_FAILURE() << std::hex << "U+" << piece[i] << ": engine U+" << engine[i] << ", ours U+" << ours[i];
            }
    }
    EXPECT_EQ(differences, 0);
}

// The derived row has a key of its own, and other data may refer to it. An update that leaves the
// target unchanged therefore must not delete the row and insert it again, since this would give it
// a new key.
TEST_F(DocDb, AnUpdatedRecordItemKeepsItsDerivedRowWhileItsTargetStays)
{
    const qint64 owner = NewDocument(QStringLiteral("СБ-1"));
    Exec(*Conn, QStringLiteral("insert into OBJ_TYPES (OT_ID) values ('ДЕТ')"));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) values (null, 'ДЕТ', 'ВАЛ-1', 'Вал')"));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) values (null, 'ДЕТ', 'ВАЛ-2', 'Вал')"));
    Exec(*Conn, QStringLiteral("insert into DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
                               "values (%1, 'ТП', 2, 1, 'вал-1', 'Вал', 'ДЕТ', 'OBJECT')").arg(owner));
    // Returns the derived key and the object's designation as one text, for instance a number
    // followed by :ВАЛ-1, so a single comparison notices a change of either.
    const QString derived = QStringLiteral("select REC_ITEM_UK || ':' || o.OBJ_ID from DOC_RECS_ITEMS_OBJ d "
                                           "join OBJ o on o.OBJ_UK = d.OBJ_UK");
    const QString first = ReadText(derived);
    ASSERT_TRUE(first.endsWith(QStringLiteral(":ВАЛ-1"))) << qPrintable(first);
    // Updates that leave the item naming the same object keep the row and its key.
    for (const char *same : {"update DOC_RECS_ITEMS set X_ID = X_ID", "update DOC_RECS_ITEMS set X_NAME = 'Вал длинный'",
                             "update DOC_RECS_ITEMS set X_ID = ' ВАЛ-1 '", "update DOC_RECS_ITEMS set MODE_ID = 'Object'"}) {
        Exec(*Conn, QString::fromUtf8(same));
        EXPECT_EQ(ReadText(derived), first) << same;
    }
    // Another target gets a row of its own; no target, no row.
    Exec(*Conn, QStringLiteral("update DOC_RECS_ITEMS set X_ID = 'ВАЛ-2'"));
    const QString second = ReadText(derived);
    EXPECT_TRUE(second.endsWith(QStringLiteral(":ВАЛ-2"))) << qPrintable(second);
    // The part before the colon is the key. It differs because the new target got a new row and
    // the old row was not rewritten.
    EXPECT_NE(second.section(QLatin1Char(':'), 0, 0), first.section(QLatin1Char(':'), 0, 0));
    Exec(*Conn, QStringLiteral("update DOC_RECS_ITEMS set X_ID = 'НЕТ'"));
    // A designation that no object has removes the derived row, but the item stays and can be
    // given a target again, as the next update does.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS_OBJ")), 0);
    // A changed item number moves the row to the new item.
    Exec(*Conn, QStringLiteral("update DOC_RECS_ITEMS set X_ID = 'ВАЛ-1'"));
    Exec(*Conn, QStringLiteral("update DOC_RECS_ITEMS set ITEM_ID = 5"));
    // Exactly one row with item number 5 is left; a stale row for the old number would appear in
    // the list as well.
    EXPECT_EQ(ReadText(QStringLiteral("select list(ITEM_ID) from DOC_RECS_ITEMS_OBJ")), QStringLiteral("5"));
}

// Covers what the database does by itself: filling in an inventory number, copying the object's
// type to the equipment row and carrying a renamed department down to sections and work centres.
TEST_F(DocDb, ReferencesCascadeNumbersAreGeneratedAndPurchasingAcceptsMinusOne)
{
    Db->Run(QStringLiteral(
        "INSERT INTO OBJ_TYPES (OT_ID) VALUES ('ОБР');\n"
        "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, PUR_ID) VALUES (NULL, 'ОБР', 'Станок', -1);\n"
        "INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('Ц1', 'Цех 1');\n"
        "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('Ц1', 'У1', 'Участок 1');\n"
        "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID) VALUES (NULL, 'Ц1', 'У1', 'РЦ');\n"
        "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK) SELECT NULL, W.WCR_UK, O.OBJ_UK FROM WORKCENTER W, OBJ O;\n"
        "COMMIT;\n"));
    // The number was inserted as null, so whatever is read here was generated. It has to fit into
    // ten characters.
    const QString invNo = ReadText(QStringLiteral("select INV_NO from EQUIPMENT"));
    EXPECT_FALSE(invNo.isEmpty());
    EXPECT_LE(invNo.size(), 10);
    EXPECT_EQ(ReadText(QStringLiteral("select OT_ID from EQUIPMENT")), QStringLiteral("ОБР"));
    Exec(*Conn, QStringLiteral("update REF_DEP set DEP_ID = 'Ц2' where DEP_ID = 'Ц1'"));
    EXPECT_EQ(ReadText(QStringLiteral("select DEP_ID from REF_DEP_PIECE")), QStringLiteral("Ц2"));
    // The work centre names the department together with the section. Both parts must stay valid
    // after the rename, which gives Ц2 with У1.
    EXPECT_EQ(ReadText(QStringLiteral("select DEP_ID || DEP_PCS from WORKCENTER")), QStringLiteral("Ц2У1"));
    EXPECT_THROW(Exec(*Conn, QStringLiteral("delete from REF_DEP")), TZelDatabaseError); // it still has a section
    // The status procedure and the proposed designations only read: they run read-only.
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select OBJ_ID from GET_AUTO_OBJ_ID('ОБР')"));
    op.Query().Open();
    // The only object of this type is called Станок, which carries no number, so the proposal
    // starts at 1 with the type's own id in front.
    EXPECT_EQ(op.Query().Fields(0).AsString(), QStringLiteral("ОБР-1"));
    op.Query().Close();
    op.Query().SetSQL(QStringLiteral("select count(*) from DOC_STAT_ID(123)"));
    op.Query().Open();
    // No document has the key 123, yet the procedure returns one row. A subquery that reads the
    // status in a list therefore gets a row even for an unknown key.
    EXPECT_EQ(op.Query().Fields(0).AsInteger(), 1);
}
