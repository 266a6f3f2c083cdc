/*
 * Follows site updates from the text of the description file to unpacked archives: parsing its
 * lines, fetching over HTTP within limits, deciding whether a check is due, and running the whole
 * check. The parsing and download tests stand alone, while the check tests share a fixture with a
 * fake host that records what is added, shown and refused. Answers to message boxes are queued
 * before the check is called, because it asks while it runs. The checks below return 3 when the
 * client's user agrees, 2 when a new program image was unpacked, and 1 otherwise.
 */
#include "kernel/ZelSiteUpdates.h"

#include "foundation/ZelDateTime.h"
#include "foundation/ZelException.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelUpdateArchive.h"
#include "support/ZelFakeUi.h"
#include "support/ZelTempFolderScope.h"
#include "support/ZelTestFiles.h"
#include "support/ZelTinyHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sends its headers at once, then a piece of the body at every tick, without ever finishing.
class TrickleServer
{
public:
    // Listens on a port the system picks, which url() then reports. Its sockets live in the test's
    // own thread, so it serves only while the download under test lets events run there.
    TrickleServer(int tickMs, int bytesPerTick)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [=, this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // The promised length is far more than either test lets through, so the client
                    // cannot take the body for complete and has to end the transfer by its limits.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
                    // The timer is a child of the socket, and the socket is deleted on disconnect,
                    // so the ticks stop with their connection.
                    auto *tick = new QTimer(socket);
                    QObject::connect(tick, &QTimer::timeout, socket,
                                     [=] { socket->write(QByteArray(bytesPerTick, 'x')); });
                    tick->start(tickMs);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/slow.zip").arg(server.serverPort()); }

    QTcpServer server;
};

// Turns the outcome into text, so that a test can look for the reason. A transfer that finishes
// gives a marker with none of the expected words, which makes the check fail instead of passing
// unnoticed.
QString downloadFailure(const QString &address, QIODevice &sink, const TZelHttpLimits &limits)
{
    try {
        ZelHttpGet(address, sink, limits);
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QStringLiteral("<finished>");
}

struct Parsed
{
    const char *line;
    const char *fileName;
    const char *code;
    bool corp;
    bool src;
};

TEST(SiteUpdateFile, ParsesNameAndOptions)
{
    // The first word is the name even when it looks like an option, and spaces before it are
    // skipped. Option letters count in either case, while the code keeps its own: "-AOrva" gives
    // "Orva". An unknown option such as -x is passed over, and "note-aQ" shows that an option is
    // also found inside a word.
    const Parsed cases[] = {
        {"upd1.zip", "upd1.zip", "", false, false},
        {"upd1.zip -aORVA", "upd1.zip", "ORVA", false, false},
        {"upd1.zip -AOrva", "upd1.zip", "Orva", false, false},
        {"upd1.zip -a", "upd1.zip", "", false, false},
        {"upd1.zip -corp -src", "upd1.zip", "", true, true},
        {"upd1.zip -c -s -aX", "upd1.zip", "X", true, true},
        {"upd1.zip -x -aY", "upd1.zip", "Y", false, false},
        {"upd1.zip   -aZ    -C", "upd1.zip", "Z", true, false},
        {"upd1.zip note-aQ", "upd1.zip", "Q", false, false},
        {"-aORVA", "-aORVA", "", false, false},
        {"upd1.zip nothing", "upd1.zip", "", false, false},
        {" good.zip", "good.zip", "", false, false},
        {"   good.zip  -aORVA -s", "good.zip", "ORVA", false, true},
    };
    TZelSiteUpdateFile file;
    for (const Parsed &c : cases) {
        TZelSiteUpdateFileItem *item = file.AddLine(QString::fromUtf8(c.line));
        EXPECT_EQ(item->FileName, QString::fromUtf8(c.fileName)) << c.line;
        EXPECT_EQ(item->Code, QString::fromUtf8(c.code)) << c.line;
        EXPECT_EQ(item->Corp, c.corp) << c.line;
        EXPECT_EQ(item->Src, c.src) << c.line;
        // The item belongs to the file that made it; the pointer from AddLine is not the test's to
        // free.
        EXPECT_EQ(item->Owner, &file);
    }
    // Parsing again empties what the previous line set.
    TZelSiteUpdateFileItem *item = file.Items(5);
    // Item 5 came from "upd1.zip -c -s -aX", the case with the code and both flags set, so
    // anything left over from it would show here.
    item->Parse(QStringLiteral("other.zip"));
    EXPECT_TRUE(item->Code.isEmpty());
    EXPECT_FALSE(item->Corp || item->Src);
}

TEST(SiteUpdateFile, EveryLineBreakSplitsAndEmptyLinesMakeNoItem)
{
    TZelSiteUpdateFile file;
    // Covers CR LF, a lone CR and a lone LF. The empty line after d.zip and the line of two spaces
    // make no item, which leaves five.
    file.LoadFromText(QStringLiteral("a.zip\r\nb.zip\rc.zip\nd.zip -aORVA\r\n\r\n  \ne.zip\n"));
    ASSERT_EQ(file.Count(), 5);
    QStringList names;
    for (int i = 0; i < file.Count(); ++i)
        names << file.Items(i)->FileName;
    EXPECT_EQ(names, QStringList({"a.zip", "b.zip", "c.zip", "d.zip", "e.zip"}));
    EXPECT_EQ(file.Items(3)->Code, "ORVA");
    // An index outside the list gives null, both one past the last item and below zero.
    EXPECT_EQ(file.Items(5), nullptr);
    EXPECT_EQ(file.Items(-1), nullptr);
}

TEST(SiteUpdateFile, ItemsLeaveTheirFileWhenFreed)
{
    TZelSiteUpdateFile file;
    file.LoadFromText(QStringLiteral("a.zip\nb.zip\nc.zip"));
    // Deleting an item takes it out of its file, and the later ones move down: c.zip goes from
    // index 2 to 1. Without that, the list would keep a dangling pointer for Clear to meet.
    delete file.Items(1);
    ASSERT_EQ(file.Count(), 2);
    EXPECT_EQ(file.Items(1)->FileName, "c.zip");
    file.Clear();
    EXPECT_EQ(file.Count(), 0);
}

TEST(SiteUpdateFile, IndexOfFileAndCountApplicable)
{
    TZelSiteUpdateFile file;
    file.LoadFromText(QString::fromUtf8("a.zip\nобн.zip -aORVA\nc.zip -aOTHER\nd.zip -aorva\ne.zip"));
    // Names are compared without regard to case, Cyrillic letters included. An empty name is never
    // found, so a host with no last update gets -1.
    EXPECT_EQ(file.IndexOfFile(QString::fromUtf8("ОБН.ZIP")), 1);
    EXPECT_EQ(file.IndexOfFile(QStringLiteral("A.zip")), 0);
    EXPECT_EQ(file.IndexOfFile(QString()), -1);
    EXPECT_EQ(file.IndexOfFile(QStringLiteral("x.zip")), -1);
    const QStringList codes = {QString(), QStringLiteral("ORVA")};
    // Counting starts after the given index, so -1 takes in the whole list. The empty code matches
    // lines without -a, and codes are compared without case: a, обн, d and e make 4, and after
    // index 1 only d and e remain.
    EXPECT_EQ(file.CountApplicable(-1, codes), 4); // c.zip is for another product
    EXPECT_EQ(file.CountApplicable(1, codes), 2);
    EXPECT_EQ(file.CountApplicable(4, codes), 0);
    // Without the empty code in the list, e.zip no longer counts; of the items after index 1 only
    // c.zip matches "other".
    EXPECT_EQ(file.CountApplicable(1, {QStringLiteral("other")}), 1);
}

TEST(SiteUpdateFile, LoadSplitsTheAddressIntoBasePathAndFileName)
{
    QTemporaryDir dir;
    QFile list(dir.filePath("list.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("\xEF\xBB\xBF" "first.zip\r\nsecond.zip -aORVA\r\n");
    list.close();

    TZelSiteUpdateFile file;
    file.Load(list.fileName());
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.Items(0)->FileName, "first.zip"); // the byte order mark is no part of the name
    // The base path keeps its last separator, so an item's name can be put straight after it. A
    // backslash separates as well as a slash, as the next address shows.
    EXPECT_EQ(file.BasePath, dir.path() + "/");
    EXPECT_EQ(file.FileName, "list.txt");

    file.Load(QStringLiteral("C:\\Updates\\list.txt")); // no such file: empty, address still split
    EXPECT_EQ(file.Count(), 0);
    EXPECT_EQ(file.BasePath, "C:\\Updates\\");
    EXPECT_EQ(file.FileName, "list.txt");

    // An address without a separator is all file name, and the base path of the previous load must
    // not survive it.
    file.Load(QStringLiteral("list.txt"));
    EXPECT_EQ(file.BasePath, "");
    EXPECT_EQ(file.FileName, "list.txt");
}

TEST(SiteUpdateFile, LoadFetchesHttpAndRefusesAnErrorPage)
{
    TZelTinyHttpServer http;
    http.bodies["/upd/list.txt"] = "a.zip\nb.zip -aORVA\n";
    TZelSiteUpdateFile file;
    // The scheme is recognised in capitals too, while BasePath keeps the address as it was
    // spelled.
    file.Load(http.url("/upd/list.txt").replace("http", "HTTP"));
    ASSERT_EQ(file.Count(), 2);
    EXPECT_EQ(file.Items(1)->Code, "ORVA");
    EXPECT_EQ(file.BasePath, http.url("/upd/").replace("http", "HTTP"));
    EXPECT_EQ(file.FileName, "list.txt");

    // No body is set for this path, so Load has to throw instead of parsing the server's answer as
    // a list of updates.
    EXPECT_THROW(file.Load(http.url("/missing.txt")), TZelException);
}

TEST(ZelHttp, ATransferWithoutProgressOrOverItsTimeIsEnded)
{
    TZelHttpLimits limits;
    // Each 300 ms must bring at least 1024 bytes. One byte every 50 ms makes about 6, so the
    // transfer counts as stalled although it is never silent that long.
    limits.StallTimeoutMs = 300;
    limits.MinBytesPerStall = 1024;
    {
        TrickleServer slow(50, 1); // one byte at a time: never quite silent, never progressing
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        EXPECT_TRUE(downloadFailure(slow.url(), sink, limits).contains(QStringLiteral("остановилась")));
    }
    {
        TrickleServer steady(20, 4096); // progress, but without an end
        // 4096 bytes every 20 ms is about 60 KB in a stall period, well over the minimum, so only
        // the total time can end this one. It is set here and not above, so that the first case
        // can end only by the stall rule.
        limits.TotalTimeoutMs = 600;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        EXPECT_TRUE(downloadFailure(steady.url(), sink, limits).contains(QStringLiteral("время истекло")));
        // What arrived before the end has already been written, so after a failure the sink holds
        // a partial body.
        EXPECT_GT(sink.size(), 0);
    }
}

TEST(ZelHttp, ABodyOverItsBoundIsRefusedAsItArrives)
{
    TZelTinyHttpServer http;
    http.bodies["/big.zip"] = QByteArray(5000, 'z');
    http.bodies["/fits.zip"] = QByteArray(1000, 'f');
    TZelHttpLimits limits;
    // The bound itself is allowed: a body of 1000 bytes passes and one of 5000 is refused, with no
    // more than 1000 bytes having reached the sink.
    limits.MaxBytes = 1000;
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    EXPECT_TRUE(downloadFailure(http.url("/big.zip"), sink, limits).contains(QStringLiteral("слишком велик")));
    EXPECT_LE(sink.size(), 1000);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fits.zip"));
    ZelHttpDownload(http.url("/fits.zip"), file, limits);
    EXPECT_EQ(ZelReadTestFile(file), QByteArray(1000, 'f'));
    const QString refused = dir.filePath(QStringLiteral("big.zip"));
    // Unlike a sink passed to ZelHttpGet, the target file must not stay behind with a partial body
    // after a refusal.
    EXPECT_THROW(ZelHttpDownload(http.url("/big.zip"), refused, limits), TZelException);
    EXPECT_FALSE(QFile::exists(refused));
}

TEST(SiteUpdateFile, ADescriptionOverOneMegabyteIsNoDescription)
{
    TZelTinyHttpServer http;
    QByteArray big;
    // Stops at the first size above the limit, at most one 35-byte line over it. The same text is
    // then refused both over HTTP and from disk, so the bound does not depend on the source.
    while (big.size() <= ZelMaxDescriptionBytes)
        big += "update-with-a-long-name.zip -aORVA\n";
    http.bodies["/list.txt"] = big;
    TZelSiteUpdateFile file;
    EXPECT_THROW(file.Load(http.url("/list.txt")), TZelException);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("list.txt"));
    ZelWriteTestFile(local, big);
    EXPECT_THROW(file.Load(local), TZelException);
    EXPECT_EQ(file.Count(), 0);
}

TEST(SiteUpdateCheck, DueUnsetOrMoreThanThreeHoursAfterARefusal)
{
    const double refusal = ZelQDateTimeToDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    auto at = [](int h, int m) { return ZelQDateTimeToDateTime(QDateTime(QDate(2026, 3, 2), QTime(h, m))); };
    EXPECT_TRUE(ZelIsUpdateCheckDue(0, at(12, 0)));
    EXPECT_TRUE(ZelIsUpdateCheckDue(0.9, at(12, 0))); // only the whole part tells "never refused"
    EXPECT_FALSE(ZelIsUpdateCheckDue(refusal, at(10, 0)));
    // With the refusal at 10:00, 2 h 59 min later is still too early and 3 h 1 min later is due.
    EXPECT_FALSE(ZelIsUpdateCheckDue(refusal, at(12, 59)));
    EXPECT_TRUE(ZelIsUpdateCheckDue(refusal, at(13, 1)));
}

// The kernel as the check sees it; the base kernel's product codes.
struct FakeHost : TZelSiteUpdateHost
{
    QString GetLastUpdateName() override { return last; }
    bool CanInstallUpdates() override { return canInstall; }
    void GetUpdateProductCodes(QStringList &codes) override
    {
        // Adds a code only when it is absent. The empty one makes lines without -a apply, so with
        // the default AppID both unmarked lines and those for ORVA are taken.
        for (const QString &code : {QString(), appId})
            if (!codes.contains(code))
                codes << code;
    }
    // Only records the name; last stays as the test set it, so another check in the same test
    // starts from the same item.
    void AddUpdateName(const QString &name) override { added << name; }
    QString SiteUpdates() override { return site; }
    QString SiteUpdateExe() override { return utility; }
    QString AppID() override { return appId; }
    QString Caption() override { return QString::fromUtf8("ОРВА"); }
    QString ProgramDir() override { return dir; }
    QString ProgramFile() override { return dir + "/orva"; }
    bool HasOption(const QString &option) override { return options.contains(option, Qt::CaseInsensitive); }
    QByteArray UpdatePublicKey() override { return key; }
    double UpdateRefusalDate() override { return refusal; }
    // The value is read back by UpdateRefusalDate, which is how a refusal in one check silences
    // the next.
    void SetUpdateRefusalDate(double value) override { refusal = value; }
    void ShowBalloon(const QString &text) override { balloons << text; }
    void SetStatus(const QString &text) override { statuses << text; }

    QString last, site, utility = QStringLiteral("orvaupd"), appId = QStringLiteral("ORVA"), dir;
    // False makes the host a client, which leaves installing to the utility; tests of the base
    // kernel set it to true.
    bool canInstall = false;
    QStringList added, options, balloons, statuses;
    QByteArray key;
    double refusal = 0;
};

class SiteUpdateCheckRun : public ::testing::Test
{
protected:
    // The program folder is what gets updated, and the updates folder is where the description and
    // the archives come from. The host gets the public key while the secret stays here for
    // signing. The clock is fixed, so whether a check is due does not depend on the real time.
    void SetUp() override
    {
        host.dir = program.path();
        host.site = updates.filePath("list.txt");
        std::tie(host.key, secret) = ZelNewUpdateKeyPair();
        ui->now = QDateTime(QDate(2026, 3, 2), QTime(12, 0));
    }
    void writeList(const QByteArray &text)
    {
        // Opening for writing replaces an earlier list, and the file is closed on return, so the
        // check reads the complete text.
        QFile f(host.site);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void writeArchive(const QString &name, const QList<TZelTestZipEntry> &entries)
    {
        // The archive has to be complete before it is signed, and it is signed with the secret
        // that matches the host's key; a test that needs a forged one signs it itself.
        ZelWriteTestZip(updates.filePath(name), entries);
        ZelSignUpdateArchive(updates.filePath(name), secret);
    }
    void placeUtility()
    {
        // An empty file is enough, as its presence alone makes a client go on from the balloon to
        // the question.
        QFile f(program.filePath("orvaupd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString question() const { return QString::fromUtf8("Доступны новые обновления!\r\nУстановить?"); }

    TZelFakeUiScope ui;
    QTemporaryDir program, updates;
    TZelTempFolderScope temp;
    FakeHost host;
    QByteArray secret;
};

TEST_F(SiteUpdateCheckRun, ClientAsksWhenTheUtilityIsPresentAndYesHandsOver)
{
    writeList("u1.zip\nu2.zip -aORVA\n");
    // Differs from the first item only in case, which the name search ignores, so u2.zip is what
    // remains pending.
    host.last = "U1.ZIP";
    placeUtility();
    ui->answers.push_back(QMessageBox::Yes);
    // One Yes ends the check with 3, and nothing is recorded as a refusal.
    EXPECT_EQ(ZelCheckSiteUpdates(host), 3);
    EXPECT_EQ(host.balloons, QStringList({QString::fromUtf8("Доступны новые обновления!")}));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, question());
    EXPECT_EQ(ui->boxes[0].caption, QString::fromUtf8("ОРВА"));
    EXPECT_EQ(host.refusal, 0);
}

TEST_F(SiteUpdateCheckRun, ClientRefusalIsRecordedAndSilencesTheCheckForThreeHours)
{
    // The list comes over HTTP here so that the request count can tell a silenced check from one
    // that fetched and found nothing.
    TZelTinyHttpServer http;
    http.bodies["/list.txt"] = "u1.zip\nu2.zip\n";
    host.site = http.url("/list.txt");
    placeUtility();
    ui->now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    ui->answers.push_back(QMessageBox::No);
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    // The refusal carries the time of the fake clock, 10:00, from which the three hours below are
    // counted.
    EXPECT_DOUBLE_EQ(host.refusal, ZelQDateTimeToDateTime(ui->now));
    EXPECT_EQ(http.requests.size(), 1);

    ui->now = QDateTime(QDate(2026, 3, 2), QTime(12, 59));
    // No answer is queued for this call, because the check has to stop before it fetches or asks.
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_EQ(http.requests.size(), 1); // not even fetched
    EXPECT_EQ(ui->boxes.size(), 1);

    ui->now = QDateTime(QDate(2026, 3, 2), QTime(13, 1));
    // At 13:01 the silence is over: the list is fetched a second time and the question comes
    // again.
    ui->answers.push_back(QMessageBox::Yes);
    EXPECT_EQ(ZelCheckSiteUpdates(host), 3);
    EXPECT_EQ(http.requests.size(), 2);
}

TEST_F(SiteUpdateCheckRun, ClientWithoutTheUtilityShowsOnlyTheBalloonAndRecordsNothing)
{
    writeList("u1.zip\n");
    host.options << "-r"; // ignored by the client kernel
    // The update is announced, but there is no utility to hand over to, so nothing is asked. Since
    // the user refused nothing, the date stays 0 and the next check is not silenced.
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_EQ(host.balloons.size(), 1);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(host.refusal, 0);
}

TEST_F(SiteUpdateCheckRun, NothingPendingMeansNoBalloon)
{
    placeUtility();
    struct Case
    {
        const char *list;
        const char *last;
    };
    const Case cases[] = {
        {"u1.zip\nu2.zip\n", "u2.zip"},          // the last applied is the file's last item
        {"u1.zip -aOTHER\nu2.zip -aNONE\n", ""}, // none is for this product
        {"", ""},                                // empty file
    };
    // All cases use one host and one fake UI, so a balloon or box from an earlier case would fail
    // the later ones too.
    for (const Case &c : cases) {
        writeList(c.list);
        host.last = QString::fromUtf8(c.last);
        EXPECT_EQ(ZelCheckSiteUpdates(host), 1) << c.list;
        EXPECT_TRUE(host.balloons.isEmpty()) << c.list;
        EXPECT_TRUE(ui->boxes.isEmpty()) << c.list;
    }
    host.site = program.filePath("absent.txt"); // unreadable: no message either
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(SiteUpdateCheckRun, BaseKernelWithRestartOptionInstallsInOrderUntilANewImageArrives)
{
    host.canInstall = true;
    // With this option the base kernel installs without a balloon or a question.
    host.options << "-r";
    host.last = "gone.zip"; // not in the file: everything is pending
    writeList("u1.zip\nu2.zip -aOTHER\nu3.zip -aORVA\nu4.zip\n");
    writeArchive("u1.zip", {{"Styles/a.txt", "one"}});
    writeArchive("u2.zip", {{"other.txt", "not ours"}});
    writeArchive("u3.zip", {{"orva_", "new image"}, {"Styles/a.txt", "three"}});
    writeArchive("u4.zip", {{"late.txt", "next start"}});
    // u1 is unpacked, u2 is skipped as another product's, and u3 brings orva_, the waiting image
    // of the program file orva. The check stops there with 2, so u4 is neither unpacked nor
    // recorded and stays pending.
    EXPECT_EQ(ZelCheckSiteUpdates(host), 2);
    EXPECT_TRUE(host.balloons.isEmpty());
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(host.added, QStringList({"u1.zip", "u3.zip"}));
    // The status names each item as it is reached, before it is known to apply; that is why u2.zip
    // is listed here but not among the added ones.
    EXPECT_EQ(host.statuses, QStringList({"u1.zip", "u2.zip", "u3.zip"}));
    QFile a(program.filePath("Styles/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    // Both u1 and u3 carry this file. The later text shows that archives are applied in the order
    // of the list and overwrite what is there.
    EXPECT_EQ(a.readAll(), "three");
    EXPECT_FALSE(QFile::exists(program.filePath("other.txt")));
    EXPECT_FALSE(QFile::exists(program.filePath("late.txt")));
    // The image is recorded as it was unpacked: it waits for the replacer.
    EXPECT_TRUE(ZelIsWaitingImage(program.filePath("orva_"), program.filePath("orva")));
}

TEST_F(SiteUpdateCheckRun, BaseKernelDownloadsOverHttpAndRefusesAForgedArchive)
{
    TZelTinyHttpServer http;
    writeArchive("u1.zip", {{"a.txt", "one"}});
    QFile good(updates.filePath("u1.zip"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    http.bodies["/u/list.txt"] = "u1.zip\nu2.zip\n";
    http.bodies["/u/u1.zip"] = good.readAll();
    ZelWriteTestZip(updates.filePath("u2.zip"), {{"b.txt", "forged"}});
    // A second key pair gives u2.zip a well-formed signature that does not match the host's key,
    // so the refusal comes from the key and not from a missing signature.
    const auto [otherKey, otherSecret] = ZelNewUpdateKeyPair();
    ZelSignUpdateArchive(updates.filePath("u2.zip"), otherSecret);
    QFile forged(updates.filePath("u2.zip"));
    ASSERT_TRUE(forged.open(QIODevice::ReadOnly));
    http.bodies["/u/u2.zip"] = forged.readAll();

    host.canInstall = true;
    host.site = http.url("/u/list.txt");
    // Without -r the base kernel asks first, and this one Yes covers both archives.
    ui->answers.push_back(QMessageBox::Yes);
    // u1 is installed and recorded before u2 is refused, and it stays so: a failure ends the run
    // but does not undo the earlier items. No new image came, so the result is 1.
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_EQ(host.balloons.size(), 1);
    ASSERT_EQ(ui->boxes.size(), 2); // the question, then the error
    EXPECT_EQ(ui->boxes[0].text, question());
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(ui->boxes[1].text.contains("u2.zip"));
    EXPECT_EQ(host.added, QStringList({"u1.zip"}));
    EXPECT_TRUE(QFile::exists(program.filePath("a.txt")));
    EXPECT_FALSE(QFile::exists(program.filePath("b.txt")));
    // The downloads were temporary files of ours, named neither after the item nor left behind.
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files), QStringList({"a.txt"}));
    EXPECT_TRUE(temp.Entries("zelupd-*").isEmpty());
}

TEST_F(SiteUpdateCheckRun, BaseKernelAnswerNoInstallsNothingAndUnsafeNamesAreRefused)
{
    host.canInstall = true;
    writeList("u1.zip\n");
    writeArchive("u1.zip", {{"a.txt", "one"}});
    ui->answers.push_back(QMessageBox::No);
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_TRUE(host.added.isEmpty());
    EXPECT_FALSE(QFile::exists(program.filePath("a.txt")));

    // The name climbs out of the description's folder, so after the Yes it ends in an error box
    // with nothing recorded. The clock has not moved since the No above, which shows that a No to
    // the base kernel does not silence the next check.
    writeList("../u1.zip\n");
    ui->answers.push_back(QMessageBox::Yes);
    EXPECT_EQ(ZelCheckSiteUpdates(host), 1);
    EXPECT_EQ(ui->boxes.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(host.added.isEmpty());
}

} // namespace
