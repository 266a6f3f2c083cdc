// The client kernel's start-up with updates: what the database brings and what the site offers.
#include "kernel/ZelAppClientKernel.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelDateTime.h"
#include "foundation/ZelReplaceFailure.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelConnect.h"
#include "support/ZelFakeUi.h"
#include "support/ZelTestFiles.h"
#include "support/db/ZelTestDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include "kernel/ZelStartFrm.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

// Each test gets its own database, program folder and signing keys. Updates are stored in db
// first, then placeDatabase copies that file to where the kernel looks for it, and only then is
// the kernel started.
class KernelUpdates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::tie(key, secret) = ZelNewUpdateKeyPair();
        QDir(dir.path()).mkpath(QStringLiteral("Database"));
        kernel = std::make_unique<TZelAppClientKernel>();
        kernel->SetProgramDir(dir.path());
        kernel->SetAppName(QStringLiteral("ZelUpdTest%1").arg(QCoreApplication::applicationPid()));
        kernel->SetAppID(QStringLiteral("ORVA"));
        kernel->DatabaseFileName = QStringLiteral("ORVA.FDB");
        // The kernel reads the public key as base64 text from its settings; the secret half stays
        // here to sign the archives.
        kernel->Config()->WriteString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName),
                                      QString::fromLatin1(key.toBase64()));
    }
    void TearDown() override
    {
        // The kernel goes first, while its folders still exist. The application name differs only
        // by process, so the single-instance hold must be released before the next test in this
        // process starts a kernel of its own.
        kernel.reset();
        ReleaseSingleInstance();
    }

    // The archive is signed in place and returned as bytes, so a.zip can be reused by the next
    // call.
    QByteArray signedArchive(const QList<TZelTestZipEntry> &entries)
    {
        ZelWriteTestZip(work.filePath("a.zip"), entries);
        ZelSignUpdateArchive(work.filePath("a.zip"), secret);
        return ZelReadTestFile(work.filePath("a.zip"));
    }
    // Signed as archives were before the manifest listed sizes ("hash  name"): only the archive
    // bound limits what an entry may inflate to.
    QByteArray oldSignedArchive(const QList<TZelTestZipEntry> &entries)
    {
        // The signature covers only this text, and the hashes in it tie the files' contents to the
        // signature.
        QByteArray manifest;
        for (const TZelTestZipEntry &e : entries)
            manifest += QCryptographicHash::hash(e.data, QCryptographicHash::Sha256).toHex() + "  " + e.name + "\n";
        // A detached signature has a fixed length, so the buffer is made that long beforehand and
        // no length is asked back.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(manifest.constData()), quint64(manifest.size()),
                             reinterpret_cast<const unsigned char *>(secret.constData()));
        // The manifest and its signature are added after the manifest is built, so it lists
        // neither of them.
        QList<TZelTestZipEntry> all = entries;
        all.append({ZelUpdateManifestName, manifest});
        all.append({ZelUpdateSignatureName, signature});
        ZelWriteTestZip(work.filePath("old.zip"), all);
        return ZelReadTestFile(work.filePath("old.zip"));
    }
    // Writes to db, not to the kernel's copy, so a row added after placeDatabase would not reach
    // the kernel.
    void storeUpdate(qint64 uk, const QString &id, const QByteArray &file)
    {
        auto conn = db.Connect();
        TZelDbOperation op(conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(
            QStringLiteral("insert into UPDATES (UPD_UK, UPD_ID, UPD_FILE) values (:UPD_UK, :UPD_ID, :UPD_FILE)"));
        op.Query().ParamByName("UPD_UK").SetAsLargeInt(uk);
        op.Query().ParamByName("UPD_ID").SetAsString(id);
        op.Query().ParamByName("UPD_FILE").SetAsBlob(file);
        op.Query().ExecSQL();
        op.Commit();
    }
    void placeDatabase() { ASSERT_TRUE(QFile::copy(db.Path(), kernel->GetDatabasePath())); }
    // The update utility: a script that records the arguments it was started with.
    QString placeUtility()
    {
        const QString log = work.filePath("orvaupd.args");
        QFile f(dir.filePath("orvaupd"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Each argument is written with a bar after it: "-a" and "b" would give "-a|b|". The text
        // goes to a .part file that is then renamed, so whoever waits for the log never reads it
        // half written.
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.toUtf8() + ".part\"; mv \"" + log.toUtf8() + ".part\" \""
                + log.toUtf8() + "\"\n");
        // Linux refuses to run a file that is still open for writing, so the script is closed
        // before it can be started.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        kernel->SiteUpdateExe = QStringLiteral("orvaupd");
        return log;
    }
    void offerSiteUpdate()
    {
        QFile list(work.filePath("list.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("u1.zip\n");
        // The list of offered updates is a local file here, so no test needs a network.
        kernel->SiteUpdates = list.fileName();
    }

    TZelFakeUiScope ui;
    TZelTestDatabase db;
    QTemporaryDir dir, work;
    std::unique_ptr<TZelAppClientKernel> kernel;
    QByteArray key, secret;
};

TEST_F(KernelUpdates, StoredUpdateWithANewProgramImageEndsTheStartWithRestart)
{
    // The archive entry must have exactly this file name to be taken for a new program image.
    const QString image = GetPendingExeName(kernel->ProgramFile());
    storeUpdate(1, "u1.zip", signedArchive({{"one.txt", "1"}}));
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    storeUpdate(2, "u2.zip", signedArchive({{QFileInfo(image).fileName().toUtf8(), "\x7f" "ELF image"}}));
    storeUpdate(3, "u3.zip", signedArchive({{"three.txt", "3"}}));
    placeDatabase();
    offerSiteUpdate(); // never reached

    EXPECT_EQ(kernel->Init(), zsrRestart);
    EXPECT_TRUE(QFileInfo(image).isExecutable());
    EXPECT_TRUE(QFile::exists(dir.filePath("one.txt")));
    // The start ends as soon as update 2 has brought the image: update 1 is in place, update 3 is
    // untouched, and the recorded number is 2.
    EXPECT_FALSE(QFile::exists(dir.filePath("three.txt")));
    TZelConfigFile applied;
    applied.LoadFromFile(kernel->GetUpdateFileName());
    EXPECT_EQ(applied.ReadString("Updates", "Number", ""), "2");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// Started again by the replacer after it failed: the user is told why, and the start goes on
// with the waiting image left for the next start, instead of handing over to it again.
TEST_F(KernelUpdates, AfterAFailedSwapTheCauseIsShownAndTheStartGoesOnWithoutAHandOver)
{
    const QString image = GetPendingExeName(kernel->ProgramFile());
    ZelWriteTestFile(image, "\x7f" "ELF waiting image", true);
    // The recorded length is that of the text written above: one byte for \x7f and 17 for the
    // rest.
    ZelRecordWaitingImage(image, 18, QCryptographicHash::hash("\x7f" "ELF waiting image", QCryptographicHash::Sha256));
    storeUpdate(1, "u1.zip", signedArchive({{"one.txt", "1"}}));
    placeDatabase();
    // Three lines: the program's path, a word for the cause and the system's own message. The box
    // is expected to give the cause in Russian, not the system's text.
    ZelSetTakenReplaceFailure(kernel->ProgramFile() + "\nnospace\nNo space left on device");
    const TZelStartResult result = kernel->Init();
    // The failure is held outside the fixture, so it is cleared before an assertion can leave the
    // test and pass it on to later ones.
    ZelSetTakenReplaceFailure({});
    EXPECT_EQ(result, zsrContinue);
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes.first().icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes.first().text, QString::fromUtf8("Не удалось установить новую версию программы: недостаточно "
                                                        "места на диске.\nОна будет установлена при следующем запуске."));
    EXPECT_TRUE(QFile::exists(dir.filePath("one.txt")));
    EXPECT_EQ(ZelReadTestFile(image), "\x7f" "ELF waiting image");

    // With the failure cleared, the same waiting image leads to a restart again.
    EXPECT_EQ(kernel->ApplyDatabaseUpdates(), zsrRestart); // the next start tries again
}

TEST_F(KernelUpdates, AcceptedSiteUpdateHandsOverToTheUtilityWithTheProgramName)
{
    placeDatabase();
    offerSiteUpdate();
    const QString log = placeUtility();
    // The answer must be queued before Init, because the question is asked inside it.
    ui->answers.push_back(QMessageBox::Yes);

    EXPECT_EQ(kernel->Init(), zsrRunUpdater);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, rsnewupdatesisaccepted + "\r\n" + rsquinstall);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Question);

    kernel->RunUpdater();
    // The utility runs as a separate process, so its log is awaited for up to 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(log) && !deadline.hasExpired())
        QThread::msleep(20);
    // The single bar at the end shows that the option and the program's file name came as one
    // argument.
    EXPECT_EQ(ZelReadTestFile(log), "-a" + QFileInfo(kernel->ProgramFile()).fileName().toUtf8() + "|");
}

TEST_F(KernelUpdates, AUtilityThatCannotBeStartedIsShownWithTheCause)
{
    placeUtility();
    const QString program = kernel->ProgramDir() + kernel->SiteUpdateExe;
    // Takes away the right to execute that placeUtility has just given; the file still exists, so
    // the start fails for its permissions.
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner)); // not runnable
    kernel->RunUpdater();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[0].caption, TZelAppKernel::GetCaption());
    const QString shown = QStringLiteral("Не удалось запустить \"%1\": ").arg(program);
    EXPECT_TRUE(ui->boxes[0].text.startsWith(shown)) << qPrintable(ui->boxes[0].text);
    // The wording of the cause is not fixed, only that something follows the prefix.
    EXPECT_GT(ui->boxes[0].text.size(), shown.size()) << "no cause";
}

