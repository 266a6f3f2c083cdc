/*
 * Checks the main window that hosts unit forms: which form is active, whom closing asks and in
 * what order, and where an action goes. TAskedForm writes its name to the fixture's log whenever
 * it is asked, so the log gives the order of the calls. The kernel is created before the window,
 * whose bounds end up in the kernel's settings.
 */
#include "kernel/ZelAppMainForm.h"

#include "foundation/ZelConf.h"
#include "kernel/ZelAppKernel.h"
#include "support/ZelKernelFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

namespace {

// A unit form that records being asked and may refuse.
class TAskedForm : public TZelAppUnitForm
{
public:
    TAskedForm(QWidget *owner, QStringList *log, QString name) : TZelAppUnitForm(owner), m_log(log)
    {
        setObjectName(name);
    }
    // Logs before answering, so a refusal leaves its trace too.
    bool CloseQuery() override
    {
        *m_log << objectName();
        return !refuse;
    }
    bool ExecuteAction(QAction *action) override
    {
        *m_log << objectName() + QLatin1Char(':') + action->objectName();
        return true;
    }
    bool refuse = false;

private:
    QStringList *m_log;
};

class MainFormShell : public TZelKernelTest<TZelAppKernel>
{
protected:
    void SetUp() override
    {
        NewKernel();
        form.reset(TZelRibbonForm::Create<TZelAppMainForm>());
    }
    TAskedForm *Host(const char *name)
    {
        // Not deleted here: the main window owns the unit form and places it on its host panel.
        auto *unit = new TAskedForm(form.get(), &log, QString::fromLatin1(name));
        return unit;
    }
    bool BoundsSaved() const
    {
        // -1 is the default for a missing key, so this tells a width never written from any real
        // one.
        return kernel->Config()->ReadInteger(QStringLiteral("MainForm"), QStringLiteral("Width"), -1) != -1;
    }

    std::unique_ptr<TZelAppMainForm> form;
    QStringList log;
};

} // namespace

TEST_F(MainFormShell, ShellLayoutAndHosting)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(form->size(), QSize(800, 600));
    EXPECT_EQ(form->ActiveUnitForm(), nullptr);
    TAskedForm *first = Host("first");
    EXPECT_EQ(form->ActiveUnitForm(), first);
    EXPECT_EQ(first->parentWidget(), form->HostPanel());
    TAskedForm *second = form->CreateUnitForm<TAskedForm>(&log, QStringLiteral("second"));
    EXPECT_EQ(form->ActiveUnitForm(), second);
    // The main window is not shown in this test, so isVisible would be false for both forms;
    // isVisibleTo asks whether the form would appear with its window.
    EXPECT_FALSE(first->isVisibleTo(form.get()));
    form->ShowOnly(nullptr);
    EXPECT_EQ(form->ActiveUnitForm(), nullptr);
    delete second;
    // Deleting a unit form takes it off the window's list, so no dangling pointer is left behind.
    EXPECT_EQ(form->UnitForms(), (QList<TZelAppUnitForm *>{first}));
}

TEST_F(MainFormShell, ClosingAsksTheVisibleFormThenTheNextAndSavesTheBounds)
{
    Host("first");
    form->CreateUnitForm<TAskedForm>(&log, QStringLiteral("second"));
    EXPECT_TRUE(form->CloseQuery());
    // The second form is the visible one and is asked first. Once it agrees it goes, and the first
    // form's turn comes.
    EXPECT_EQ(log, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_TRUE(form->UnitForms().isEmpty());
    EXPECT_TRUE(BoundsSaved());
    EXPECT_EQ(kernel->Config()->ReadInteger(QStringLiteral("Styles"), QStringLiteral("DefaultHelpWidth"), -1), 0);
}

TEST_F(MainFormShell, ARefusalKeepsTheWindowTheFormVisibleAndTheBoundsUnsaved)
{
    TAskedForm *only = Host("only");
    only->refuse = true;
    form->show();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(only->isVisible());
    EXPECT_EQ(log, QStringList{QStringLiteral("only")});
    EXPECT_FALSE(BoundsSaved());
    // Closing again shows that a refusal does not block later attempts.
    only->refuse = false;
    EXPECT_TRUE(form->close());
}

TEST_F(MainFormShell, OwnCloseQueryEventCanRefuseFirst)
{
    Host("only");
    // The window's own handler is asked before the unit forms, so its refusal leaves the log
    // empty.
    form->OnCloseQuery = [] { return false; };
    EXPECT_FALSE(form->CloseQuery());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainFormShell, ActionsGoToTheActiveUnitForm)
{
    QAction *action = form->AddAction(QStringLiteral("ActDocumentLock"), QStringLiteral("Блокировать"), QString(), QString());
    // Called directly, with no form hosted yet, to show that a missing receiver is tolerated.
    form->ActionExecute(action); // no unit form: nothing happens
    Host("first");
    action->trigger();
    EXPECT_EQ(log, QStringList{QStringLiteral("first:ActDocumentLock")});
}
