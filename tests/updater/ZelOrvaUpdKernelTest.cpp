#include "tests/updater/ZelUpdFixture.h"

#include "foundation/ZelReplacer.h"
#include "kernel/ZelSiteUpdates.h"
#include "support/ZelTrickleHttpServer.h"

#include <QLabel>
#include <QProcess>

namespace {

const QString kFailed = QString::fromUtf8(" - ошибка установки!");

TEST(UpdaterText, RunValueIsTheFirstArgumentBeginningWithLowerCaseA)
{
    const QList<QPair<QStringList, QString>> cases = {
        {{"orvaupd", "-aorva"}, "orva"},
        {{"orvaupd", "-x", "-aone", "-atwo"}, "one"},
        {{"orvaupd", "-Aorva"}, ""},
        {{"-aitself"}, ""},
        {{"orvaupd", "-a"}, ""},
    };
    for (const auto &[arguments, value] : cases)
        EXPECT_EQ(ZelOrvaUpdRunValue(arguments), value) << arguments.join(' ').toStdString();
}

TEST(UpdaterText, BareNamesAreLettersDigitsDotsUnderscoresAndDashes)
{
    for (const char *name : {"upd-2026.03_01.zip", "orva", "Обновление1.zip", "-a.zip"})
        EXPECT_TRUE(ZelIsBarePackageName(QString::fromUtf8(name))) << name;
    for (const char *name : {"", ".", "..", "../x.zip", "a/b.zip", "a\\b.zip", "/etc/passwd", "a b.zip", "a;rm.zip",
                             "a\tb", "x\n"})
        EXPECT_FALSE(ZelIsBarePackageName(QString::fromUtf8(name))) << name;
}

TEST(UpdaterText, PlaceholdersAreFilledInOnePassOverTheScript)
{
    struct Case
    {
        const char *script;
        const char *path;
        const char *name;
        const char *filled;
    };
    const Case cases[] = {
        {"x '#updpath#a' '#updpath#b' '#updname#'", "/p/Updates/", "u1.zip", "x '/p/Updates/a' '/p/Updates/b' 'u1.zip'"},
        {"no placeholders", "/p/", "n", "no placeholders"},
        {"##updpath##updname#", "P", "N", "#PN"},
        {"#updpat #updname", "P", "N", "#updpat #updname"},
        // A value that holds a placeholder is not filled again.
        {"'#updpath#' '#updname#'", "/x/#updname#/", "#updpath#", "'/x/#updname#/' '#updpath#'"},
        {"", "P", "N", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelFillUpdateScript(QString::fromUtf8(c.script), QString::fromUtf8(c.path), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.filled))
            << c.script;
}

TEST_F(ZelUpdTest, WindowTakesThePictureSizeAndStartsWithDots)
{
    auto kernel = NewKernel();
    EXPECT_EQ(kernel->Form->size(), QSize(279, 115));
    EXPECT_EQ(kernel->Form->Image->pixmap().size(), QSize(279, 115));
    EXPECT_EQ(kernel->Form->Status(), "...");
    EXPECT_TRUE(kernel->Form->BuildLabel->text().startsWith(QString::fromUtf8("Сборка: ")));
    EXPECT_TRUE(kernel->Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(kernel->Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(kernel->Form->StatusLabel->geometry().bottom(), 114);
    EXPECT_EQ(kernel->Form->StatusLabel->width(), 279);
}

// However long, the status is readable whole inside the window: wrapped on two lines, in a
// smaller font only where two lines of the usual one are not enough.
TEST_F(ZelUpdTest, StatusLineShowsItsWholeText)
{
    auto kernel = NewKernel();
    QLabel *label = kernel->Form->StatusLabel;
    kernel->Form->SetStatus(QString::fromUtf8("Готово!"));
    const int usual = QFontInfo(label->font()).pixelSize();
    const int oneLine = label->height();
    const QString texts[] = {
        QString::fromUtf8("Загрузка описания обновлений - ошибка!"),
        QString::fromUtf8("Определение параметров БД"),
        QString::fromUtf8("orva-update-2026-03-01-full.zip - ошибка установки!"),
        QString::fromUtf8("orva-update-2026-03-01-full-with-every-blank-and-style.zip"),
        ZelScriptWaitStatus({QStringLiteral("PROCEDURE"), QStringLiteral("ZEL_CLEAN_GONE_ATTACHMENTS"), 30, 30}),
        ZelProgramRefusal(QStringLiteral("/home/technolog/ORVA/program/orva")),
        QString::fromUtf8("Готово!"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        kernel->Form->SetStatus(text);
        const QFontMetrics metrics(label->font());
        const QRect drawn = metrics.boundingRect(label->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        EXPECT_TRUE(label->contentsRect().contains(drawn)) << drawn.width() << "x" << drawn.height();
        EXPECT_LT(drawn.height(), 3 * metrics.lineSpacing()); // two lines at most
        EXPECT_TRUE(kernel->Form->rect().contains(label->geometry()));
        EXPECT_EQ(label->geometry().bottom(), kernel->Form->height() - 1);
        EXPECT_EQ(label->width(), kernel->Form->width());
        EXPECT_GE(QFontInfo(label->font()).pixelSize(), 7);
    }
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), usual); // a short text keeps the usual font
    EXPECT_EQ(label->height(), oneLine);
}

struct PendingCase
{
    const char *name;
    const char *list;
    QStringList before; // rows already there; "name:user" for a row of a user
    QStringList apps;
    QStringList installed;
};

TEST_F(ZelUpdTest, PendingPackagesFollowTheNewestRecordedOneAndTheProgramCodes)
{
    for (const char *name : {"a.zip", "b.zip", "c.zip"})
        WritePackage(name);
    const PendingCase cases[] = {
        {"no row", "a.zip\nb.zip\n", {}, {}, {"a.zip", "b.zip"}},
        {"unknown id", "a.zip\nb.zip\n", {"old.zip"}, {}, {"a.zip", "b.zip"}},
        {"last item", "a.zip\nb.zip\n", {"a.zip", "b.zip"}, {}, {}},
        {"names differing in case", "A.ZIP\nb.zip\n", {"a.zip"}, {}, {"b.zip"}},
        {"rows of users do not count", "a.zip\nb.zip\nc.zip\n", {"a.zip", "c.zip:7"}, {}, {"b.zip", "c.zip"}},
        {"program codes", "a.zip -aORVA\nb.zip -aOTHER\nc.zip\n", {}, {"orva"}, {"a.zip", "c.zip"}},
        {"only unknown codes", "a.zip -aX\nb.zip -aY\n", {}, {"ORVA"}, {}},
    };
    for (const PendingCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetDatabase();
        QString script;
        for (const QString &row : c.before) {
            const QStringList parts = row.split(':');
            script += QString("insert into UPDATES (UPD_ID, UPD_USR) values ('%1', %2);\n")
                          .arg(parts[0], parts.value(1, "0"));
        }
        for (const QString &app : c.apps)
            script += QString("insert into APP (APP_ID) values ('%1');\n").arg(app);
        if (!script.isEmpty())
            RunSql(script);
        const QStringList before = Recorded();
        WriteList(c.list);
        statuses.clear();

        auto kernel = NewKernel();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(kernel->Connection, nullptr);
        EXPECT_EQ(Recorded().mid(before.size()), c.installed);
        EXPECT_TRUE(UpdatesEntries().isEmpty()) << UpdatesEntries().join(',').toStdString();
        EXPECT_FALSE(statuses.join('|').contains(kFailed)) << statuses.join('|').toStdString();
    }
}

TEST_F(ZelUpdTest, SkippedPackageStillShowsItsNameAndStepsAreShownInOrder)
{
    WritePackage("a.zip");
    WritePackage("c.zip");
    WriteList("a.zip\nb.zip -aOTHER\nc.zip\n");
    auto kernel = NewKernel();
    EXPECT_EQ(kernel->Prepare(), 1);
    EXPECT_EQ(statuses, QStringList({QString::fromUtf8("Подключение"), QString::fromUtf8("Проверка директории"),
                                     QString::fromUtf8("Определение параметров БД"),
                                     QString::fromUtf8("Поиск обновлений"), "a.zip", "b.zip", "c.zip"}));
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "c.zip"}));
    EXPECT_TRUE(QFileInfo(path(ZelReplacerFileName())).isExecutable()); // unpacked from the resource
}

TEST_F(ZelUpdTest, ScriptSeesItsFolderAndNameAndOtherFilesOfThePackageArrive)
{
    WritePackage("p1.zip", {{"upd.sql", "insert into APP (APP_ID, APP_NAME) values ('P', '#updpath#');\n"
                                        + RecordScript()},
                            {"Blanks/new.xml", "<Blank/>"}},
                 false);
    WriteList("p1.zip\n");
    auto kernel = NewKernel();
    EXPECT_EQ(kernel->Prepare(), 1);
    EXPECT_EQ(Recorded(), QStringList{"p1.zip"});
    auto connection = TZelTestDatabase::ConnectTo(databaseFile());
    TZelDbOperation op(connection.get(), TZelTransaction::Reading);
    op.Query().SetSQL("select APP_NAME from APP where APP_ID = 'P'");
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsString(), QDir::toNativeSeparators(path("Updates/")));
}

