/*
 * Drives the search window inside the test process against a copy of the demo database: a form is
 * built for some item kinds, type buttons go down, the list is reloaded, and a row or revision is
 * picked. The fixture starts the kernel and the main window first, and the tests reach types
 * through OrvaRoot and commands through FindAction. Picks come back through a callback that
 * appends to the fixture's list and gives the fixture's answer. A form writes its layout to the
 * settings when it is destroyed, so tests that read the settings back let it go out of scope
 * first. Where product code runs the window as a dialog, a hook plays the user.
 */
#include "workspace/search/ZelSearchForm.h"
#include "workspace/search/ZelSearchManager.h"

#include "data/ZelDBDocument.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "document/ZelDoc.h"
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelFlowPanel.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/commands/ZelWorkspaceCommands.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The one place the tests put a condition into the filter tree.
void AddFilterCondition(TZelFilterTreeList *tree, const QString &id, const QString &caption, const QString &value)
{
    // Added under no parent and ticked at once. The reload test passes an empty value and still
    // expects every row, so an empty condition must not narrow the list.
    tree->SetRootCheckState(tree->AddCondition(nullptr, 1, value, QStringLiteral("Содержит"), caption, id), true);
}

// Pictures of the window for a look by eye, when a folder is given.
void Shot(QWidget *w, const char *name)
{
    // An unset variable reads as empty, so ordinary runs write nothing. The result of save is
    // ignored, so a folder that cannot be written does not fail a test.
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// What the selection callback was given, and what it answers.
struct TChoice
{
    // NewForm fills this struct by position, so the field order is part of its contract. FileKey
    // and Key have the same type: swapping them here would still compile and mix up the two keys.
    QObject *Sender = nullptr;
    TZelItemKind Kind = TZelItemKind::None;
    // The value accept had on entry, before the callback overwrites it: true for a pick from the
    // revision menu, false for a row picked directly.
    bool AcceptGiven = false;
    QString TypeId;
    // Starts at -1 because 0 is a real answer, the file key of a row picked without a revision.
    qint64 FileKey = -1;
    qint64 Key = -1;
};

// The product started on the demo database, logged in as its administrator, with the main
// window holding every command of the demo.
class SearchWindow : public TZelKernelTest<TZelORVAKernel>
{
protected:
    // The order matters: MakeDemoDatabase asks the kernel for its paths, so the kernel comes
    // first, and the database has to be in place before Init. The main window is created on the
    // initialised kernel.
    void SetUp() override
    {
        TZelTestDatabase::InitEngine();
        NewKernel();
        ZelOrvaSetIdentity(*kernel);
        ZelOrvaBindKernel(*kernel);
        NameAndWatch(QStringLiteral("ZelORVA"));
        MakeDemoDatabase();
        ASSERT_EQ(kernel->Init(), zsrContinue);
        // The glyphs as the program folder gets them.
        ZelBitmapContainer().SetDir(QStringLiteral(ZEL_SOURCE_DIR "/assets/Images"));
        main.reset(TZelRibbonForm::Create<TZelOrvaMainForm>());
        ui->boxes.clear(); // the start-up's font notice
    }
    void TearDown() override
    {
        // Left to the member's destructor, the window would outlive the base class's TearDown; it
        // has to go while the kernel is still up.
        main.reset();
        TZelKernelTest<TZelORVAKernel>::TearDown();
    }

    // The demo is made once per test process and copied for every test.
    void MakeDemoDatabase()
    {
        // Static, so it outlives the fixture object that gtest makes anew for each test. The
        // temporary folder is removed when the process ends.
        static std::unique_ptr<QTemporaryDir> cache;
        const QString database = kernel->GetDatabasePath();
        const QString secrets = kernel->GetSecretsFileName();
        // QFile::copy does not create missing folders, so both target folders are made before
        // either branch below.
        QDir().mkpath(QFileInfo(database).path());
        QDir().mkpath(QFileInfo(secrets).path());
        if (!cache) {
            TZelConnection c;
            ZelCreateDemoDatabase(&c, database, TZelTestDatabase::UserName(), secrets);
            // Closed before the copy, so that this connection no longer holds the file being
            // copied.
            c.Close();
            // Set only once the demo has been made: if the creation throws, the cache stays null
            // and the next test tries again.
            cache = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(QFile::copy(database, cache->filePath(QStringLiteral("ORVA.FDB"))));
            ASSERT_TRUE(QFile::copy(secrets, cache->filePath(QStringLiteral("secrets"))));
            return;
        }
        // The secrets file was made by the same call as the database, so the two are cached and
        // restored as a pair.
        ASSERT_TRUE(QFile::copy(cache->filePath(QStringLiteral("ORVA.FDB")), database));
        ASSERT_TRUE(QFile::copy(cache->filePath(QStringLiteral("secrets")), secrets));
    }

    // The kinds are a bit mask with bit n standing for TZelItemKind n: 1 << 1 asks for objects, 1
    // << 2 for documents, and both together make 6. The callback captures the fixture, so the form
    // must not outlive the test.
    std::unique_ptr<TZelSearchForm> NewForm(bool showRevisions, int kinds)
    {
        std::unique_ptr<TZelSearchForm> form(TZelRibbonForm::Create<TZelSearchForm>());
        form->OnChoose = [this](QObject *sender, const TZelItemRef &item, bool &accept) {
            // Recorded before accept is overwritten on the next line, so that AcceptGiven shows
            // what the window proposed.
            choices.append({sender, item.Kind, accept, item.TypeId, item.FileKey, item.Key});
            accept = acceptAnswer;
        };
        // Kept in the fixture because the form is the return value; a second NewForm in the same
        // test overwrites it.
        built = form->SetKinds(showRevisions, kinds);
        return form;
    }
    static const TZelOrvaTypeItem *TypeOf(const TZelFlowButton *button)
    {
        // A button's tag is the index of its type in the loaded type cache.
        return OrvaRoot->GetTypes()->Type(button->Tag());
    }
    // Null when the form has no button for that type, so ask only for types of the kinds the form
    // was built with.
    static TZelFlowButton *TypeButton(TZelSearchManager *m, const QString &typeId)
    {
        for (TZelFlowButton *b : m->TypeButtons())
            if (TypeOf(b)->TypeId == typeId)
                return b;
        return nullptr;
    }
    static TZelProjectNode *Row(TZelSearchManager *m, int i)
    {
        return static_cast<TZelProjectNode *>(m->ProjectTree()->topLevelItem(i));
    }
    // Looks through the top-level rows only and gives the first match, or null when the
    // designation is not listed.
    static TZelProjectNode *RowById(TZelSearchManager *m, const QString &id)
    {
        for (int i = 0; i < m->ProjectTree()->topLevelItemCount(); ++i)
            if (Row(m, i)->Item.Id == id)
                return Row(m, i);
        return nullptr;
    }
    // Reloads with the named types down and focuses the row of that designation.
    TZelProjectNode *LoadAndFocus(TZelSearchManager *m, const QStringList &typeIds, const QString &id)
    {
        // Buttons are only put down here, not up: a type that was down already, from an earlier
        // call or from kept settings, is loaded too.
        for (const QString &t : typeIds)
            TypeButton(m, t)->SetDown(true);
        m->LoadProjects();
        TZelProjectNode *row = RowById(m, id);
        // When the row is missing, the focus is left as the reload set it and null is returned,
        // which callers assert on.
        if (row)
            m->ProjectTree()->setCurrentItem(row);
        return row;
    }
    // Actions of the menu that are not revision items fail the cast and are passed over.
    static QList<TZelRevisionMenuItem *> RevisionItems(TZelSearchManager *m)
    {
        QList<TZelRevisionMenuItem *> items;
        for (QAction *a : m->RevisionMenu()->actions())
            if (auto *item = qobject_cast<TZelRevisionMenuItem *>(a))
                items << item;
        return items;
    }
    // An icon for the type in the loaded cache, as a stored picture gives it.
    static void GiveIcon(const QString &typeId, int mode, Qt::GlobalColor color)
    {
        TZelOrvaTypes *types = OrvaRoot->GetTypes();
        QPixmap picture(16, 16);
        // A new pixmap has undefined contents, so it is cleared before the square is painted.
        picture.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the picture is copied into the list.
        QPainter(&picture).fillRect(2, 2, 12, 12, color);
        types->Images.append(picture);
        // The picture was just appended, so its index is the new size less one: with 5 pictures
        // before, the size is 6 and the index 5. The type is looked up by id and kind together.
        types->Type(types->IndexOfType(typeId, TZelItemKind(mode)))->ImageIndex = int(types->Images.size()) - 1;
    }
    int Count(const QString &sql) { return ZelReadInteger(*kernel->Connection(), sql); }
    TZelConfigFile &Config() { return *kernel->Config(); }

    std::unique_ptr<TZelOrvaMainForm> main;
    QList<TChoice> choices;
    // Refuses by default, which leaves the window open. The callback reads it at the moment of the
    // pick, so a test may set it at any time before that.
    bool acceptAnswer = false;
    bool built = false;
};

} // namespace

