/*
 * Drives the ribbon's help tab and the main window's tabs on a kernel made for each test. Clicks
 * on the help tab go to an address opener that the fixture replaces with a recording one; two
 * tests put the built-in opener back and let it run a script named xdg-open from a temporary
 * folder. Failures are read from the boxes the fake user interface collects. The ribbon styles are
 * shared by the whole process, so the fixture notes them before a test and puts them back
 * afterwards. The last tests build the main form and check the order of its tabs and how its
 * buttons find their actions.
 */
#include "kernel/ZelRibbonCustomTabs.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelAppsList.h"
#include "support/ZelChildProcesses.h"
#include "support/ZelKernelFixture.h"
#include "tests/kernel/ZelAdminFixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

class HelpTab : public TZelKernelTest<TZelAppKernel>
{
protected:
    // The recording opener reports success without opening anything, and the one it replaces is
    // kept for TearDown.
    void SetUp() override
    {
        NewKernel();
        previous = ZelSetUrlOpener([this](const QUrl &url, const TZelUrlFailure &) {
            opened << url.toString();
            return true;
        });
        TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
        savedStyles = manager.Styles().Count();
        savedActive = manager.ActiveStyle();
    }
    // Styles are added at the end, so deleting from the end until the old count is reached removes
    // just the test's own. The old active style is set first, so that the active one is not among
    // those deleted.
    void TearDown() override
    {
        ZelSetUrlOpener(previous);
        TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
        manager.SetActiveStyle(savedActive);
        while (manager.Styles().Count() > savedStyles)
            manager.Styles().Delete(manager.Styles().Count() - 1);
    }
    // The tab is built on the bar and needs it to live longer, so the fixture keeps the bar while
    // the test holds the tab.
    std::unique_ptr<TZelRibbonHelpTab> Tab()
    {
        bar = std::make_unique<TZelRibbonBar>();
        return std::unique_ptr<TZelRibbonHelpTab>(new TZelRibbonHelpTab(bar.get()));
    }

    TZelUrlOpener previous;
    // The addresses the opener was asked for, in order. An address turned down before it reaches
    // the opener leaves no entry here.
    QStringList opened;
    int savedStyles = 0;
    int savedActive = 0;
    std::unique_ptr<TZelRibbonBar> bar;
};

} // namespace

TEST_F(HelpTab, StylesMenuListsEveryStyleChecksTheActiveAndStoresTheChosenName)
{
    TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    // The test needs an item to choose besides the active one, whatever styles the process already
    // has.
    while (manager.Styles().Count() < 3)
        manager.Styles().Add()->SetDisplayName(QStringLiteral("Стиль %1").arg(manager.Styles().Count()));
    manager.SetActiveStyle(0);
    auto tab = Tab();
    tab->FillStylesMenu();
    const QList<QAction *> items = tab->StylesMenu()->actions();
    ASSERT_EQ(items.size(), manager.Styles().Count());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    // The chosen item is passed as a sender, and its place in the menu gives the style: item 1
    // makes style 1 active. The settings store the display name instead of the number.
    tab->StyleItemClick(items[1]);
    EXPECT_EQ(manager.ActiveStyle(), 1);
    EXPECT_EQ(kernel->Config()->ReadString(QStringLiteral("Styles"), QStringLiteral("ActiveStyle"), QString()),
              manager.Styles().Item(1)->DisplayName());
    tab->FillStylesMenu(); // filled again: still one item per style
    EXPECT_EQ(tab->StylesMenu()->actions().size(), manager.Styles().Count());
    // The actions are fetched anew, since filling the menu again may have replaced the earlier
    // ones.
    EXPECT_TRUE(tab->StylesMenu()->actions()[1]->isChecked());
    // A sender that is no item of the menu changes nothing, so the active style is still 1.
    tab->StyleItemClick(tab.get()); // not a menu item
    EXPECT_EQ(manager.ActiveStyle(), 1);
}