// A package that fails stops the loop: later ones are not applied on top of it, the folder is
// emptied and the program is still started.
TEST_F(ZelUpdTest, FailureInTheMiddleStopsTheLoopAndStillStartsTheProgram)
{
    WritePackage("a.zip");
    WritePackage("bad.zip", {{"orvaupd", "new copy"}});
    ZelReplaceZipEntry(path("Repository/bad.zip"), "upd.sql", "delete from UPDATES;\n");
    WritePackage("c.zip");
    WriteList("a.zip\nbad.zip\nc.zip\n");
    WriteProgram();

    EXPECT_EQ(Run({"-aprog"}), 0);
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(ZelReadTestFile(path("started-prog")), "started 0\n");
    EXPECT_EQ(Recorded(), QStringList{"a.zip"});
    EXPECT_TRUE(statuses.contains("bad.zip" + kFailed));
    EXPECT_FALSE(statuses.contains("c.zip"));
    EXPECT_EQ(statuses.last(), QString::fromUtf8("Запуск: prog"));
    EXPECT_TRUE(UpdatesEntries().isEmpty());
    EXPECT_EQ(ui->slept, 2000 + 2000); // the failure, then the start
}

// A script that records itself, makes and fills a table and then fails: the record goes
// although the table's commit took it along, the package after it is not applied, and the
// next run installs the package again (its script is safe to run again, as packages' are).
TEST_F(ZelUpdTest, AFailedScriptLeavesItsPackageUnrecordedAndTriedAgain)
{
    WritePackage("a.zip",
                 {{"upd.sql", RecordScript() + "recreate table T1 (I integer);\ninsert into T1 values (1);\n"
                                               "insert into T1 values ((select I from FAILS));\n"}},
                 false);
    WritePackage("b.zip");
    WriteList("a.zip\nb.zip\n");
    RunSql("create table FAILS (I integer);\ncommit;\ninsert into FAILS values (1);\ninsert into FAILS values (2);\n");
    // the insert from FAILS fails while FAILS holds two rows (a singleton subquery)
    EXPECT_EQ(NewKernel()->Prepare(), 1);
    EXPECT_TRUE(statuses.contains("a.zip" + kFailed));
    EXPECT_TRUE(Recorded().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("upd.inst")));

    RunSql("delete from FAILS where I = 2;\n");
    statuses.clear();
    EXPECT_EQ(NewKernel()->Prepare(), 1);
    EXPECT_FALSE(statuses.contains("a.zip" + kFailed));
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "b.zip"}));
}

