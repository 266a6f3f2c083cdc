#include "kernel/ZelRibbonCustomTabs.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelAppsList.h"
#include "support/ZelKernelFixture.h"
#include "tests/kernel/ZelAdminFixture.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

class HelpTab : public TZelKernelTest<TZelAppKernel>
{
protected:
    void SetUp() override
    {
        NewKernel();
        previous = ZelSetUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
        TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
        savedStyles = manager.Styles().Count();
        savedActive = manager.ActiveStyle();
    }
    void TearDown() override
    {
        ZelSetUrlOpener(previous);
        TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
        manager.SetActiveStyle(savedActive);
        while (manager.Styles().Count() > savedStyles)
            manager.Styles().Delete(manager.Styles().Count() - 1);
    }
    std::unique_ptr<TZelRibbonHelpTab> Tab()
    {
        bar = std::make_unique<TZelRibbonBar>();
        return std::unique_ptr<TZelRibbonHelpTab>(new TZelRibbonHelpTab(bar.get()));
    }

    TZelUrlOpener previous;
    QStringList opened;
    int savedStyles = 0;
    int savedActive = 0;
    std::unique_ptr<TZelRibbonBar> bar;
};

} // namespace

TEST_F(HelpTab, StylesMenuListsEveryStyleChecksTheActiveAndStoresTheChosenName)
{
    TZelRibbonStyleManager &manager = ZelRibbonStyleManager();
    while (manager.Styles().Count() < 3)
        manager.Styles().Add()->SetDisplayName(QStringLiteral("Стиль %1").arg(manager.Styles().Count()));
    manager.SetActiveStyle(0);
    auto tab = Tab();
    tab->FillStylesMenu();
    const QList<QAction *> items = tab->StylesMenu()->actions();
    ASSERT_EQ(items.size(), manager.Styles().Count());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    tab->StyleItemClick(items[1]);
    EXPECT_EQ(manager.ActiveStyle(), 1);
    EXPECT_EQ(kernel->Config()->ReadString(QStringLiteral("Styles"), QStringLiteral("ActiveStyle"), QString()),
              manager.Styles().Item(1)->DisplayName());
    tab->FillStylesMenu(); // filled again: still one item per style
    EXPECT_EQ(tab->StylesMenu()->actions().size(), manager.Styles().Count());
    EXPECT_TRUE(tab->StylesMenu()->actions()[1]->isChecked());
    tab->StyleItemClick(tab.get()); // not a menu item
    EXPECT_EQ(manager.ActiveStyle(), 1);
}

TEST_F(HelpTab, LinksOpenOnlyWebAddressesAndEmptyOnesAreDisabled)
{
    kernel->SetSite(QStringLiteral("  https://example.org/orva  "));
    kernel->UserManual = QStringLiteral("javascript:alert(1)");
    kernel->TelegramChannel = QString();
    kernel->Email = QStringLiteral("support@example.org");
    auto tab = Tab();
    EXPECT_EQ(tab->SiteButton()->toolTip(), QStringLiteral("Сайт\nhttps://example.org/orva"));
    EXPECT_EQ(tab->ChannelButton()->toolTip(), rstelegramchannel);
    EXPECT_FALSE(tab->ChannelButton()->isEnabled());
    EXPECT_TRUE(tab->SiteButton()->isEnabled());
    EXPECT_EQ(tab->SupportButton()->toolTip(), QStringLiteral("Техническая поддержка\nsupport@example.org"));
    tab->SiteButton()->click();
    tab->ManualClick();
    tab->ChannelClick();
    tab->SupportClick();
    EXPECT_EQ(opened, (QStringList{"https://example.org/orva", "mailto:support@example.org"}));
}

// On a machine without a browser or mail program the click must not pass in silence.
TEST_F(HelpTab, AnAddressThatCannotBeOpenedIsShownInAnErrorBox)
{
    ZelSetUrlOpener([this](const QUrl &url) {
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
    EXPECT_EQ(opened, (QStringList{"https://example.org/orva", "https://example.org/manual.pdf",
                                   "mailto:support@example.org"}));
    QStringList shown;
    for (const TZelShownBox &box : ui->boxes) {
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        shown << box.text.section("\r\n", 1);
    }
    EXPECT_EQ(shown, (QStringList{"https://example.org/orva", "https://example.org/manual.pdf", "javascript:alert(1)",
                                  "support@example.org"}));
}

TEST_F(HelpTab, MailAddressesCarryNothingButTheAddress)
{
    for (const char *bad : {"a@b.org?attach=/etc/passwd", "a b@c.org", "x@y@z", "", "mailto:a@b.org"})
        EXPECT_FALSE(ZelOpenMailAddress(QLatin1String(bad))) << bad;
    for (const char *bad : {"file:///etc/passwd", "ftp://h/x", "http://", "example.org"})
        EXPECT_FALSE(ZelOpenWebAddress(QLatin1String(bad))) << bad;
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpTab, DebugTogglesTheLogWindowAndFollowsItsFlag)
{
    auto tab = Tab();
    EXPECT_TRUE(tab->DebugEnabled());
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
    style->Bar().SetFontColor(0x0000FF); // red in the platform's colour order
    auto tab = Tab();
    manager.SetActiveStyle(manager.Styles().Count() - 1);
    tab->StyleChanged();
    EXPECT_EQ(tab->AboutButton()->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
}

// Every button lies whole inside its group: the groups keep their given widths (100, 350, 200)
// where the buttons fit and grow where a caption needs more.
TEST_F(HelpTab, GroupsHoldTheirButtonsWhole)
{
    auto tab = Tab();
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
    void BuildGroups() override
    {
        TZelAppClientKernelAdminTab::BuildGroups();
        extra = AddGroup(this);
    }
    TZelRibbonGroup *extra = nullptr;
};

class MainRibbon : public TZelAdminTest
{
protected:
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
    auto captions = [&] {
        QStringList list;
        for (TZelRibbonTab *tab : form->RibbonBar()->Tabs())
            list << tab->Caption();
        return list;
    };
    EXPECT_EQ(captions(), (QStringList{rssettings, rshelp}));
    EXPECT_TRUE(form->AdminTab()->AppsListButton()->text().isEmpty());
    form->AddRibbonTab<TProductTab>();
    EXPECT_EQ(captions(), (QStringList{rssettings, QStringLiteral("Документ"), rshelp}));
    auto *own = TZelAppClientKernelAdminTab::Create<TProductAdminTab>(nullptr);
    form->SetAdminTab(own);
    EXPECT_NE(own->extra, nullptr);
    EXPECT_EQ(form->AdminTab(), own);
    EXPECT_EQ(captions(), (QStringList{rssettings, QStringLiteral("Документ"), rshelp}));
}

TEST_F(MainRibbon, AdministrationButtonsOpenTheirWindowsThroughTheActions)
{
    std::unique_ptr<TZelAppClientMainForm> form = Form();
    EXPECT_TRUE(form->ActionList().isEmpty());
    form->AddAction(QStringLiteral("ActAppsList"), rsappslist, QString(), QString());
    auto *tab = TZelAppClientKernelAdminTab::Create<TZelAppClientKernelAdminTab>(form->RibbonBar());
    EXPECT_EQ(tab->AppsListButton()->text(), rsappslist);
    QStringList shown;
    ui->onExec = [&shown](QDialog *dialog) {
        shown << dialog->objectName();
        return 0;
    };
    tab->AppsListButton()->click();
    tab->ActionsButton()->click(); // unbound: nothing
    EXPECT_EQ(shown, QStringList{QStringLiteral("TZelAppsListFrom")});
}
