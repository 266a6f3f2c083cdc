/*
 * Covers the way from XML style files to painted ribbon parts: files become style items, a manager
 * picks the active one and tells its observers, and the paint methods cut their pieces from that
 * style's 54 by 112 atlas picture. Loading tests write files into a temporary folder and inspect
 * the resulting list. Painting tests colour chosen atlas areas, paint on a small canvas and read
 * pixels on both sides of the piece borders. The tests build their own managers or items, so no
 * style state passes from one to the next.
 */
#include "foundation/ZelRibbon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The face colour comes from the running application's palette and differs between desktops, so
// expected values are read at run time instead of being written as constants.
int buttonFace()
{
    return QColorToZelColor(QGuiApplication::palette().color(QPalette::Button));
}

// Gives the pixel in the integer form used by the style getters, so it can be compared directly
// with ZelRGB values.
int pixel(const QImage &img, int x, int y)
{
    return QColorToZelColor(img.pixelColor(x, y));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A failed ASSERT returns from this helper only; the test is marked as failed but its body
    // goes on. The file is closed, and so flushed, when the helper returns, before any loading
    // starts.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray bmpBytes(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

struct TCountingObserver : IZelObserver
{
    // Counts every notification whatever its kind, so the tests using it check how often observers
    // are told, not what they are told.
    int calls = 0;
    void ObserverUpdate(void *, TZelObserverChange, void *) override { ++calls; }
};

class StyleFolder : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against an
    // unusable folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    TZelRibbonStyleManager manager;
};

} // namespace

TEST(ZelRibbonStyleManager, BuiltInStyleIsTheOnlyOneWithAnEmptyFolder)
{
    QTemporaryDir empty;
    TZelRibbonStyleManager m;
    m.LoadStylesFrom(empty.path());
    ASSERT_EQ(m.Styles().Count(), 1);
    EXPECT_EQ(m.Styles().Item(0)->ID(), "Default");
    EXPECT_EQ(m.ActiveDisplayname(), "Default");
    EXPECT_EQ(m.GetAppColor(), ZelRGB(222, 235, 248));
    EXPECT_EQ(m.GetBarFontColor(), ZelRGB(22, 65, 139));
    EXPECT_EQ(m.GetSeparatorColor(), ZelRGB(123, 156, 202));
    // The bar has no colour setting of its own here: it is the atlas pixel at 0,0.
    EXPECT_EQ(m.GetBarColor(), pixel(m.GetBarBitmap(), 0, 0));
    EXPECT_EQ(m.GetBarBitmap().size(), QSize(54, 112));
    EXPECT_EQ(m.HelpFormDefaultHeight(), 0);
    EXPECT_EQ(m.HelpFormDefaultWidth(), 0);
}

TEST(ZelRibbonStyleManager, MissingFolderLeavesTheBuiltInStyle)
{
    TZelRibbonStyleManager m;
    m.LoadStylesFrom(QStringLiteral("/nonexistent/Styles"));
    EXPECT_EQ(m.Styles().Count(), 1);
}