// A run that was killed inside a script leaves its journal: the next run undoes the package's
// record, whether it was committed or not, and leaves other records alone.
TEST_F(ZelUpdTest, AnUnfinishedScriptOfAKilledRunIsUndoneAtTheNextRun)
{
    WritePackage("a.zip");
    WritePackage("b.zip");
    WriteList("a.zip\nb.zip\n");
    RunSql("insert into UPDATES (UPD_ID, UPD_USR) values ('a.zip', 0);\n");
    const auto key = [this] {
        auto c = TZelTestDatabase::ConnectTo(databaseFile());
        TZelDbOperation op(c.get(), TZelTransaction::Reading);
        op.Query().SetSQL("select max(UPD_UK) from UPDATES");
        op.Query().Open();
        return op.Query().Fields(0).AsLargeInt();
    };
    // as the killed run left it: b.zip's script had recorded it before the kill
    ZelWriteTestFile(path("upd.inst"), QByteArray::number(key()) + "\nb.zip\n");
    RunSql("insert into UPDATES (UPD_ID, UPD_USR) values ('b.zip', 0);\n");
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "b.zip"}));
    EXPECT_EQ(NewKernel()->Prepare(), 1);
    EXPECT_FALSE(QFileInfo::exists(path("upd.inst")));
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "b.zip"})); // b.zip installed again, once
    EXPECT_TRUE(statuses.contains("b.zip"));
    EXPECT_FALSE(statuses.contains("a.zip"));
}

