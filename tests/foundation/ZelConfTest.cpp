/*
 * Checks the configuration store from its byte format up to the window positions kept in it.
 * Records of section, key and value are written in memory, saved as length-prefixed strings and
 * loaded back, including from damaged files. On top of these records, ReadForm and WriteForm
 * restore and save a window's bounds and maximised state. The last tests run a separate program
 * under a real window manager, where one settings file carries the bounds from start to start.
 */
#include "foundation/ZelCodePage.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "support/ZelXDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QFileInfo>

namespace {
// A file that cannot be opened fails the test but still returns, with empty bytes.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Opening with WriteOnly truncates, so the file holds exactly these bytes whatever was there
// before.
void writeAll(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds the length prefix of the file format: four bytes, lowest first, so 4 becomes 04 00 00 00.
// It is separate from str() so that the damaged files below can announce a wrong length.
QByteArray count(qint32 n)
{
    char b[4];
    qToLittleEndian(n, b);
    return QByteArray(b, 4);
}

// One stored string: its length in bytes, not characters, then the bytes with no terminator. Three
// of these in a row make a record.
QByteArray str(const QByteArray &bytes)
{
    return count(bytes.size()) + bytes;
}

// Gives each test an empty configuration and a folder of its own, removed afterwards.
class ZelConf : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared before it.
    QString file = dir.filePath("ZelORVA.cfg");
    TZelConfigFile conf;
};
}

TEST_F(ZelConf, SavesTheRecordAsTwentyTwoBytes)
{
    conf.WriteString("Main", "Find", "ab");
    conf.SaveToFile(file);
    // Section 4 + 4 bytes, key 4 + 4 bytes, value 4 + 2 bytes: 22 in all. There is no header or
    // record count in front.
    EXPECT_EQ(readAll(file), QByteArray::fromHex("040000004D41494E0400000046494E44020000006162"));
    EXPECT_EQ(readAll(file).size(), 22);
}

TEST_F(ZelConf, SectionsAndKeysAreStoredAndFoundUpperCased)
{
    conf.WriteString("Main", "Find", "деталь");
    EXPECT_EQ(conf.ReadString("MAIN", "find", "x"), QStringLiteral("деталь"));
    // Upper-casing must cover Cyrillic as well as Latin letters, or these names would not be found
    // again in another case.
    conf.WriteString("Окно", "Ширина", "1");
    EXPECT_EQ(conf.Records().last().Section, QStringLiteral("ОКНО"));
    EXPECT_EQ(conf.ReadString("окно", "ширина", ""), QString("1"));
    conf.SaveToFile(file);
    TZelConfigFile loaded;
    loaded.LoadFromFile(file);
    // Names were upper-cased when written, so the loaded records equal those in memory without any
    // further change.
    EXPECT_EQ(loaded.Records(), conf.Records());
    EXPECT_EQ(loaded.Records().first().Section, QString("MAIN"));
    EXPECT_EQ(loaded.Records().first().Key, QString("FIND"));
}

TEST_F(ZelConf, WritesUpdateInPlaceAndIgnoreEmptyNames)
{
    conf.WriteString("A", "x", "1");
    conf.WriteString("B", "y", "2");
    // The same pair as the first record once upper-cased, so no third record appears.
    conf.WriteString("a", "X", "1");
    EXPECT_EQ(conf.Records().size(), 2);
    conf.WriteString("A", "X", "3");
    ASSERT_EQ(conf.Records().size(), 2);
    // The changed record keeps its place in the list; it is not removed and appended.
    EXPECT_EQ(conf.Records()[0], (TZelConfigRecord{"A", "X", "3"}));
    // An empty section or an empty key makes the whole write a no-op.
    conf.WriteString("", "k", "v");
    conf.WriteString("s", "", "v");
    EXPECT_EQ(conf.Records().size(), 2);
}