TEST_F(SearchWindow, TypeButtonsFollowTheKindsAsked)
{
    const TZelOrvaTypes *types = OrvaRoot->GetTypes();
    struct Case
    {
        int Kinds;
        bool Objects;
        bool Documents;
    };
    // The masks are 4, 2 and 6: documents alone, objects alone, then both. The flags say which
    // kinds must have buttons.
    for (const Case &c : {Case{1 << 2, false, true}, Case{1 << 1, true, false}, Case{(1 << 1) | (1 << 2), true, true}}) {
        std::unique_ptr<TZelSearchForm> form = NewForm(false, c.Kinds);
        ASSERT_TRUE(built) << c.Kinds;
        TZelSearchManager *m = form->Manager();
        EXPECT_EQ(m->Kinds(), c.Kinds);
        // The expected list is built from the cache itself, so the test does not depend on which
        // types the demo holds.
        QList<int> expected;
        for (int i = 0; i < types->Count(); ++i)
            if ((types->Type(i)->Mode == TZelItemKind::Object && c.Objects) || (types->Type(i)->Mode == TZelItemKind::Document && c.Documents))
                expected << i;
        QList<int> tags;
        for (TZelFlowButton *b : m->TypeButtons()) {
            tags << b->Tag();
            EXPECT_EQ(b->Hint(), TypeOf(b)->Name);
        }
        EXPECT_EQ(tags, expected) << c.Kinds; // cache order, each viewable type once
        EXPECT_EQ(m->ProjectTree()->topLevelItemCount(), 0); // nothing read until Reload
        EXPECT_EQ(m->ProjectTree()->columnCount(), 12);
    }
}