struct RefusedCase
{
    const char *name;
    std::function<void()> make;
};

// Whatever is wrong with a package, nothing of it is written and its script does not run.
TEST_F(ZelUpdTest, TamperedUnsignedForeignAndEscapingPackagesAreRefusedWithNothingWritten)
{
    const QByteArray escape = "../escape.sql";
    const RefusedCase cases[] = {
        {"tampered", [this] {
             WritePackage("x.zip");
             ZelReplaceZipEntry(path("Repository/x.zip"), "upd.sql", "delete from APP;\n" + RecordScript());
         }},
        {"unsigned", [this] { ZelWriteTestZip(path("Repository/x.zip"), {{"upd.sql", RecordScript()}}); }},
        {"signed with another key", [this] {
             ZelWriteTestZip(path("Repository/x.zip"), {{"upd.sql", RecordScript()}});
             ZelSignUpdateArchive(path("Repository/x.zip"), ZelNewUpdateKeyPair().second);
         }},
        {"leaving its folder", [this, &escape] { WriteHandSignedPackage("x.zip", {{escape, RecordScript()}}); }},
        {"not an archive", [this] { ZelWriteTestFile(path("Repository/x.zip"), RecordScript()); }},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        WriteList("x.zip\n");
        statuses.clear();
        auto kernel = NewKernel();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(statuses.last(), "x.zip" + kFailed);
        EXPECT_TRUE(Recorded().isEmpty());
        EXPECT_TRUE(UpdatesEntries().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path("escape.sql")));
        EXPECT_FALSE(QFileInfo::exists(path("upd.sql")));
    }
}

TEST_F(ZelUpdTest, UnsafeOrMissingPackageNameFailsTheItem)
{
    ZelWriteTestFile(path("outside.zip"), "x");
    for (const char *list : {"../outside.zip\n", "missing.zip\n"}) {
        SCOPED_TRACE(list);
        WriteList(list);
        statuses.clear();
        auto kernel = NewKernel();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(statuses.last(), QString::fromLatin1(list).trimmed() + kFailed);
        EXPECT_TRUE(UpdatesEntries().isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(path("outside.zip")));
}

// The work folder that cannot be emptied could pass an old script for the package's own.
TEST_F(ZelUpdTest, WorkFolderThatCannotBeEmptiedFailsTheItemAndIsLeftAlone)
{
    QTemporaryDir elsewhere;
    ZelWriteTestFile(elsewhere.filePath("upd.sql"), "delete from APP;\n");
    ASSERT_TRUE(QFile::link(elsewhere.path(), path("Updates")));
    WritePackage("a.zip");
    WriteList("a.zip\n");
    auto kernel = NewKernel();
    EXPECT_EQ(kernel->Prepare(), 1);
    EXPECT_EQ(statuses.last(), "a.zip" + kFailed);
    EXPECT_TRUE(Recorded().isEmpty());
    EXPECT_EQ(ZelReadTestFile(elsewhere.filePath("upd.sql")), "delete from APP;\n");
}

TEST_F(ZelUpdTest, DescriptionAndPackagesComeOverHttpInAnyLetterCase)
{
    TZelTinyHttpServer http;
    for (const char *name : {"a.zip", "b.zip"}) {
        WritePackage(name);
        http.bodies.insert(QByteArray("/upd/") + name, ZelReadTestFile(path(QString("Repository/") + name)));
    }
    http.bodies.insert("/upd/list.txt", "a.zip\nb.zip\n");
    auto kernel = NewKernel();
    kernel->SiteUpdates = http.url("/upd/list.txt").replace("http", "HTTP");
    kernel->LoadSiteFile();
    ASSERT_EQ(kernel->SiteFile->Count(), 2);
    EXPECT_EQ(kernel->Prepare(), 1);
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "b.zip"}));
    EXPECT_EQ(http.requests, QList<QByteArray>({"/upd/list.txt", "/upd/a.zip", "/upd/b.zip"}));

    // A package the server does not have fails like a bad one.
    ResetDatabase();
    http.bodies.remove("/upd/a.zip");
    statuses.clear();
    kernel->LoadSiteFile();
    EXPECT_EQ(kernel->Prepare(), 1);
    EXPECT_EQ(statuses.last(), "a.zip" + kFailed);
    EXPECT_TRUE(Recorded().isEmpty());
}

