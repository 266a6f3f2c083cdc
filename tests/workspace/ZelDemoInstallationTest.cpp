// A new installation on the demo database: the first reload of the project manager lists the
// demo data without the user having to find the type buttons first.
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelOrvaDemo.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelConf.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "support/ZelDemoKernelFixture.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Tests that need a demo installation call Install first and FirstReload second: the type buttons
// are written to the settings file before any window exists, so the manager window made later
// starts from them. The windows live in members, so a test can still inspect the form after
// FirstReload returns.
class DemoInstallation : public TZelDemoKernelTest
{
protected:
    void Install()
    {
        InstallDemo([this](TZelConnection &c) { ZelPressDemoTypeButtons(&c, kernel->GetSettingsFileName()); });
    }
    void TearDown() override
    {
        // The windows go before the base class tears down its part. Left to the member
        // destructors, they would outlive that step, since those run only after TearDown.
        form.reset();
        main.reset();
        TZelDemoKernelTest::TearDown();
    }
    // The rows the first "Обновить" of a new manager window lists, clicked as the user clicks it.
    QStringList FirstReload()
    {
        EXPECT_EQ(kernel->Init(), zsrContinue);
        main.reset(TZelRibbonForm::Create<TZelOrvaMainForm>()); // registers the user's commands
        form = std::make_unique<TZelProjectManagerForm>();
        form->show();
        TZelProjectManager *m = form->Manager;
        QToolButton *reload = m->ToolButton(QStringLiteral("ActPrjMgrProjectReload"));
        EXPECT_TRUE(reload && reload->isVisible());
        // The expectation above records a failure but does not stop the function, so this return
        // keeps a missing button from being dereferenced below.
        if (!reload)
            return {};
        const QPointF at(reload->width() / 2.0, reload->height() / 2.0);
        // A click needs both events, at a point inside the button. The last-but-one argument is
        // the state after the event: left is held after the press, nothing after the release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, reload->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(reload, &event);
        }
        QStringList rows;
        // Only top-level rows are read, by their first column; nested items are not listed.
        for (int i = 0; i < m->ProjectTree()->topLevelItemCount(); ++i)
            rows << m->ProjectTree()->topLevelItem(i)->text(0);
        return rows;
    }

    std::unique_ptr<TZelOrvaMainForm> main;
    std::unique_ptr<TZelProjectManagerForm> form;
};

} // namespace

TEST_F(DemoInstallation, TheFirstReloadListsTheDemoObjectsAndDocuments)
{
    Install();
    const QStringList rows = FirstReload();
    // Extra rows and their order do not matter, only that these five are present.
    for (const char *id : {"РЦ-100.00.000", "РЦ-100.00.001", "ТП-1", "ТП-2", "ИИ-1"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(id))) << id;
    for (QToolButton *b : form->Manager->TypeButtons())
        EXPECT_TRUE(b->isChecked()) << b->text().toStdString();
}

// The user's own settings stay; only the type buttons are pressed.
TEST_F(DemoInstallation, PressingTheButtonsKeepsTheOtherSettings)
{
    TZelTestDatabase::InitEngine();
    NewKernel();
    ZelOrvaSetIdentity(*kernel);
    QDir().mkpath(kernel->GetRoamingDataDir());
    TZelConfigFile before;
    before.WriteString(QStringLiteral("Main"), QStringLiteral("Find"), QStringLiteral("вал"));
    // Type.0 is stored as false so that reading true later proves an existing value was
    // overwritten. Type.6 is not stored at all, which covers adding a new one.
    before.WriteBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.0"), false);
    before.SaveToFile(kernel->GetSettingsFileName());
    TZelConnection c;
    ZelCreateDemoDatabase(&c, kernel->GetDatabasePath(), TZelTestDatabase::UserName(), kernel->GetSecretsFileName());
    ZelPressDemoTypeButtons(&c, kernel->GetSettingsFileName());
    TZelConfigFile after;
    after.LoadFromFile(kernel->GetSettingsFileName());
    EXPECT_EQ(after.ReadString(QStringLiteral("Main"), QStringLiteral("Find"), QString()), QStringLiteral("вал"));
    EXPECT_TRUE(after.ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.0"), false));
    EXPECT_TRUE(after.ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.6"), false));
    // Numbering starts at 0, so seven types end at Type.6, and Type.7 falls back to the default
    // false.
    EXPECT_FALSE(after.ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.7"), false)); // seven demo types
}