TEST_F(ZelConf, TypedReadersFallBackToTheDefault)
{
    conf.WriteString("S", "int", "12x");
    conf.WriteString("S", "neg", "-7");
    conf.WriteString("S", "hex", "$10");
    conf.WriteString("S", "yes", "yes");
    conf.WriteString("S", "one", "1");
    conf.WriteString("S", "empty", "");
    conf.WriteString("S", "comma", "1,5");
    // The whole value must be a number: the leading 12 of "12x" is not used.
    EXPECT_EQ(conf.ReadInteger("S", "int", 3), 3);
    EXPECT_EQ(conf.ReadInteger("S", "neg", 3), -7);
    // A leading $ marks hexadecimal, so $10 reads as 16.
    EXPECT_EQ(conf.ReadInteger("S", "hex", 3), 16);
    EXPECT_EQ(conf.ReadInteger("S", "absent", 9), 9);
    // The default is true here to show that a value which is present but not "1" reads as false
    // and does not fall back.
    EXPECT_FALSE(conf.ReadBool("S", "yes", true));
    EXPECT_TRUE(conf.ReadBool("S", "one", false));
    EXPECT_TRUE(conf.ReadBool("S", "absent", true));
    // An empty value counts as absent, for strings as well as booleans.
    EXPECT_TRUE(conf.ReadBool("S", "empty", true));
    EXPECT_EQ(conf.ReadString("S", "empty", "def"), QString("def"));
    // The decimal separator is a point; a comma makes the value unreadable and the default is
    // returned.
    EXPECT_DOUBLE_EQ(conf.ReadFloat("S", "comma", 2.5), 2.5);
    EXPECT_DOUBLE_EQ(conf.ReadFloat("S", "absent", 2.5), 2.5);
}

