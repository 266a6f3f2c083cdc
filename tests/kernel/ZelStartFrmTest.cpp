/*
 * Tests the single-instance check and the start window. The first group works on real local
 * sockets: the test process plays one copy of the program, a server, a probe or a bare socket
 * plays the other, and CheckSingleInstance answers true for a first copy, false for a second, or
 * throws. The channel it takes is held in process-wide state until ReleaseSingleInstance, so a
 * test that takes one also releases it. The second group drives a TZelStartForm through its
 * setters and reads back its text, signal and geometry.
 */
#include "kernel/ZelStartFrm.h"

#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString UniqueId(const char *name)
{
    // The name keeps the tests of one process apart and the process id keeps parallel test runs
    // apart: "first" in process 4242 gives ZelTestfirst_4242.
    return QStringLiteral("ZelTest%1_%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

// Whether a server listens on the channel now.
bool Answers(const QString &channel)
{
    // Connects without sending a message and drops the connection at once. No answer within a
    // second counts as no server.
    QLocalSocket probe;
    probe.connectToServer(channel);
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

// What a copy that was killed leaves behind: a bound socket file nobody listens on.
void LeaveStaleSocket(const QString &path)
{
    // Plain socket calls are used because a QLocalServer removes its file when it closes, while
    // closing a bare descriptor leaves the file in place.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A failed ASSERT returns from this helper only; the calling test goes on and meets the
    // failure in its own checks.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Strictly less, so that at least one zero byte of the cleared address stays behind the path
    // as its terminator.
    ASSERT_LT(size_t(bytes.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, bytes.constData(), bytes.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

} // namespace

TEST(ZelSingleInstance, ChannelIsTheUsersOwnAndNamedAfterTheInstallation)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = SingleInstanceChannelName(QStringLiteral("ZelORVA"));
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(runtime).absolutePath());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("ZelORVA-")));
    // Leaving out the folder means the folder of the running program.
    EXPECT_EQ(name, SingleInstanceChannelName(QStringLiteral("ZelORVA"), QCoreApplication::applicationDirPath()));
    // Another installation, or another user (another runtime folder), has a channel of its own.
    QTemporaryDir other;
    EXPECT_NE(name, SingleInstanceChannelName(QStringLiteral("ZelORVA"), other.path()));
    QTemporaryDir otherUser;
    // The variable belongs to the whole process, so its value is kept and put back after each
    // switch. An empty value is treated as unset.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Qt expects a runtime folder that only its owner can access (0700).
    QFile::setPermissions(otherUser.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherUser.path()));
    const QString theirs = SingleInstanceChannelName(QStringLiteral("ZelORVA"));
    const QString id = UniqueId("user");
    QLocalServer mine; // this user's copy runs
    // This still runs with the other user's folder set, so it clears the channel there and not the
    // one that "mine" opens below.
    QLocalServer::removeServer(SingleInstanceChannelName(id));
    if (old.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
    EXPECT_EQ(QFileInfo(theirs).absolutePath(), QDir(otherUser.path()).absolutePath());
    // The runtime folder is back to this user's own here, so the two channels have the same id but
    // lie in different folders.
    ASSERT_TRUE(mine.listen(SingleInstanceChannelName(id)));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherUser.path()));
    EXPECT_TRUE(CheckSingleInstance(id)); // the other user starts theirs all the same
    // Released before the variable is put back, so the channel is given up under the same
    // environment in which it was taken.
    ReleaseSingleInstance();
    if (old.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
}

TEST(ZelSingleInstance, AChannelThatCannotBeOpenedIsAnErrorNotAFirstCopy)
{
    const QString id = UniqueId("blocked");
    const QString path = SingleInstanceChannelName(id);
    // A plain file left at this path would make the mkpath below fail.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path)); // something that is no socket and cannot be removed as one
    // Neither result would be right here: true would start a copy that holds no channel, and false
    // would claim that another copy is running.
    EXPECT_THROW(CheckSingleInstance(id), TZelException);
    EXPECT_FALSE(Answers(path));
    ReleaseSingleInstance();
    // Frees the path again, as the directory would block the channel for a later run with the same
    // id.
    QDir().rmdir(path);
}

TEST(ZelSingleInstance, FirstCopyOwnsTheChannelUntilReleased)
{
    const QString id = UniqueId("first");
    ASSERT_TRUE(CheckSingleInstance(id));
    EXPECT_TRUE(Answers(SingleInstanceChannelName(id)));
    ReleaseSingleInstance();
    ReleaseSingleInstance(); // harmless twice
    // The file itself must be gone, not just unanswered, which is what sets a proper release apart
    // from a killed copy.
    EXPECT_FALSE(QFile::exists(SingleInstanceChannelName(id)));
}

