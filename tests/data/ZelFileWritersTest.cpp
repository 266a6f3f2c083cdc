// Every writer of a file that must survive, on a real full disk and a read-only file system:
// the old file stays byte for byte and the message names the file and the cause in Russian.
#include "document/ZelZipContainer.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelDbUpdates.h"
#include "kernel/ZelSecrets.h"
#include "kernel/ZelSiteUpdates.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelSmallFileSystem.h"
#include "support/ZelTestFiles.h"
#include "support/ZelTinyHttpServer.h"
#include "support/db/ZelTestDatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Larger than a page, so that even a file system with a few bytes left refuses it.
const QByteArray kBig = QByteArray("new content of the file\n").repeated(1000);

struct TWriter
{
    const char *name;
    const char *file; // the file written, in the folder
    // Writes the file on the file system; outside: a folder on the usual disk for what the
    // writer reads. The message of the failure, empty when there was none.
    std::function<QString(TZelSmallFileSystem &fs, const QString &outside)> write;
};

QString Caught(const std::function<void()> &write)
{
    try {
        write();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QString();
}

const TWriter kWriters[] = {
    {"Settings", "ZelORVA.cfg",
     [](TZelSmallFileSystem &fs, const QString &) {
         return Caught([&] {
             TZelConfigFile config;
             config.WriteString("Connect", "Database", QString::fromLatin1(kBig));
             config.SaveToFile(fs.Path("ZelORVA.cfg"));
         });
     }},
    {"XmlExport", "книга.zip",
     [](TZelSmallFileSystem &fs, const QString &) {
         return Caught([&] { ZelWriteZipFile(fs.Path("книга.zip"), {{QStringLiteral("doc.xml"), kBig}}); });
     }},
    {"Secrets", "ZelORVA.secrets",
     [](TZelSmallFileSystem &fs, const QString &) {
         return Caught([&] {
             TZelSecrets secrets(fs.Path("ZelORVA.secrets"));
             secrets.SetLoginPassword(QString::fromLatin1(kBig));
             secrets.Save();
         });
     }},
    {"StoredUpdateCounter", "orva.upd",
     [](TZelSmallFileSystem &fs, const QString &) {
         return Caught([&] { ZelAddAppliedUpdateName(fs.Path("orva.upd"), QString::fromLatin1(kBig)); });
     }},
    {"SiteDownload", "update.zip",
     [](TZelSmallFileSystem &fs, const QString &) {
         TZelTinyHttpServer http;
         http.bodies["/update.zip"] = kBig;
         return Caught([&] { ZelHttpDownload(http.url("/update.zip"), fs.Path("update.zip"), TZelHttpLimits{}); });
     }},
    {"ScriptJournal", "orvaupd.journal",
     [](TZelSmallFileSystem &fs, const QString &) {
         TZelTestDatabase db;
         const std::unique_ptr<TZelConnection> connection = db.Connect();
         return Caught([&] {
             ZelRunPackageScript(connection.get(), QStringLiteral("select 1 from rdb$database;"),
                                 QString::fromLatin1(kBig), fs.Path("orvaupd.journal"));
         });
     }},
    // The unpacker resolves the folder's real path, so it runs where the file system is mounted.
    {"UpdateUnpacker", "program.bin",
     [](TZelSmallFileSystem &fs, const QString &outside) {
         const QString archive = outside + "/package.zip";
         ZelWriteTestZip(archive, {{"program.bin", kBig}});
         const QString said = outside + "/said.txt";
         fs.Run(QStringLiteral("'%1' '%2' . > '%3'").arg(ZEL_UNZIP_PEER, archive, said));
         return QString::fromUtf8(ZelReadTestFile(said)).replace(fs.InsidePath(), fs.Path());
     }},
};

enum class TTarget { FullDisk, ReadOnly };

class ZelFileWriters : public testing::TestWithParam<std::tuple<int, TTarget>>
{
};

TEST_P(ZelFileWriters, KeepTheOldFileAndSayWhyInRussian)
{
    const TWriter &writer = kWriters[std::get<0>(GetParam())];
    const TTarget target = std::get<1>(GetParam());
    TZelSmallFileSystem fs;
    QString reason;
    if (!fs.Mount(256, reason))
        GTEST_SKIP() << reason.toStdString();
    QTemporaryDir outside;
    const QString file = fs.Path(QString::fromUtf8(writer.file));
    const QByteArray old = QByteArray("old bytes of the file\n").repeated(100);
    ZelWriteTestFile(file, old);
    ASSERT_TRUE(target == TTarget::FullDisk ? fs.Fill() : fs.MakeReadOnly());
    const QStringList before = QDir(fs.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const QString message = writer.write(fs, outside.path());
    const QString cause = target == TTarget::FullDisk ? QStringLiteral("на диске нет места")
                                                      : QStringLiteral("файловая система доступна только для чтения");
    EXPECT_EQ(message, QStringLiteral("Не удалось записать файл \"%1\": %2!").arg(file, cause));
    EXPECT_EQ(ZelReadTestFile(file), old);
    EXPECT_EQ(QDir(fs.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

INSTANTIATE_TEST_SUITE_P(Writers, ZelFileWriters,
                         testing::Combine(testing::Range(0, int(std::size(kWriters))),
                                          testing::Values(TTarget::FullDisk, TTarget::ReadOnly)),
                         [](const testing::TestParamInfo<std::tuple<int, TTarget>> &info) {
                             return std::string(kWriters[std::get<0>(info.param)].name)
                                    + (std::get<1>(info.param) == TTarget::FullDisk ? "OnAFullDisk" : "OnReadOnly");
                         });

} // namespace
