/*
 * Drives the product's main window on a temporary program folder and checks three things side by
 * side: widget state, the global OrvaRoot and row counts in the database file. In the first test
 * the kernel's own Run makes the form. The signal test starts the program as a separate process
 * and follows it through its output lines. The remaining tests call Init first, create the form
 * themselves and feed it commands. The form comes after Init in both ways of starting, and the
 * kernel outlives it.
 */
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "data/ZelDBDocument.h"
#include "document/ZelDoc.h"
#include "document/ZelDocIntf.h"

#include "data/ZelOrvaMain.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelSignals.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelDemoKernelFixture.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/ribbon/ZelOrvaToolBar.h"
#include "document/ZelDoc.h"
#include "document/ZelScale.h"
#include "data/ZelDBDocument.h"
#include "kernel/ZelRibbonCustomTabs.h"
#include "foundation/ZelBmpContainer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QToolButton>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace {

// The product as the entry point makes it, on a temporary program folder with the demo database.
class OrvaStart : public TZelDemoKernelTest
{
protected:
    void SetUp() override
    {
        InstallDemo();
    }

    // Asks by file path and not through the kernel, so the count can still be taken after the
    // kernel has been destroyed.
    int LoginRows() const
    {
        return ZelLoginRows(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
    }
};

} // namespace

TEST_F(OrvaStart, FreshInstallationShowsTheMainWindowLoggedInAsAdminAndQuitsCleanly)
{
    // The expectations sit in a timer callback that might not run at all; without this flag such a
    // run would pass with nothing checked.
    bool checked = false;
    kernel->Run([&] {
        auto *form = TZelRibbonForm::Create<TZelOrvaMainForm>();
        auto *poll = new QTimer(form);
        // Polls every 5 ms until the window is up. After close() the form is hidden, so a further
        // tick returns at once and the checks don't repeat. The timer is the form's child and dies
        // with it.
        QObject::connect(poll, &QTimer::timeout, form, [&, form] {
            if (!form->isVisible())
                return;
            checked = true;
            EXPECT_EQ(form->LoginLabel()->text(), QStringLiteral("Логин: Admin"));
            EXPECT_EQ(form->windowTitle(), kernel->BuildCaption());
            EXPECT_EQ(form->ActiveUnitForm(), form->ProjectForm());
            EXPECT_NE(FindAction(QStringLiteral("ActEmployees")), nullptr);
            EXPECT_NE(FindAction(QStringLiteral("ActOrvaBlanks")), nullptr);
            EXPECT_FALSE(OrvaRoot.isNull());
            EXPECT_EQ(LoginRows(), 1);
            // A size set just before closing gives the end of the test known numbers, 900 by 640,
            // to find in the settings file.
            form->resize(900, 640);
            form->close();
        });
        poll->start(5);
        // If the window never appears, this quit ends Run with checked still false, and the
        // assertion after it fails.
        QTimer::singleShot(10000, form, &QCoreApplication::quit); // never hang the test
        return form;
    });
    ASSERT_TRUE(checked);
    EXPECT_EQ(kernel->GetErrorCount(), 0);
    // The first and last statuses are pinned by position; the two in between need only occur, so
    // further statuses may come between them.
    EXPECT_EQ(statuses.first(), rsinitpaths);
    EXPECT_TRUE(statuses.contains(rsinitlibrary));
    EXPECT_TRUE(statuses.contains(rslogin));
    EXPECT_EQ(statuses.last(), rsrunning);

    // The file name has to be fetched while the kernel exists. Destroying the kernel must then
    // clear OrvaRoot and remove the login row.
    const QString settings = kernel->GetSettingsFileName();
    kernel.reset();
    EXPECT_TRUE(OrvaRoot.isNull());
    EXPECT_EQ(LoginRows(), 0);
    TZelConfigFile saved;
    saved.LoadFromFile(settings);
    // The default of -1 tells a missing entry from a saved one.
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("Width"), -1), 900);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("Height"), -1), 640);
}