TEST_F(SearchWindow, ASecondSetKindsRebuildsForTheNewKinds)
{
    std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 1);
    TZelSearchManager *m = form->Manager();
    ASSERT_TRUE(built);
    // Puts down a button of the first set, so that there is a state to be saved when the second
    // SetKinds removes it.
    TypeButton(m, QStringLiteral("ASSEMBLY"))->SetDown(true);
    EXPECT_TRUE(form->SetKinds(false, 1 << 2));
    for (TZelFlowButton *b : m->TypeButtons())
        EXPECT_EQ(TypeOf(b)->Mode, TZelItemKind::Document);
    // The first set's state reached the settings when its buttons went.
    const int tag = OrvaRoot->GetTypes()->IndexOfType(QStringLiteral("ASSEMBLY"), TZelItemKind::Object);
    // The default passed is false, so true can only come from a stored value.
    EXPECT_TRUE(Config().ReadBool(QStringLiteral("SearchForm"), QStringLiteral("Type.%1").arg(tag), false));
}

TEST_F(SearchWindow, WithoutAViewableTypeOrAConnectionNothingIsBuilt)
{
    TZelOrvaTypes *types = OrvaRoot->GetTypes();
    // Changes the loaded cache, not the database, and touches document types only. Asking for
    // documents then leaves no type to show, while the object types remain for the later check.
    for (int i = 0; i < types->Count(); ++i)
        if (types->Type(i)->Mode == TZelItemKind::Document)
            types->Type(i)->RightView = false;
    std::unique_ptr<TZelSearchForm> form = NewForm(true, 1 << 2);
    EXPECT_FALSE(built);
    TZelSearchManager *m = form->Manager();
    EXPECT_FALSE(m->Built());
    EXPECT_EQ(m->ProjectTree(), nullptr);
    EXPECT_TRUE(m->TypeButtons().isEmpty());
    m->LoadProjects(); // finds nothing to act on
    m->OpenItem();
    EXPECT_TRUE(choices.isEmpty());
    // The placeholder: grey with a black frame and diagonals.
    form->show();
    Shot(form.get(), "search-placeholder.png");
    // The size fixes where the lines run. At y = 20 the diagonals of a 200 by 100 box pass near x
    // = 40 and x = 160, so (100, 20) is plain background. At x = 2 they are near the corners, so a
    // black (2, 50) comes from the frame.
    m->resize(200, 100);
    const QImage shot = m->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(shot.pixelColor(2, 50), QColor(Qt::black));

    // The object types are still there for those who ask for them.
    EXPECT_TRUE(form->SetKinds(true, 1 << 1));
    EXPECT_TRUE(m->Built());

    // A connection that was never opened: SetKinds must answer false even though the object types
    // have just been shown to be there. It is declared before the form, so it is destroyed after
    // it.
    TZelConnection closed;
    std::unique_ptr<TZelSearchForm> offline(TZelRibbonForm::Create<TZelSearchForm>(nullptr, &closed));
    EXPECT_FALSE(offline->SetKinds(false, 1 << 1));
    EXPECT_FALSE(offline->Manager()->Built());
}

TEST_F(SearchWindow, ReloadListsRootRowsWithTheirDetailsAndNoChildren)
{
    // Put into the cache before the form is built, so that both the buttons and the rows can take
    // them.
    GiveIcon(QStringLiteral("ASSEMBLY"), 1, Qt::darkGreen);
    GiveIcon(QStringLiteral("ТП"), 2, Qt::darkBlue);
    std::unique_ptr<TZelSearchForm> form = NewForm(false, (1 << 1) | (1 << 2));
    TZelSearchManager *m = form->Manager();
    form->show();
    TypeButton(m, QStringLiteral("ASSEMBLY"))->SetDown(true);
    TypeButton(m, QStringLiteral("ТП"))->SetDown(true);
    // The empty value must not filter: the row count below is still expected to equal the full
    // count of both types.
    AddFilterCondition(m->FilterTree(), QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"), QString());
    m->LoadProjects();
    m->ProjectTree()->setCurrentItem(m->ProjectTree()->topLevelItem(1));
    Shot(form.get(), "search-window.png");
    // The expected counts leave out deleted records, as the list must.
    const int assemblies = Count(QStringLiteral("select count(*) from OBJ where OT_ID = 'ASSEMBLY' and IS_DELETED = 0"));
    const int routes = Count(QStringLiteral("select count(*) from DOC where DT_ID = 'ТП' and IS_DELETED = 0"));
    QTreeWidget *tree = m->ProjectTree();
    ASSERT_EQ(tree->topLevelItemCount(), assemblies + routes);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        EXPECT_EQ(tree->topLevelItem(i)->childCount(), 0) << i; // the prjmgr would have documents here
        // Objects are listed before documents: with 3 assemblies, rows 0 to 2 are objects and the
        // rest documents.
        EXPECT_EQ(Row(m, i)->Item.Kind, i < assemblies ? TZelItemKind::Object : TZelItemKind::Document);
    }
    // An assembly with documents attached to it: still a row alone.
    TZelProjectNode *reducer = RowById(m, QStringLiteral("РЦ-100.00.000"));
    ASSERT_NE(reducer, nullptr);
    EXPECT_EQ(reducer->Item.Kind, TZelItemKind::Object);
    EXPECT_EQ(reducer->text(1), QStringLiteral("Редуктор цилиндрический"));
    EXPECT_EQ(reducer->text(2), QStringLiteral("шт"));
    EXPECT_EQ(reducer->text(5), QStringLiteral("28.15"));
    TZelProjectNode *route = RowById(m, QStringLiteral("ТП-2"));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->Item.TypeId, QStringLiteral("ТП"));
    EXPECT_EQ(route->text(1), QStringLiteral("Шестерня. Механическая обработка"));
    EXPECT_EQ(route->text(3), QStringLiteral("Технологический процесс"));
    EXPECT_FALSE(route->text(4).isEmpty()); // the status
    // Every demo type has its picture, on its button and on its rows.
    EXPECT_FALSE(TypeButton(m, QStringLiteral("ТП"))->Glyph().isNull());
    EXPECT_FALSE(TypeButton(m, QStringLiteral("ИИ"))->Glyph().isNull());
    EXPECT_FALSE(route->icon(0).isNull());

    // Another reload replaces the list; a button put up leaves its type out.
    TypeButton(m, QStringLiteral("ASSEMBLY"))->SetDown(false);
    // The tree widget stays and its rows are replaced, so the row pointers taken above must not be
    // used after this.
    m->LoadProjects();
    EXPECT_EQ(tree->topLevelItemCount(), routes);
}