TEST_F(KernelUpdates, RefusedSiteUpdateRecordsTheTimeAndTheStartGoesOn)
{
    placeDatabase();
    offerSiteUpdate();
    placeUtility();
    // A fixed clock makes the recorded time predictable. The value counts days, so the tolerance
    // of 1e-8 below is about 0.86 milliseconds.
    ui->now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    ui->answers.push_back(QMessageBox::No);

    EXPECT_EQ(kernel->Init(), zsrContinue);
    // Stored as text of 15 digits: well within a millisecond.
    EXPECT_NEAR(kernel->Config()->ReadFloat("Updates", "Date", 0), ZelQDateTimeToDateTime(ui->now), 1e-8);
}

} // namespace

TEST_F(KernelUpdates, ABrokenKeySettingTroublesOnlyAStartWithAnArchiveToCheck)
{
    // Replaces the valid key that SetUp stored.
    kernel->Config()->WriteString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName),
                                  QStringLiteral("not a key"));
    db.Run(QStringLiteral("insert into UPDATES (UPD_UK, UPD_ID) values (1, 'u0.zip');")); // no file: no key needed
    placeDatabase();
    offerSiteUpdate();
    placeUtility();
    ui->answers.push_back(QMessageBox::No);
    EXPECT_EQ(kernel->Init(), zsrContinue);
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes[0].text, rsnewupdatesisaccepted + "\r\n" + rsquinstall); // the site offer was made
    for (const auto &box : ui->boxes)
        EXPECT_FALSE(box.text.contains(QStringLiteral("ключ"))) << qPrintable(box.text);
    // An error could also be recorded without any box, so the kernel's own list is searched as
    // well.
    for (const TZelErrorRecord &error : kernel->Errors())
        EXPECT_NE(error.Proc, QStringLiteral("Kernel.InitConnect"));
}