// A signal (a logout, a service manager) while a changed document is held locked: the program
// ends in order within the limit; the unanswered question is cancelled, nothing is saved, and
// the lock and the login are gone.
TEST_F(OrvaStart, ASignalWithAChangedLockedDocumentEndsTheProgramWithinTheLimit)
{
#ifndef Q_OS_UNIX
    // SIGTERM through kill() is POSIX, so elsewhere the test stops here as skipped.
    GTEST_SKIP() << "ends the program by a signal";
#endif
    const QString database = dir.filePath(QStringLiteral("Database/ORVA.FDB"));
    // Counts the stored revisions before the program starts, for comparison at the end. The
    // connection lives only inside the lambda, so the test doesn't hold it while the other process
    // works.
    const int revisions = [&] {
        auto c = TZelTestDatabase::ConnectTo(database);
        return ZelReadInteger(*c, QStringLiteral("select count(*) from DOC_FILES"));
    }();
    ZelMakeFirebirdRoot(dir.path());
    QProcess orva;
    // The peer gets this fixture's folder and application name, so it works on the same database
    // that the test inspects.
    orva.start(QStringLiteral(ZEL_ORVA_PEER), {dir.path(), kernel->GetAppName()});
    ASSERT_TRUE(orva.waitForStarted(10000));
    QElapsedTimer started;
    started.start();
    // Waits in slices of 100 ms so that three ends are noticed: a line arrives, the process dies,
    // or 60 seconds pass. In the last two cases readLine gives no READY, and the assertion below
    // prints the error output.
    while (!orva.canReadLine() && orva.state() == QProcess::Running && started.elapsed() < 60000)
        orva.waitForReadyRead(100);
    ASSERT_EQ(QString::fromUtf8(orva.readLine()).trimmed(), QStringLiteral("READY")) << orva.readAllStandardError().toStdString();
    {
        // One DOC_EDIT row proves the document is locked before the signal; without this, finding
        // zero rows afterwards would prove nothing.
        auto c = TZelTestDatabase::ConnectTo(database);
        ASSERT_EQ(ZelReadInteger(*c, QStringLiteral("select count(*) from DOC_EDIT")), 1);
    }

    // The clock starts right before the signal, which keeps the program's start out of the
    // measured time. The 10 seconds of waitForFinished are just the outer bound; the limit itself
    // is compared separately.
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(orva.processId()), SIGTERM), 0);
    ASSERT_TRUE(orva.waitForFinished(10000));
    const qint64 took = t.elapsed();
    const std::string errors = orva.readAllStandardError().toStdString();
    EXPECT_LT(took, ZelSignalEndLimitMs) << errors;
    // Qt reports a process killed by a signal as CrashExit, so NormalExit means that SIGTERM was
    // handled and the program ended by itself.
    EXPECT_EQ(orva.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orva.exitCode(), 0) << errors; // the orderly end, not the forced one
    // The READY line has already been read, so the ending line must be all that is left.
    EXPECT_EQ(QString::fromUtf8(orva.readAllStandardOutput()).trimmed(), QStringLiteral("END 0"));
    auto c = TZelTestDatabase::ConnectTo(database);
    EXPECT_EQ(ZelReadInteger(*c, QStringLiteral("select count(*) from DOC_EDIT")), 0);
    EXPECT_EQ(ZelReadInteger(*c, QStringLiteral("select count(*) from EMPLOYEES_LOGIN")), 0);
    // The same count as before the start shows that the changed document was not stored as a new
    // revision.
    EXPECT_EQ(ZelReadInteger(*c, QStringLiteral("select count(*) from DOC_FILES")), revisions);
}

TEST_F(OrvaStart, ProductCommandsShowTheirNameAndReachTheWorkspace)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelOrvaMainForm> form(TZelRibbonForm::Create<TZelOrvaMainForm>());
    QAction *types = FindAction(QStringLiteral("ActOrvaDocTypes"));
    ASSERT_NE(types, nullptr);
    // Boxes recorded earlier stay in the list, so the test looks for growth by exactly one and
    // then reads the last.
    const int before = ui->boxes.size();
    types->trigger();
    ASSERT_EQ(ui->boxes.size(), before + 1);
    EXPECT_EQ(ui->boxes.last().text, QStringLiteral("ActOrvaDocTypes"));
    // No document tab: nothing active for the ribbon.
    form->ActiveObjectChanged();
    EXPECT_EQ(form->ActiveObject(), nullptr);
}

TEST_F(OrvaStart, OptionDbgShowsTheLogWindowWithTheMainWindow)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    // "-x" is the counter-example and "-DBGX" the option under test, which must work with a letter
    // after it.
    for (const char *option : {"-x", "-DBGX"}) {
        kernel->Params = TZelAppKernelParam{QStringLiteral("/p/orva"), QString::fromLatin1(option)};
        // The log window belongs to the kernel and outlives each pass's form; hiding it keeps one
        // pass from influencing the next.
        kernel->LogForm()->hide();
        std::unique_ptr<TZelOrvaMainForm> form(TZelRibbonForm::Create<TZelOrvaMainForm>());
        form->show();
        // The second character gives the expected result: 'x' in "-x" means hidden, 'D' in "-DBGX"
        // means visible.
        EXPECT_EQ(kernel->LogForm()->isVisible(), option[1] == 'D') << option;
    }
}