TEST_F(SearchWindow, AFailingReloadIsShownAndKeepsTheRowsReadSoFar)
{
    // The type names of documents cannot be read, so their detail columns cannot be read.
    std::unique_ptr<TZelConnection> admin = TZelTestDatabase::ConnectTo(kernel->GetDatabasePath());
    // The column is replaced by a computed one that divides by zero. The ALTER itself succeeds,
    // and the error comes only when a query reads DT_NAME.
    TZelSqlScript(admin.get())
        .Execute(QStringLiteral("ALTER TABLE DOC_TYPES DROP DT_NAME;\n"
                                "ALTER TABLE DOC_TYPES ADD DT_NAME COMPUTED BY (CAST(1 / 0 AS VARCHAR(150)));\n"));
    admin.reset();
    std::unique_ptr<TZelSearchForm> form = NewForm(false, (1 << 1) | (1 << 2));
    TZelSearchManager *m = form->Manager();
    TypeButton(m, QStringLiteral("ASSEMBLY"))->SetDown(true);
    TypeButton(m, QStringLiteral("ТП"))->SetDown(true);
    // Goes through the button rather than LoadProjects, so the error takes the user's path and
    // ends in a message box instead of in the test.
    m->Button(QStringLiteral("ActSearchFormProjectReload"))->click();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    TZelProjectNode *reducer = RowById(m, QStringLiteral("РЦ-100.00.000"));
    TZelProjectNode *route = RowById(m, QStringLiteral("ТП-2"));
    ASSERT_NE(reducer, nullptr);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(reducer->text(1), QStringLiteral("Редуктор цилиндрический")); // read before the failure
    // The row is there with its designation but without its name: rows are added first and their
    // details read afterwards, so a failure in the details does not take the row away.
    EXPECT_TRUE(route->text(1).isEmpty());
    EXPECT_EQ(route->text(0), QStringLiteral("ТП-2"));
    // A tree left with updates disabled would stop repainting, so they have to be on again after a
    // failure as well.
    EXPECT_TRUE(m->ProjectTree()->updatesEnabled());
}

TEST_F(SearchWindow, WithoutRevisionsADocumentRowIsPickedWithFileKeyZero)
{
    std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
    TZelSearchManager *m = form->Manager();
    TZelProjectNode *route = LoadAndFocus(m, {QStringLiteral("ТП")}, QStringLiteral("ТП-1"));
    ASSERT_NE(route, nullptr);
    m->OpenItem();
    EXPECT_FALSE(m->RevisionMenu()->isVisible());
    ASSERT_EQ(choices.size(), 1);
    // The sender is the manager, not the form that owns the callback.
    EXPECT_EQ(choices[0].Sender, m);
    EXPECT_EQ(choices[0].Kind, TZelItemKind::Document);
    EXPECT_FALSE(choices[0].AcceptGiven);
    EXPECT_EQ(choices[0].TypeId, QStringLiteral("ТП"));
    // Without revisions no particular file is chosen, and 0 says so. The record's default of -1
    // shows that the 0 was really passed.
    EXPECT_EQ(choices[0].FileKey, 0);
    EXPECT_EQ(choices[0].Key, route->Item.Key);
    // Refused: the window stays and nothing is chosen.
    EXPECT_EQ(form->result(), mrNone);
    // A refused pick must not leak into Chosen, which still has its empty values.
    EXPECT_EQ(form->Chosen.Key, 0);
    EXPECT_EQ(form->Chosen.Kind, TZelItemKind::None);

    // Nothing focused: nothing is picked.
    m->ProjectTree()->setCurrentItem(nullptr);
    m->OpenItem();
    EXPECT_EQ(choices.size(), 1);
}