TEST(ZelRibbonStyleManager, DrawnDefaultPictureFollowsTheAtlasOutline)
{
    const QImage img = ZelDrawnDefaultBarPicture();
    ASSERT_EQ(img.size(), QSize(54, 112));
    const int grey = 0x808080;
    const int face = buttonFace();
    struct Probe { int x, y, colour; };
    // Many probes come in pairs on both sides of an outline, so a shift by one pixel is caught: at
    // x 19 row 1 is still face and row 2 is grey, and at x 34 row 23 is grey while row 24 is face.
    const Probe probes[] = {
        {0, 0, face},     {1, 24, grey},   {16, 110, grey}, {17, 60, face},  {39, 3, grey},  {52, 16, grey},
        {53, 10, face},   {19, 23, grey},  {19, 2, grey},   {19, 1, face},   {33, 2, grey},  {34, 2, grey},
        {34, 23, grey},   {34, 24, face},  {35, 24, grey},  {53, 24, grey},  {18, 110, grey}, {53, 110, grey},
        {37, 29, grey},   {37, 106, grey}, {37, 28, face},  {52, 106, grey}, {37, 107, grey}, {52, 107, grey},
        {53, 107, face},  {18, 24, grey},  {19, 24, face},  {20, 24, face},  {25, 10, face},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(pixel(img, p.x, p.y), p.colour) << "pixel " << p.x << "," << p.y;
    // Fresh settings start with the drawn picture, so their colour equals the probe at 0,0.
    TZelRibbonBarSettings bar;
    EXPECT_EQ(bar.Color(), face);
    EXPECT_EQ(bar.SeparatorColor(), 0x808080);
}

TEST_F(StyleFolder, FileNameGivesTheDisplayName)
{
    // The ID differs from the file name on purpose: the item must be listed as Blue, not Another.
    writeFile(path("Blue.xml"), "<Style><ID Value=\"Another\"/><Version Value=\"3\"/>"
                                "<Application><Color Value=\"$FF0000\"/></Application></Style>");
    // The extension matches in any case and just the last suffix is cut, so a.b.XML becomes a.b.
    // The .txt file must be ignored although its content is a valid style.
    writeFile(path("a.b.XML"), "<Style/>");
    writeFile(path("notes.txt"), "<Style/>");
    manager.LoadStylesFrom(dir.path());
    // Listed in name order, ignoring case.
    ASSERT_EQ(manager.Styles().Count(), 3);
    EXPECT_EQ(manager.Styles().Item(1)->DisplayName(), "a.b");
    EXPECT_EQ(manager.Styles().Item(2)->DisplayName(), "Blue");
    EXPECT_EQ(manager.Styles().Item(2)->Version(), 3);
    EXPECT_EQ(manager.Styles().Item(2)->App().Color(), 0xFF0000);
    // Loading adds to the list without switching: the built-in style stays at index 0 and active.
    EXPECT_EQ(manager.ActiveStyle(), 0);
    EXPECT_EQ(manager.IndexOfStyle("blue"), 2);
    EXPECT_EQ(manager.IndexOfStyle("BLUE"), 2);
    EXPECT_EQ(manager.IndexOfStyle("Green"), -1);
    EXPECT_EQ(manager.IndexOfStyle("default"), 0);
}

TEST_F(StyleFolder, OtherRootGivesResetValues)
{
    // A well-formed file with a foreign root is still listed, but nothing in it is read, so the
    // item keeps its reset values.
    writeFile(path("Odd.xml"), "<Theme><ID Value=\"x\"/></Theme>");
    manager.LoadStylesFrom(dir.path());
    ASSERT_EQ(manager.Styles().Count(), 2);
    const TZelRibbonStyleItem *item = manager.Styles().Item(1);
    EXPECT_EQ(item->DisplayName(), "Odd");
    EXPECT_EQ(item->App().Color(), clDefault);
    EXPECT_EQ(item->Bar().SeparatorColor(), 0x808080);
    EXPECT_EQ(item->Bar().Bitmap(), ZelDrawnDefaultBarPicture());
    EXPECT_EQ(item->Bar().Color(), buttonFace());
}

TEST_F(StyleFolder, BrokenFilesAreLeftOut)
{
    // The first file is malformed because ID is never closed. The second is well-formed but its
    // Background is not accepted as a picture, which drops the whole file instead of keeping the
    // drawn picture.
    writeFile(path("Broken.xml"), "<Style><ID Value=\"x\"></Style>");
    writeFile(path("BadPicture.xml"), "<Style><Bar><Background>bm90IGEgYml0bWFw</Background></Bar></Style>");
    writeFile(path("Good.xml"), "<Style/>");
    manager.LoadStylesFrom(dir.path());
    ASSERT_EQ(manager.Styles().Count(), 2);
    EXPECT_EQ(manager.Styles().Item(1)->DisplayName(), "Good");
}

namespace {
// The warnings logged while a scope lasts.
struct TWarningCapture
{
    // Static because a Qt message handler is a plain function pointer: the lambda cannot capture
    // the object. Two captures alive at once would therefore share and clear the same list.
    static QStringList &Lines()
    {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler previous;
    TWarningCapture()
    {
        Lines().clear();
        // Other message types are swallowed while the capture lasts. The destructor puts the
        // previous handler back, even when an ASSERT leaves the test early.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                Lines() << text;
        });
    }
    ~TWarningCapture() { qInstallMessageHandler(previous); }
};
} // namespace