// Whatever a server sends, a package download ends within its bounds, and no byte over the
// bound reaches the work folder.
TEST_F(ZelUpdTest, PackagesAreBoundInSizeAndDownloadsInTime)
{
    // Files of the work folder, also those open without a name yet (a temporary file of ours).
    const auto largestInUpdates = [this] {
        qint64 largest = 0;
        for (const QFileInfo &file : QDir(path("Updates")).entryInfoList(QDir::Files | QDir::Hidden))
            largest = std::max(largest, file.size());
        for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(path("Updates")))
                largest = std::max(largest, QFileInfo(fd.filePath()).size());
        return largest;
    };
    {
        SCOPED_TRACE("over the bound of the settings");
        TZelConfigFile config;
        config.LoadFromFile(path("AppData/Roaming/ZelORVA/ZelORVA.cfg"));
        config.WriteInteger("Updates", "MaxArchiveSize", 1);
        config.SaveToFile(path("AppData/Roaming/ZelORVA/ZelORVA.cfg"));
        TZelTrickleHttpServer http(10, 64 * 1024, 48); // 3 MiB, then the end
        http.bodies.insert("/upd/list.txt", "big.zip\n");
        qint64 largest = 0;
        http.OnTick = [&] { largest = std::max(largest, largestInUpdates()); };
        auto kernel = NewKernel();
        kernel->SiteUpdates = http.url("/upd/list.txt");
        kernel->LoadSiteFile();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(statuses.last(), "big.zip" + kFailed);
        EXPECT_LE(largest, 1024 * 1024);
        EXPECT_LT(http.sent, 3 * 1024 * 1024);
        EXPECT_TRUE(UpdatesEntries().isEmpty());

        // A package signed before sizes were listed: its entries are bound by the same setting.
        WriteHandSignedPackage("old.zip", {{"upd.sql", RecordScript()}, {"big.bin", QByteArray(1024 * 1024 + 1, 'b')}});
        WriteList("old.zip\n");
        statuses.clear();
        auto local = NewKernel();
        EXPECT_EQ(local->Prepare(), 1);
        EXPECT_EQ(statuses.last(), "old.zip" + kFailed);
        EXPECT_TRUE(Recorded().isEmpty());
    }
    {
        SCOPED_TRACE("a few bytes at a time, too few for the stall limit of an archive");
        TZelTrickleHttpServer http(50, 1100, 200); // 10 s if nothing ends it
        http.bodies.insert("/upd/list.txt", "slow.zip\n");
        statuses.clear();
        auto kernel = NewKernel();
        kernel->DownloadLimits.StallTimeoutMs = 400;
        kernel->SiteUpdates = http.url("/upd/list.txt");
        kernel->LoadSiteFile();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(statuses.last(), "slow.zip" + kFailed);
        EXPECT_LT(http.sent, 100 * 1100);
    }
    {
        SCOPED_TRACE("just fast enough for the stall limit, for longer than the whole time");
        TZelTrickleHttpServer http(20, 1100, 500); // 10 s if nothing ends it
        http.bodies.insert("/upd/list.txt", "slow.zip\n");
        statuses.clear();
        auto kernel = NewKernel();
        kernel->DownloadLimits.TotalTimeoutMs = 500;
        kernel->DownloadLimits.MinBytesPerStall = 1024;
        kernel->SiteUpdates = http.url("/upd/list.txt");
        kernel->LoadSiteFile();
        EXPECT_EQ(kernel->Prepare(), 1);
        EXPECT_EQ(statuses.last(), "slow.zip" + kFailed);
        EXPECT_LT(http.sent, 250 * 1100);
        EXPECT_TRUE(UpdatesEntries().isEmpty());
    }
}

// Before the loop nothing is installed; the user sees the error for the usual pause and still
// gets the program.
TEST_F(ZelUpdTest, FailureBeforeTheLoopIsShownAndTheProgramStillStarts)
{
    WriteProgram();
    TZelTinyHttpServer http;
    {
        auto kernel = NewKernel({"-aprog"});
        kernel->SiteUpdates = http.url("/upd/list.txt"); // 404
        kernel->LoadSiteFile();
        EXPECT_FALSE(kernel->SiteError().isEmpty());
        Run(*kernel);
    }
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses.first(), QString::fromUtf8("Загрузка описания обновлений - ошибка!"));
    EXPECT_EQ(statuses.last(), QString::fromUtf8("Запуск: prog"));
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(ui->slept, 4000);

    QFile::remove(path("started-prog"));
    QFile::remove(databaseFile());
    WritePackage("a.zip");
    WriteList("a.zip\n");
    statuses.clear();
    Run({"-aprog"});
    EXPECT_EQ(statuses, QStringList({QString::fromUtf8("Подключение"), QString::fromUtf8("Подключение - ошибка!"),
                                     QString::fromUtf8("Запуск: prog")}));
    EXPECT_TRUE(WaitForStart());
}

