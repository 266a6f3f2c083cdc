// The working copy of a revision on a profile disk that refuses it (full to a few KiB, full to
// the last byte, read-only): a load is refused with the cause and never starts the document on
// its blank, a save stores nothing, and the revision stays as it was. What copies killed while
// writing a working copy leave goes at the next start.
#include "ZelDataPeer.h"
#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaDemoBlanks.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelException.h"
#include "support/ZelProfileDisk.h"
#include "support/ZelTestFiles.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

const QString TP = QStringLiteral("ТП");

// A type on the route card and one document whose revision 0.0 holds a route card of noisy
// operations, saved on the usual disk.
class WorkingCopy : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
                               "COMMIT;\n"));
        TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(ZelRouteCardBlankXml()));
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) "
                               "SELECT 'ТП', BNK_ID, 1, 1 FROM BLANK;\nCOMMIT;\n"));
        const TZelDBDocument docs(Conn.get(), usual.path());
        Key = docs.AddDocument(QStringLiteral("ТП-5"), TP, QStringLiteral("Вал"));
        TZelDocCore doc;
        ZelFillNoisyRouteCard(doc);
        Records = int(doc.Records().size());
        ASSERT_TRUE(docs.SaveRevision(File, doc, QStringLiteral("По умолчанию"), Key));
    }
    QString Stored() const { return ZelStoredRevisions(*Conn, Key); }

    QTemporaryDir usual;
    qint64 Key = 0;
    qint64 File = 0;
    int Records = 0;
};

// The process has come to a stop (a stop signal takes effect some time after it is sent).
bool stopped(qint64 pid)
{
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::usleep(200)) {
        const QByteArray stat = ZelReadTestFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype end = stat.lastIndexOf(')');
        if (end > 0 && stat.mid(end + 2, 1) == "T")
            return true;
    }
    return false;
}

class WorkingCopyOnDisk : public WorkingCopy, public testing::WithParamInterface<TZelDiskState>
{
};

} // namespace

