// The built main program in a program folder of its own: a stored update that brings a new image
// of it is swapped in by the replacer the program carries.
#include "tests/updater/ZelUpdFixture.h"

#include "foundation/ZelReplacer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <functional>

namespace {

class ZelProgramReplacerTest : public ZelUpdTest
{
protected:
    void SetUp() override
    {
#ifndef Q_OS_LINUX
        GTEST_SKIP() << "watches the program's processes through /proc";
#endif
        ZelUpdTest::SetUp();
        ZelWriteTestFile(path("orva"), ZelReadTestFile(ZEL_ORVA), true);
        ASSERT_TRUE(QFile::link(ZEL_FIREBIRD_ROOT, path("firebird")));
    }
    void TearDown() override
    {
        for (qint64 pid : ZelFolderProcesses(path()))
            ::kill(pid_t(pid), SIGKILL);
        ZelUpdTest::TearDown();
    }
    // The program asks for the drawing standard's font in a box that would hold the start: a
    // font of the system is offered under that family for the program's run.
    QProcessEnvironment WithRequiredFont() const
    {
        const QString font = output.filePath("fonts/gost.ttf");
        QDir().mkpath(output.filePath("fonts"));
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), font);
        const QString conf = output.filePath("fonts.conf");
        ZelWriteTestFile(conf, QString("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                       "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                       "<dir>%1</dir>\n<cachedir>%2</cachedir>\n"
                                       "<match target=\"scan\"><test name=\"file\"><string>%3</string></test>"
                                       "<edit name=\"family\" mode=\"assign_replace\"><string>Gost Type AU</string>"
                                       "</edit></match>\n</fontconfig>\n")
                                   .arg(output.filePath("fonts"), output.filePath("fontcache"), font)
                                   .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FONTCONFIG_FILE", conf);
        return environment;
    }
    void StartOrva(QProcess &orva, bool withoutSession = false)
    {
        orva.setStandardOutputFile(output.filePath("out.txt"));
        orva.setStandardErrorFile(output.filePath("err.txt"));
        QDir().mkpath(output.filePath("tmp"));
        orva.setProcessEnvironment(withoutSession ? ZelWithoutSession(WithRequiredFont(), output.filePath("tmp"))
                                                  : WithRequiredFont());
        orva.start(path("orva"), QStringList{});
    }
    void StoreUpdate(const QString &name, const QList<TZelTestZipEntry> &entries)
    {
        const QString archive = path("Repository/" + name);
        ZelWriteTestZip(archive, entries);
        ZelSignUpdateArchive(archive, secret);
        auto connection = TZelTestDatabase::ConnectTo(databaseFile());
        TZelDbOperation op(connection.get(), TZelTransaction::Writing);
        op.Query().SetSQL("insert into UPDATES (UPD_ID, APP_ID, UPD_USR, UPD_FILE) values (:ID, '', 0, :FILE)");
        op.Query().ParamByName("ID").SetAsString(name);
        op.Query().ParamByName("FILE").SetAsBlob(ZelReadTestFile(archive));
        op.Query().ExecSQL();
        op.Commit();
    }

    QTemporaryDir output;
};

// The program unpacks the replacer from its own resource; the replacer swaps the new image in and
// starts it.
TEST_F(ZelProgramReplacerTest, NewImageFromAStoredUpdateIsSwappedInAndStarted)
{
    const QByteArray marker = path("started-new").toUtf8();
    const QByteArray image = "#!/bin/sh\necho \"new $#\" > \"" + marker + ".part\"; mv \"" + marker + ".part\" \""
                             + marker + "\"\n";
    StoreUpdate("image.zip", {{"orva_", image}});

    QProcess orva;
    StartOrva(orva);
    ASSERT_TRUE(orva.waitForStarted(10000));
    const bool started = ZelWaitForFile(path("started-new"), 60000);
    const std::string errors = ZelReadTestFile(output.filePath("err.txt")).toStdString();
    ASSERT_TRUE(started) << errors;
    EXPECT_EQ(ZelReadTestFile(path("started-new")), "new 0\n");
    ASSERT_TRUE(ZelWaitForFolderProcessesToEnd(path()));
    EXPECT_EQ(ZelReadTestFile(path("orva")), image);
    EXPECT_FALSE(QFileInfo::exists(path("orva_")));
    EXPECT_FALSE(QFileInfo::exists(path("old_orva")));
    const QFileInfo replacer(path(ZelReplacerFileName()));
    EXPECT_TRUE(replacer.isFile() && replacer.isExecutable());
    EXPECT_FALSE(QFileInfo::exists(path("exeswap.zip")));
}

// Started without a desktop session, the program says nothing about a runtime folder.
TEST_F(ZelProgramReplacerTest, WithoutASessionStartsWithoutARuntimeFolderWarning)
{
    const QByteArray marker = path("started-new").toUtf8();
    StoreUpdate("image.zip", {{"orva_", "#!/bin/sh\necho new > \"" + marker + "\"\n"}});
    QProcess orva;
    StartOrva(orva, true);
    ASSERT_TRUE(orva.waitForFinished(60000));
    const QByteArray errors = ZelReadTestFile(output.filePath("err.txt"));
    EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("QStandardPaths")) << errors.toStdString();
    EXPECT_TRUE(ZelWaitForFile(path("started-new"), 60000)) << errors.toStdString();
    EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path()));
}