TEST(ZelSingleInstance, SecondCopySendsShowAndIsRefused)
{
    const QString id = UniqueId("second");
    // The running first copy, played by a server of the test.
    QLocalServer first;
    // A file left at the path would make listen fail, as the address would count as in use.
    QLocalServer::removeServer(SingleInstanceChannelName(id));
    ASSERT_TRUE(first.listen(SingleInstanceChannelName(id)));

    // The server has not accepted anything yet; the connection waits in its queue until the test
    // collects it below, so the check must finish without a reply.
    EXPECT_FALSE(CheckSingleInstance(id));

    ASSERT_TRUE(first.waitForNewConnection(1000));
    QLocalSocket *peer = first.nextPendingConnection();
    QElapsedTimer timer;
    timer.start();
    while (peer->bytesAvailable() < 4 && timer.elapsed() < 2000)
        peer->waitForReadyRead(100);
    // The message is a QDataStream record: a big-endian 32-bit type, then a QString as its byte
    // length and UTF-16 text. Type 1 with "Show" takes 4 + 4 + 8 = 16 bytes.
    QDataStream in(peer);
    qint32 type = 0;
    QString text;
    in >> type >> text;
    EXPECT_EQ(type, 1);
    EXPECT_EQ(text, QStringLiteral("Show"));
    ReleaseSingleInstance();
}

TEST(ZelSingleInstance, StaleSocketOfAKilledCopyIsTakenOver)
{
    const QString id = UniqueId("stale");
    const QString path = SingleInstanceChannelName(id);
    QFile::remove(path);
    LeaveStaleSocket(path);

    // The file exists but connections to it are refused, so the check must count this as no
    // running copy and open the channel anew.
    EXPECT_TRUE(CheckSingleInstance(id));
    EXPECT_TRUE(Answers(path));
    ReleaseSingleInstance();
}

TEST(ZelSingleInstance, FirstCopyIgnoresShow)
{
    const QString id = UniqueId("ignore");
    ASSERT_TRUE(CheckSingleInstance(id));
    QLocalSocket second;
    second.connectToServer(SingleInstanceChannelName(id));
    ASSERT_TRUE(second.waitForConnected(1000));
    second.write("\0\0\0\1Show");
    second.waitForBytesWritten(1000);
    // Client and server share this thread, so the server can react to the connection only while
    // events are processed.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // Still the one server, and it still answers.
    EXPECT_TRUE(Answers(SingleInstanceChannelName(id)));
    ReleaseSingleInstance();
}

TEST(ZelStartForm, InformationTextHasOnlyTheLinesThatAreSet)
{
    TZelStartForm form;
    const QString build = rsbuild + QStringLiteral(": ") + TZelAppInfo::New()->GetFileVersion();
    EXPECT_EQ(form.InfoText(), build);
    form.SetEmail(QStringLiteral("help@example.org"));
    EXPECT_EQ(form.InfoText(), rsemail + QStringLiteral(": help@example.org\r\n") + build);
    // The site is set after the e-mail and still comes first: the form fixes the order of the
    // lines, not the order of the calls. The build line stays last, without a line break after it.
    form.SetSite(QStringLiteral("example.org"));
    EXPECT_EQ(form.InfoText(), rssite + QStringLiteral(": example.org\r\n") + rsemail +
                                   QStringLiteral(": help@example.org\r\n") + build);
}

TEST(ZelStartForm, StatusGetsDotsAndIsReported)
{
    TZelStartForm form;
    QStringList shown;
    QObject::connect(&form, &TZelStartForm::StatusShown, [&](const QString &text) { shown << text; });
    form.SetStatus(rsinitpaths);
    EXPECT_EQ(form.StatusText(), rsinitpaths + QStringLiteral("..."));
    // The signal carries the text as it was given; the dots belong to the displayed text only.
    EXPECT_EQ(shown, QStringList{rsinitpaths});
}

TEST(ZelStartForm, WindowTakesThePicturesSizeAndKeepsItsOwnWithoutOne)
{
    TZelStartForm form;
    const QSize initial = form.size();
    // A null pixmap has size 0 x 0, which must not be taken over as the window's size.
    form.SetPicture(QPixmap());
    EXPECT_EQ(form.size(), initial);
    QPixmap picture(420, 260);
    picture.fill(Qt::darkGreen);
    form.SetPicture(picture);
    EXPECT_EQ(form.size(), QSize(420, 260));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(ZelStartForm, CentredOnTheScreenAtThePicturesSize)
{
    TZelStartForm form;
    QPixmap picture(480, 300);
    picture.fill(Qt::darkBlue);
    form.SetPicture(picture);
    ASSERT_EQ(form.size(), QSize(480, 300));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel is allowed over both axes together, for rounding. On a screen 1921 wide, a window
    // of 480 leaves 1441 pixels to share; placed at x = 720 its centre is 959, while the screen's
    // is 960.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 1)
        << form.geometry().x() << "," << form.geometry().y();
}
