/*
 * Runs the database commands of a sample plug-in against a test database and compares the lines
 * they log with what the tables then hold. The fixture first creates the tables and a commit
 * trigger, then loads the plug-in and allows its commands. Each test clicks commands through Run()
 * and checks the rows over the kernel's own connection. Covered are 64-bit keys, number and date
 * texts, refused commits, row locks, isolation levels and unit lookups. The final test formats
 * values directly, without a database.
 */
#include "plugins/ZelOrva_.h"

#include "ZelPluginFixture.h"
#include "kernel/ZelConnect.h"

#include <QLocale>

namespace {

class PluginDatabase : public TZelPluginDbTest
{
protected:
    // The base class must go first, as everything below uses its kernel and connection. The
    // trigger reads a variable of the transaction being committed, so it refuses just those
    // transactions that set FAIL_COMMIT to 1 and lets the fixture's own commits through.
    void SetUp() override
    {
        TZelPluginDbTest::SetUp();
        // A table of the plug-in's own, and a commit that refuses on request.
        for (const char *ddl :
             {"create table PLUGIN_NOTES (NOTE_UK bigint, NOTE_TEXT varchar(200), NOTE_NUM double precision, "
              "NOTE_TIME timestamp, NOTE_NULL timestamp)",
              "create exception PLUGIN_COMMIT_REFUSED 'commit refused by test'",
              "create trigger PLUGIN_COMMIT_CHECK on transaction commit as begin "
              "if (rdb$get_context('USER_TRANSACTION', 'FAIL_COMMIT') = '1') then exception PLUGIN_COMMIT_REFUSED; end"})
            Exec(QString::fromUtf8(ddl));
        // Both guards are needed: the table may be absent, or present without rows. In either case
        // DbOkei ends up with at least one unit to find.
        if (ZelReadInteger(*kernel->Connection(),
                           QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'REF_OKEI'")) == 0) {
            Exec(QStringLiteral("create table REF_OKEI (OKEI_ID varchar(20) not null primary key, OKEI_CODE integer)"));
        }
        // The schema's unit table comes empty.
        if (ZelReadInteger(*kernel->Connection(), QStringLiteral("select count(*) from REF_OKEI")) == 0)
            Exec(QStringLiteral("insert into REF_OKEI (OKEI_ID, OKEI_CODE) values ('ШТ', 796)"));
        Put(QStringLiteral("sampledb"), QStringLiteral("Plugins/db.so"));
        kernel->LoadLibraries();
        ASSERT_EQ(kernel->GetLibraries().size(), 1u);
        Allow({QStringLiteral("DbWrite"), QStringLiteral("DbNoCommit"), QStringLiteral("DbRead"), QStringLiteral("DbFailing"),
               QStringLiteral("DbFailCommit"), QStringLiteral("DbSnapshot"), QStringLiteral("DbReadCommitted"),
               QStringLiteral("DbEscape"), QStringLiteral("DbOkei"), QStringLiteral("DbHelpers"),
               QStringLiteral("DbUpdate")});
    }
    // Every statement gets a transaction of its own and is committed at once, so a table created
    // by one call is ready for the next call and for other transactions.
    void Exec(const QString &sql)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Writing);
        op.Query().SetParamCheck(false);
        op.Query().SetSQL(sql);
        op.Query().ExecSQL();
        op.Commit();
    }
    int Notes() { return ZelReadInteger(*kernel->Connection(), QStringLiteral("select count(*) from PLUGIN_NOTES")); }
    // What one command logged.
    QStringList Run(const QString &action, IZelOrvaItem *item = nullptr)
    {
        // The log is emptied first, so the returned lines come from this command alone. A message
        // box counts as a failure, and its text is printed.
        ClearLog();
        Click(0, action, item);
        EXPECT_TRUE(ui->boxes.isEmpty()) << qPrintable(Boxes().join(u'\n'));
        return Log();
    }
};

} // namespace