// A signal while the start window shows "Запуск..." before the hand-over: the program ends and
// starts no replacer; the new image waits beside it, and the next start installs it although its
// update is recorded already.
class ZelProgramReplacerSignal : public ZelProgramReplacerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ZelProgramReplacerSignal, SignalBeforeTheHandOverStartsNothing)
{
    const QByteArray marker = path("started-new").toUtf8();
    const QByteArray image = "#!/bin/sh\necho new > \"" + marker + "\"\n";
    StoreUpdate("image.zip", {{"orva_", image}});
    const QByteArray program = ZelReadTestFile(path("orva"));

    QProcess orva;
    StartOrva(orva);
    ASSERT_TRUE(orva.waitForStarted(10000));
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(path("orva_")) && !deadline.hasExpired() && orva.state() == QProcess::Running)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(path("orva_"))) << ZelReadTestFile(output.filePath("err.txt")).toStdString();
    QThread::msleep(100); // the new image is in; the hand-over waits for the start window
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(orva.processId()), GetParam()), 0);
    ASSERT_TRUE(orva.waitForFinished(10000));
    EXPECT_EQ(orva.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path(), int(10000 - t.elapsed()))) << "still running 10 s later";
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(path("started-new")));
    EXPECT_EQ(ZelReadTestFile(path("orva")), program);
    EXPECT_EQ(ZelReadTestFile(path("orva_")), image);

    QProcess again;
    StartOrva(again);
    ASSERT_TRUE(again.waitForStarted(10000));
    const bool started = ZelWaitForFile(path("started-new"), 60000);
    ASSERT_TRUE(started) << ZelReadTestFile(output.filePath("err.txt")).toStdString();
    EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path()));
    EXPECT_EQ(ZelReadTestFile(path("orva")), image);
    EXPECT_FALSE(QFileInfo::exists(path("orva_")));
}

// A new image waits beside the program since its update was applied (the hand-over did not come);
// at the next start only the image the update recorded is handed over. One cut short, emptied or
// swapped for another program's image, or one whose record is gone or damaged, is removed, the
// log says why, and the program starts as it is.
TEST_F(ZelProgramReplacerTest, OnlyTheWholeWaitingImageIsHandedOverAtTheNextStart)
{
    const QByteArray marker = path("started-new").toUtf8();
    const QByteArray image = "#!/bin/sh\necho \"new $#\" > \"" + marker + ".part\"; mv \"" + marker + ".part\" \""
                             + marker + "\"\n";
    const QString archive = path("Repository/image.zip");
    ZelWriteTestZip(archive, {{"orva_", image}});
    ZelSignUpdateArchive(archive, secret);
    const QByteArray program = ZelReadTestFile(path("orva"));
    const QByteArray another = ZelReadTestFile(ZEL_ORVAUPD);
    const QString pending = path("orva_");
    const QString record = ZelWaitingImageRecordName(pending);
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        const char *reason; // none: handed over
    } cases[] = {
        {"truncated", [&] { ZelWriteTestFile(pending, image.left(image.size() / 2), true); },
         "в нём %1 байт, а обновление записало %2"},
        {"empty", [&] { ZelWriteTestFile(pending, {}, true); }, "в нём 0 байт, а обновление записало %2"},
        {"another program's image", [&] { ZelWriteTestFile(pending, another, true); }, "в нём %3 байт, а обновление записало %2"},
        {"record missing", [&] { QFile::remove(record); }, "обновление не оставило записи о нём"},
        {"record damaged", [&] { ZelWriteTestFile(record, "not a record\n"); }, "запись о нём повреждена"},
        {"whole", [] {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("started-new"));
        // As the start that applied the update left it.
        ZelUnpackUpdateArchive(archive, path(), publicKey, {}, ZelDefaultMaxUpdateArchiveBytes, "orva_");
        c.damage();

        QProcess orva;
        StartOrva(orva);
        ASSERT_TRUE(orva.waitForStarted(10000));
        if (!c.reason) {
            const bool started = ZelWaitForFile(path("started-new"), 60000);
            ASSERT_TRUE(started) << ZelReadTestFile(output.filePath("err.txt")).toStdString();
            EXPECT_EQ(ZelReadTestFile(path("started-new")), "new 0\n");
            EXPECT_TRUE(orva.waitForFinished(30000));
            EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path()));
            EXPECT_EQ(ZelReadTestFile(path("orva")), image);
            EXPECT_FALSE(QFileInfo::exists(pending));
            continue;
        }
        const QString reason = QString::fromUtf8(c.reason)
                                   .replace("%1", QString::number(image.size() / 2))
                                   .replace("%2", QString::number(image.size()))
                                   .replace("%3", QString::number(another.size()));
        const QString said = QString::fromUtf8("Новый образ программы \"%1\" не установлен и удалён: %2").arg(pending, reason);
        QDeadlineTimer deadline(60000);
        while (!QString::fromUtf8(ZelReadTestFile(output.filePath("err.txt"))).contains(said) && !deadline.hasExpired()
               && orva.state() == QProcess::Running)
            QThread::msleep(20);
        const QString errors = QString::fromUtf8(ZelReadTestFile(output.filePath("err.txt")));
        EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pending));
        EXPECT_FALSE(QFileInfo::exists(record));
        // The program goes on as it is: no hand-over, the same file, still running.
        QThread::msleep(1000);
        EXPECT_EQ(orva.state(), QProcess::Running);
        EXPECT_FALSE(QFileInfo::exists(path("started-new")));
        EXPECT_FALSE(QFileInfo::exists(path(ZelReplacerFileName())) && QFileInfo::exists(path("old_orva")));
        EXPECT_EQ(ZelReadTestFile(path("orva")), program);
        ::kill(pid_t(orva.processId()), SIGTERM);
        EXPECT_TRUE(orva.waitForFinished(30000));
        EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path()));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ZelProgramReplacerSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(info.param == SIGTERM ? "Term" : "Hup"); });

} // namespace