TEST_F(SearchWindow, WithRevisionsTheMenuPopsUpAndARevisionIsPickedWithItsFile)
{
    // Set before the pick, so that the callback accepts and the form closes with OK.
    acceptAnswer = true;
    std::unique_ptr<TZelSearchForm> form = NewForm(true, 1 << 2);
    TZelSearchManager *m = form->Manager();
    TZelProjectNode *route = LoadAndFocus(m, {QStringLiteral("ТП")}, QStringLiteral("ТП-2"));
    ASSERT_NE(route, nullptr);
    m->Button(QStringLiteral("ActSearchFormProjectOpen"))->click();
    EXPECT_TRUE(choices.isEmpty()); // the menu first
    EXPECT_TRUE(m->RevisionMenu()->isVisible());
    const QList<TZelRevisionMenuItem *> items = RevisionItems(m);
    ASSERT_FALSE(items.isEmpty());
    Shot(m->RevisionMenu(), "search-revisions.png");
    // Asked of the document layer, independently of the menu, so that the menu's file keys are
    // checked against another source.
    const qint64 last = OrvaRoot->DB()->Document()->GetLastFile(route->Item.Key);
    ASSERT_NE(last, 0);
    TZelRevisionMenuItem *lastItem = nullptr;
    for (TZelRevisionMenuItem *item : items)
        if (item->FileKey == last)
            lastItem = item;
    ASSERT_NE(lastItem, nullptr);
    lastItem->trigger();
    // Triggering an action from code does not close its menu as a mouse click would, so it is
    // hidden by hand.
    m->RevisionMenu()->hide();
    ASSERT_EQ(choices.size(), 1);
    EXPECT_TRUE(choices[0].AcceptGiven);
    EXPECT_EQ(choices[0].Kind, TZelItemKind::Document);
    EXPECT_EQ(choices[0].FileKey, last);
    EXPECT_EQ(choices[0].Key, route->Item.Key);
    EXPECT_EQ(choices[0].TypeId, QStringLiteral("ТП"));
    // Accepted: kept and closed with OK.
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_EQ(form->Chosen.Key, route->Item.Key);
    EXPECT_EQ(form->Chosen.FileKey, last);
    EXPECT_EQ(form->Chosen.Kind, TZelItemKind::Document);
    EXPECT_EQ(form->Chosen.TypeId, QStringLiteral("ТП"));
}

TEST_F(SearchWindow, AnObjectRowIsPickedDirectlyEvenWithRevisions)
{
    std::unique_ptr<TZelSearchForm> form = NewForm(true, 1 << 1);
    TZelSearchManager *m = form->Manager();
    TZelProjectNode *shaft = LoadAndFocus(m, {QStringLiteral("PART")}, QStringLiteral("РЦ-100.00.001"));
    ASSERT_NE(shaft, nullptr);
    m->OpenItem();
    // The form does show revisions, but an object goes straight to the callback, with file key 0
    // and no menu.
    EXPECT_FALSE(m->RevisionMenu()->isVisible());
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].Kind, TZelItemKind::Object);
    EXPECT_FALSE(choices[0].AcceptGiven);
    EXPECT_EQ(choices[0].TypeId, QStringLiteral("PART"));
    EXPECT_EQ(choices[0].FileKey, 0);
    EXPECT_EQ(choices[0].Key, shaft->Item.Key);
}

TEST_F(SearchWindow, ADoubleClickOpensOnlyWhileTheOpenCommandIsEnabled)
{
    {
        std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
        TZelSearchManager *m = form->Manager();
        TZelProjectNode *route = LoadAndFocus(m, {QStringLiteral("ТП")}, QStringLiteral("ТП-1"));
        ASSERT_NE(route, nullptr);
        // The signal is emitted directly in place of a mouse double click, so the test needs no
        // row coordinates.
        emit m->ProjectTree()->itemDoubleClicked(route, 0);
        EXPECT_EQ(choices.size(), 1);
    }
    // Emptied so that the check at the end counts only picks made while the command is disabled.
    choices.clear();
    QAction *open = FindAction(QStringLiteral("ActSearchFormProjectOpen"));
    ASSERT_NE(open, nullptr);
    // Disabled before the second form is built, so its button has to take up the state the command
    // already has.
    open->setEnabled(false);
    std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
    TZelSearchManager *m = form->Manager();
    EXPECT_FALSE(m->Button(QStringLiteral("ActSearchFormProjectOpen"))->isEnabled());
    TZelProjectNode *route = LoadAndFocus(m, {QStringLiteral("ТП")}, QStringLiteral("ТП-1"));
    ASSERT_NE(route, nullptr);
    emit m->ProjectTree()->itemDoubleClicked(route, 0);
    m->OpenItem(); // the handler tests the right itself
    EXPECT_TRUE(choices.isEmpty());
}