// Only regular files of a sane size are read: a named pipe would block the start for ever, a
// link to an endless device would be read until memory runs out.
TEST_F(StyleFolder, OnlyRegularFilesOfASaneSizeAreRead)
{
    writeFile(path("Good.xml"), "<Style/>");
    const QByteArray fifo = QFile::encodeName(path("Pipe.xml"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("Zero.xml")));
    {
        // Larger than any style file, and well-formed, so only its size refuses it.
        QFile big(path("Big.xml"));
        // The comment alone holds 8 * 1024 * 1024 = 8388608 bytes. The enclosing block closes the
        // file so that its full size is on disk before loading.
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("<Style><!--");
        big.write(QByteArray(8 * 1024 * 1024, 'x'));
        big.write("--></Style>");
    }
    // A reader stuck on the pipe is freed by a writer after a while, so the test ends either way.
    std::atomic<bool> done{false};
    std::atomic<bool> unblocked{false};
    // Waits at most 100 * 50 ms = 5 s. From here to the join no ASSERT may return early, because
    // destroying a joinable std::thread ends the process.
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            unblocked = true;
            // With O_NONBLOCK, opening a pipe for writing fails at once when nobody reads it, so
            // the watchdog cannot hang. If a reader is stuck, the open and close let it see the
            // end of the data.
            int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    TWarningCapture warnings;
    manager.LoadStylesFrom(dir.path());
    // Set before the join; otherwise the watchdog would run its full time and report a blocked
    // pipe.
    done = true;
    watchdog.join();
    EXPECT_FALSE(unblocked) << "the pipe was opened and read";
    ASSERT_EQ(manager.Styles().Count(), 2);
    EXPECT_EQ(manager.Styles().Item(1)->DisplayName(), "Good");
    // One warning for each refused entry: the pipe, the device link and the oversized file.
    EXPECT_EQ(TWarningCapture::Lines().size(), 3) << TWarningCapture::Lines().join('\n').toStdString();
    for (const QString &line : TWarningCapture::Lines())
        EXPECT_TRUE(line.startsWith("Style file ")) << line.toStdString();
}

