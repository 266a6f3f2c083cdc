/*
 * Puts signed zip archives into the UPDATES table, runs ApplyDatabaseUpdates, and checks what
 * lands in the program folder and which key is recorded in orva.upd. Rows are taken in the order
 * of UPD_UK, starting after the recorded key. A result of 1 means the program goes on, and 2 means
 * a new program image waits and a restart is due. The last tests cover the newest update's name,
 * the product codes and the file that lists applied names.
 */
#include "kernel/ZelDbUpdates.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelConnect.h"
#include "support/ZelTempFolderScope.h"
#include "support/ZelTestFiles.h"
#include "support/db/ZelTestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test an empty program folder, a work folder for building archives and a new key pair.
// The context holds the public key, while the secret one stays here to sign with.
class DbUpdates : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        std::tie(key, secret) = ZelNewUpdateKeyPair();
        context.Connection = Conn.get();
        context.AppID = QStringLiteral("ORVA");
        context.ProgramDir = program.path();
        context.ProgramFile = program.filePath("orva");
        context.PublicKey = key;
        // Collects the status texts in the order they are reported, so tests can check which
        // updates ran and when.
        context.SetStatus = [this](const QString &text) { statuses << text; };
    }

    // A signed archive's bytes.
    QByteArray archive(const QList<TZelTestZipEntry> &entries, bool sign = true)
    {
        // The same path is used again on each call. That works because callers get the bytes, not
        // the file.
        const QString path = work.filePath("a.zip");
        ZelWriteTestZip(path, entries);
        if (sign)
            ZelSignUpdateArchive(path, secret);
        return ZelReadTestFile(path);
    }

    // Commits at once, so the code under test finds the row in its own transaction. Without an app
    // the row is meant for all applications, and usr 0 marks a published update.
    void addRow(qint64 uk, const QString &id, const QByteArray &file, const QString &app = {}, int usr = 0)
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into UPDATES (UPD_UK, UPD_ID, APP_ID, UPD_USR, UPD_FILE) "
                                         "values (:UPD_UK, :UPD_ID, :APP_ID, :UPD_USR, :UPD_FILE)"));
        op.Query().ParamByName("UPD_UK").SetAsLargeInt(uk);
        op.Query().ParamByName("UPD_ID").SetAsString(id);
        op.Query().ParamByName("APP_ID").SetAsString(app);
        op.Query().ParamByName("UPD_USR").SetAsInteger(usr);
        // Left unset, the parameter stores a null, which is how a test makes a row without an
        // archive.
        if (!file.isNull())
            op.Query().ParamByName("UPD_FILE").SetAsBlob(file);
        op.Query().ExecSQL();
        op.Commit();
    }

    QString updFile() const { return program.filePath("orva.upd"); }
    QString storedNumber() const
    {
        TZelConfigFile store;
        store.LoadFromFile(updFile());
        return store.ReadString("Updates", "Number", "<none>");
    }
    // Makes the folder look as if updates up to this key had been applied by an earlier run.
    void writeNumber(const QString &number)
    {
        TZelConfigFile store;
        store.WriteString("Updates", "Number", number);
        store.SaveToFile(updFile());
    }

    QTemporaryDir program, work;
    QByteArray key, secret;
    TZelDbUpdateContext context;
    QStringList statuses;
};

TEST_F(DbUpdates, WithoutAppliedFileEveryStoredUpdateIsAppliedInOrderAndTheWholeKeyRecorded)
{
    TZelTempFolderScope temp; // after the database fixture has made its files
    // Added before the row with key 7 but applied after it, so Styles/a.txt must end as "two".
    // Taken in the order of insertion it would end as "one".
    addRow(3000000000LL, "second.zip", archive({{"Styles/a.txt", "two"}}));
    addRow(7, "first.zip", archive({{"Styles/a.txt", "one"}, {"b.txt", "b"}}));
    addRow(5000000001LL, "../../evil.zip", archive({{"c.txt", "c"}})); // the name is only shown
    addRow(5000000002LL, "other.zip", archive({{"other.txt", "x"}}), "OTHER");

    EXPECT_EQ(ApplyDatabaseUpdates(context), 1);

    EXPECT_EQ(ZelReadTestFile(program.filePath("Styles/a.txt")), "two");
    EXPECT_EQ(ZelReadTestFile(program.filePath("b.txt")), "b");
    EXPECT_EQ(ZelReadTestFile(program.filePath("c.txt")), "c");
    EXPECT_FALSE(QFile::exists(program.filePath("other.txt")));
    // The last key applied for this application, not 5000000002, which belongs to another one. It
    // also needs more than 32 bits: cut to them, it would become 705032705.
    EXPECT_EQ(storedNumber(), "5000000001");
    // The general message comes first, then one for each applied row. The row of the other
    // application leaves no message.
    EXPECT_EQ(statuses, QStringList({QString::fromUtf8("Проверка обновлений"),
                                     QString::fromUtf8("Обновление системы first.zip"),
                                     QString::fromUtf8("Обновление системы second.zip"),
                                     QString::fromUtf8("Обновление системы ../../evil.zip")}));
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files),
              QStringList({"b.txt", "c.txt", "orva.upd"})); // no archive left under its stored name
    // The temporary files made while applying must be gone too.
    EXPECT_TRUE(temp.Entries("zelupd-*").isEmpty());
}