TEST_F(SearchWindow, LayoutAndFilterAreKeptUnderSearchFormApartFromTheProjectManager)
{
    const QString section = QStringLiteral("SearchForm");
    // Values under the project manager's section that differ from what the search window should
    // show. If the two shared a section, the width below would be 222 instead of 150.
    Config().WriteInteger(QStringLiteral("PrjMgr"), QStringLiteral("ProjectTree.Column[1].Width"), 222);
    Config().WriteBool(QStringLiteral("PrjMgr"), QStringLiteral("ActPrjMgrFilterJoinAsAnd"), true);
    // The settings key of a type button carries the type's index in the cache, as in "Type.3" for
    // index 3.
    const int tag = OrvaRoot->GetTypes()->IndexOfType(QStringLiteral("ИИ"), TZelItemKind::Document);
    QString savedFilter;
    {
        std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
        TZelSearchManager *m = form->Manager();
        EXPECT_EQ(form->objectName(), section);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Поиск"));
        EXPECT_EQ(m->ProjectTree()->header()->sectionSize(1), 150); // not the manager's 222
        m->ProjectTree()->header()->resizeSection(1, 333);
        m->Button(QStringLiteral("ActSearchFormFilterJoinAsOr"))->click();
        EXPECT_EQ(m->JoinText, QStringLiteral(" or "));
        TypeButton(m, QStringLiteral("ИИ"))->SetDown(true);
        AddFilterCondition(m->FilterTree(), QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"),
                           QStringLiteral("вал"));
        // Taken while the form is alive, to be compared with what its destruction stores and what
        // the next form loads.
        savedFilter = m->FilterTree()->SaveToBase64();
        form->setGeometry(10, 20, 700, 500);
    }
    // Each default passed from here down to the filter text differs from the expected value, so a
    // key that was never written fails the check instead of passing by chance.
    EXPECT_FALSE(Config().ReadBool(section, QStringLiteral("ActSearchFormFilterJoinAsAnd"), true));
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("ProjectTree.Column[1].Width"), 0), 333);
    EXPECT_TRUE(Config().ReadBool(section, QStringLiteral("Type.%1").arg(tag), false));
    // The form was never shown and the test did not move its panels, so the stored sizes are the
    // initial ones: 24 * 2 + 8 = 56 for the left panel and 280 for the filter.
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("Filter.Left"), 0), 24 * 2 + 8);
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("Filter.Height"), 0), 280);
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("Width"), 0), 700);
    EXPECT_EQ(Config().ReadString(section, QStringLiteral("FilterTree"), QString()), savedFilter);
    // The project manager's keys are untouched.
    EXPECT_EQ(Config().ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("ProjectTree.Column[1].Width"), 0), 222);
    EXPECT_TRUE(Config().ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("ActPrjMgrFilterJoinAsAnd"), false));
    // The search window's button for the same type must not have written its state under the
    // project manager's section.
    EXPECT_FALSE(Config().ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.%1").arg(tag), false));

    // A second form on the same settings has to come back as the first one was left: join, width,
    // buttons, geometry and filter.
    std::unique_ptr<TZelSearchForm> again = NewForm(false, 1 << 2);
    TZelSearchManager *m = again->Manager();
    EXPECT_EQ(m->JoinText, QStringLiteral(" or "));
    EXPECT_TRUE(m->Button(QStringLiteral("ActSearchFormFilterJoinAsOr"))->isChecked());
    EXPECT_FALSE(m->Button(QStringLiteral("ActSearchFormFilterJoinAsAnd"))->isChecked());
    EXPECT_EQ(m->ProjectTree()->header()->sectionSize(1), 333);
    EXPECT_TRUE(TypeButton(m, QStringLiteral("ИИ"))->Down());
    EXPECT_FALSE(TypeButton(m, QStringLiteral("ТП"))->Down());
    EXPECT_EQ(again->geometry(), QRect(10, 20, 700, 500));
    EXPECT_EQ(m->FilterTree()->SaveToBase64(), savedFilter);
}

TEST_F(SearchWindow, StoredPanelSizesTakeEffectWhenShownAndAreSavedAsTheUserLeftThem)
{
    const QString section = QStringLiteral("SearchForm");
    // Written before the form is built; both differ from the initial 56 and 280, so the checks
    // below cannot pass on defaults.
    Config().WriteInteger(section, QStringLiteral("Filter.Left"), 90);
    Config().WriteInteger(section, QStringLiteral("Filter.Height"), 150);
    {
        std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
        form->show();
        // Lets the pending show and layout events run, since the panels have their real sizes only
        // after that.
        QCoreApplication::processEvents();
        TZelSearchManager *m = form->Manager();
        EXPECT_EQ(m->TypePanel()->width(), 90);
        EXPECT_EQ(m->FilterBox()->height(), 150);
        form->resize(900, 650); // growing the window keeps both panels
        QCoreApplication::processEvents();
        EXPECT_EQ(m->TypePanel()->width(), 90);
        EXPECT_EQ(m->FilterBox()->height(), 150);
        // The filter box sits directly in the splitter, so its parent widget is the splitter to
        // move.
        auto *split = qobject_cast<QSplitter *>(m->FilterBox()->parentWidget());
        ASSERT_NE(split, nullptr);
        // Stands for the user dragging the divider. The filter box is the second pane: in a
        // splitter 600 high the list is asked to take 400 and the filter 200.
        split->setSizes({split->height() - 200, 200});
        EXPECT_EQ(m->FilterBox()->height(), 200);
    }
    // The left panel was not moved and keeps its stored 90, while the filter's 150 gives way to
    // the dragged 200.
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("Filter.Left"), 0), 90);
    EXPECT_EQ(Config().ReadInteger(section, QStringLiteral("Filter.Height"), 0), 200);
}