TEST_F(KernelUpdates, ARefusedStoredUpdateIsShownAndTheProgramEndsWithAFailure)
{
    ZelWriteTestZip(work.filePath("unsigned.zip"), {{"one.txt", "1"}});
    storeUpdate(1, "u1.zip", ZelReadTestFile(work.filePath("unsigned.zip")));
    placeDatabase();
    bool created = false;
    // The callback would create the main window; the flag shows that the program ended before it
    // got that far.
    EXPECT_NE(kernel->Run([&] { created = true; return new QWidget; }), 0);
    EXPECT_FALSE(created);
    EXPECT_FALSE(QFile::exists(dir.filePath("one.txt")));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("u1.zip"))) << qPrintable(ui->boxes[0].text);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("не подписан"))) << qPrintable(ui->boxes[0].text);
}

// The archive is signed in the old form, whose manifest names no sizes, so the refusal can come
// only from the configured bound.
TEST_F(KernelUpdates, AStoredUpdateOverTheConfiguredArchiveBoundIsRefused)
{
    // An entry of 1 MiB and one byte (zeros: the archive itself stays small).
    const QByteArray archive = oldSignedArchive({{"big.bin", QByteArray(1024 * 1024 + 1, '\0')}});
    storeUpdate(1, "u1.zip", archive);
    placeDatabase();
    // Only the connection is opened here, so that ApplyDatabaseUpdates can be called twice on it
    // with different bounds.
    ASSERT_TRUE(kernel->InitConnect());
    // Within the default bound it is applied; under a bound of 1 MiB the same archive is refused.
    for (const int mebibytes : {0, 1}) {
        SCOPED_TRACE(mebibytes);
        // Without the record of applied updates, update 1 counts as new again in the second round.
        // The unpacked file is removed too, or its absence would prove nothing there.
        QFile::remove(kernel->GetUpdateFileName());
        QFile::remove(dir.filePath("big.bin"));
        kernel->ClearErrors();
        // Zero selects the default bound. With 1 the bound is 1,048,576 bytes, and the entry of
        // 1,048,577 bytes is one too many.
        kernel->Config()->WriteInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), mebibytes);
        QString message;
        try {
            kernel->ApplyDatabaseUpdates();
        } catch (const TZelException &e) {
            message = e.Message();
        }
        if (mebibytes == 0) {
            EXPECT_TRUE(message.isEmpty()) << qPrintable(message);
            EXPECT_EQ(QFileInfo(dir.filePath("big.bin")).size(), 1024 * 1024 + 1);
        } else {
            EXPECT_TRUE(message.contains(QStringLiteral("больше указанного"))) << qPrintable(message);
            EXPECT_FALSE(QFile::exists(dir.filePath("big.bin")));
            // A refused update must not be recorded as applied.
            EXPECT_FALSE(QFile::exists(kernel->GetUpdateFileName()));
        }
    }
}