// The comparison is strict: the row with the recorded key is skipped and the next one is taken.
// The two rows without a file install nothing, but the second of them still moves the number to
// 2500000003.
TEST_F(DbUpdates, OnlyUpdatesAfterTheRecordedKeyAreAppliedAndANullFileStillAdvances)
{
    addRow(2500000000LL, "old.zip", archive({{"old.txt", "old"}}));
    addRow(2500000001LL, "empty.zip", QByteArray());
    addRow(2500000002LL, "new.zip", archive({{"new.txt", "new"}}));
    addRow(2500000003LL, "nothing.zip", QByteArray());
    writeNumber("2500000000"); // past 2^31: a 32-bit reading would apply old.zip again

    EXPECT_EQ(ApplyDatabaseUpdates(context), 1);
    EXPECT_FALSE(QFile::exists(program.filePath("old.txt")));
    EXPECT_EQ(ZelReadTestFile(program.filePath("new.txt")), "new");
    EXPECT_EQ(storedNumber(), "2500000003");

    // With the file gone, a second run that applied the row again would bring it back.
    QFile::remove(program.filePath("new.txt"));
    EXPECT_EQ(ApplyDatabaseUpdates(context), 1); // nothing new
    EXPECT_FALSE(QFile::exists(program.filePath("new.txt")));
    EXPECT_EQ(storedNumber(), "2500000003");
}

// An image comes under the program's file name with an underscore added, beside the running
// program. Rows after it are left for the new program, as they may depend on it.
TEST_F(DbUpdates, ANewProgramImageEndsTheLoopWithRestartAndTheRestWaits)
{
    addRow(1, "u1.zip", archive({{"one.txt", "1"}}));
    addRow(2, "u2.zip", archive({{"orva_", "\x7f" "ELF new image"}}));
    addRow(3, "u3.zip", archive({{"three.txt", "3"}}));

    EXPECT_EQ(ApplyDatabaseUpdates(context), 2);
    // The image has to be able to run once it takes the program's place.
    EXPECT_TRUE(QFileInfo(program.filePath("orva_")).isExecutable());
    EXPECT_FALSE(QFile::exists(program.filePath("three.txt")));
    // The key of the row with the image is recorded before the restart. Otherwise the new program
    // would find the same image again and ask for another restart.
    EXPECT_EQ(storedNumber(), "2");

    QFile::remove(program.filePath("orva_")); // the replacer swapped it in
    EXPECT_EQ(ApplyDatabaseUpdates(context), 1);
    EXPECT_EQ(ZelReadTestFile(program.filePath("three.txt")), "3");
    EXPECT_EQ(storedNumber(), "3");
}

// An image whose update is recorded already (its hand-over never happened) is handed over at the
// next start before anything else; one that is the program itself is none. After the replacer
// failed at this start, no image is handed over, and the rows are applied.
TEST_F(DbUpdates, AWaitingImageOfARecordedUpdateIsHandedOverUnlessTheReplacerFailedNow)
{
    // The running program must exist here, because the waiting image is compared with it at the
    // end of the test.
    ZelWriteTestFile(program.filePath("orva"), "\x7f" "ELF running program", true);
    addRow(1, "u1.zip", archive({{"orva_", "\x7f" "ELF new image"}}));
    EXPECT_EQ(ApplyDatabaseUpdates(context), 2);
    EXPECT_EQ(storedNumber(), "1");
    addRow(2, "u2.zip", archive({{"two.txt", "2"}}));

    statuses.clear();
    EXPECT_EQ(ApplyDatabaseUpdates(context), 2); // a signal came before the hand-over
    EXPECT_FALSE(QFile::exists(program.filePath("two.txt"))); // it waits for the new program
    EXPECT_EQ(storedNumber(), "1");

    // With restarts ruled out, the waiting image is passed over and rows 2 and 3 are both applied.
    // The newer image in row 3 does not end the loop either, so the result is 1.
    context.MayRestart = false;
    addRow(3, "u3.zip", archive({{"orva_", "\x7f" "ELF newer image"}, {"three.txt", "3"}}));
    EXPECT_EQ(ApplyDatabaseUpdates(context), 1);
    EXPECT_EQ(ZelReadTestFile(program.filePath("two.txt")), "2");
    EXPECT_EQ(ZelReadTestFile(program.filePath("three.txt")), "3");
    EXPECT_EQ(storedNumber(), "3");

    context.MayRestart = true;
    EXPECT_EQ(ApplyDatabaseUpdates(context), 2); // the newer image waits for the next start
    ZelWriteTestFile(program.filePath("orva_"), ZelReadTestFile(program.filePath("orva")));
    EXPECT_EQ(ApplyDatabaseUpdates(context), 1); // the program's own bytes: nothing to install
}

