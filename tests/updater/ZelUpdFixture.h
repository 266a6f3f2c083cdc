#pragma once
// A program folder of the update utility in a temporary folder: its database (a fresh copy of
// the schema), the main program's settings with the key the test signs its packages with, the
// description file and the packages in "Repository".
#include "foundation/ZelConf.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelFakeUi.h"
#include "support/ZelTestFiles.h"
#include "support/ZelTinyHttpServer.h"
#include "tests/support/db/ZelTestDatabase.h"
#include "updater/ZelOrvaUpdForm.h"
#include "updater/ZelOrvaUpdKernel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <sodium.h>
#include <zip.h>

// Waits for a file another process writes; true when it appeared, complete, in time.
inline bool ZelWaitForFile(const QString &path, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!QFileInfo::exists(path) || ZelReadTestFile(path).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Processes whose program file lies in the folder (a program, its old copy, the replacer).
inline QList<qint64> ZelFolderProcesses(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget().startsWith(folder))
            pids << pid;
    }
    return pids;
}

// Seen gone twice in a row, so that a hand-over in flight is not taken for the end.
inline bool ZelWaitForFolderProcessesToEnd(const QString &folder, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    for (int quiet = 0; quiet < 2;) {
        if (deadline.hasExpired())
            return false;
        quiet = ZelFolderProcesses(folder).isEmpty() ? quiet + 1 : 0;
        QThread::msleep(300);
    }
    return true;
}

// The environment of a start without a desktop session: no runtime folder is set, and the
// temporary folder is the given one (so that the folder made for it is the test's own).
inline QProcessEnvironment ZelWithoutSession(QProcessEnvironment environment, const QString &temporary)
{
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temporary);
    return environment;
}

class ZelUpdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TZelTestDatabase>();
        ASSERT_TRUE(QDir().mkpath(path("Database")));
        ASSERT_TRUE(QDir().mkpath(path("Repository")));
        ResetDatabase();
        std::tie(publicKey, secret) = ZelNewUpdateKeyPair();
        TZelConfigFile config;
        config.WriteString("Updates", "PublicKey", QString::fromLatin1(publicKey.toBase64()));
        config.WriteString("Connection", "UserName", TZelTestDatabase::UserName());
        ASSERT_TRUE(QDir().mkpath(path("AppData/Roaming/ZelORVA")));
        config.SaveToFile(path("AppData/Roaming/ZelORVA/ZelORVA.cfg"));
    }

    // A path in the program folder; the folder itself, with its "/", without one.
    QString path(const QString &relative = {}) const
    {
        return relative.isEmpty() ? program.path() + u'/' : program.filePath(relative);
    }
    QString databaseFile() const { return path("Database/ORVA.FDB"); }
    // The database as the schema makes it.
    void ResetDatabase()
    {
        QFile::remove(databaseFile());
        ASSERT_TRUE(QFile::copy(db->Path(), databaseFile()));
        QFile::setPermissions(databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    }
    void RunSql(const QString &script)
    {
        auto connection = TZelTestDatabase::ConnectTo(databaseFile());
        TZelSqlScript(connection.get()).Execute(script);
    }
    // UPD_ID of the rows that count (UPD_USR = 0), oldest first.
    QStringList Recorded()
    {
        auto connection = TZelTestDatabase::ConnectTo(databaseFile());
        TZelDbOperation op(connection.get(), TZelTransaction::Reading);
        op.Query().SetSQL("select UPD_ID from UPDATES where UPD_USR = 0 order by UPD_UK");
        QStringList names;
        for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
            names << op.Query().Fields(0).AsString();
        return names;
    }

    void WriteList(const QByteArray &text) { ZelWriteTestFile(path("Repository/updates.txt"), text); }
    static QByteArray RecordScript()
    {
        return "insert into UPDATES (UPD_ID, UPD_USR) values ('#updname#', 0);\n";
    }
    // A package signed with the installation's key, beside the description.
    void WritePackage(const QString &name, QList<TZelTestZipEntry> entries = {}, bool withScript = true)
    {
        if (withScript)
            entries.append({"upd.sql", RecordScript()});
        ZelWriteTestZip(path("Repository/" + name), entries);
        ZelSignUpdateArchive(path("Repository/" + name), secret);
    }
    // Signed by hand, for names the signing tool refuses to sign: a valid signature over them.
    void WriteHandSignedPackage(const QString &name, const QList<TZelTestZipEntry> &entries)
    {
        QByteArray manifest;
        for (const TZelTestZipEntry &e : entries) {
            QByteArray hash(crypto_hash_sha256_BYTES, Qt::Uninitialized);
            crypto_hash_sha256(reinterpret_cast<unsigned char *>(hash.data()),
                               reinterpret_cast<const unsigned char *>(e.data.constData()), quint64(e.data.size()));
            manifest += hash.toHex() + "  " + e.name + "\n";
        }
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(manifest.constData()), quint64(manifest.size()),
                             reinterpret_cast<const unsigned char *>(secret.constData()));
        ZelWriteTestZip(path("Repository/" + name),
                        entries + QList<TZelTestZipEntry>{{ZelUpdateManifestName, manifest},
                                                          {ZelUpdateSignatureName, signature}});
    }
    // A program of the folder that writes "started <argument count>" into started-<name>.
    void WriteProgram(const QString &name = "prog")
    {
        const QByteArray marker = path("started-" + name).toUtf8();
        ZelWriteTestFile(path(name),
                         "#!/bin/sh\necho \"started $#\" > \"" + marker + ".part\"; mv \"" + marker + ".part\" \""
                             + marker + "\"\n",
                         true);
    }
    bool WaitForStart(const QString &name = "prog") { return ZelWaitForFile(path("started-" + name)); }
    QStringList UpdatesEntries() const
    {
        return QDir(path("Updates")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<TZelOrvaUpdKernel> NewKernel(const QStringList &arguments = {})
    {
        auto kernel = std::make_unique<TZelOrvaUpdKernel>(
            nullptr, TZelOrvaUpdSetup{path(), path("orvaupd"), QStringList{path("orvaupd")} + arguments});
        QObject::connect(kernel->Form, &TZelOrvaUpdForm::StatusShown, [this](const QString &s) { statuses << s; });
        return kernel;
    }
    // One whole run after the single-instance check; the times the channel was released.
    int Run(TZelOrvaUpdKernel &kernel)
    {
        int released = 0;
        ZelOrvaUpdRun(kernel, [&released] { ++released; });
        return released;
    }
    int Run(const QStringList &arguments = {})
    {
        auto kernel = NewKernel(arguments);
        return Run(*kernel);
    }

    TZelFakeUiScope ui;
    QTemporaryDir program;
    std::unique_ptr<TZelTestDatabase> db;
    QByteArray publicKey;
    QByteArray secret;
    QStringList statuses;
};

// Replaces one entry of a zip, keeping the others (the manifest and the signature among them).
inline void ZelReplaceZipEntry(const QString &archive, const QByteArray &name, const QByteArray &data)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    void *copy = malloc(size_t(data.size()) + 1);
    memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(data.size()), 1);
    ASSERT_GE(zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(zip), 0);
}