TEST_F(ZelUpdTest, EmptyDescriptionOpensNoConnectionAndGoesStraightToTheProgram)
{
    QFile::remove(databaseFile()); // would fail a connection
    WriteList("\n\n");
    Run();
    EXPECT_EQ(statuses, QStringList{QString::fromUtf8("Готово!")});
    EXPECT_FALSE(QFileInfo::exists(path("Updates")));
}

struct RunCase
{
    const char *name;
    QStringList arguments;
    const char *runFile; // nullptr: none
    const char *status;
    bool started;
    bool runFileStays;
};

TEST_F(ZelUpdTest, ProgramComesFromTheOptionOrTheRunFileAndMustBeAProgramOfTheFolder)
{
    WriteProgram();
    ZelWriteTestFile(path("data.txt"), "not a program");
    // Programs that exist, named by a path that is no bare name of the folder.
    ASSERT_TRUE(QDir().mkpath(path("Bin")));
    ZelWriteTestFile(path("Bin/prog"), "#!/bin/sh\n: > \"" + path("started-sub").toUtf8() + "\"\n", true);
    const QByteArray viaParent = "../" + QFileInfo(program.path()).fileName().toUtf8() + "/prog";
    // A name given that names no program of the folder is refused in the status line.
    const char *const kRefused = nullptr;
    const RunCase cases[] = {
        {"option", {"-aprog"}, nullptr, "Запуск: prog", true, false},
        {"option leaves an older run file", {"-aprog"}, "other", "Запуск: prog", true, true},
        {"run file after a restart", {}, "prog", "Запуск: prog", true, false},
        {"option naming the program by its path", {"-a" + path("prog")}, nullptr, "Запуск: prog", true, false},
        {"run file naming the program by its path", {}, "./prog", "Запуск: prog", true, false},
        {"nothing to start", {}, nullptr, "Готово!", false, false},
        {"empty run file", {}, "", "Готово!", false, false},
        {"run file leaving the folder", {}, "../prog", kRefused, false, false},
        {"run file naming a system program", {}, "/bin/sh", kRefused, false, false},
        {"not executable", {"-adata.txt"}, nullptr, kRefused, false, false},
        {"run file with a line end", {}, "prog\n", kRefused, false, false},
        {"run file naming a program of a subfolder", {}, "Bin/prog", kRefused, false, false},
        {"run file reaching the program from outside", {}, viaParent.constData(), kRefused, false, false},
        {"option naming a program of a subfolder", {"-aBin/prog"}, nullptr, kRefused, false, false},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("upd.run"));
        QFile::remove(path("started-prog"));
        if (c.runFile)
            ZelWriteTestFile(path("upd.run"), c.runFile);
        statuses.clear();
        ui->slept = 0;
        Run(c.arguments);
        const QString given = c.arguments.isEmpty() ? QString::fromUtf8(c.runFile) : c.arguments.first().mid(2);
        const QString status = !c.status ? ZelProgramRefusal(given) : QString::fromUtf8(c.status);
        EXPECT_EQ(statuses, QStringList{status});
        EXPECT_EQ(QFileInfo::exists(path("upd.run")), c.runFileStays);
        EXPECT_EQ(ui->slept, (c.runFile && c.arguments.isEmpty() ? 1000 : 0) + 2000);
        if (c.started) {
            ASSERT_TRUE(WaitForStart());
            EXPECT_EQ(ZelReadTestFile(path("started-prog")), "started 0\n");
        }
    }
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(path("started-prog"))); // none of the refused ones ran
    EXPECT_FALSE(QFileInfo::exists(path("started-sub")));
}

// A program of the folder that the system refuses to run: the status says so with the cause,
// for the usual pause, before the utility ends.
TEST_F(ZelUpdTest, AProgramThatCannotBeStartedIsShownWithTheCause)
{
    ZelWriteTestFile(path("junk"), "\x01\x02 no program format", true);
    statuses.clear();
    ui->slept = 0;
    Run({"-ajunk"});
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses.first(), QString::fromUtf8("Запуск: junk"));
    const QString shown = QString::fromUtf8("Не удалось запустить \"junk\": ");
    EXPECT_TRUE(statuses.last().startsWith(shown)) << qPrintable(statuses.last());
    EXPECT_GT(statuses.last().size(), shown.size()) << "no cause";
    EXPECT_EQ(ui->slept, 4000);
}