TEST_F(SearchWindow, ThePickFlowClosesWithOkOnlyOnceAPickIsAccepted)
{
    int shown = 0;
    int refusals = 0;
    // Plays the user while the dialog is executed; what it returns is the dialog's result.
    ui->onExec = [&](QDialog *dialog) {
        // Counts the windows run. One at the end means the refused pick was followed by the second
        // in the same window, not in a new one.
        ++shown;
        auto *form = qobject_cast<TZelSearchForm *>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 0;
        TZelSearchManager *m = form->Manager();
        EXPECT_TRUE(m->ShowRevisions == false);
        // Both types go down at once, so the row to be refused and the row to be accepted are in
        // the same list.
        LoadAndFocus(m, {QStringLiteral("ТП"), QStringLiteral("ИИ")}, QStringLiteral("ТП-3"));
        m->OpenItem(); // refused: ТП-3 is not the one
        EXPECT_EQ(form->result(), mrNone);
        m->ProjectTree()->setCurrentItem(RowById(m, QStringLiteral("ИИ-1")));
        m->OpenItem();
        return form->result();
    };
    // Handed to ZelRunSearch in place of the fixture's callback, so this test counts refusals
    // itself and does not use choices.
    const auto onlyInstructions = [&](QObject *, const TZelItemRef &item, bool &accept) {
        accept = item.Kind == TZelItemKind::Document && item.TypeId == QStringLiteral("ИИ");
        if (!accept)
            ++refusals;
    };
    // The keys start at -1, which no pick here gives, so a FileKey of 0 afterwards proves the
    // result was written.
    TZelItemRef chosen{TZelItemKind::None, -1, -1};
    ASSERT_TRUE(ZelRunSearch(nullptr, nullptr, false, 1 << 2, onlyInstructions, &chosen));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(chosen.Key, Count(QStringLiteral("select DOC_UK from DOC where DOC_ID = 'ИИ-1'")));
    EXPECT_EQ(chosen.FileKey, 0);
    EXPECT_EQ(chosen.Kind, TZelItemKind::Document);
    EXPECT_EQ(chosen.TypeId, QStringLiteral("ИИ"));

    // Closed without a pick: nothing chosen.
    ui->onExec = [](QDialog *dialog) {
        dialog->reject();
        return 0;
    };
    // Put back to -1, so that the cancelled run must be seen to leave the caller's item alone.
    chosen.Key = -1;
    EXPECT_FALSE(ZelRunSearch(nullptr, nullptr, false, 1 << 2, onlyInstructions, &chosen));
    EXPECT_EQ(chosen.Key, -1);
}

TEST_F(SearchWindow, InsertionFromAnotherDocumentPicksARevisionThroughTheSearchWindow)
{
    TZelProjectForm *workspace = main->ProjectForm();
    ASSERT_NE(workspace, nullptr);
    const qint64 target = Count(QStringLiteral("select DOC_UK from DOC where DOC_ID = 'ТП-1'"));
    // The insertion goes into the active tab, so the target document is opened first, at its
    // current file.
    workspace->OpenItem(nullptr, {TZelItemKind::Document, target, workspace->Documents().GetCurrentFile(target), QStringLiteral("ТП")});
    TZelTabData *tab = TZelProjectForm::TabData(workspace->ActiveTab());
    ASSERT_NE(tab, nullptr);
    tab->Doc->ReadOnly = false; // edit mode without the lock the workspace's own tests cover
    QString insertCaption;
    // Answers false once the caption is noted, so the test checks what reaches the insert dialog
    // and does not confirm the insertion.
    tab->Doc->OnInsertDialog = [&](TZelDocCore *, TZelDocInsertPlan &, const QString &caption) {
        insertCaption = caption;
        return false;
    };
    const qint64 source = Count(QStringLiteral("select DOC_UK from DOC where DOC_ID = 'ТП-2'"));
    const qint64 sourceFile = OrvaRoot->DB()->Document()->GetLastFile(source);
    QStringList seenTypes;
    bool sawRevisions = false;
    // Dialogs other than the search window are answered with 0, so that only the search is played
    // through.
    ui->onExec = [&](QDialog *dialog) {
        auto *form = qobject_cast<TZelSearchForm *>(dialog);
        if (!form)
            return 0;
        TZelSearchManager *m = form->Manager();
        sawRevisions = m->ShowRevisions;
        for (TZelFlowButton *b : m->TypeButtons())
            seenTypes << QString::number(int(TypeOf(b)->Mode));
        LoadAndFocus(m, {QStringLiteral("ТП")}, QStringLiteral("ТП-2"));
        m->OpenItem();
        // Only the item of the source's last file is triggered. With the menu's items listed after
        // OpenItem, this is the same two-step pick a user makes.
        for (TZelRevisionMenuItem *item : RevisionItems(m))
            if (item->FileKey == sourceFile)
                item->trigger();
        m->RevisionMenu()->hide();
        return form->result();
    };
    ZelSetRevisionPicker({}); // the default: the search window
    // Runs the whole flow before returning, including the hook above, so the variables it fills
    // can be checked straight away.
    main->Commands()->InsertFromDocument();
    EXPECT_TRUE(sawRevisions);
    EXPECT_FALSE(seenTypes.isEmpty());
    // The modes were noted as numbers, 1 for an object and 2 for a document; filter keeps entries
    // containing "1", so an empty result means no object type was offered.
    EXPECT_EQ(seenTypes.filter(QStringLiteral("1")), QStringList()); // documents only
    EXPECT_EQ(insertCaption, QStringLiteral("ТП-2 Шестерня. Механическая обработка"));
    EXPECT_TRUE(ui->boxes.isEmpty()) << (ui->boxes.isEmpty() ? "" : qPrintable(ui->boxes[0].text));
}

