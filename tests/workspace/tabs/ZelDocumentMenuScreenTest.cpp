// The document's context menu as a user meets it: the main window runs in a program of its own
// on an Xvfb display with a window manager, the clicks and keys go through the X server, and
// whether a menu is on screen is asked of the server.
#include "support/x11/ZelScreenTest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QPoint>
#include <QProcess>

namespace {

// The screen peer: one request a line, one answer (or a few) back.
class TScreenPeer
{
public:
    explicit TScreenPeer(const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        // What the peer was told and its warnings go into the test's own log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZEL_WORKSPACE_SCREEN_PEER), {});
        m_process.waitForStarted(10000);
    }
    ~TScreenPeer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // The next answer line, or empty after the time is up.
    QString Read(int milliseconds = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < milliseconds && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString Ask(const char *request)
    {
        m_process.write(request);
        m_process.write("\n");
        m_process.waitForBytesWritten(1000);
        return Read(20000);
    }
    QString Errors()
    {
        return QStringLiteral("exit %1").arg(m_process.state() == QProcess::NotRunning ? m_process.exitCode() : -1);
    }

private:
    QProcess m_process;
};

class DocumentMenuOnScreen : public TZelScreenTest
{
protected:
    void SetUp() override
    {
        TZelScreenTest::SetUp();
        if (!Started())
            return;
        peer = std::make_unique<TScreenPeer>(x.Environment());
        ASSERT_EQ(peer->Read(), QStringLiteral("READY")) << peer->Errors().toStdString();
        readPoints();
    }
    // Where the places are now: locking moves the page up, as the caption strip goes.
    void readPoints()
    {
        points.clear();
        for (QString line = peer->Ask("where"); line.startsWith(QLatin1String("POINT ")); line = peer->Read(5000)) {
            const QStringList f = line.split(u' ');
            if (f.size() == 4)
                points.insert(f[1], QPoint(f[2].toInt(), f[3].toInt()));
        }
    }
    // The X window of the popup Qt holds open, once the server shows it; 0 when none is shown
    // within the time.
    uint32_t shownPopup(int milliseconds = 3000)
    {
        uint32_t shown = 0;
        TZelXInput::WaitFor(
            [&] {
                const uint32_t window = peer->Ask("popup").section(u' ', 1).toUInt();
                if (window && input->OnScreen(window))
                    shown = window;
                return shown != 0;
            },
            milliseconds);
        return shown;
    }
    // Escape closes the menu, and its window leaves the screen.
    void closeWithEscape(uint32_t window, const char *place)
    {
        input->Tap("Escape");
        EXPECT_TRUE(TZelXInput::WaitFor([&] { return !input->OnScreen(window); }, 3000)) << place;
        EXPECT_TRUE(TZelXInput::WaitFor([&] { return peer->Ask("popup") == QLatin1String("POPUP 0"); }, 3000)) << place;
        settle();
    }
    // A user's pause before the next action.
    static void settle() { TZelXInput::WaitFor([] { return false; }, 300); }
    int selectedFields()
    {
        const QString state = peer->Ask("state");
        return state.section(u' ', 1, 1).section(u'=', 1).toInt();
    }

    std::unique_ptr<TScreenPeer> peer;
    QHash<QString, QPoint> points;
};

} // namespace

// Locked or not, the right button opens the menu that the mode has: nothing is left open and
// invisible to swallow the next click, and a locked document's menu is on screen wherever the
// user asks for it, runs what is chosen with the keys and leaves the next click its own.
TEST_F(DocumentMenuOnScreen, TheMenuIsOnScreenRunsItsItemsAndTheNextClickWorks)
{
    ASSERT_TRUE(points.contains(QStringLiteral("field")));
    // Viewing: the menu has nothing to offer, so nothing opens and nothing holds the pointer.
    input->ClickAt(points["field"].x(), points["field"].y(), 3);
    EXPECT_EQ(shownPopup(1000), 0u);
    EXPECT_EQ(peer->Ask("popup"), QStringLiteral("POPUP 0")) << "an open menu that is not on screen";
    settle();

    ASSERT_EQ(peer->Ask("lock"), QStringLiteral("LOCKED")) << peer->Errors().toStdString();
    readPoints();
    settle();
    for (const char *place : {"field", "label", "margin", "grey", "plus"})
        ASSERT_TRUE(points.contains(QLatin1String(place))) << place;
    for (const char *place : {"field", "label", "margin", "grey"}) {
        const QPoint at = points[QLatin1String(place)];
        input->ClickAt(at.x(), at.y(), 3);
        const uint32_t menu = shownPopup();
        EXPECT_NE(menu, 0u) << place;
        if (menu)
            closeWithEscape(menu, place);
    }

    // Over a field's open editor, and from the keyboard.
    input->ClickAt(points["field"].x(), points["field"].y(), 1);
    ASSERT_TRUE(TZelXInput::WaitFor([&] { return peer->Ask("state").endsWith(QLatin1String("editor=1")); }, 3000));
    input->ClickAt(points["field"].x(), points["field"].y(), 3);
    uint32_t menu = shownPopup();
    EXPECT_NE(menu, 0u) << "open editor";
    if (menu)
        closeWithEscape(menu, "open editor");
    input->Tap("F10", {"Shift_L"});
    menu = shownPopup();
    EXPECT_NE(menu, 0u) << "Shift+F10";
    if (menu)
        closeWithEscape(menu, "Shift+F10");
    input->Tap("Menu");
    menu = shownPopup();
    EXPECT_NE(menu, 0u) << "Menu key";
    if (menu)
        closeWithEscape(menu, "Menu key");

    // "Выбрать все", the second item from the bottom, chosen with the keys, selects the fields.
    input->ClickAt(points["margin"].x(), points["margin"].y(), 1);
    ASSERT_TRUE(TZelXInput::WaitFor([&] { return selectedFields() == 0; }, 3000));
    input->ClickAt(points["margin"].x(), points["margin"].y(), 3);
    menu = shownPopup();
    ASSERT_NE(menu, 0u);
    input->Tap("Up");
    input->Tap("Up");
    input->Tap("Return");
    EXPECT_TRUE(TZelXInput::WaitFor([&] { return selectedFields() > 0; }, 3000));
    EXPECT_TRUE(TZelXInput::WaitFor([&] { return !input->OnScreen(menu); }, 3000));
    settle();

    // The first click after a closed menu is the user's: the ribbon's "+" opens its own menu.
    input->ClickAt(points["margin"].x(), points["margin"].y(), 3);
    menu = shownPopup();
    ASSERT_NE(menu, 0u);
    closeWithEscape(menu, "before the +");
    input->ClickAt(points["plus"].x(), points["plus"].y(), 1);
    const uint32_t plus = shownPopup();
    EXPECT_NE(plus, 0u) << "the click after the menu was lost";
    EXPECT_NE(plus, menu);
    if (plus)
        closeWithEscape(plus, "+");
}
