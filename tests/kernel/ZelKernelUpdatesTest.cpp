// The client kernel's start-up with updates: what the database brings and what the site offers.
#include "kernel/ZelAppClientKernel.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelDateTime.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelConnect.h"
#include "support/ZelFakeUi.h"
#include "support/ZelTestFiles.h"
#include "support/db/ZelTestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include "kernel/ZelStartFrm.h"

#include <gtest/gtest.h>

namespace {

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
        kernel->Config()->WriteString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName),
                                      QString::fromLatin1(key.toBase64()));
    }
    void TearDown() override
    {
        kernel.reset();
        ReleaseSingleInstance();
    }

    QByteArray signedArchive(const QList<TZelTestZipEntry> &entries)
    {
        ZelWriteTestZip(work.filePath("a.zip"), entries);
        ZelSignUpdateArchive(work.filePath("a.zip"), secret);
        return ZelReadTestFile(work.filePath("a.zip"));
    }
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
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.toUtf8() + ".part\"; mv \"" + log.toUtf8() + ".part\" \""
                + log.toUtf8() + "\"\n");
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
    const QString image = GetPendingExeName(kernel->ProgramFile());
    storeUpdate(1, "u1.zip", signedArchive({{"one.txt", "1"}}));
    storeUpdate(2, "u2.zip", signedArchive({{QFileInfo(image).fileName().toUtf8(), "\x7f" "ELF image"}}));
    storeUpdate(3, "u3.zip", signedArchive({{"three.txt", "3"}}));
    placeDatabase();
    offerSiteUpdate(); // never reached

    EXPECT_EQ(kernel->Init(), zsrRestart);
    EXPECT_TRUE(QFileInfo(image).isExecutable());
    EXPECT_TRUE(QFile::exists(dir.filePath("one.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("three.txt")));
    TZelConfigFile applied;
    applied.LoadFromFile(kernel->GetUpdateFileName());
    EXPECT_EQ(applied.ReadString("Updates", "Number", ""), "2");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(KernelUpdates, AcceptedSiteUpdateHandsOverToTheUtilityWithTheProgramName)
{
    placeDatabase();
    offerSiteUpdate();
    const QString log = placeUtility();
    ui->answers.push_back(QMessageBox::Yes);

    EXPECT_EQ(kernel->Init(), zsrRunUpdater);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, rsnewupdatesisaccepted + "\r\n" + rsquinstall);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Question);

    kernel->RunUpdater();
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(log) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(ZelReadTestFile(log), "-a" + QFileInfo(kernel->ProgramFile()).fileName().toUtf8() + "|");
}

TEST_F(KernelUpdates, RefusedSiteUpdateRecordsTheTimeAndTheStartGoesOn)
{
    placeDatabase();
    offerSiteUpdate();
    placeUtility();
    ui->now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    ui->answers.push_back(QMessageBox::No);

    EXPECT_EQ(kernel->Init(), zsrContinue);
    // Stored as text of 15 digits: well within a millisecond.
    EXPECT_NEAR(kernel->Config()->ReadFloat("Updates", "Date", 0), ZelQDateTimeToDateTime(ui->now), 1e-8);
}

} // namespace

TEST_F(KernelUpdates, ABrokenKeySettingTroublesOnlyAStartWithAnArchiveToCheck)
{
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
    for (const TZelErrorRecord &error : kernel->Errors())
        EXPECT_NE(error.Proc, QStringLiteral("Kernel.InitConnect"));
}

TEST_F(KernelUpdates, ARefusedStoredUpdateIsShownAndTheProgramEndsWithAFailure)
{
    ZelWriteTestZip(work.filePath("unsigned.zip"), {{"one.txt", "1"}});
    storeUpdate(1, "u1.zip", ZelReadTestFile(work.filePath("unsigned.zip")));
    placeDatabase();
    bool created = false;
    EXPECT_NE(kernel->Run([&] { created = true; return new QWidget; }), 0);
    EXPECT_FALSE(created);
    EXPECT_FALSE(QFile::exists(dir.filePath("one.txt")));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("u1.zip"))) << qPrintable(ui->boxes[0].text);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("не подписан"))) << qPrintable(ui->boxes[0].text);
}