TEST_F(HelpTab, LinksOpenOnlyWebAddressesAndEmptyOnesAreDisabled)
{
    // The spaces around the address must be gone both in the tooltip and in what is opened.
    kernel->SetSite(QStringLiteral("  https://example.org/orva  "));
    kernel->UserManual = QStringLiteral("javascript:alert(1)");
    kernel->TelegramChannel = QString();
    kernel->Email = QStringLiteral("support@example.org");
    auto tab = Tab();
    EXPECT_EQ(tab->SiteButton()->toolTip(), QStringLiteral("Сайт\nhttps://example.org/orva"));
    // With no address the tooltip is the caption alone, without a second line.
    EXPECT_EQ(tab->ChannelButton()->toolTip(), rstelegramchannel);
    EXPECT_FALSE(tab->ChannelButton()->isEnabled());
    EXPECT_TRUE(tab->SiteButton()->isEnabled());
    EXPECT_EQ(tab->SupportButton()->toolTip(), QStringLiteral("Техническая поддержка\nsupport@example.org"));
    tab->SiteButton()->click();
    tab->ManualClick();
    // The handler is called directly because a disabled button ignores click(); even then an empty
    // address must open nothing.
    tab->ChannelClick();
    tab->SupportClick();
    // Four clicks give two openings: the manual's address is no web address and the channel has
    // none. The mail address gets its mailto: in front only here.
    EXPECT_EQ(opened, (QStringList{"https://example.org/orva", "mailto:support@example.org"}));
}

// On a machine without a browser or mail program the click must not pass in silence.
TEST_F(HelpTab, AnAddressThatCannotBeOpenedIsShownInAnErrorBox)
{
    // Notes the address as the fixture's opener does, but reports that it could not be opened.
    ZelSetUrlOpener([this](const QUrl &url, const TZelUrlFailure &) {
        opened << url.toString();
        return false;
    });
    kernel->SetSite(QStringLiteral(" https://example.org/orva "));
    kernel->UserManual = QStringLiteral("https://example.org/manual.pdf");
    kernel->TelegramChannel = QStringLiteral("javascript:alert(1)");
    kernel->Email = QStringLiteral("support@example.org");
    auto tab = Tab();
    tab->SiteClick();
    tab->ManualClick();
    tab->ChannelClick();
    tab->SupportClick();
    // The javascript: address is turned down before the opener is asked, so three addresses arrive
    // here, while the user still gets four boxes.
    EXPECT_EQ(opened, (QStringList{"https://example.org/orva", "https://example.org/manual.pdf",
                                   "mailto:support@example.org"}));
    QStringList shown;
    for (const TZelShownBox &box : ui->boxes) {
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        // Everything after the first line break is the address; the line before it is the message.
        shown << box.text.section("\r\n", 1);
    }
    EXPECT_EQ(shown, (QStringList{"https://example.org/orva", "https://example.org/manual.pdf", "javascript:alert(1)",
                                  "support@example.org"}));
}

// In a mailto: link a question mark begins further fields, such as an attachment, so an address
// holding one is refused whole and not cut. Spaces, a second @ and a scheme already in front are
// refused too.
TEST_F(HelpTab, MailAddressesCarryNothingButTheAddress)
{
    for (const char *bad : {"a@b.org?attach=/etc/passwd", "a b@c.org", "x@y@z", "", "mailto:a@b.org"})
        EXPECT_FALSE(ZelOpenMailAddress(QLatin1String(bad))) << bad;
    for (const char *bad : {"file:///etc/passwd", "ftp://h/x", "http://", "example.org"})
        EXPECT_FALSE(ZelOpenWebAddress(QLatin1String(bad))) << bad;
    EXPECT_TRUE(opened.isEmpty());
}

namespace {

// Points a standard stream of this process at a file for as long as it lives.
class TCapturedStream
{
public:
    // The duplicate keeps the stream's real target open after the descriptor has been pointed at
    // the file.
    TCapturedStream(int fd, const QString &file) : m_fd(fd), m_saved(::dup(fd))
    {
        // Text still buffered from before belongs to the old target, so it is written out before
        // the switch.
        std::fflush(nullptr);
        const int to = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(to, fd);
        ::close(to);
    }
    ~TCapturedStream()
    {
        // Flushed before switching back, so that what was printed meanwhile lands in the file and
        // not on the terminal.
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
    }

private:
    int m_fd;
    int m_saved;
};

} // namespace