// Tries three bad files in turn: one without a signature, one signed with a foreign key and one
// that is no zip. Each comes after a good row, and the recorded number still must not move.
TEST_F(DbUpdates, AFailingArchiveRaisesWritesNothingOfItAndLeavesTheAppliedFile)
{
    writeNumber("0");
    const QByteArray before = ZelReadTestFile(updFile());
    // A second pair, so that one archive has a well-formed signature that does not match the
    // context's public key.
    const auto [otherKey, otherSecret] = ZelNewUpdateKeyPair();
    const QList<QByteArray> bad = {
        archive({{"bad.txt", "x"}}, false), // unsigned
        [&] {
            ZelWriteTestZip(work.filePath("o.zip"), {{"bad.txt", "x"}});
            ZelSignUpdateArchive(work.filePath("o.zip"), otherSecret);
            return ZelReadTestFile(work.filePath("o.zip"));
        }(),
        QByteArray("not a zip at all"),
    };
    for (const QByteArray &file : bad) {
        {
            // The old rows go first, so each bad file is met under the same keys 1 and 2. As the
            // number stays at 0, both rows are due again each time.
            TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
            op.Query().SetSQL(QStringLiteral("delete from UPDATES"));
            op.Query().ExecSQL();
            op.Commit();
        }
        addRow(1, "good.zip", archive({{"good.txt", "g"}}));
        addRow(2, "bad.zip", file);
        try {
            ApplyDatabaseUpdates(context);
            ADD_FAILURE() << "accepted";
        } catch (const TZelException &e) {
            // The message has to name the stored update, so a user can tell which one failed.
            EXPECT_TRUE(e.Message().contains("bad.zip")) << e.Message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(program.filePath("bad.txt")));
        EXPECT_EQ(ZelReadTestFile(updFile()), before); // applied again at the next start
        // The exception must not leave a query or transaction behind in the connection's lists.
        EXPECT_EQ(Conn->QueryCount(), 0);
        EXPECT_EQ(Conn->TransactionCount(), 0);
    }
}

// Without an application ID the call returns before the first status message and does not even
// make the applied file.
TEST_F(DbUpdates, NoApplicationIdMeansNoStep)
{
    addRow(1, "u1.zip", archive({{"one.txt", "1"}}));
    context.AppID.clear();
    EXPECT_EQ(ApplyDatabaseUpdates(context), 1);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(QDir(program.path()).isEmpty());
}

// The newest name comes from the highest key among rows for the application or for all. For ORVA,
// row 3 belongs to another application and row 4 has a user set, so row 2 wins. For NEW only row 1
// is left.
TEST_F(DbUpdates, NewestUpdateNameAndProductCodesComeFromTheDatabase)
{
    EXPECT_EQ(ZelNewestDatabaseUpdateName(Conn.get(), "ORVA"), "");
    addRow(1, "all.zip", QByteArray());
    addRow(2, "orva.zip", QByteArray(), "ORVA");
    addRow(3, "other.zip", QByteArray(), "OTHER");
    addRow(4, "user.zip", QByteArray(), "ORVA", 1); // not a published update
    EXPECT_EQ(ZelNewestDatabaseUpdateName(Conn.get(), "ORVA"), "orva.zip");
    EXPECT_EQ(ZelNewestDatabaseUpdateName(Conn.get(), "NEW"), "all.zip");

    Db->Run(QStringLiteral("insert into APP (APP_ID) values ('ORVA');\n"
                           "insert into APP (APP_ID) values ('BETA');\ncommit;\n"));
    QStringList codes;
    ZelBaseUpdateProductCodes(codes, "ORVA");
    ZelAddDatabaseProductCodes(Conn.get(), codes);
    // ORVA is in the list before the table is read and is not added twice; BETA goes at the end.
    EXPECT_EQ(codes, QStringList({"", "ORVA", "BETA"}));
}

// Needs no database. Here orva.upd is a plain list with one name to a line, not the sections and
// values used above. The file name is the ID in lower case. An empty ID gives no name, and a file
// that does not exist yet gives an empty last name.
TEST(AppliedUpdatesFile, NameLastLineAndAppending)
{
    QTemporaryDir dir;
    EXPECT_EQ(ZelUpdateFileName(dir.path(), "ORVA"), dir.filePath("orva.upd"));
    EXPECT_EQ(ZelUpdateFileName(dir.path(), ""), "");
    const QString file = dir.filePath("orva.upd");
    EXPECT_EQ(ZelLastAppliedUpdateName(file), "");
    ZelAddAppliedUpdateName(file, "u1.zip");
    ZelAddAppliedUpdateName(file, "u2.zip");
    EXPECT_EQ(ZelLastAppliedUpdateName(file), "u2.zip");
    EXPECT_EQ(ZelReadTestFile(file), "u1.zip\nu2.zip\n");
}

} // namespace