TEST_F(OrvaStart, OpeningADocumentHandsTheRibbonItsActiveObjectAndClosingTakesItBack)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelOrvaMainForm> form(TZelRibbonForm::Create<TZelOrvaMainForm>());
    form->show();
    TZelProjectForm *work = form->ProjectForm();
    const qint64 key = work->Documents().FindDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"));
    ASSERT_GT(key, 0);
    const qint64 file = work->Documents().GetLastFile(key);
    // The project manager's open callback, as its tree calls it.
    work->ProjectManagerForm->Manager->OnOpen(nullptr, {TZelItemKind::Document, key, file, QStringLiteral("ТП")});
    TZelTabSheet *tab = work->FindTab(TZelItemKind::Document, key);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(form->ActiveObject(), nullptr);
    // The ribbon must get the very document object the tab holds, not a second copy loaded from
    // the same keys.
    EXPECT_EQ(form->ActiveObject()->Doc, TZelProjectForm::TabData(tab)->Doc);
    EXPECT_EQ(form->ActiveObject()->Key, key);
    EXPECT_EQ(form->ActiveObject()->FileKey, file);

    // Commands reach the workspace through the main window.
    QAction *lock = new QAction(form.get());
    // This action is connected to nothing. ActionExecute has only its object name to go by, so the
    // name must match the command exactly.
    lock->setObjectName(QStringLiteral("ActDocumentLock"));
    form->ActionExecute(lock);
    // Taking the lock is what turns the opened document from read-only to editable.
    EXPECT_FALSE(TZelProjectForm::TabData(tab)->Doc->ReadOnly);
    QAction *close = new QAction(form.get());
    close->setObjectName(QStringLiteral("ActDocumentClose"));
    form->ActionExecute(close);
    EXPECT_EQ(work->PageControl->count(), 0);
    EXPECT_EQ(form->ActiveObject(), nullptr);
}

TEST_F(OrvaStart, ClosingWhileAPluginHoldsTheDocumentWaitsUntilTheCallReturns)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelOrvaMainForm> form(TZelRibbonForm::Create<TZelOrvaMainForm>());
    form->show();
    TZelProjectForm *work = form->ProjectForm();
    const qint64 key = work->Documents().FindDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"));
    ASSERT_GT(key, 0);
    work->ProjectManagerForm->Manager->OnOpen(nullptr, {TZelItemKind::Document, key, work->Documents().GetLastFile(key), QStringLiteral("ТП")});
    TZelTabSheet *tab = work->FindTab(TZelItemKind::Document, key);
    ASSERT_NE(tab, nullptr);
    // A QPointer becomes null when its object is destroyed, so the test can ask whether the
    // document and the workspace are gone without touching freed memory.
    QPointer<TZelDoc> doc = TZelProjectForm::TabData(tab)->Doc;
    QPointer<TZelProjectForm> workspace = work;
    auto action = [&](const char *name) {
        QAction *a = new QAction(form.get());
        a->setObjectName(QLatin1String(name));
        return a;
    };
    {
        // A plug-in's call that processes events while it waits (a warehouse lock): the user
        // closes the tab, all tabs, then the window.
        const TZelDocLendScope lent(ZelDocInterface(doc));
        // Stands for the pointer a plug-in keeps during its call; it must stay usable although
        // closing has been asked for three times.
        IZelDoc *held = ZelDocInterface(doc);
        form->ActionExecute(action("ActDocumentClose"));
        work->CloseAllTabsAction();
        // While the document is lent, close() is refused and returns false. The event round after
        // it gives postponed work a chance to run too early, which the checks below would catch.
        EXPECT_FALSE(form->close());
        QCoreApplication::processEvents();
        ASSERT_TRUE(doc);
        EXPECT_EQ(work->PageControl->count(), 1);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(ZelDocIsLent(doc));
        // What the plug-in holds still answers.
        EXPECT_EQ(held->GetReadOnly(), 1);
    }
    EXPECT_TRUE(doc); // nothing is freed inside the call's own return
    // The postponed closing needs the event loop. Up to five rounds are allowed, and the loop
    // stops as soon as the document is freed and the window hidden.
    for (int i = 0; i < 5 && (doc || form->isVisible()); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(doc);
    EXPECT_FALSE(workspace);
    EXPECT_FALSE(form->isVisible());
    // Closing the window doesn't log the user out: the kernel is still alive, and the login row
    // with it.
    EXPECT_EQ(ZelLoginRows(dir.filePath(QStringLiteral("Database/ORVA.FDB"))), 1);
}