TEST_F(ZelConf, TypedWritersRoundTrip)
{
    conf.WriteBool("T", "b", true);
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    conf.WriteInteger("T", "i", -2147483647 - 1);
    conf.WriteFloat("T", "f", 46000.123456789);
    // Small enough that a fixed number of decimals could lose it; the text form must keep the
    // digits.
    conf.WriteFloat("T", "tiny", 0.00001);
    EXPECT_EQ(conf.ReadString("T", "b", ""), QString("1"));
    EXPECT_EQ(conf.ReadInteger("T", "i", 0), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(conf.ReadFloat("T", "f", 0), 46000.123456789);
    EXPECT_DOUBLE_EQ(conf.ReadFloat("T", "tiny", 0), 0.00001);
}

TEST_F(ZelConf, LowerCaseNamesInAFileAreNotFoundAndAWriteAppends)
{
    // Built by hand because WriteString would upper-case the names before they reached the file.
    writeAll(file, str("main") + str("find") + str("old"));
    conf.LoadFromFile(file);
    // Loading keeps names as they stand in the file while the lookup upper-cases what it is asked
    // for, so MAIN/FIND does not match main/find.
    EXPECT_EQ(conf.ReadString("main", "find", "none"), QString("none"));
    conf.WriteString("main", "find", "new");
    ASSERT_EQ(conf.Records().size(), 2);
    EXPECT_EQ(conf.Records()[1], (TZelConfigRecord{"MAIN", "FIND", "new"}));
}

TEST_F(ZelConf, TheFirstOfTwoEqualPairsWins)
{
    // Such a pair cannot come from WriteString, which updates an existing record, so the file is
    // assembled directly.
    writeAll(file, str("S") + str("K") + str("first") + str("S") + str("K") + str("second"));
    conf.LoadFromFile(file);
    EXPECT_EQ(conf.ReadString("S", "K", ""), QString("first"));
    conf.WriteString("S", "K", "third");
    // Reading and writing must settle on the same record, or a value just written would not be the
    // one read back.
    EXPECT_EQ(conf.Records()[0].Value, QString("third"));
    EXPECT_EQ(conf.Records()[1].Value, QString("second"));
}

TEST_F(ZelConf, LoadingReplacesTheListAndMissingFilesChangeNothing)
{
    conf.WriteString("S", "K", "v");
    // Neither an absent file nor an empty name is an error, and neither clears the list.
    conf.LoadFromFile(dir.filePath("absent.cfg"));
    conf.LoadFromFile(QString());
    EXPECT_EQ(conf.Records().size(), 1);
    // A file that exists but is empty is a valid empty list, unlike an absent one, so the earlier
    // record goes.
    writeAll(file, QByteArray());
    conf.LoadFromFile(file);
    EXPECT_TRUE(conf.Records().isEmpty());
}

TEST_F(ZelConf, Windows1251TextInAFileIsConverted)
{
    // The length prefix counts Windows-1251 bytes, one for each letter: 6 for this value.
    writeAll(file, str("MAIN") + str("FIND") + str(ZelToWin1251(QStringLiteral("Втулка"))));
    conf.LoadFromFile(file);
    EXPECT_EQ(conf.ReadString("Main", "Find", ""), QStringLiteral("Втулка"));
}

TEST_F(ZelConf, DamagedFilesLoadWhatTheyCanWithoutReadingPastTheEnd)
{
    // One intact record leads most cases, to show that damage further on does not lose what was
    // read before it.
    const QByteArray good = str("S") + str("K") + str("V");
    struct Case
    {
        const char *what;
        QByteArray bytes;
        // A string takes at most the bytes that are left and the strings after it come out empty:
        // with 100 announced and 3 present, the key is "abc" and the value "". A negative length
        // gives an empty string and takes no bytes, so reading goes on with the next string.
        QList<TZelConfigRecord> expected;
    } cases[] = {
        {"count cut short", good + QByteArray("\x02\x00", 2), {{"S", "K", "V"}, {}}},
        {"string shorter than announced", good + str("S2") + count(100) + "abc",
         {{"S", "K", "V"}, {"S2", "abc", ""}}},
        {"huge count", good + count(0x7FFFFFFF) + "xy", {{"S", "K", "V"}, {"xy", "", ""}}},
        {"negative count", count(-5) + str("K") + str("V"), {{"", "K", "V"}}},
        {"record without value", good + str("S2") + str("K2"), {{"S", "K", "V"}, {"S2", "K2", ""}}},
    };
    for (const Case &c : cases) {
        writeAll(file, c.bytes);
        // A fresh object for each case, so that no records of the case before can be mistaken for
        // loaded ones.
        TZelConfigFile damaged;
        damaged.LoadFromFile(file);
        EXPECT_EQ(damaged.Records(), c.expected) << c.what;
    }
}

TEST_F(ZelConf, SavingReplacesTheFileWholeAndReportsFailure)
{
    // Much longer than the 15 bytes saved next, so any remainder of the old content would show in
    // the comparison.
    writeAll(file, QByteArray(1000, 'x'));
    conf.WriteString("S", "K", "V");
    conf.SaveToFile(file);
    EXPECT_EQ(readAll(file), str("S") + str("K") + str("V"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ZelORVA.cfg"});  // no temporary left

    // The folder is not created on the way; the failure is reported as an exception.
    EXPECT_THROW(conf.SaveToFile(dir.filePath("missing/folder/x.cfg")), TZelException);
    conf.SaveToFile(QString());  // nothing happens
}

TEST(ZelConfForm, RestoresBoundsAndMovesOffScreenPositionsToZero)
{
    TZelConfigFile conf;
    QWidget window;
    window.setObjectName("MainForm");
    window.resize(300, 200);
    // The position has to be derived from the real screen, since its size depends on where the
    // tests run.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // Past the right edge by a wide margin, while Top is valid: each axis is corrected on its own.
    conf.WriteInteger("MainForm", "Left", screen.width() + 5000);
    conf.WriteInteger("MainForm", "Top", 40);
    conf.WriteInteger("MainForm", "Width", 640);
    conf.ReadForm(&window);
    EXPECT_EQ(window.geometry().topLeft(), QPoint(0, 40)); // the client area's, as WriteForm saves it
    EXPECT_EQ(window.size(), QSize(640, 200));  // no height saved: the current one stays
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    // Left is still the off-screen value from above, so both axes must now come back to 0.
    conf.WriteInteger("MainForm", "Top", -3);
    conf.WriteBool("MainForm", "WindowState", true);
    conf.ReadForm(&window);
    // Read from the normal geometry because the window is maximised here; these are the bounds it
    // would return to.
    EXPECT_EQ(window.normalGeometry().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    conf.ReadForm(nullptr);
}

// Left and Top are the frame's corner: the whole frame, title bar included, stays on an available area.
TEST(ZelConfForm, FrameIsKeptOnAnAvailableArea)
{
    // Available areas, that is, screens without their panels: 1040 leaves room for a panel at the
    // bottom.
    const QRect primary(0, 0, 1920, 1040);       // a panel below
    const QRect left(-1280, 0, 1280, 1024);      // a second screen left of it
    const QRect panelAbove(0, 30, 1920, 1050);   // a panel above
    struct Case
    {
        const char *what;
        QPoint corner;
        QSize frame;
        QList<QRect> areas;
        QPoint expected;
    };
    // A corner outside the area on one axis goes to the near edge of that axis: 5000 becomes 0. A
    // corner inside whose frame sticks out moves back just far enough: 1920 - 802 = 1118 and 1040
    // - 625 = 415. If the frame is larger than the area, the near edge wins, which keeps the title
    // bar reachable.
    const Case cases[] = {
        {"first start: Left 0, Top 0", {0, 0}, {802, 625}, {primary}, {0, 0}},
        {"inside stays", {300, 200}, {802, 625}, {primary}, {300, 200}},
        {"left beyond the width goes to the edge", {5000, 40}, {802, 625}, {primary}, {0, 40}},
        {"negative top goes to the edge", {100, -3}, {802, 625}, {primary}, {100, 0}},
        {"sticking out right and below moves back", {1500, 800}, {802, 625}, {primary}, {1118, 415}},
        {"larger than the area keeps its corner on it", {50, 50}, {2500, 1200}, {primary}, {0, 0}},
        {"on the second screen stays there", {-1000, 100}, {802, 625}, {primary, left}, {-1000, 100}},
        {"a screen that is gone: back on the primary", {-1000, 100}, {802, 625}, {primary}, {0, 100}},
        {"title bar kept below a panel above", {0, 0}, {802, 625}, {panelAbove}, {0, 30}},
        {"no screens: as saved", {7, 8}, {802, 625}, {}, {7, 8}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelFitFrame(c.corner, c.frame, c.areas), c.expected) << c.what;
}

TEST(ZelConfForm, WriteFormSavesTheNormalBoundsAndTheState)
{
    TZelConfigFile conf;
    QWidget window;
    window.setObjectName("CardForm");
    window.move(30, 40);
    window.resize(320, 240);
    conf.WriteForm(&window);
    // The list comparison also fixes the order in which the records are appended.
    EXPECT_EQ(conf.Records(), (QList<TZelConfigRecord>{{"CARDFORM", "WINDOWSTATE", "0"},
                                                        {"CARDFORM", "LEFT", "30"},
                                                        {"CARDFORM", "TOP", "40"},
                                                        {"CARDFORM", "HEIGHT", "240"},
                                                        {"CARDFORM", "WIDTH", "320"}}));
    TZelConfigFile other;
    QWidget copy;
    copy.setObjectName("CardForm");
    // Feeds the records through WriteString, which shows that the stored names are already in the
    // form that lookups use.
    for (const TZelConfigRecord &r : conf.Records())
        other.WriteString(r.Section, r.Key, r.Value);
    other.ReadForm(&copy);
    EXPECT_EQ(copy.geometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(copy.size(), QSize(320, 240));
    // A null window is ignored on writing, as it is on reading.
    conf.WriteForm(nullptr);
}

// Under a window manager the frame lies around the client area; bounds saved at every close and
// restored at every start must not creep by the frame, maximised or not.
TEST(ZelConfForm, BoundsStayPutOverManyStartsUnderAFrame)
{
    for (const bool maximised : {false, true}) {
        TZelConfigFile conf;
        conf.WriteInteger("MainForm", "Left", 100);
        conf.WriteInteger("MainForm", "Top", 100);
        conf.WriteInteger("MainForm", "Width", 400);
        conf.WriteInteger("MainForm", "Height", 300);
        conf.WriteBool("MainForm", "WindowState", maximised);
        // Each pass is one program start: a new window takes its bounds from the configuration and
        // writes them back. A shift of even one pixel per start would make the next pass fail.
        for (int start = 0; start < 3; ++start) {
            QWidget window;
            window.setObjectName("MainForm");
            conf.ReadForm(&window);
            window.show();
            // Lets the show and resize events arrive before the state is read.
            QApplication::processEvents();
            EXPECT_EQ(window.isMaximized(), maximised);
            conf.WriteForm(&window);
            // The default of -1 differs from any expected value, so a missing record cannot pass
            // for a right one.
            EXPECT_EQ(conf.ReadInteger("MainForm", "Left", -1), 100) << maximised << " start " << start;
            EXPECT_EQ(conf.ReadInteger("MainForm", "Top", -1), 100) << maximised << " start " << start;
            EXPECT_EQ(conf.ReadInteger("MainForm", "Width", -1), 400);
            EXPECT_EQ(conf.ReadInteger("MainForm", "Height", -1), 300);
            EXPECT_EQ(conf.ReadBool("MainForm", "WindowState", !maximised), maximised);
        }
    }
    // A window the user maximised after the start keeps the bounds it had before.
    TZelConfigFile conf;
    conf.WriteInteger("CardForm", "Left", 60);
    conf.WriteInteger("CardForm", "Top", 70);
    for (int start = 0; start < 2; ++start) {
        QWidget window;
        window.setObjectName("CardForm");
        window.resize(320, 240);
        conf.ReadForm(&window);
        window.show();
        QApplication::processEvents();
        // Maximised only after it was shown, so the bounds to save are those from before the
        // change, not the screen-sized ones.
        window.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        conf.WriteForm(&window);
        EXPECT_EQ(conf.ReadInteger("CardForm", "Left", -1), 60);
        EXPECT_EQ(conf.ReadInteger("CardForm", "Top", -1), 70);
        EXPECT_EQ(conf.ReadInteger("CardForm", "Width", -1), 320);
        EXPECT_TRUE(conf.ReadBool("CardForm", "WindowState", false));
        // Back to normal, so that the second start also opens unmaximised and goes through the
        // same change.
        conf.WriteBool("CardForm", "WindowState", false);
    }
}

namespace {

// Where one start of the geometry peer showed its window.
struct TZelShownWindow
{
    // The outer rectangle, title bar and borders included; client is the part inside them.
    QRect frame;
    QRect client;
    bool maximised = false;
};

// A window manager (openbox) on an Xvfb display of its own, 1280x1024, for the peer's starts;
// skipped where they are not installed.
class ZelConfUnderWindowManager : public ::testing::Test
{
protected:
    // Missing programs skip the test, but a display that fails to start although they are
    // installed is a failure.
    void SetUp() override
    {
        const QString failure = x.Start();
        if (x.MissingPrograms())
            GTEST_SKIP() << failure.toStdString();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        env = x.Environment();
        settings = dir.filePath(QStringLiteral("ZelORVA.cfg"));
    }
    // Runs the peer once to its end and parses the one line it prints. Of 13 words, 1 and 2 are
    // the frame's position and 11 and 12 its size, 4 to 7 are the client rectangle and 9 is the
    // maximised flag. Changing the peer's output means changing these indexes.
    TZelShownWindow start(bool maximise)
    {
        QProcess peer;
        peer.setProcessEnvironment(env);
        QStringList args{settings};
        if (maximise)
            args << QStringLiteral("max");
        peer.start(QStringLiteral(ZEL_GEOMETRY_PEER), args);
        EXPECT_TRUE(peer.waitForFinished(20000));
        const QStringList f = QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(f.size(), 13) << f.join(' ').toStdString();
        // EXPECT_EQ does not stop the function, so this keeps the indexes below inside the list;
        // an empty result is returned instead.
        if (f.size() < 13)
            return {};
        return {{f[1].toInt(), f[2].toInt(), f[11].toInt(), f[12].toInt()},
                {f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt()},
                f[9].toInt() != 0};
    }
    // Reads the file anew on each call, because another process has written it since. Absent
    // entries show up as -1.
    QRect saved() const
    {
        TZelConfigFile conf;
        conf.LoadFromFile(settings);
        return QRect(conf.ReadInteger("MainForm", "Left", -1), conf.ReadInteger("MainForm", "Top", -1),
                     conf.ReadInteger("MainForm", "Width", -1), conf.ReadInteger("MainForm", "Height", -1));
    }
    // Prepares the bounds the next start() will restore. The file is loaded first so that its
    // other records survive the save, and the maximised state is cleared because it would hide the
    // position.
    void store(const QRect &bounds) const
    {
        TZelConfigFile conf;
        conf.LoadFromFile(settings);
        conf.WriteBool("MainForm", "WindowState", false);
        conf.WriteInteger("MainForm", "Left", bounds.left());
        conf.WriteInteger("MainForm", "Top", bounds.top());
        conf.WriteInteger("MainForm", "Width", bounds.width());
        conf.WriteInteger("MainForm", "Height", bounds.height());
        conf.SaveToFile(settings);
    }

    TZelXDisplay x;
    QProcessEnvironment env;
    QTemporaryDir dir;
    // Handed to every peer run and used by saved() and store(), so the bounds of one start are the
    // input of the next.
    QString settings;
};

} // namespace

// Under a real window manager the frame lies around the client area: over three starts the
// title bar stays on the screen's corner and nothing creeps, maximised or not.
TEST_F(ZelConfUnderWindowManager, TheFrameStaysOnScreenAndBoundsDoNotDrift)
{
    using Shown = TZelShownWindow;
    // First start: Left 0, Top 0 put the title bar at the corner; the client area lies below it.
    for (int i = 0; i < 3; ++i) {
        // At the first pass there is no settings file yet, so the peer starts from its own
        // defaults; later passes restore what it saved.
        const Shown s = start(false);
        EXPECT_EQ(s.frame.topLeft(), QPoint(0, 0)) << "start " << i;
        EXPECT_GT(s.client.y(), 0) << "start " << i;
        EXPECT_EQ(s.client.size(), QSize(400, 300));
        // The saved corner is the frame's, while the saved size is the client area's. Mixing them
        // up would move or grow the window by the title bar at each start.
        EXPECT_EQ(saved(), QRect(0, 0, 400, 300)) << "start " << i;
    }
    // Elsewhere on the screen, then maximised at one start and restored maximised at the next.
    {
        TZelConfigFile conf;
        conf.LoadFromFile(settings);
        conf.WriteInteger("MainForm", "Left", 300);
        conf.WriteInteger("MainForm", "Top", 200);
        conf.SaveToFile(settings);
    }
    for (int i = 0; i < 3; ++i) {
        // Start 1 is told to maximise but still reports the frame at 300,200. Start 2 gets no such
        // argument, so its frame at 0,0 can only come from the saved state.
        EXPECT_EQ(start(i == 1).frame.topLeft(), i == 2 ? QPoint(0, 0) : QPoint(300, 200)) << "start " << i;
        // The normal bounds must be saved even while the window is maximised, or they would be
        // lost for good.
        EXPECT_EQ(saved(), QRect(300, 200, 400, 300)) << "start " << i;
    }
    // A corner on a screen that is gone comes back on this one, frame and all.
    {
        TZelConfigFile conf;
        conf.LoadFromFile(settings);
        // The loop above left the maximised state in the file, and a maximised window would sit at
        // 0,0 whatever its saved corner.
        conf.WriteBool("MainForm", "WindowState", false);
        // Off the 1280x1024 display on both axes: left of it, and below its last row.
        conf.WriteInteger("MainForm", "Left", -2000);
        conf.WriteInteger("MainForm", "Top", 1100);
        conf.SaveToFile(settings);
    }
    EXPECT_EQ(start(false).frame.topLeft(), QPoint(0, 0));
}

// A window restored at the screen's edge: once the window manager has framed it, the whole
// frame (title bar, borders and the client area's bottom, where the status bar is) lies on the
// screen, and the bounds it saves bring it back there unchanged.
TEST_F(ZelConfUnderWindowManager, AWindowAtTheEdgeKeepsItsWholeFrameOnScreen)
{
    // The size of the display the fixture starts, with no panel taking a part of it.
    const QRect screen(0, 0, 1280, 1024);
    struct Case
    {
        const char *name;
        QRect stored;
    } cases[] = {
        {"bottom right", {900, 700, 800, 600}},
        {"bottom edge", {100, 1000, 400, 300}},
        {"as tall as the screen", {0, 0, 400, 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        const TZelShownWindow first = start(false);
        EXPECT_TRUE(screen.contains(first.frame)) << first.frame.x() << ',' << first.frame.y() << ' '
                                                  << first.frame.width() << 'x' << first.frame.height();
        EXPECT_TRUE(first.frame.contains(first.client));
        EXPECT_GT(first.client.y(), first.frame.y()); // the title bar is above the client area
        // Only the width is compared: a client area 1024 high cannot fit a 1024 high screen
        // together with its title bar, so the height may shrink.
        EXPECT_EQ(first.client.width(), c.stored.width());
        EXPECT_EQ(saved(), QRect(first.frame.topLeft(), first.client.size()));
        // This start restores what the first one saved. Equal rectangles mean the correction
        // settles after one start and does not move the window again.
        const TZelShownWindow again = start(false);
        EXPECT_EQ(again.frame, first.frame);
        EXPECT_EQ(again.client, first.client);
    }
}