// A package with a new copy of the utility stops the loop; the copy waits in "Updates" and the
// replacer is started with the utility as target.
TEST_F(ZelUpdTest, NewCopyOfTheUtilityHandsOverToTheReplacer)
{
    const QString log = path("replacer-args.txt");
    ZelWriteTestFile(path(ZelReplacerFileName()),
                     "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.toUtf8() + ".part\"; mv \"" + log.toUtf8() + ".part\" \""
                         + log.toUtf8() + "\"\n",
                     true);
    WritePackage("a.zip");
    WritePackage("self.zip", {{ZelOrvaUpdFileName().toUtf8(), "new copy"}});
    WritePackage("c.zip");
    WriteList("a.zip\nself.zip\nc.zip\n");
    ZelWriteTestFile(path("upd.run"), "older");

    EXPECT_EQ(Run({"-aorva"}), 1);
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip"}));
    EXPECT_EQ(statuses.last(), QString::fromUtf8("Перезапуск..."));
    EXPECT_EQ(ui->slept, 1500);
    EXPECT_EQ(ZelReadTestFile(path("upd.run")), "orva");
    EXPECT_TRUE(UpdatesEntries().contains(ZelOrvaUpdFileName()));
    ASSERT_TRUE(ZelWaitForFile(log));
    EXPECT_EQ(ZelReadTestFile(log),
              "-i" + path("orvaupd").toUtf8() + "|-s" + path("Updates/").toUtf8() + ZelOrvaUpdFileName().toUtf8() + "|");

    // Without "-a" the run file is neither written nor removed.
    QFile::remove(log);
    ResetDatabase();
    ZelWriteTestFile(path("upd.run"), "older");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ZelReadTestFile(path("upd.run")), "older");
    ASSERT_TRUE(ZelWaitForFile(log));

    // Without the replacer nothing is started, the failure is shown, the program is started
    // and the copy stays for the next run.
    QFile::remove(log);
    ResetDatabase();
    WriteProgram("orva");
    ZelWriteTestFile(path(ZelReplacerFileName()), "not a program");
    statuses.clear();
    Run({"-aorva"}); // the copy kept from before is handed over first
    EXPECT_EQ(statuses, QStringList({QString::fromUtf8("Перезапуск..."), QString::fromUtf8("Перезапуск - ошибка!"),
                                     QString::fromUtf8("Запуск: orva")}));
    EXPECT_TRUE(WaitForStart("orva"));
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(path("upd.run")));
    EXPECT_TRUE(UpdatesEntries().contains(ZelOrvaUpdFileName()));

    // A copy that is the running file itself (the replacer could not remove it) is no new copy.
    ZelWriteTestFile(path("orvaupd"), ZelReadTestFile(path("Updates/") + ZelOrvaUpdFileName()));
    WriteList("\n");
    statuses.clear();
    Run();
    EXPECT_EQ(statuses, QStringList{QString::fromUtf8("Готово!")});
}