TEST(ZelRibbonStyleItem, ReadsEveryPartOfAStyleFile)
{
    QImage picture(54, 112, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    QByteArray base64 = bmpBytes(picture).toBase64();
    while (base64.endsWith('='))
        base64.chop(1); // the padding may be missing
    // Each inserted pair moves the rest by two, so the first line has 60 characters and the later
    // ones 59. As 59 is not a multiple of 4, breaks also fall inside Base64 groups, and decoding
    // line by line would fail.
    for (int i = 60; i < base64.size(); i += 61)
        base64.insert(i, "\r\n"); // line breaks are skipped
    // Colours appear in three notations: decimal (16711680 is 0xFF0000), 0x and $. The unknown
    // font name must fall back to the application's family, and the unknown element must be
    // skipped without an error.
    const QByteArray xml = "<?xml version=\"1.0\"?><Style><ID Value=\"Blue\"/><Version Value=\"7\"/>"
                           "<Application><Color Value=\"16711680\"/>"
                           "<Font Name=\"NoSuchFontAnywhere\" Size=\"14\" Color=\"255\" Bold=\"True\" Italic=\"true\"/>"
                           "</Application>"
                           "<Bar><Background>" + base64 + "</Background>"
                           "<Font Size=\"11\" Color=\"0x00FF00\" Underline=\"True\" StrikeOut=\"1\"/>"
                           "<Separator Color=\"$0000FF\"/></Bar>"
                           "<Unknown/></Style>";
    TZelRibbonStyleItem item;
    item.LoadFromXml(xml);
    EXPECT_EQ(item.ID(), "Blue");
    EXPECT_EQ(item.Version(), 7);
    EXPECT_EQ(item.App().Color(), 0xFF0000);
    EXPECT_EQ(item.App().Font().family(), QGuiApplication::font().family());
    EXPECT_EQ(item.App().Font().pointSize(), 14);
    EXPECT_EQ(item.App().FontColor(), 255);
    EXPECT_TRUE(item.App().Font().bold());
    EXPECT_FALSE(item.App().Font().italic()) << "only the exact text True counts";
    EXPECT_EQ(item.Bar().Font().pointSize(), 11);
    EXPECT_EQ(item.Bar().FontColor(), 0x00FF00);
    EXPECT_TRUE(item.Bar().Font().underline());
    EXPECT_FALSE(item.Bar().Font().strikeOut());
    EXPECT_EQ(item.Bar().SeparatorColor(), 0x0000FF);
    EXPECT_EQ(item.Bar().Color(), ZelRGB(10, 20, 30));
}

TEST(ZelRibbonStyleItem, LaterElementWinsAndEmptyBackgroundKeepsDrawnPicture)
{
    TZelRibbonStyleItem item;
    // A Background of nothing but white space counts as absent, unlike content that cannot be read
    // as a picture, which makes the file fail.
    item.LoadFromXml("<Style><ID Value=\"A\"/><ID Value=\"B\"/><Bar><Background> \r\n</Background></Bar></Style>");
    EXPECT_EQ(item.ID(), "B");
    EXPECT_EQ(item.Bar().Bitmap(), ZelDrawnDefaultBarPicture());
}

TEST(ZelRibbonStyleItem, EachPartReportsOneChange)
{
    TZelRibbonStyleItem item;
    int appChanges = 0;
    int barChanges = 0;
    item.App().OnChange = [&] { ++appChanges; };
    item.Bar().OnChange = [&] { ++barChanges; };
    // Application sets both a colour and a font size, yet its read is expected to report once, so
    // the values of a part are gathered into one change.
    item.LoadFromXml("<Style><Application><Color Value=\"1\"/><Font Size=\"20\"/></Application>"
                     "<Bar><Separator Color=\"5\"/></Bar></Style>");
    // One for the item's reset, one for its own part's read.
    EXPECT_EQ(appChanges, 2);
    EXPECT_EQ(barChanges, 2);
}

TEST(ZelRibbonStyleManager, ActiveStyleChangesNotifyOnceAndFallBackOutside)
{
    TZelRibbonStyleManager m;
    // Added before the observer is attached, so this change of the list is not counted.
    m.Styles().Add()->SetDisplayName("Second");
    TCountingObserver observer;
    m.Attach(&observer);
    m.SetActiveStyle(0);
    EXPECT_EQ(observer.calls, 0);
    // With two styles, index 5 is accepted rather than refused. It leaves no active item, and the
    // getters then fall back to clDefault, the drawn picture and the application font.
    m.SetActiveStyle(5);
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(m.GetActiveItem(), nullptr);
    EXPECT_EQ(m.ActiveDisplayname(), "Default");
    EXPECT_EQ(m.GetAppColor(), clDefault);
    EXPECT_EQ(m.GetBarColor(), clDefault);
    EXPECT_EQ(m.GetSeparatorColor(), clDefault);
    EXPECT_EQ(m.GetBarBitmap(), m.DefaultPicture());
    EXPECT_EQ(m.GetAppFont(), QGuiApplication::font());
    m.SetActiveStyle(1);
    EXPECT_EQ(observer.calls, 2);
    EXPECT_EQ(m.ActiveDisplayname(), "Second");
    m.Detach(&observer);
    // This is a real switch from 1 to 0, so the unchanged count proves that Detach worked.
    m.SetActiveStyle(0);
    EXPECT_EQ(observer.calls, 2);
}

TEST(ZelRibbonStyleManager, ChangesInsideAStyleNotifyOncePerOutermostUpdate)
{
    TZelRibbonStyleManager m;
    TCountingObserver observer;
    m.Attach(&observer);
    TZelRibbonStyleItem *item = m.Styles().Item(0);
    item->App().SetColor(0x123456);
    EXPECT_EQ(observer.calls, 1);
    item->App().SetColor(0x123456);
    EXPECT_EQ(observer.calls, 1) << "an unchanged value reports nothing";
    // Three changes in two parts and the item itself are held back until the matching EndUpdate,
    // which reports them as one: the count goes from 1 to 2.
    item->BeginUpdate();
    item->App().SetColor(1);
    item->Bar().SetSeparatorColor(2);
    item->SetID("Renamed");
    EXPECT_EQ(observer.calls, 1);
    item->EndUpdate();
    EXPECT_EQ(observer.calls, 2);
    // The display name is the quiet property: changing it tells nobody, while adding or deleting a
    // style reports even though the active one stays the same.
    item->SetDisplayName("Quiet");
    EXPECT_EQ(observer.calls, 2);
    m.Styles().Add();
    EXPECT_EQ(observer.calls, 3);
    m.Styles().Delete(1);
    EXPECT_EQ(observer.calls, 4);
}

TEST(ZelRibbonStyleItem, AssignCopiesByContent)
{
    TZelRibbonStyleManager m;
    TZelRibbonStyleItem copy;
    copy.Assign(*m.Styles().Item(0));
    EXPECT_EQ(copy.ID(), "Default");
    EXPECT_EQ(copy.App().Color(), ZelRGB(222, 235, 248));
    EXPECT_EQ(copy.Bar().FontColor(), ZelRGB(22, 65, 139));
    EXPECT_EQ(copy.Bar().Bitmap(), m.DefaultPicture());
    // Editing the copy must leave the source alone, so the two items may not share their settings.
    copy.App().SetColor(1);
    EXPECT_EQ(m.Styles().Item(0)->App().Color(), ZelRGB(222, 235, 248));

    TZelRibbonStyles styles;
    styles.Assign(m.Styles());
    ASSERT_EQ(styles.Count(), 1);
    EXPECT_EQ(styles.Item(0)->ID(), "Default");
}

TEST(ZelRibbonStyleManager, PaintTabCopiesTheSelectedPiecesOrFillsTheStrip)
{
    TZelRibbonStyleManager m;
    QImage atlas(54, 112, QImage::Format_RGB32);
    atlas.fill(Qt::black);
    for (int y = 0; y < 24; ++y) {
        // The ends are 6 pixels wide, x 18 to 23 and 30 to 35. Column 24 stays black, so a middle
        // piece taken one column too early would show up on the canvas.
        for (int x = 18; x < 24; ++x)
            atlas.setPixelColor(x, y, QColor(255, 0, 0)); // left end
        for (int x = 25; x < 30; ++x)
            atlas.setPixelColor(x, y, QColor(0, 255, 0)); // middle
        for (int x = 30; x < 36; ++x)
            atlas.setPixelColor(x, y, QColor(0, 0, 255)); // right end
    }
    // This pixel doubles as the bar colour, with which an unselected tab is filled.
    atlas.setPixelColor(0, 0, QColor(9, 9, 9));
    m.Styles().Item(0)->Bar().SetBitmap(atlas);

    QImage canvas(100, 30, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // Right and bottom are exclusive. For 10 to 50 the left end covers x 10 to 15, the middle
        // is stretched over 16 to 43 and the right end covers 44 to 49; x 50 and row 23 stay
        // white. The empty caption keeps text off the probed pixels.
        m.PaintTab(p, QString(), {10, 0, 50, 23}, true);
        m.PaintTab(p, QString(), {60, 0, 90, 23}, false);
    }
    EXPECT_EQ(canvas.pixelColor(10, 5), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(15, 22), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(16, 5), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(43, 5), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(44, 5), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(49, 5), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(50, 5), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(10, 23), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(60, 0), QColor(9, 9, 9));
    EXPECT_EQ(canvas.pixelColor(89, 22), QColor(9, 9, 9));
    EXPECT_EQ(canvas.pixelColor(90, 5), QColor(Qt::white));
}

TEST(ZelRibbonStyleManager, PaintTabBodyJoinsTheSelectedTab)
{
    TZelRibbonStyleManager m;
    QImage atlas(54, 112, QImage::Format_RGB32);
    atlas.fill(QColor(50, 50, 50));
    // These two pixels make the seam under the selected tab: red for its two corners, green for
    // the stretch between them.
    atlas.setPixelColor(19, 24, QColor(255, 0, 0));
    atlas.setPixelColor(20, 24, QColor(0, 255, 0));
    // Rows 24 to 110 are 87 rows, the same as the canvas height, so the closed end is copied
    // without scaling.
    for (int y = 24; y < 111; ++y)
        for (int x = 12; x < 18; ++x)
            atlas.setPixelColor(x, y, QColor(0, 0, 255)); // closed right end
    m.Styles().Item(0)->Bar().SetBitmap(atlas);

    QImage canvas(200, 87, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // For a tab from 3 to 60 the seam starts at 3 + 1 = 4 and ends at 60 - 2 = 58, with green
        // from 5 to 57. The closed end takes the last 6 columns, 194 to 199.
        m.PaintTabBody(p, {0, 0, 200, 87}, true, {3, 0, 60, 23}, true);
    }
    EXPECT_EQ(canvas.pixelColor(4, 0), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(5, 0), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(57, 0), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(58, 0), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(59, 0), QColor(50, 50, 50));
    EXPECT_EQ(canvas.pixelColor(100, 1), QColor(50, 50, 50));
    EXPECT_EQ(canvas.pixelColor(194, 40), QColor(0, 0, 255));
    EXPECT_EQ(canvas.pixelColor(199, 86), QColor(0, 0, 255));

    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // With both flags off, neither the seam nor the closed end may appear: the same spots show
        // the plain atlas colour.
        m.PaintTabBody(p, {0, 0, 200, 87}, false, {3, 0, 60, 23}, false);
    }
    EXPECT_EQ(canvas.pixelColor(4, 0), QColor(50, 50, 50));
    EXPECT_EQ(canvas.pixelColor(199, 40), QColor(50, 50, 50)) << "open right end when the content overflows";
}