TEST_F(SearchWindow, TheInsertionPickerTakesOnlyADocumentWithAKeyAndAType)
{
    struct Case
    {
        int Kind;
        qint64 Key;
        const char *TypeId;
        bool Accepted;
    };
    // One good pick, then one with each requirement broken in turn: an object instead of a
    // document, a key of -1, an empty type.
    for (const Case &c : {Case{2, 5, "ТП", true}, Case{1, 5, "PART", false}, Case{2, -1, "ТП", false},
                          Case{2, 5, "", false}}) {
        ui->onExec = [&](QDialog *dialog) {
            auto *form = static_cast<TZelSearchForm *>(dialog);
            bool accept = true;
            // The item goes straight to the manager's handler, so combinations that no listed row
            // would give can be tried. Accept starts as true, so a bad item has to be refused
            // actively. The file key 77 is arbitrary and must come through unchanged.
            form->Manager()->OnChoose(form->Manager(), {TZelItemKind(c.Kind), c.Key, 77, QString::fromUtf8(c.TypeId)}, accept);
            return form->result();
        };
        TZelItemRef picked;
        EXPECT_EQ(ZelSearchRevisionPicker(nullptr, picked), c.Accepted) << c.Kind << " " << c.Key << " " << c.TypeId;
        if (c.Accepted) {
            EXPECT_EQ(picked.Key, c.Key);
            EXPECT_EQ(picked.FileKey, 77);
            EXPECT_EQ(picked.TypeId, QString::fromUtf8(c.TypeId));
        }
    }
}

TEST_F(SearchWindow, AJoinButtonWhoseCommandIsRefusedChangesNothing)
{
    FindAction(QStringLiteral("ActSearchFormFilterJoinAsOr"))->setEnabled(false);
    std::unique_ptr<TZelSearchForm> form = NewForm(false, 1 << 2);
    TZelSearchManager *m = form->Manager();
    QToolButton *byAnd = m->Button(QStringLiteral("ActSearchFormFilterJoinAsAnd"));
    QToolButton *byOr = m->Button(QStringLiteral("ActSearchFormFilterJoinAsOr"));
    ASSERT_TRUE(byAnd->isChecked());
    // Called directly, so the disabled button cannot be what stops it: the method has to test the
    // command itself and leave both the text and the buttons alone.
    m->JoinFilterAsOr();
    EXPECT_EQ(m->JoinText, QStringLiteral(" and "));
    EXPECT_TRUE(byAnd->isChecked());
    EXPECT_FALSE(byOr->isChecked());

    // The same form is used again, so enabling the command must take effect without a rebuild.
    FindAction(QStringLiteral("ActSearchFormFilterJoinAsOr"))->setEnabled(true);
    m->JoinFilterAsOr();
    EXPECT_EQ(m->JoinText, QStringLiteral(" or "));
    EXPECT_FALSE(byAnd->isChecked());
}

TEST_F(SearchWindow, AFailingFilterFieldLoadReachesTheCallerAndLeavesNothingHalfBuilt)
{
    // Reading the attribute dictionary fails at its first row.
    auto alter = [this](const char *sql) {
        // Each call opens its own connection and drops it on return, so none is held while the
        // form reads.
        std::unique_ptr<TZelConnection> admin = TZelTestDatabase::ConnectTo(kernel->GetDatabasePath());
        TZelSqlScript(admin.get()).Execute(QString::fromLatin1(sql));
    };
    // Adding the column succeeds because its expression is evaluated only when a row is read; the
    // division by zero then stops the dictionary query.
    alter("ALTER TABLE ATTRS ADD BROKEN COMPUTED BY (1 / 0);\n");
    // Made without NewForm, whose SetKinds call would throw before the form could be returned for
    // checking.
    std::unique_ptr<TZelSearchForm> form(TZelRibbonForm::Create<TZelSearchForm>());
    TZelSearchManager *m = form->Manager();
    EXPECT_ANY_THROW(form->SetKinds(false, 1 << 2));
    EXPECT_FALSE(m->Built());
    EXPECT_EQ(m->ProjectTree(), nullptr);
    // Looks through the child widgets too: a null ProjectTree alone would not show that a
    // half-built tree had been left in the window.
    EXPECT_TRUE(m->findChildren<QTreeWidget *>().isEmpty());

    alter("ALTER TABLE ATTRS DROP BROKEN;\n");
    EXPECT_TRUE(form->SetKinds(false, 1 << 2));
    // Exactly one group box: a leftover from the failed attempt would make it two.
    EXPECT_EQ(m->findChildren<QGroupBox *>().size(), 1);
}