TEST_F(PluginDatabase, WritesAndReadsWithSixtyFourBitKeysAndDotDecimals)
{
    const QLocale previous;
    // Russian writes a decimal comma. The dots expected in the logged numbers thus show that the
    // plug-in's texts do not follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(Run(QStringLiteral("DbWrite")), QStringList{QStringLiteral("write ok ok active True commit ok True")});
    EXPECT_EQ(Notes(), 2);
    // 5000000001 does not fit into 32 bits, so a key shortened on the way to the table would not
    // be found here.
    EXPECT_EQ(ZelReadInteger(*kernel->Connection(),
                             QStringLiteral("select count(*) from PLUGIN_NOTES where NOTE_UK = 5000000001 and NOTE_NUM = 2.5")),
              1);

    const QStringList read = Run(QStringLiteral("DbRead"));
    // An assertion, because the checks below index the list up to entry 5.
    ASSERT_EQ(read.size(), 6) << qPrintable(read.join(u'\n'));
    EXPECT_EQ(read[0], QStringLiteral("open ok"));
    EXPECT_EQ(read[1], QStringLiteral("row 7|Узел|1E-7|04.03.2026 05:06:07|04.03.2026 05:06|2026-03-04 05:06:07||"));
    EXPECT_EQ(read[2], QStringLiteral("row 5000000001|Деталь 'А'|2.5|04.03.2026 05:06:07|04.03.2026 05:06|2026-03-04 05:06:07||"));
    EXPECT_EQ(read[3], QStringLiteral("Field 'NO_SUCH_FIELD' not found")); // logged, and the text stays empty
    EXPECT_EQ(read[4], QStringLiteral("missing []"));
    EXPECT_TRUE(read[5].startsWith(QStringLiteral("sql select NOTE_UK, NOTE_TEXT")));
    // The process's number format is the user's still.
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    QLocale::setDefault(previous);
    EXPECT_EQ(kernel->Connection()->TransactionCount(), 0); // every wrapper handed its transaction back
    EXPECT_EQ(kernel->Connection()->QueryCount(), 0);
}

TEST_F(PluginDatabase, ReleasingAWriteTransactionWithoutCommitLeavesNoRow)
{
    EXPECT_EQ(Run(QStringLiteral("DbNoCommit")), QStringList{QStringLiteral("nocommit ok")});
    EXPECT_EQ(Notes(), 0);
}

TEST_F(PluginDatabase, FailingStatementsFailTheCallAndARefusedCommitAnswersFalseWithTheServersMessage)
{
    EXPECT_EQ(Run(QStringLiteral("DbFailing")), QStringList{QStringLiteral("failing ok fail fail ok 1")});
    const QStringList commit = Run(QStringLiteral("DbFailCommit"));
    ASSERT_GE(commit.size(), 2);
    EXPECT_TRUE(commit.join(u'\n').contains(QStringLiteral("commit refused by test"))) << qPrintable(commit.join(u'\n'));
    // The call itself succeeds and reports the refusal as False. The transaction is still active
    // afterwards and has to be rolled back by the plug-in.
    EXPECT_EQ(commit.last(), QStringLiteral("commit ok False active True rollback ok True"));

    // Without the log window the same failure is silent.
    kernel->LogForm()->hide();
    // The hidden window also drops the plug-in's own result line, hence the empty log. Run() still
    // checks that no message box took its place.
    EXPECT_TRUE(Run(QStringLiteral("DbFailCommit")).isEmpty());
}