TEST(ZelRibbonStyleManager, PaintGroupDrawsItsCaptionInTheStrip)
{
    TZelRibbonStyleManager m;
    QImage atlas(54, 112, QImage::Format_RGB32);
    // A light grey atlas keeps the background apart from the caption: its green of 200 fails the
    // test for green below 100, as does the white of the canvas.
    atlas.fill(QColor(200, 200, 200));
    m.Styles().Item(0)->Bar().SetBitmap(atlas);
    m.Styles().Item(0)->Bar().SetFontColor(ZelRGB(255, 0, 0));
    QImage canvas(120, 81, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        m.PaintGroup(p, {0, 0, 120, 81}, QStringLiteral("Группа"));
    }
    int red = 0;
    int redOutsideStrip = 0;
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 120; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100) {
                ++red;
                // For a height of 81 the caption strip is rows 64 to 79, and the text must also
                // stay within columns 6 to 113.
                if (y < 81 - 17 || y >= 80 || x < 6 || x >= 114)
                    ++redOutsideStrip;
            }
        }
    // A low bound, because the number of coloured pixels depends on the installed font and its
    // smoothing.
    EXPECT_GT(red, 10);
    EXPECT_EQ(redOutsideStrip, 0);
    EXPECT_EQ(canvas.pixelColor(3, 3), QColor(200, 200, 200));
}