// The revision's bytes cannot be written where a load puts them: the load says so with the
// checked writer's words, the document stays as it was (never the blank, which a save would
// store over the revision), a save is refused the same way, and nothing is left behind. Once the
// disk has room again the revision loads whole.
TEST_P(WorkingCopyOnDisk, ALoadIsRefusedWithTheCauseAndNoSaveTouchesTheRevision)
{
    const TZelDiskState state = GetParam();
    TZelSmallFileSystem fs;
    QString reason;
    if (!fs.Mount(256, reason))
        GTEST_SKIP() << reason.toStdString();
    const TZelDBDocument docs(Conn.get(), fs.Path());
    ASSERT_TRUE(QDir().mkpath(fs.Path(QStringLiteral("DOC"))));
    const QString before = Stored();
    ASSERT_TRUE(ZelBreakDisk(fs, state));
    const QStringList left = QDir(fs.Path(QStringLiteral("DOC"))).entryList(QDir::Files | QDir::Hidden);

    const QString uuid = ZelReadText(*Conn, QStringLiteral("select FILE_UUID from DOC_FILES where FILE_UK = %1").arg(File));
    const QString expected = QStringLiteral("Не удалось записать файл \"%1\": %2!")
                                 .arg(docs.WorkingFile(uuid), ZelDiskCause(state));
    TZelDocCore doc;
    EXPECT_EQ(ZelCaughtMessage([&] { docs.LoadDocument(TP, doc, File); }), expected);
    EXPECT_TRUE(doc.Records().empty());
    EXPECT_EQ(doc.Blank().ID(), QString());

    // Into the same revision and into a new one: refused, the rows and the file as they were.
    TZelDocCore other;
    ZelFillNoisyRouteCard(other, 3);
    qint64 same = File;
    EXPECT_EQ(ZelCaughtMessage([&] { docs.SaveRevision(same, other, QString(), Key); }), expected);
    qint64 fresh = 0;
    EXPECT_TRUE(ZelCaughtMessage([&] { docs.SaveRevision(fresh, other, QString(), Key); })
                    .startsWith(QStringLiteral("Не удалось записать файл \"")));
    EXPECT_EQ(same, File);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(QDir(fs.Path(QStringLiteral("DOC"))).entryList(QDir::Files | QDir::Hidden), left);

    ASSERT_TRUE(ZelMendDisk(fs, state));
    ASSERT_TRUE(docs.LoadDocument(TP, doc, File));
    EXPECT_EQ(int(doc.Records().size()), Records);
    EXPECT_TRUE(QDir(fs.Path(QStringLiteral("DOC"))).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
}

// A profile that is read-only before any document was opened has no working folder either.
TEST_F(WorkingCopy, AWorkingFolderThatCannotBeMadeIsRefusedWithTheCause)
{
    TZelSmallFileSystem fs;
    QString reason;
    if (!fs.Mount(256, reason))
        GTEST_SKIP() << reason.toStdString();
    ASSERT_TRUE(fs.MakeReadOnly());
    const TZelDBDocument docs(Conn.get(), fs.Path());
    const QString uuid = ZelReadText(*Conn, QStringLiteral("select FILE_UUID from DOC_FILES where FILE_UK = %1").arg(File));
    TZelDocCore doc;
    EXPECT_EQ(ZelCaughtMessage([&] { docs.LoadDocument(TP, doc, File); }),
              QStringLiteral("Не удалось записать файл \"%1\": файловая система доступна только для чтения!")
                  .arg(docs.WorkingFile(uuid)));
    EXPECT_TRUE(doc.Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Disks, WorkingCopyOnDisk,
                         testing::Values(TZelDiskState::FewKiB, TZelDiskState::NoByte, TZelDiskState::ReadOnly),
                         [](const testing::TestParamInfo<TZelDiskState> &info) {
                             return std::string(ZelDiskStateName(info.param));
                         });

// A copy stopped dead while its save writes the working copy (a real process, killed while the
// writer's temporary stands) leaves that temporary; the start-up clean-up takes it, and its lock
// and working file, but never the temporary of a save that runs now, nor a file of another kind.
TEST_F(WorkingCopy, TheTemporaryOfASaveKilledMidwayGoesAtTheNextStart)
{
    const QDir folder(usual.filePath(QStringLiteral("DOC")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZEL_PEER_WORK_DIR"), usual.path());
    const QRegularExpression temporary(QStringLiteral("^\\.[0-9A-Fa-f-]{36}\\.zip\\.[0-9a-f]+\\.tmp$"));
    auto temporaries = [&] {
        QStringList found;
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            if (temporary.match(name).hasMatch())
                found << name;
        return found;
    };

    TZelDataPeer saver(QStringLiteral(ZEL_DATA_PEER),
                       {QStringLiteral("saveloop"), Db->Path(), QString::number(Key), QString::number(File),
                        QStringLiteral("-")},
                       environment);
    ASSERT_EQ(saver.ReadLine(), QStringLiteral("READY"));
    saver.Go();
    // Stopped first, so that the temporary seen is still there when the kill lands.
    const qint64 pid = saver.Process().processId();
    QStringList caught;
    for (QDeadlineTimer deadline(60000); caught.isEmpty() && !deadline.hasExpired();) {
        if (temporaries().isEmpty())
            continue;
        ::kill(pid_t(pid), SIGSTOP);
        ASSERT_TRUE(stopped(pid));
        caught = temporaries();
        if (caught.isEmpty())
            ::kill(pid_t(pid), SIGCONT);
    }
    ASSERT_FALSE(caught.isEmpty()) << "the saving copy never showed a temporary";
    saver.Kill();
    ASSERT_EQ(temporaries(), caught);

    // A file of another kind, and a save of another revision that runs now.
    const QString foreign = folder.filePath(QStringLiteral(".notes.zip.1a2b.tmp"));
    ZelWriteTestFile(foreign, "x");
    const QString running = folder.filePath(QStringLiteral("33333333-3333-3333-3333-333333333333.zip"));
    TZelDataPeer live(QStringLiteral(ZEL_DATA_PEER),
                      {QStringLiteral("holdfile"), Db->Path(), running, QStringLiteral("0"), QStringLiteral("-")});
    ASSERT_EQ(live.ReadLine(), QStringLiteral("READY"));
    const QString runningTemporary = folder.filePath(QStringLiteral(".33333333-3333-3333-3333-333333333333.zip.5c0ffee.tmp"));
    ZelWriteTestFile(runningTemporary, "PK");

    TZelDBDocument(Conn.get(), usual.path()).RemoveStaleWorkingFiles();
    EXPECT_TRUE(temporaries() == QStringList{QFileInfo(runningTemporary).fileName()}) << temporaries().join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.lock")}, QDir::Files).size() == 1);
    EXPECT_TRUE(live.Finish());
}