TEST_F(PluginDatabase, AWriteDoesNotWaitForARowAnotherUserHolds)
{
    Exec(QStringLiteral("insert into PLUGIN_NOTES (NOTE_UK, NOTE_TEXT) values (7, 'Узел')"));
    // The lock has to belong to a second connection, to stand for another user working on the same
    // database file.
    std::unique_ptr<TZelConnection> other = TZelTestDatabase::ConnectTo(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
    TZelDbOperation held(other.get(), TZelTransaction::Writing);
    held.Query().SetSQL(QStringLiteral("update PLUGIN_NOTES set NOTE_TEXT = 'Занята' where NOTE_UK = 7"));
    held.Query().ExecSQL();

    // The update above is not committed and holds row 7. The holder lives in this same thread, so
    // a write that waited for the lock would never return.
    const QStringList refused = Run(QStringLiteral("DbUpdate"));
    EXPECT_EQ(refused, QStringList{QStringLiteral("update fail True")});
    // Gives the row back unchanged, after which the same command goes through.
    held.Transaction().Rollback();
    EXPECT_EQ(Run(QStringLiteral("DbUpdate")), QStringList{QStringLiteral("update ok True")});
    EXPECT_EQ(ZelReadInteger(*kernel->Connection(),
                             QStringLiteral("select count(*) from PLUGIN_NOTES where NOTE_TEXT = 'Переименована'")),
              1);
}

TEST_F(PluginDatabase, TransactionParametersByNameTakeEffectAtTheStart)
{
    // A snapshot reader does not see the row another transaction commits meanwhile.
    EXPECT_EQ(Run(QStringLiteral("DbSnapshot")), QStringList{QStringLiteral("params fail 0 0")});
    // The row committed during the snapshot run is still there, so this reader starts at 1.
    // Reading committed data, it then sees the next row as well and counts 2.
    EXPECT_EQ(Run(QStringLiteral("DbReadCommitted")), QStringList{QStringLiteral("params fail 1 2")});

    TZelTransaction transaction(kernel->Connection(), TZelTransaction::Writing);
    EXPECT_EQ(transaction.Params(), (QStringList{QStringLiteral("isc_tpb_nowait"), QStringLiteral("isc_tpb_read_committed"),
                                                 QStringLiteral("isc_tpb_rec_version")}));
    EXPECT_THROW(transaction.AddParam(QStringLiteral("isc_tpb_lock_write")), TZelException);
    // The name is trimmed and its case ignored. 6 is Firebird's own constant for isc_tpb_wait.
    EXPECT_EQ(TZelTransaction::ParamTag(QStringLiteral(" ISC_TPB_WAIT ")), 6);
}

TEST_F(PluginDatabase, EscapesQuotesAndFindsUnitsOnlyByIntegerCodes)
{
    EXPECT_EQ(Run(QStringLiteral("DbEscape")), QStringList{QStringLiteral("escape O''Brien ''x''|без кавычек")});
    TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
    // Takes whichever unit comes first, so the test works with a filled table as well as with the
    // single row added by SetUp().
    op.Query().SetSQL(QStringLiteral("select first 1 OKEI_ID, OKEI_CODE from REF_OKEI"));
    op.Query().Open();
    ASSERT_FALSE(op.Query().Eof());
    const QString id = op.Query().FieldByName(QStringLiteral("OKEI_ID")).AsString();
    const QString code = op.Query().FieldByName(QStringLiteral("OKEI_CODE")).AsString();
    // The unit code travels as the text of the clicked item. Of the five lookups the plug-in logs,
    // the first finds the unit, and the others succeed with an empty text.
    TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind::Object, 0, 0, code}));
    EXPECT_EQ(Run(QStringLiteral("DbOkei"), item.get()),
              QStringList{QStringLiteral("okei ok:%1 ok: ok: ok: ok:").arg(id)});
}

TEST_F(PluginDatabase, DocumentObjectAndWarehouseHelpersAreOffered)
{
    EXPECT_EQ(Run(QStringLiteral("DbHelpers")), QStringList{QStringLiteral("helpers ok ok ok")});
}

TEST(ZelOrvaTexts, DateTimeFormatLettersAndFloatTexts)
{
    // Day, month, hour, minute and second all have one digit, so formats with and without leading
    // zeros give different texts.
    const QDateTime t(QDate(2026, 1, 9), QTime(7, 5, 3, 42));
    struct Case { const char *format, *text; };
    // The letters mm mean minutes after an hour and the month elsewhere: "hh:mm dd.mm" gives 07:05
    // 09.01. An empty format gives the full date and time, and text in double quotes is copied as
    // it stands.
    for (const Case &c : {Case{"", "09.01.2026 07:05:03"}, Case{"DD.MM.YYYY HH:MM:SS", "09.01.2026 07:05:03"},
                          Case{"d.m.yy h:n:s", "9.1.26 7:5:3"}, Case{"hh:mm dd.mm", "07:05 09.01"},
                          Case{"yyyy \"г.\" mmmm", "2026 г. January"}, Case{"HH:NN:SS.ZZZ", "07:05:03.042"}}) {
        EXPECT_EQ(ZelOrva_::ZelFormatDateTime(QString::fromUtf8(c.format), t), QString::fromUtf8(c.text)) << c.format;
    }
    struct Number { double value; const char *text; };
    // At most 15 significant digits are kept, so a third ends after fifteen threes. Very small and
    // very large values take an exponent with a capital E and no plus sign, as in 1.5E20.
    for (const Number &n : {Number{2.5, "2.5"}, Number{-0.125, "-0.125"}, Number{1e-7, "1E-7"}, Number{1.5e20, "1.5E20"},
                            Number{100, "100"}, Number{1.0 / 3, "0.333333333333333"}}) {
        EXPECT_EQ(ZelFloatText(n.value), QString::fromLatin1(n.text)) << n.text;
    }
}