TEST_F(OrvaStart, RibbonShowsItsTabsInOrderWithRealGlyphsAndFollowsTheOpenDocument)
{
    ASSERT_EQ(kernel->Init(), zsrContinue);
    // The glyphs as the program folder gets them.
    ZelBitmapContainer().SetDir(QStringLiteral(ZEL_SOURCE_DIR "/assets/Images"));
    std::unique_ptr<TZelOrvaMainForm> form(TZelRibbonForm::Create<TZelOrvaMainForm>());
    form->resize(1400, 700);
    form->show();
    TZelOrvaToolBar *ribbon = form->Ribbon();
    ASSERT_NE(ribbon, nullptr);
    QStringList captions;
    for (TZelRibbonTab *tab : ribbon->Bar()->Tabs())
        captions.append(tab->Caption());
    ASSERT_EQ(captions.size(), 5);
    EXPECT_EQ(captions.mid(0, 3), (QStringList{rstabfile, rsedit2, rstabaddins}));
    // The last two tabs are compared by identity with the form's own tabs, the first three by
    // caption.
    EXPECT_EQ(ribbon->Bar()->Tabs().at(3), static_cast<TZelRibbonTab *>(form->AdminTab()));
    EXPECT_EQ(ribbon->Bar()->Tabs().at(4), static_cast<TZelRibbonTab *>(form->HelpTab()));
    // isVisibleTo asks whether the group would show if its tab did, so the answer doesn't depend
    // on which tab is in front.
    EXPECT_FALSE(ribbon->AdminTab()->SchemeGroup()->isVisibleTo(ribbon->AdminTab()));

    // Every command button of the document tab shows a picture from the program's glyphs.
    int buttons = 0;
    for (QToolButton *button : ribbon->DocumentTab()->findChildren<QToolButton *>()) {
        if (!button->objectName().startsWith(QLatin1String("Act")))
            continue;
        ++buttons;
        // The button's width picks the glyph group: 15 pixels means "07x24", any other width
        // "24x24". Within that group the picture must bear the command's object name and hold a
        // bitmap.
        const QString group = button->width() == 15 ? QStringLiteral("07x24") : QStringLiteral("24x24");
        bool found = false;
        for (const TZelBitmapContainerGroup *g : ZelBitmapContainer().Groups())
            if (g->LookupName() == group)
                for (const TZelBitmapContainerItem *item : g->Items())
                    found = found || (item->Name() == button->objectName() && item->Bitmap());
        EXPECT_TRUE(found) << button->objectName().toStdString();
    }
    // A lower bound, so that the loop can't pass by finding no buttons.
    EXPECT_GE(buttons, 30);

    // An open demo document reaches the ribbon as the active object.
    TZelConnection *connection = kernel->Connection();
    TZelDbOperation op(connection, TZelTransaction::Reading);
    // Ordering by key makes "first 1" pick the same document in each run. Key and type are copied
    // out before the commit ends the reading.
    op.Query().SetSQL(QStringLiteral("select first 1 DOC_UK, DT_ID from DOC order by DOC_UK"));
    op.Query().Open();
    const qint64 key = op.Query().Fields(0).AsLargeInt();
    const QString type = op.Query().Fields(1).AsString();
    op.Commit();
    form->ProjectForm()->OpenItem(nullptr, {TZelItemKind::Document, key, form->ProjectForm()->Documents().GetCurrentFile(key), type});
    ASSERT_NE(form->ActiveObject(), nullptr);
    EXPECT_EQ(form->ActiveObject()->Key, key);
    // Triggers the registered command, so the zoom travels the whole way from the action to the
    // active document's scale.
    FindAction(QStringLiteral("ActDocumentZoomIn"))->trigger();
    TZelDoc *doc = form->ActiveObject()->Doc;
    EXPECT_EQ(doc->Scale()->Value(), 125);

    // Pictures of every tab for a look by eye, when asked for.
    const QString shots = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        for (int i = 0; i < ribbon->Bar()->Tabs().size(); ++i) {
            ribbon->Bar()->Tabs().at(i)->show();
            // Lets the tab just shown be laid out and painted before the window is grabbed.
            QCoreApplication::processEvents();
            form->grab().save(QDir(shots).filePath(QStringLiteral("ribbon-%1.png").arg(i)));
        }
}