// The desktop's opener is a program of its own: once it ran, no child of ours is left unwaited
// and nothing it printed reached our terminal. Without an opener the click says so in its box
// (tested above), not on the terminal.
TEST_F(HelpTab, TheDesktopsOpenerLeavesNoChildAndPrintsNothingHere)
{
    // Takes the recording opener away, so that the built-in one starts a real program.
    ZelSetUrlOpener(nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(empty));
    // Speaks on both streams as openers do, then says what it was given.
    QFile script(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its argument to a temporary name and then renames it. The waiting loop
    // therefore never finds a file that is only half written.
    script.write("#!/bin/sh\necho \"opening $1\"\necho \"no method available\" >&2\n"
                 "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.tmp\"\n"
                 "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner));
    const QByteArray path = qgetenv("PATH");
    // The field mail chooses which of the two functions is called, pathDir is the folder searched
    // first, and given is the exact argument the script must receive.
    struct TCase
    {
        const char *address;
        bool mail;
        QString pathDir;
        bool opens;
        const char *given;
    };
    const TCase cases[] = {
        {"https://example.org/orva?a=1&b=2", false, bin, true, "https://example.org/orva?a=1&b=2"},
        {"support@example.org", true, bin, true, "mailto:support@example.org"},
        {"https://example.org/orva", false, empty, false, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.address);
        // The marker of the case before would otherwise count as this one's run.
        QFile::remove(bin + QStringLiteral("/opened"));
        // Ours first; without one, no folder that may hold the desktop's own.
        qputenv("PATH", c.opens ? QFile::encodeName(c.pathDir) + ':' + path : QFile::encodeName(c.pathDir));
        const QString out = dir.filePath(QStringLiteral("stdout")), err = dir.filePath(QStringLiteral("stderr"));
        bool opened = false;
        bool ran = false;
        {
            // The captures last only for this block, so the expectations below report to the real
            // streams again.
            TCapturedStream capturedOut(STDOUT_FILENO, out), capturedErr(STDERR_FILENO, err);
            opened = c.mail ? ZelOpenMailAddress(QLatin1String(c.address)) : ZelOpenWebAddress(QLatin1String(c.address));
            // Where no opener can be found there is nothing to wait for: the limit is zero and the
            // marker is looked for just once.
            QDeadlineTimer deadline(c.opens ? 20000 : 0);
            while (!(ran = QFileInfo::exists(bin + QStringLiteral("/opened"))) && !deadline.hasExpired())
                QThread::msleep(10);
        }
        qputenv("PATH", path);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(ran, c.opens);
        if (ran) {
            QFile given(bin + QStringLiteral("/opened"));
            ASSERT_TRUE(given.open(QIODevice::ReadOnly));
            EXPECT_EQ(given.readAll().trimmed(), QByteArray(c.given));
        }
        QFile printedOut(out), printedErr(err);
        ASSERT_TRUE(printedOut.open(QIODevice::ReadOnly) && printedErr.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(printedOut.readAll()), QString());
        EXPECT_EQ(QString::fromUtf8(printedErr.readAll()), QString());
        EXPECT_EQ(ZelZombieChildren().join(u' ').toStdString(), "");
    }
}

// An opener that starts but cannot open the address (the desktop's "no method available", status
// 3) is a failure the user sees in the box; one that opens it, or runs on as a browser in the
// foreground does, is not. None keeps the click waiting or leaves a child of ours.
TEST_F(HelpTab, TheOpenersFailureStatusIsShownInABoxAndNothingWaitsForIt)
{
    ZelSetUrlOpener(nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // A failed ASSERT returns from the test at once; the guard puts PATH back on that way out too.
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    kernel->SetSite(QStringLiteral("https://example.org/orva"));
    auto tab = Tab();
    // Taken before any opener is started, so each case can be compared with it.
    const QStringList children = ZelChildProcessTexts();
    // The field then is the end of the script, failure says whether a box is due, and ends whether
    // the process stops by itself.
    struct TCase
    {
        const char *what;
        const char *then;
        bool failure;
        bool ends;
    };
    // In the last case exec replaces the shell by sleep under the same process id, so the id in
    // the pid file is still the right one to look up and to kill.
    const TCase cases[] = {
        {"nothing can open it", "exit 3\n", true, true},
        {"it opened", "exit 0\n", false, true},
        {"it runs on", "exec sleep 600\n", false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString pidFile = bin + QStringLiteral("/pid");
        QFile::remove(pidFile);
        QFile::remove(bin + QStringLiteral("/xdg-open"));
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.tmp\"\n"
                     "mv \"$(dirname \"$0\")/pid.tmp\" \"$(dirname \"$0\")/pid\"\n");
        script.write(c.then);
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner));
        ui->boxes.clear();
        QElapsedTimer clock;
        clock.start();
        tab->SiteClick();
        EXPECT_LT(clock.elapsed(), 5000); // the click never waits for the opener
        QDeadlineTimer started(20000);
        // The click returns before the opener has run, so its id has to be waited for.
        while (!QFileInfo::exists(pidFile) && !started.hasExpired())
            QThread::msleep(10);
        QFile pidText(pidFile);
        ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
        const QByteArray pid = pidText.readAll().trimmed();
        const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid);
        QDeadlineTimer answered(20000);
        // A failure reaches the box through the event loop, so events must be processed while
        // waiting. A successful end shows nothing, so there the process's /proc entry is watched
        // until it goes.
        if (c.failure) {
            while (ui->boxes.isEmpty() && !answered.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } else if (c.ends) {
            while (QFileInfo::exists(proc) && !answered.hasExpired())
                QThread::msleep(10);
        }
        // Time for an answer to arrive that must not show anything.
        for (QDeadlineTimer settle(500); !settle.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // An ended process that nobody waited for keeps its /proc entry, so a missing one means it
        // was also reaped.
        EXPECT_EQ(QFileInfo::exists(proc), !c.ends);
        // This holds even while the third opener still runs: it must not be a child of this
        // process.
        EXPECT_EQ(ZelChildProcessTexts().join(u' ').toStdString(), children.join(u' ').toStdString());
        if (!c.ends)
            ::kill(pid_t(pid.toLongLong()), SIGKILL);
        ASSERT_EQ(ui->boxes.size(), c.failure ? 1 : 0);
        if (c.failure) {
            EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
            EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Не удалось открыть адрес:\r\nhttps://example.org/orva"));
        }
    }
}

TEST_F(HelpTab, DebugTogglesTheLogWindowAndFollowsItsFlag)
{
    auto tab = Tab();
    EXPECT_TRUE(tab->DebugEnabled());
    // Each click turns the window's visibility over, so the second one hides it again.
    tab->DebugClick();
    EXPECT_TRUE(kernel->LogForm()->isVisible());
    tab->DebugClick();
    EXPECT_FALSE(kernel->LogForm()->isVisible());
    tab->SetDebugEnabled(false);
    EXPECT_FALSE(tab->DebugButton()->isEnabled());
    EXPECT_EQ(tab->Caption(), rshelp);
}

TEST_F(HelpTab, ButtonsTakeTheStylesRibbonFontColour)
{
    TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    TZelRibbonStyleItem *style = manager.Styles().Add();
    style->SetDisplayName(QStringLiteral("Красный"));
    // The lowest byte is red, so 0x0000FF has to come out as QColor(255, 0, 0).
    style->Bar().SetFontColor(0x0000FF); // red in the platform's colour order
    auto tab = Tab();
    manager.SetActiveStyle(manager.Styles().Count() - 1);
    // The tab was built while another style was active, so the colour can only come from this
    // call.
    tab->StyleChanged();
    EXPECT_EQ(tab->AboutButton()->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
}

// Every button lies whole inside its group: the groups keep their given widths (100, 350, 200)
// where the buttons fit and grow where a caption needs more.
TEST_F(HelpTab, GroupsHoldTheirButtonsWhole)
{
    auto tab = Tab();
    // In the order of the button lists below; group is the index into both.
    const int given[] = {100, 350, 200};
    int group = 0;
    for (const auto &buttons : {QList<QToolButton *>{tab->StylesButton(), tab->DebugButton()},
                                QList<QToolButton *>{tab->ChannelButton(), tab->SiteButton(), tab->ManualButton()},
                                QList<QToolButton *>{tab->SupportButton(), tab->AboutButton()}}) {
        QWidget *parent = buttons.first()->parentWidget();
        int right = 0;
        for (QToolButton *b : buttons) {
            EXPECT_EQ(b->parentWidget(), parent);
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            // In Qt, right() is the last pixel inside, x + width - 1. A button at 4 with a width
            // of 90 gives 93, and the group must be at least 94 wide.
            right = std::max(right, b->geometry().right() + 1);
        }
        EXPECT_GE(parent->width(), right) << group;
        EXPECT_GE(parent->width(), given[group]) << group;
        ++group;
    }
    EXPECT_EQ(tab->ManualButton()->text(), QStringLiteral("Руководство пользователя"));
}

namespace {

class TProductTab : public TZelRibbonTab
{
public:
    explicit TProductTab(QWidget *parent) : TZelRibbonTab(parent) { SetCaption(QStringLiteral("Документ")); }
};

// The product's administration tab adds a group after the kernel's.
class TProductAdminTab : public TZelAppClientKernelAdminTab
{
public:
    using TZelAppClientKernelAdminTab::TZelAppClientKernelAdminTab;
    // The kernel's groups are built first, so the added one comes after them.
    void BuildGroups() override
    {
        TZelAppClientKernelAdminTab::BuildGroups();
        extra = AddGroup(this);
    }
    // Stays null until BuildGroups runs, which lets the test see that Create reached the override.
    TZelRibbonGroup *extra = nullptr;
};

class MainRibbon : public TZelAdminTest
{
protected:
    // The fixture's own main form is given up before a new one is made.
    std::unique_ptr<TZelAppClientMainForm> Form()
    {
        main.reset();
        // Nobody logged in: the rights list nothing, so nothing is registered.
        return std::unique_ptr<TZelAppClientMainForm>(TZelRibbonForm::Create<TZelAppClientMainForm>());
    }
};

} // namespace

TEST_F(MainRibbon, AdministrationFirstHelpLastAndProductTabsGoBeforeHelp)
{
    std::unique_ptr<TZelAppClientMainForm> form = Form();
    ASSERT_NE(form->RibbonBar(), nullptr);
    // Reads the bar anew at each call, so the order is seen after every change.
    auto captions = [&] {
        QStringList list;
        for (TZelRibbonTab *tab : form->RibbonBar()->Tabs())
            list << tab->Caption();
        return list;
    };
    EXPECT_EQ(captions(), (QStringList{rssettings, rshelp}));
    // No action is registered, so the button has none to take its caption from.
    EXPECT_TRUE(form->AdminTab()->AppsListButton()->text().isEmpty());
    form->AddRibbonTab<TProductTab>();
    EXPECT_EQ(captions(), (QStringList{rssettings, QStringLiteral("Документ"), rshelp}));
    auto *own = TZelAppClientKernelAdminTab::Create<TProductAdminTab>(nullptr);
    // The new tab takes the place of the old one: there are still three captions, and
    // administration is still first.
    form->SetAdminTab(own);
    EXPECT_NE(own->extra, nullptr);
    EXPECT_EQ(form->AdminTab(), own);
    EXPECT_EQ(captions(), (QStringList{rssettings, QStringLiteral("Документ"), rshelp}));
}

TEST_F(MainRibbon, AdministrationButtonsOpenTheirWindowsThroughTheActions)
{
    std::unique_ptr<TZelAppClientMainForm> form = Form();
    EXPECT_TRUE(form->ActionList().isEmpty());
    // Added before the tab is made, because the tab binds its button to the action of this name
    // while it is built and takes the caption from it.
    form->AddAction(QStringLiteral("ActAppsList"), rsappslist, QString(), QString());
    auto *tab = TZelAppClientKernelAdminTab::Create<TZelAppClientKernelAdminTab>(form->RibbonBar());
    EXPECT_EQ(tab->AppsListButton()->text(), rsappslist);
    QStringList shown;
    // Stands in for running a dialog: it notes the window's name and returns at once, so the click
    // does not wait for a user.
    ui->onExec = [&shown](QDialog *dialog) {
        shown << dialog->objectName();
        return 0;
    };
    tab->AppsListButton()->click();
    tab->ActionsButton()->click(); // unbound: nothing
    // One name for two clicks: the second button has no action and opened no window.
    EXPECT_EQ(shown, QStringList{QStringLiteral("TZelAppsListFrom")});
}