// Started again by the replacer after it could not put the new copy in place: no second
// hand-over, the cause is shown, the copy waits for the next start and the program is started.
TEST_F(ZelUpdTest, AfterAFailedSwapTheCauseIsShownTheCopyKeptAndTheProgramStarted)
{
    const QString log = path("replacer-args.txt");
    ZelWriteTestFile(path(ZelReplacerFileName()), "#!/bin/sh\n: > \"" + log.toUtf8() + "\"\n", true);
    WriteProgram();
    WritePackage("a.zip");
    WriteList("a.zip\n");
    ASSERT_TRUE(QDir().mkpath(path("Updates")));
    ZelWriteTestFile(path("Updates/") + ZelOrvaUpdFileName(), "new copy");
    struct Case
    {
        TZelReplaceCause cause;
        const char *detail;
        const char *status;
    };
    const Case cases[] = {
        {TZelReplaceCause::NoSpace, "No space left on device", "Не удалось обновить утилиту: недостаточно места на диске!"},
        {TZelReplaceCause::NoAccess, "Read-only file system",
         "Не удалось обновить утилиту: нет прав на запись в папку программы!"},
        {TZelReplaceCause::Other, "Input/output error", "Не удалось обновить утилиту: Input/output error!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        QFile::remove(path("started-prog"));
        ZelWriteTestFile(path("upd.run"), "prog");
        TZelOrvaUpdSetup setup{path(), path("orvaupd"), QStringList{path("orvaupd")},
                               TZelReplaceFailure{path("orvaupd"), c.cause, QString::fromUtf8(c.detail)}};
        auto kernel = std::make_unique<TZelOrvaUpdKernel>(nullptr, setup);
        QObject::connect(kernel->Form, &TZelOrvaUpdForm::StatusShown, [this](const QString &s) { statuses << s; });
        statuses.clear();
        EXPECT_EQ(Run(*kernel), 0);
        EXPECT_EQ(statuses, QStringList({QString::fromUtf8(c.status), QString::fromUtf8("Запуск: prog")}));
        ASSERT_TRUE(WaitForStart());
        EXPECT_EQ(ZelReadTestFile(path("Updates/") + ZelOrvaUpdFileName()), "new copy");
        EXPECT_TRUE(Recorded().isEmpty()); // nothing installed by the old copy
        EXPECT_FALSE(QFileInfo::exists(log));
    }
}

// What the README tells a publisher to do, with the signing tool itself: make a key, make the
// installation trust it, sign a package; the utility then installs that package and keeps the
// installation's other settings.
TEST_F(ZelUpdTest, APackageSignedWithTheToolsNewKeyInstallsWhereTheToolMadeItTrusted)
{
    const QString settings = path("AppData/Roaming/ZelORVA/ZelORVA.cfg");
    auto zelsign = [](const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral(ZEL_ZELSIGN), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    };
    const QString secretFile = path("publisher.key");
    const QString key = zelsign({"keygen", secretFile});
    EXPECT_NE(ZelUpdatePublicKey(key), publicKey);
    zelsign({"trust", settings, key});
    ZelWriteTestZip(path("Repository/a.zip"), {{"upd.sql", RecordScript()}});
    zelsign({"sign", secretFile, path("Repository/a.zip")});
    WriteList("a.zip\n");
    WriteProgram();
    EXPECT_EQ(Run({"-aprog"}), 0);
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(Recorded(), QStringList{"a.zip"});
    TZelConfigFile config;
    config.LoadFromFile(settings);
    EXPECT_EQ(config.ReadString("Connection", "UserName", {}), TZelTestDatabase::UserName());
    // A text that is no key is refused and changes nothing.
    QProcess tool;
    tool.start(QStringLiteral(ZEL_ZELSIGN), {"trust", settings, "not a key"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_NE(tool.exitCode(), 0);
    config.LoadFromFile(settings);
    EXPECT_EQ(config.ReadString("Updates", "PublicKey", {}), key);
}

// The description the installation's settings name is the one the utility reads, as orva's
// check does; the local hook still sees it first.
TEST_F(ZelUpdTest, TheDescriptionAddressComesFromTheSettings)
{
    TZelConfigFile config;
    config.LoadFromFile(path("AppData/Roaming/ZelORVA/ZelORVA.cfg"));
    config.WriteString("Updates", "SiteUpdates", path("Elsewhere/list.txt"));
    config.SaveToFile(path("AppData/Roaming/ZelORVA/ZelORVA.cfg"));
    EXPECT_EQ(NewKernel()->SiteUpdates, path("Elsewhere/list.txt"));
    if (!QFileInfo::exists(ZEL_SAMPLE_HOOK))
        GTEST_SKIP() << "the sample hook library is not built";
    ASSERT_TRUE(QFile::copy(ZEL_SAMPLE_HOOK, path("Repository/localupd.so")));
    EXPECT_EQ(NewKernel()->SiteUpdates, path("Elsewhere/list.txt") + "/hooked");
}

TEST_F(ZelUpdTest, LocalHookMayChangeTheDescriptionAddress)
{
    if (!QFileInfo::exists(ZEL_SAMPLE_HOOK))
        GTEST_SKIP() << "the sample hook library is not built";
    ASSERT_TRUE(QFile::copy(ZEL_SAMPLE_HOOK, path("Repository/localupd.so")));
    auto kernel = NewKernel();
    EXPECT_EQ(kernel->SiteUpdates, path("Repository/updates.txt") + "/hooked");

    TZelText text{};
    ASSERT_EQ(kernel->UpdateSource()->GetSiteUpdates(&text), ZEL_S_OK);
    EXPECT_EQ(ZelTextToQString(text), kernel->SiteUpdates);
    ZelTextClear(text);
}

} // namespace
