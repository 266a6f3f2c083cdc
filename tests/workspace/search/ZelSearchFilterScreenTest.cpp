// The filter of the search window as a user meets it: the window runs in a program of its own on
// an Xvfb display with a window manager, the clicks go through the X server, and whether a popup
// is on screen is asked of the server.
#include "data/ZelDataPeer.h"
#include "support/x11/ZelScreenTest.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPoint>

namespace {

class SearchFilterOnScreen : public TZelScreenTest
{
protected:
    void SetUp() override
    {
        TZelScreenTest::SetUp();
        if (!Started())
            return;
        peer = std::make_unique<TZelDataPeer>(QStringLiteral(ZEL_SEARCH_SCREEN_PEER), QStringList(), x.Environment());
        ASSERT_EQ(peer->ReadLine(), QStringLiteral("READY"));
        for (QString line = Ask("where"); line.startsWith(QLatin1String("POINT ")); line = peer->ReadLine(5000)) {
            const QStringList f = line.split(u' ');
            if (f.size() == 4)
                points.insert(f[1], QPoint(f[2].toInt(), f[3].toInt()));
        }
        ASSERT_TRUE(points.contains(QStringLiteral("or")) && points.contains(QStringLiteral("collapse")));
    }
    void TearDown() override
    {
        if (peer && peer->Process().state() == QProcess::Running) {
            peer->Process().write("quit\n");
            peer->Process().waitForBytesWritten(1000);
            peer->Process().waitForFinished(15000);
        }
    }
    QString Ask(const char *request)
    {
        peer->Process().write(request);
        peer->Process().write("\n");
        peer->Process().waitForBytesWritten(1000);
        return peer->ReadLine(20000);
    }
    bool StateIs(const char *state, int milliseconds = 3000)
    {
        return TZelXInput::WaitFor([&] { return Ask("state") == QLatin1String(state); }, milliseconds);
    }
    uint32_t ShownPopup(int milliseconds = 3000)
    {
        uint32_t shown = 0;
        TZelXInput::WaitFor(
            [&] {
                const uint32_t window = Ask("popup").section(u' ', 1).toUInt();
                if (window && input->OnScreen(window))
                    shown = window;
                return shown != 0;
            },
            milliseconds);
        return shown;
    }
    void Click(const QString &place)
    {
        input->ClickAt(points[place].x(), points[place].y(), 1);
        // A user's pause before the next action.
        TZelXInput::WaitFor([] { return false; }, 300);
    }

    std::unique_ptr<TZelDataPeer> peer;
    QHash<QString, QPoint> points;
};

} // namespace

// "−" hides the "Или" row: its drop-down editor goes with it, whether its list was dropped or not,
// and nothing stays on screen to wait for Escape.
TEST_F(SearchFilterOnScreen, CollapsingAllTakesTheOpenEditorOfAHiddenRowAway)
{
    ASSERT_TRUE(points.contains(QStringLiteral("expand")));
    Click(QStringLiteral("or"));
    ASSERT_TRUE(StateIs("STATE editing=1 editor=1 shown=1")) << Ask("state").toStdString();
    Click(QStringLiteral("collapse"));
    EXPECT_TRUE(StateIs("STATE editing=0 editor=0 shown=0")) << Ask("state").toStdString();
    EXPECT_EQ(Ask("popup"), QStringLiteral("POPUP 0"));

    // Again with the list dropped: the click on "−" closes the list (whether it goes on to "−" is
    // the toolkit's affair); by the next click at the latest the row and its editor are gone.
    Click(QStringLiteral("expand"));
    ASSERT_TRUE(StateIs("STATE editing=0 editor=0 shown=1")) << Ask("state").toStdString();
    Click(QStringLiteral("or"));
    ASSERT_TRUE(StateIs("STATE editing=1 editor=1 shown=1")) << Ask("state").toStdString();
    Click(QStringLiteral("or"));
    const uint32_t list = ShownPopup();
    ASSERT_NE(list, 0u) << "the list did not drop";
    Click(QStringLiteral("collapse"));
    EXPECT_TRUE(TZelXInput::WaitFor([&] { return !input->OnScreen(list); }, 3000)) << "the list is still on screen";
    EXPECT_EQ(Ask("popup"), QStringLiteral("POPUP 0"));
    if (Ask("state") != QLatin1String("STATE editing=0 editor=0 shown=0"))
        Click(QStringLiteral("collapse"));
    EXPECT_TRUE(StateIs("STATE editing=0 editor=0 shown=0")) << Ask("state").toStdString();
    EXPECT_EQ(Ask("popup"), QStringLiteral("POPUP 0"));
}
