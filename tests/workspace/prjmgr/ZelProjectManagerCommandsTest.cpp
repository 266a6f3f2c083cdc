// The project manager's commands on the demo database with the kernel started as the program
// starts it: the card for adding and editing, the revision menu, the status window, the recycle
// bin tab, the popup menu's copies, the layout in the settings and the rights of each handler.
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBDocument.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelDemoKernelFixture.h"
#include "support/ZelKernelFixture.h"
#include "support/ZelTestPrinters.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/ZelOrvaMainForm.h"
#include "workspace/ZelOrvaProduct.h"
#include "workspace/cards/ZelPrjMgrObjForm.h"
#include "workspace/cards/ZelRevisionForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The tests call a project manager's command handlers directly and check the outcome in the demo
// database, in the tree rows and in the message boxes shown. A test builds a manager with
// NewManager, fills the list with Show, picks a row with Focus and then runs a command. Message
// boxes and modal dialogs meet the test in ui: answers holds the replies prepared for questions,
// boxes records what was shown, and onExec plays the user inside a dialog. Second supplies another
// attachment, whose committed rows stand for another user's locks.
class PrjMgrCommands : public TZelDemoKernelTest
{
protected:
    void SetUp() override
    {
        // The demo has to be installed before Init starts the kernel on it, and the main form
        // needs the running kernel. If Init returns anything but zsrContinue, the assertion leaves
        // here with main still empty; TearDown runs all the same and its resets accept empty
        // pointers.
        InstallDemo();
        ASSERT_EQ(kernel->Init(), zsrContinue);
        main.reset(TZelRibbonForm::Create<TZelOrvaMainForm>());
        ui->boxes.clear(); // the start's own boxes (a missing font) are not the commands'
    }
    void TearDown() override
    {
        // The members' own destructors would run only after TearDown, so after the base class has
        // done its part. They are therefore emptied here while the kernel and its connection still
        // stand, the manager window first because it works on that connection.
        form.reset();
        main.reset();
        second.reset();
        TZelDemoKernelTest::TearDown();
    }

    TZelConnection *Conn() const { return kernel->Connection(); }
    // COMMIT is appended to the caller's text as it stands, so the last statement passed in must
    // already end with a semicolon and a line break. The commit also makes the change visible to
    // the second attachment.
    void Run(const QString &script) const { TZelSqlScript(Conn()).Execute(script + QStringLiteral("COMMIT;\n")); }
    int Count(const QString &sql) const { return ZelReadInteger(*Conn(), sql); }
    // Gives the first column of the first row, or 0 when the query finds nothing. The tests use 0
    // as "no such row", both to check that a fixture exists and to prove that an item was
    // destroyed.
    qint64 Key(const QString &sql) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        // The value is taken before Commit, while the query of this reading transaction is still
        // open.
        const qint64 key = op.Query().Eof() ? 0 : op.Query().Fields(0).AsLargeInt();
        op.Commit();
        return key;
    }
    // The lookup does not test IS_DELETED, so an item lying in the recycle bin is still found. A
    // result of 0 means the row has left the table, not that it was moved to the bin.
    qint64 ObjectKey(const QString &id) const { return Key(QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = '%1'").arg(id)); }
    qint64 DocumentKey(const QString &id) const { return Key(QStringLiteral("select DOC_UK from DOC where DOC_ID = '%1'").arg(id)); }
    // Another user's attachment.
    TZelConnection &Second()
    {
        // The attachment is opened on first use and then kept for the whole test. Locks inserted
        // through it in one step can thus be removed in a later one, and current_connection in its
        // scripts names the same attachment each time.
        if (!second)
            second = TZelTestDatabase::ConnectTo(kernel->GetDatabasePath());
        return *second;
    }

    // A manager window of its own on the kernel's connection, built as the workspace builds it.
    TZelProjectManager *NewManager()
    {
        // Without this reset the new form would be built before the assignment destroyed the old
        // one, and a form writes its layout to the settings as it goes. Pointers to the previous
        // manager and its rows are dead after this line.
        form.reset();
        form = std::make_unique<TZelProjectManagerForm>();
        // The handler records the request instead of opening anything, so a test can check which
        // item and which revision file a menu entry asked for.
        form->Manager->OnOpen = [this](QObject *, const TZelItemRef &item) {
            opened << Opened{int(item.Kind), item.Key, item.FileKey, item.TypeId};
        };
        return form->Manager;
    }
    // Sets the wanted buttons and clears the others, so the list holds just the named types
    // whatever was checked before. A type id that no button carries is passed over silently, which
    // is why tests assert that the expected row is there.
    void Show(const QStringList &typeIds, TZelProjectManager *m)
    {
        for (QToolButton *b : m->TypeButtons())
            b->setChecked(typeIds.contains(b->property("typeId").toString()));
        m->LoadProjects();
    }
    // Looks through the top level alone and compares the first column exactly, giving the first
    // match or null. An empty id finds a row without a designation. The cast relies on the trees
    // holding TZelProjectNode items at that level.
    static TZelProjectNode *Row(QTreeWidget *tree, const QString &id)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == id)
                return static_cast<TZelProjectNode *>(tree->topLevelItem(i));
        return nullptr;
    }
    // Makes column 0 current as well; a test that needs another column sets it afterwards. When
    // the row is missing, the current row stays as it was and null is returned.
    TZelProjectNode *Focus(TZelProjectManager *m, const QString &id)
    {
        TZelProjectNode *node = Row(m->ProjectTree(), id);
        if (node)
            m->ProjectTree()->setCurrentItem(node, 0);
        return node;
    }
    // Returns the kernel's cached type entry itself, so a right changed through it takes effect
    // for the handlers without touching the database. Kind is 1 for object types such as PART and
    // 2 for document types such as ТП.
    TZelOrvaTypeItem *Type(const QString &typeId, int kind) const
    {
        TZelOrvaTypes *types = OrvaRoot->GetTypes();
        return types->Type(types->IndexOfType(typeId, TZelItemKind(kind)));
    }
    QStringList Boxes()
    {
        QStringList texts;
        for (const TZelShownBox &box : ui->boxes)
            texts << box.text;
        return texts;
    }
    // Separators come out as "-", so one list comparison checks the entries, their order and their
    // grouping together.
    static QStringList Texts(const QList<QAction *> &actions)
    {
        QStringList texts;
        for (QAction *a : actions)
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    // The kind is kept as a plain number: 2 is a document, as in the check on ТП-1. A file of 0
    // means the item was opened without a revision file.
    struct Opened
    {
        int kind;
        qint64 key, file;
        QString type;
    };
    QList<Opened> opened;
    std::unique_ptr<TZelOrvaMainForm> main;
    std::unique_ptr<TZelProjectManagerForm> form;
    std::unique_ptr<TZelConnection> second;
};

// Pictures of the windows for a look by eye, when a folder is given.
void Shot(QWidget *w, const char *name)
{
    // With the variable unset or empty nothing is grabbed or written, so the pictures have no part
    // in whether a test passes.
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace

TEST_F(PrjMgrCommands, ToolButtonsCopyTheirActionAndStayEnabledWithoutOne)
{
    QAction *edit = TZelProjectManager::GetAction(QStringLiteral("ActPrjMgrProjectEdit"));
    ASSERT_NE(edit, nullptr);
    // Both actions are switched off before the manager is built, because the test is about what
    // the buttons take over from their actions during construction. One button follows its action
    // and the other does not.
    edit->setEnabled(false);
    QAction *reload = TZelProjectManager::GetAction(QStringLiteral("ActPrjMgrRecycleBinReload"));
    ASSERT_NE(reload, nullptr);
    reload->setEnabled(false);
    TZelProjectManager *m = NewManager();
    QToolButton *button = m->ToolButton(QStringLiteral("ActPrjMgrProjectEdit"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), edit->text());
    EXPECT_FALSE(button->isEnabled());
    // The Reload buttons are enabled whatever their action says; the handler decides.
    EXPECT_TRUE(m->ToolButton(QStringLiteral("ActPrjMgrRecycleBinReload"))->isEnabled());
    // Changing to the bin tab and clicking Reload must together give a single refusal. The whole
    // list of boxes is compared, so a second message from the tab change would fail the test.
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    m->ToolButton(QStringLiteral("ActPrjMgrRecycleBinReload"))->click();
    EXPECT_EQ(Boxes(), QStringList{rserrright_action});
    EXPECT_EQ(m->BinTree()->topLevelItemCount(), 0);
    // Projects tool bar, then the bin's, in the order of their buttons.
    QStringList names;
    for (const char *n : {"ActPrjMgrProjectReload", "ActPrjMgrProjectOpen", "ActPrjMgrProjectAdd", "ActPrjMgrProjectEdit",
                          "ActPrjMgrProjectDelete", "ActPrjMgrProjectExpandAll", "ActPrjMgrProjectCollapseAll",
                          "ActPrjMgrProjectSetStatus", "ActPrjMgrRecycleBinReload", "ActPrjMgrRecycleBinRestore",
                          "ActPrjMgrRecycleBinRestoreAll", "ActPrjMgrRecycleBinDestroy", "ActPrjMgrRecycleBinDestroyAll"})
        EXPECT_NE(m->ToolButton(QLatin1String(n)), nullptr) << n;
    EXPECT_EQ(m->LeftTabs()->tabText(m->LeftTabs()->count() - 1), QStringLiteral("Корзина"));
}

// Every case is arranged so that the command could go through but for the right: a row is focused,
// the bin holds a document and a Yes is waiting. The single box must then be the refusal. A
// handler that asked its question or opened its dialog before testing the right would show a
// different text or raise the dialog count.
TEST_F(PrjMgrCommands, EveryHandlerTestsItsOwnCommandRightFirst)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART"), QStringLiteral("ТП")}, m);
    ASSERT_NE(Focus(m, QStringLiteral("ТП-1")), nullptr);
    const QString noEdit = QStringLiteral("У Вас нет прав на редактирование!");
    // The icon is part of the check because the same text comes with different ones: refusing to
    // add or edit is a warning, while refusing to delete, restore or destroy with those words is
    // critical.
    struct Case
    {
        const char *action;
        std::function<void()> run;
        QString message;
        QMessageBox::Icon icon;
    };
    const QList<Case> cases = {
        {"ActPrjMgrProjectOpen", [m] { m->OpenItem(); }, rserrright_action, QMessageBox::Critical},
        {"ActPrjMgrProjectAdd", [m] { m->AddProjectItem(); }, noEdit, QMessageBox::Warning},
        {"ActPrjMgrProjectEdit", [m] { m->EditFocusedItem(); }, noEdit, QMessageBox::Warning},
        {"ActPrjMgrProjectDelete", [m] { m->DeleteItem(); }, noEdit, QMessageBox::Critical},
        {"ActPrjMgrProjectExpandAll", [m] { m->Projects()->ExpandProjectTree(); }, rserrright_action, QMessageBox::Critical},
        {"ActPrjMgrProjectCollapseAll", [m] { m->Projects()->CollapseProjectTree(); }, rserrright_action, QMessageBox::Critical},
        {"ActPrjMgrProjectSetStatus", [m] { m->SetItemStatus(); }, QStringLiteral("У Вас нет прав на изменение состояния!"),
         QMessageBox::Critical},
        {"ActPrjMgrRecycleBinRestore", [m] { m->BinTab()->RestoreItem(); }, noEdit, QMessageBox::Critical},
        {"ActPrjMgrRecycleBinDestroy", [m] { m->BinTab()->DestroyItem(); }, noEdit, QMessageBox::Critical},
        {"ActPrjMgrRecycleBinRestoreAll", [m] { m->BinTab()->RestoreAllItems(); }, rserrright_action, QMessageBox::Critical},
        {"ActPrjMgrRecycleBinDestroyAll", [m] { m->BinTab()->DestroyAllItems(); }, rserrright_action, QMessageBox::Critical},
    };
    // One deleted document gives the bin commands a row to act on. Its count is compared again at
    // the end.
    Run(QStringLiteral("update DOC set IS_DELETED = 1 where DOC_ID = 'ИИ-1';\n"));
    int execs = 0;
    // The comma expression counts the dialog and then returns 0, which closes it as cancelled. The
    // count must still be 0 after the whole table.
    ui->onExec = [&](QDialog *) { return ++execs, 0; };
    for (const Case &c : cases) {
        ui->boxes.clear();
        QAction *action = TZelProjectManager::GetAction(QLatin1String(c.action));
        ASSERT_NE(action, nullptr) << c.action;
        action->setEnabled(false);
        // The bin is loaded explicitly because changing to its tab reads it only the first time. A
        // current row is set so that a refusal cannot be put down to an empty selection.
        if (QLatin1String(c.action).startsWith(QLatin1String("ActPrjMgrRecycleBin"))) {
            m->LeftTabs()->setCurrentWidget(m->BinTab());
            m->BinTab()->LoadRecycleBin();
            m->BinTree()->setCurrentItem(m->BinTree()->topLevelItem(0));
        }
        // Assigning a fresh list drops the reply an earlier case left unused, since a refusal does
        // not consume one. With Yes ready, a command that skipped the right would go on to change
        // the data.
        ui->answers = {QMessageBox::Yes};
        c.run();
        ASSERT_EQ(ui->boxes.size(), 1) << c.action;
        EXPECT_EQ(ui->boxes[0].text, c.message) << c.action;
        EXPECT_EQ(ui->boxes[0].icon, c.icon) << c.action;
        // GetAction is static, so the action outlives this manager's handling of it. Enabling it
        // again leaves one action switched off per case, which ties the refusal to the handler's
        // own command.
        action->setEnabled(true);
        m->LeftTabs()->setCurrentWidget(m->LeftTabs()->widget(0));
    }
    EXPECT_EQ(execs, 0);
    EXPECT_TRUE(m->RevisionMenu()->isEmpty());
    // The count separates the possible mistakes: restoring or destroying ИИ-1 would give 0, and
    // deleting the focused ТП-1 would give 2.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where IS_DELETED = 1")), 1);
}

TEST_F(PrjMgrCommands, TheTypeRightsOfTheCacheRefuseEditDeleteAndStatus)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART")}, m);
    TZelProjectNode *shaft = Focus(m, QStringLiteral("РЦ-100.00.001"));
    ASSERT_NE(shaft, nullptr);
    // The flags are cleared after the list was loaded and the row focused, so the handlers have to
    // consult the cache when the command runs and cannot rely on what they saw at load time.
    Type(QStringLiteral("PART"), 1)->RightEdit = false;
    Type(QStringLiteral("PART"), 1)->RightChStatus = false;
    m->EditFocusedItem();
    ui->answers = {QMessageBox::Yes};
    m->DeleteItem();
    m->SetItemStatus();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("У Вас нет прав на редактирование!"), QStringLiteral("У Вас нет прав на редактирование!"),
                                    QStringLiteral("У Вас нет прав на изменение состояния!")}));
    ASSERT_EQ(ui->boxes.size(), 3);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Critical);
    // The messages alone would not prove the refusal. The object must also be out of the bin, and
    // neither the edit nor the status command may leave a row in OBJ_EDIT behind.
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(shaft->Item.Key)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_EDIT")), 0);
}

TEST_F(PrjMgrCommands, DeleteRefusesADocumentWhileAnotherAttachmentHoldsItsEditLock)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("ТП")}, m);
    TZelProjectNode *plan = Focus(m, QStringLiteral("ТП-1"));
    ASSERT_NE(plan, nullptr);
    // The kind decides which lock table and which message apply: a document is looked up in
    // DOC_EDIT, an object in OBJ_EDIT as in the next test.
    ASSERT_EQ(plan->Item.Kind, TZelItemKind::Document);
    // The other copy closed the document but still holds its edit lock.
    TZelSqlScript(&Second()).Execute(QStringLiteral("insert into DOC_EDIT (DOC_UK, DT_ID) values (%1, '%2');\nCOMMIT;\n")
                                         .arg(plan->Item.Key)
                                         .arg(plan->Item.TypeId));
    // The reply is prepared although no question may come. The lock must be found first, so the
    // one box is the refusal, and a delete that asked too early would be carried out and show up
    // in IS_DELETED.
    ui->answers = {QMessageBox::Yes};
    m->DeleteItem();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Документ открыт для просмотра/редактирования!")});
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from DOC where DOC_UK = %1").arg(plan->Item.Key)), 0);
    // The lock is released by the attachment that took it, and committed, because other
    // attachments see only committed rows. The second attempt below then differs from the first in
    // nothing but the missing lock.
    TZelSqlScript(&Second()).Execute(QStringLiteral("delete from DOC_EDIT;\nCOMMIT;\n"));
    ui->boxes.clear();
    ui->answers = {QMessageBox::Yes};
    m->DeleteItem();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Удалить в корзину?")});
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from DOC where DOC_UK = %1").arg(plan->Item.Key)), 1);
}

TEST_F(PrjMgrCommands, DeleteRefusesWhileAnotherAttachmentHoldsTheEditLock)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART")}, m);
    TZelProjectNode *shaft = Focus(m, QStringLiteral("РЦ-100.00.001"));
    ASSERT_NE(shaft, nullptr);
    // The script ends in COMMIT so that the manager's connection can see the lock. The lock row
    // belongs to the second attachment, which makes it a foreign one for the manager.
    TZelSqlScript(&Second()).Execute(QStringLiteral("insert into OBJ_EDIT (OBJ_UK) values (%1);\nCOMMIT;\n").arg(shaft->Item.Key));
    ui->answers = {QMessageBox::Yes};
    m->DeleteItem();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Объект открыт для просмотра/редактирования!")});
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(shaft->Item.Key)), 0);
    // Once the other copy lets go, the same command moves it to the bin after the question.
    TZelSqlScript(&Second()).Execute(QStringLiteral("delete from OBJ_EDIT;\nCOMMIT;\n"));
    ui->boxes.clear();
    ui->answers = {QMessageBox::Yes};
    m->DeleteItem();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Удалить в корзину?")});
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(shaft->Item.Key)), 1);
}

TEST_F(PrjMgrCommands, AddThroughTheCardAddsTheNewItemAsAFocusedRoot)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART")}, m);
    ASSERT_NE(Focus(m, QStringLiteral("РЦ-100.00.002")), nullptr);
    // The current cell is moved to column 1 so that the test can tell whether adding keeps the
    // column. With column 0 the later check would also pass for code that simply goes back to the
    // start.
    m->ProjectTree()->setCurrentItem(m->ProjectTree()->currentItem(), 1);
    const int rows = m->ProjectTree()->topLevelItemCount();
    QString title;
    // The callback takes the place of the card's modal loop: it types into the fields, saves as
    // the button would and hands back the card's ModalResult as the result of the dialog. Any
    // other dialog gets 0 and counts as cancelled.
    ui->onExec = [&](QDialog *dialog) {
        auto *card = qobject_cast<TZelPrjMgrObjForm *>(dialog);
        if (!card)
            return 0;
        title = card->objectName() + QLatin1Char('|') + card->windowTitle();
        card->DesignationEdit->setText(QStringLiteral("РЦ-100.00.009"));
        card->NameEdit->setText(QStringLiteral("Втулка распорная"));
        card->ValidateAndSave();
        return card->ModalResult();
    };
    m->AddProjectItem();
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(title, QStringLiteral("frmPMObjectForm|Создание/редактирование"));
    const qint64 key = ObjectKey(QStringLiteral("РЦ-100.00.009"));
    ASSERT_NE(key, 0);
    // One more row than before shows that the item was added to the list without a call to
    // LoadProjects from the test.
    ASSERT_EQ(m->ProjectTree()->topLevelItemCount(), rows + 1);
    TZelProjectNode *node = m->FocusedNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Item.Key, key);
    EXPECT_EQ(node->Item.Kind, TZelItemKind::Object);
    EXPECT_EQ(node->text(1), QStringLiteral("Втулка распорная"));
    EXPECT_EQ(m->ProjectTree()->currentColumn(), 1);
    // Adding through the card must not leave an edit lock on any object, otherwise the new item
    // could be refused to the next user.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_EDIT")), 0);

    // A cancelled card adds nothing.
    ui->onExec = [](QDialog *) { return 0; };
    m->AddProjectItem();
    EXPECT_EQ(m->ProjectTree()->topLevelItemCount(), rows + 1);
}

TEST_F(PrjMgrCommands, AnItemAddedThroughTheCardStandsWhereAReloadListsIt)
{
    TZelProjectManager *m = NewManager();
    // Objects and documents: the new part goes among the parts, between designations.
    Show({QStringLiteral("PART"), QStringLiteral("ТП")}, m);
    // Rows are identified by kind and key together, because objects and documents are keyed in
    // separate tables and a bare number might occur in both.
    auto order = [m] {
        QList<QPair<int, qint64>> rows;
        for (int i = 0; i < m->ProjectTree()->topLevelItemCount(); ++i) {
            const TZelOrvaProjectItem &item = static_cast<TZelProjectNode *>(m->ProjectTree()->topLevelItem(i))->Item;
            rows << qMakePair(int(item.Kind), item.Key);
        }
        return rows;
    };
    // The designations aim at different places in the list. As plain text РЦ-100.00.0025 comes
    // after РЦ-100.00.002, which is its beginning, and before РЦ-100.00.003, so it belongs between
    // two existing parts. The items pile up in the same manager, so later rounds insert among
    // earlier ones.
    for (const QString &id : {QStringLiteral("НШ-10.00.005"), QStringLiteral("ВЧ-1"), QStringLiteral("РЦ-100.00.0025")}) {
        SCOPED_TRACE(id.toStdString());
        ui->onExec = [&](QDialog *dialog) {
            auto *card = qobject_cast<TZelPrjMgrObjForm *>(dialog);
            if (!card)
                return 0;
            // The card's type is ticked by calling the tree's own check handler on the node for
            // PART. Nodes without a TypeItem are skipped by the null test. This is needed here
            // because two types are listed and no row is current.
            for (TZelBaseNode *n = card->TypeTree->GetFirstNode(); n; n = card->TypeTree->GetNextNode(n))
                if (const auto *type = TZelPrjMgrObjForm::NodeData(n)->TypeItem; type && type->TypeId == QLatin1String("PART"))
                    card->TypeTree->OnSetCheckState(card->TypeTree, n, card->TypeTree->GetColumns().GetItem(0), true);
            card->DesignationEdit->setText(id);
            card->NameEdit->setText(QStringLiteral("Новая деталь"));
            card->ValidateAndSave();
            return card->ModalResult();
        };
        // No row is current when the card opens, so the place of the new row cannot be borrowed
        // from a selected neighbour.
        m->ProjectTree()->setCurrentItem(nullptr);
        m->AddProjectItem();
        EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
        TZelProjectNode *added = m->FocusedNode();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->text(0), id);
        // The order has to be taken before LoadProjects reads the list again; the two snapshots
        // then compare the inserted place with the one a full read gives.
        const QList<QPair<int, qint64>> shown = order();
        m->LoadProjects();
        EXPECT_EQ(shown, order());
    }
}

TEST_F(PrjMgrCommands, EditThroughTheCardChangesTheItemAndTheEventRefreshShowsIt)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART")}, m);
    TZelProjectNode *node = Focus(m, QStringLiteral("РЦ-100.00.003"));
    ASSERT_NE(node, nullptr);
    // -1 means the card was never shown. A count, even 0, can only come from inside the callback,
    // so the value tells "no card" from "card without a lock".
    int locksWhileOpen = -1;
    ui->onExec = [&](QDialog *dialog) {
        auto *card = qobject_cast<TZelPrjMgrObjForm *>(dialog);
        if (!card)
            return 0;
        // Counted while the card is open, as the lock is meant to last just that long: 1 here, and
        // 0 again once EditFocusedItem has returned.
        locksWhileOpen = Count(QStringLiteral("select count(*) from OBJ_EDIT where OBJ_UK = %1").arg(node->Item.Key));
        EXPECT_EQ(card->NameEdit->text(), QStringLiteral("Корпус"));
        card->NameEdit->setText(QStringLiteral("Корпус редуктора"));
        card->ValidateAndSave();
        return card->ModalResult();
    };
    m->EditFocusedItem();
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(locksWhileOpen, 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_EDIT")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where OBJ_NAME = 'Корпус редуктора'")), 1);
    // The alert is handed over directly, so the test need not wait for the database to send it.
    // The check that follows reads the old node pointer, so the refresh has to change the existing
    // row in place.
    m->EventAlert(QStringLiteral("OBJ_AU"), 1);
    EXPECT_EQ(node->text(1), QStringLiteral("Корпус редуктора"));

    // An item another copy has open is refused before any card.
    TZelSqlScript(&Second()).Execute(
        QStringLiteral("insert into OBJ_OPEN (MON_ATTACH, OBJ_UK) values (current_connection, %1);\nCOMMIT;\n").arg(node->Item.Key));
    // The callback from the first edit is still installed, so the marker must be put back.
    // Otherwise the 1 counted earlier would remain and hide whether a card had opened.
    locksWhileOpen = -1;
    m->EditFocusedItem();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Объект открыт для просмотра/редактирования!")});
    EXPECT_EQ(locksWhileOpen, -1);
}

TEST_F(PrjMgrCommands, OpenShowsTheRevisionMenuAndTheEntryChosenOpensItsFile)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("ТП"), QStringLiteral("PART")}, m);
    const qint64 route = DocumentKey(QStringLiteral("ТП-1"));
    // The key of the newest file is asked of the document itself and serves below as the expected
    // result of the "Последняя редакция" entry.
    const qint64 last = TZelDBDocument(Conn()).GetLastFile(route);
    ASSERT_NE(last, 0);
    // An object has no revisions: nothing pops up.
    Focus(m, QStringLiteral("РЦ-100.00.001"));
    m->OpenItem();
    EXPECT_TRUE(m->RevisionMenu()->isEmpty());

    Focus(m, QStringLiteral("ТП-1"));
    m->OpenItem();
    // The demo's route has an activated version and a newer revision.
    const QStringList entries = Texts(m->RevisionMenu()->actions());
    // The fixed part of the menu is two shortcuts, a separator and at least one version. The
    // assertion guards the indexing that follows, which would run past the end of a shorter list.
    ASSERT_GE(entries.size(), 4);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("Действующий - ")));
    EXPECT_TRUE(entries[1].startsWith(QStringLiteral("Последняя редакция - ")));
    EXPECT_EQ(entries[2], QStringLiteral("-"));
    EXPECT_EQ(entries[3], QStringLiteral("Версия 0"));
    // Triggering the entry leads to OnOpen, which NewManager has replaced with the recorder. The
    // menu was really popped up by OpenItem, so it is hidden afterwards.
    m->RevisionMenu()->actions()[1]->trigger();
    m->RevisionMenu()->hide();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].kind, 2);
    EXPECT_EQ(opened[0].key, route);
    EXPECT_EQ(opened[0].file, last);
    EXPECT_EQ(opened[0].type, QStringLiteral("ТП"));

    // Without any revision file the menu still offers "Открыть", which opens file key 0.
    Run(QStringLiteral("insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (null, 'ТП', 'ТП-99', 'Без файла');\n"));
    // The document was inserted behind the manager's back by SQL, so the list must be read again
    // before ТП-99 can be focused. This also narrows the list to one type.
    Show({QStringLiteral("ТП")}, m);
    Focus(m, QStringLiteral("ТП-99"));
    m->OpenItem();
    EXPECT_EQ(Texts(m->RevisionMenu()->actions()), QStringList{QStringLiteral("Открыть")});
    m->RevisionMenu()->actions()[0]->trigger();
    m->RevisionMenu()->hide();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].key, DocumentKey(QStringLiteral("ТП-99")));
    EXPECT_EQ(opened[1].file, 0);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjMgrCommands, DoubleClickOpensOnlyWhileTheOpenButtonIsEnabled)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("ТП")}, m);
    TZelProjectNode *node = Focus(m, QStringLiteral("ТП-2"));
    ASSERT_NE(node, nullptr);
    m->ToolButton(QStringLiteral("ActPrjMgrProjectOpen"))->setEnabled(false);
    // The signal is emitted by hand, which gives the same call as a real double click without
    // mouse events. Just the button's state differs between the two attempts, so the button, not
    // the action, decides.
    emit m->ProjectTree()->itemDoubleClicked(node, 0);
    EXPECT_TRUE(m->RevisionMenu()->isEmpty());
    m->ToolButton(QStringLiteral("ActPrjMgrProjectOpen"))->setEnabled(true);
    emit m->ProjectTree()->itemDoubleClicked(node, 0);
    EXPECT_FALSE(m->RevisionMenu()->isEmpty());
    m->RevisionMenu()->hide();
}

TEST_F(PrjMgrCommands, StatusWindowHoldsTheLockItTookAndKeepsTheWorkspacesOpenMark)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("ТП")}, m);
    TZelProjectNode *node = Focus(m, QStringLiteral("ТП-1"));
    ASSERT_NE(node, nullptr);
    const qint64 key = node->Item.Key;
    // The workspace has the document open in a tab of this user.
    ASSERT_TRUE(TZelDBDocument(Conn()).AddOpenMark(QStringLiteral("ТП"), key));
    int locksShown = -1;
    ui->onExec = [&](QDialog *dialog) {
        // The count is taken for the status window alone; the callback returns 0 for whatever
        // dialog comes, so the status is not changed. The value stays -1 if the window never
        // appears.
        if (dynamic_cast<TZelRevisionForm *>(dialog))
            locksShown = Count(QStringLiteral("select count(*) from DOC_EDIT where DOC_UK = %1").arg(key));
        return 0;
    };
    m->SetItemStatus();
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(locksShown, 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT where DOC_UK = %1").arg(key)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN where DOC_UK = %1").arg(key)), 1);

    // Another user edits it: refused before any window.
    TZelSqlScript(&Second()).Execute(QStringLiteral("insert into DOC_EDIT (DOC_UK) values (%1);\nCOMMIT;\n").arg(key));
    locksShown = -1;
    m->SetItemStatus();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Документ редактируется!")});
    EXPECT_EQ(locksShown, -1);
}

TEST_F(PrjMgrCommands, ThisCopysUnlockAfterTheStatusWindowClearsTheHolderAtOnce)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("ТП")}, m);
    TZelProjectNode *node = Focus(m, QStringLiteral("ТП-1"));
    ASSERT_NE(node, nullptr);
    QString holderWhileOpen;
    ui->onExec = [&](QDialog *dialog) {
        if (dynamic_cast<TZelRevisionForm *>(dialog)) {
            // The callback runs no event loop, so the alert must be passed on by hand for the row
            // to show who holds the lock. Without this step column 10 would have nothing to clear
            // and the test would prove little.
            m->EventAlert(QStringLiteral("DOC_EDIT"), 1); // the lock's own alert, while the window is open
            // The row is looked up again by its designation instead of through node, so the test
            // does not depend on the refresh keeping the same row object.
            holderWhileOpen = Row(m->ProjectTree(), QStringLiteral("ТП-1"))->text(10);
        }
        return 0;
    };
    m->SetItemStatus();
    // Establishes the starting point: the holder was on display while the window was open. The two
    // empty columns checked below are then the work of the unlock.
    EXPECT_FALSE(holderWhileOpen.isEmpty());
    // No alert is handled after the window: the row is clear all the same.
    TZelProjectNode *row = Row(m->ProjectTree(), QStringLiteral("ТП-1"));
    EXPECT_EQ(row->text(10).toStdString(), "");
    EXPECT_EQ(row->text(11).toStdString(), "");
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PrjMgrCommands, TheWindowTitleIsTheShortCaptionAndTheWindowsName)
{
    // The full caption is set to a text of its own before the form is built, so a title made from
    // it would be recognised.
    kernel->CaptionFull = QStringLiteral("Система проектирования технологических процессов");
    NewManager();
    EXPECT_EQ(form->windowTitle().toStdString(), (TZelAppKernel::GetCaption() + QStringLiteral(" - Менеджер проектов")).toStdString());
    // An empty short caption would make the comparison above pass with a title that begins with
    // the dash, so it is ruled out separately.
    EXPECT_FALSE(TZelAppKernel::GetCaption().isEmpty());
    EXPECT_FALSE(form->windowTitle().contains(kernel->CaptionFull));
}

TEST_F(PrjMgrCommands, TheBinListsViewableDeletedItemsAndRestoresAndDestroysThem)
{
    Run(QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_ID in ('РЦ-100.00.002', '6Р12');\n"
                       "update DOC set IS_DELETED = 1 where DOC_ID in ('ТП-3', 'ИИ-1');\n"));
    // The right is removed before the bin is first read, because rows are left out while loading.
    // Of the four items deleted above, the one of this type drops out and three remain.
    Type(QStringLiteral("ОБР"), 1)->RightView = false;
    TZelProjectManager *m = NewManager();
    ASSERT_TRUE(m->LeftTabs()->indexOf(m->BinTab()) >= 0);
    const QDateTime before = m->BinTab()->RestoreMark;
    // Switching to the tab loads it, once.
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    QTreeWidget *bin = m->BinTree();
    // Three rows, objects ahead of documents: the gear is row 0 and a document is row 1.
    ASSERT_EQ(bin->topLevelItemCount(), 3);
    EXPECT_NE(m->BinTab()->RestoreMark, before);
    EXPECT_EQ(bin->topLevelItem(0)->text(0), QStringLiteral("РЦ-100.00.002"));
    EXPECT_EQ(bin->topLevelItem(0)->text(1), QStringLiteral("Шестерня"));
    EXPECT_EQ(static_cast<TZelProjectNode *>(bin->topLevelItem(1))->Item.Kind, TZelItemKind::Document);
    EXPECT_EQ(Row(bin, QStringLiteral("6Р12")), nullptr); // a type the user may not view
    m->LeftTabs()->setCurrentIndex(0);
    // The changed cell text is a marker. Reading the bin again would replace it with the
    // designation, so finding it after the second change of tab proves that no load took place.
    bin->topLevelItem(0)->setText(0, QStringLiteral("kept"));
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    EXPECT_EQ(bin->topLevelItem(0)->text(0), QStringLiteral("kept")); // not read again

    // The bin's focused row is the current item and the focused list node.
    m->BinTab()->LoadRecycleBin();
    TZelProjectNode *gear = Row(bin, QStringLiteral("РЦ-100.00.002"));
    bin->setCurrentItem(gear);
    TZelItemRef item;
    ASSERT_TRUE(m->GetCurrentItem(item));
    const qint64 key = item.Key;
    EXPECT_EQ(key, ObjectKey(QStringLiteral("РЦ-100.00.002")));
    EXPECT_EQ(m->FocusedListNode(), gear);

    // Answering No must leave IS_DELETED at 1 and the row current, since the second call relies on
    // the same selection and with Yes turns the flag to 0.
    ui->answers = {QMessageBox::No};
    m->BinTab()->RestoreItem();
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(key)), 1);
    ui->answers = {QMessageBox::Yes};
    m->BinTab()->RestoreItem();
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(key)), 0);

    // Destroying a document takes its revision files with it.
    const qint64 doc = DocumentKey(QStringLiteral("ТП-3"));
    // Without files at the start, a count of 0 after the destruction would prove nothing.
    ASSERT_GT(Count(QStringLiteral("select count(*) from DOC_FILES where DOC_UK = %1").arg(doc)), 0);
    m->BinTab()->LoadRecycleBin();
    bin->setCurrentItem(Row(bin, QStringLiteral("ТП-3")));
    ui->answers = {QMessageBox::Yes};
    m->BinTab()->DestroyItem();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES where DOC_UK = %1").arg(doc)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where DOC_UK = %1").arg(doc)), 0);
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Восстановить объект?"), QStringLiteral("Восстановить объект?"),
                                    QStringLiteral("Удалить текущий объект?")}));
}

TEST_F(PrjMgrCommands, RestoreAllAndDestroyAllLeaveTypesWithoutTheEditRight)
{
    Run(QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_ID in ('РЦ-100.00.002', 'РЦ-100.00.003');\n"
                       "update DOC set IS_DELETED = 1 where DOC_ID in ('ТП-3', 'ИИ-1');\n"));
    // Only the edit right is taken away, so ИИ-1 is still listed in the bin but must be passed
    // over by both commands.
    Type(QStringLiteral("ИИ"), 2)->RightEdit = false;
    TZelProjectManager *m = NewManager();
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    ui->answers = {QMessageBox::No};
    m->BinTab()->RestoreAllItems();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where IS_DELETED = 1")), 2);
    ui->answers = {QMessageBox::Yes};
    // Of four deleted items three are restored: both objects and ТП-3. The document count falls
    // from 2 to 1, and that one is ИИ-1.
    m->BinTab()->RestoreAllItems();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where IS_DELETED = 1")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where IS_DELETED = 1")), 1); // ИИ-1 stays
    // ТП-3 goes back to the bin so that destroying all meets one document it may remove and one it
    // may not. The keys then tell them apart: 0 for ТП-3, nonzero for ИИ-1.
    Run(QStringLiteral("update DOC set IS_DELETED = 1 where DOC_ID = 'ТП-3';\n"));
    ui->answers = {QMessageBox::Yes};
    m->BinTab()->DestroyAllItems();
    EXPECT_EQ(DocumentKey(QStringLiteral("ТП-3")), 0);
    EXPECT_NE(DocumentKey(QStringLiteral("ИИ-1")), 0);
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Восстановить все из корзины?"), QStringLiteral("Восстановить все из корзины?"),
                                    QStringLiteral("Удалить все?")}));
}

TEST_F(PrjMgrCommands, ThePopupMenuCopiesACellOrARowAsPlainText)
{
    // A part with an empty designation is needed to see how copying a row treats an empty first
    // cell.
    Run(QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) values (null, 'PART', '', 'Без обозначения', 'ШТ');\n"));
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("PART"), QStringLiteral("ТП")}, m);
    QTreeWidget *tree = m->ProjectTree();

    Focus(m, QStringLiteral("ТП-1"));
    m->Projects()->BuildProjectMenu();
    QStringList entries = Texts(m->ProjectMenu()->actions());
    ASSERT_GE(entries.size(), 6);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("Действующий")));
    // The number of revision entries at the top depends on the document, so the fixed part is
    // compared from the end. With 6 entries this takes indices 1 to 5. An object has no such
    // entries and its whole menu is compared further down.
    EXPECT_EQ(entries.mid(entries.size() - 5),
              (QStringList{QStringLiteral("-"), QStringLiteral("Копировать ячейку"), QStringLiteral("Копировать строку"),
                           QStringLiteral("-"), QStringLiteral("Удалить")}));

    TZelProjectNode *bare = Row(tree, QString());
    ASSERT_NE(bare, nullptr);
    tree->setCurrentItem(bare, 1);
    m->Projects()->BuildProjectMenu();
    entries = Texts(m->ProjectMenu()->actions());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Копировать ячейку"), QStringLiteral("Копировать строку"), QStringLiteral("-"),
                                    QStringLiteral("Удалить")}));
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text is put on the clipboard first, so the check cannot pass on something left there
    // earlier.
    clipboard->setText(QStringLiteral("before"));
    m->ProjectMenu()->actions()[0]->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Без обозначения"));

    // The row in the header's order, hidden columns left out; the empty designation adds no tab.
    tree->header()->moveSection(4, 1); // Статус before Наименование
    tree->header()->hideSection(2);
    m->ProjectMenu()->actions()[1]->trigger();
    QStringList cells{bare->text(4), bare->text(1), bare->text(3)};
    // The later columns are expected in their usual order and with their tabs even where a cell is
    // empty.
    for (int c = 5; c < tree->columnCount(); ++c)
        cells << bare->text(c);
    EXPECT_EQ(clipboard->text(), cells.join(QLatin1Char('\t')));
    EXPECT_FALSE(clipboard->text().startsWith(QLatin1Char('\t')));
    EXPECT_FALSE(clipboard->text().contains(QLatin1Char('\n')));

    // An empty cell copies nothing.
    tree->setCurrentItem(bare, 0);
    clipboard->setText(QStringLiteral("before"));
    m->Projects()->CopyCellText();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    // Off the projects tab the menu stays empty.
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    m->Projects()->BuildProjectMenu();
    EXPECT_TRUE(m->ProjectMenu()->isEmpty());
}

TEST_F(PrjMgrCommands, TheLayoutIsSavedAndRestoredAcrossTwoManagers)
{
    TZelConfigFile *config = kernel->Config();
    ASSERT_NE(config, nullptr);
    TZelProjectManager *m = NewManager();
    // The size is set before the window is first shown, because the default height of the filter
    // is worked out from it: 700 * 3 / 10 = 210.
    form->resize(1000, 700);
    form->show();
    // A first start: the defaults.
    EXPECT_EQ(m->RightTabs()->width(), 210);
    EXPECT_EQ(m->TypeSplitter()->widget(0)->width(), 56);
    // The filter takes 3/10 of the window's first height (700), leaving the rest to the list.
    EXPECT_EQ(m->FilterSplitter()->widget(1)->height(), 700 * 3 / 10);
    m->ProjectTree()->header()->resizeSection(3, 177);
    m->BinTree()->header()->resizeSection(1, 66);
    // A splitter fits the requested sizes to the room it has, so these numbers are wishes. The
    // real widths and heights are read back further down and those are compared after the restart.
    m->MainSplitter()->setSizes({700, 300});
    m->TypeSplitter()->setSizes({90, 600});
    m->FilterSplitter()->setSizes({300, 250});
    QToolButton *routes = nullptr;
    for (QToolButton *b : m->TypeButtons())
        if (b->property("typeId").toString() == QStringLiteral("ТП"))
            routes = b;
    ASSERT_NE(routes, nullptr);
    routes->setChecked(true);
    // The sizes are read while the form exists. The reset that follows destroys it, and that is
    // when the layout reaches the settings.
    const int rightWidth = m->RightTabs()->width();
    const int typeWidth = m->TypeSplitter()->widget(0)->width();
    const int filterHeight = m->FilterSplitter()->widget(1)->height();
    form.reset();
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("ProjectTree.Column[3].Width"), 0), 177);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("RecycleBinTree.Column[1].Width"), 0), 66);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("Project.Width"), 0), rightWidth);

    m = NewManager();
    // The second window gets the same size as the first; in another size the restored panels could
    // come out differently and the comparison would mean nothing.
    form->resize(1000, 700);
    form->show();
    EXPECT_EQ(m->ProjectTree()->header()->sectionSize(3), 177);
    EXPECT_EQ(m->BinTree()->header()->sectionSize(1), 66);
    EXPECT_EQ(m->RightTabs()->width(), rightWidth);
    EXPECT_EQ(m->TypeSplitter()->widget(0)->width(), typeWidth);
    EXPECT_EQ(m->FilterSplitter()->widget(1)->height(), filterHeight);
    // Checks both directions: the button for ТП is pressed again, and none of the others is.
    for (QToolButton *b : m->TypeButtons())
        EXPECT_EQ(b->isChecked(), b->property("typeId").toString() == QStringLiteral("ТП")) << b->property("typeId").toString().toStdString();
    // A manager that was never shown writes back what it read.
    form.reset();
    // This manager has its controls but was never laid out on screen, so the sizes of its widgets
    // mean nothing. Saving those would overwrite the user's layout; the stored numbers must come
    // through unchanged.
    m = NewManager();
    form.reset();
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("Project.Width"), 0), rightWidth);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("Filter.Left"), 0), typeWidth);
}

TEST_F(PrjMgrCommands, BuildingTwiceFreesTheFirstSetAndPaintsAPlaceholderWhileUnbuilt)
{
    TZelProjectManager *m = NewManager();
    // QPointer turns null by itself when the tree is destroyed, which shows that the second
    // InitControls had freed the first tree by the time it returned.
    QPointer<QTreeWidget> first = m->ProjectTree();
    m->InitControls();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(m->ProjectTree(), nullptr);
    EXPECT_TRUE(m->Built());
    m->DestroyControls();
    EXPECT_FALSE(m->Built());
    EXPECT_EQ(m->ProjectTree(), nullptr);
    // The connection is never opened, so InitControls builds nothing and bare stays in the
    // placeholder state. It is declared before bare, so it is destroyed after the manager that
    // refers to it.
    TZelConnection closed;
    TZelProjectManager bare(nullptr, &closed);
    bare.InitControls();
    for (TZelProjectManager *unbuilt : {m, &bare}) {
        unbuilt->resize(40, 30);
        const QImage picture = unbuilt->grab().toImage();
        // The far pixels are counted from the picture's own size, since a grabbed image can be
        // larger than the widget on a scaled screen. At 40 by 30 the frame's far corner is at 37,
        // 27 and the grey margin at 38, 28.
        const int w = picture.width(), h = picture.height();
        EXPECT_EQ(picture.pixelColor(10, 3), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(picture.pixelColor(1, 1), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::black));
        EXPECT_EQ(picture.pixelColor(w - 3, h - 3), QColor(Qt::black)); // the far corner of the inset frame
        EXPECT_EQ(picture.pixelColor(w - 2, h - 2), QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(picture.pixelColor(w - 3, 2), QColor(Qt::black));
    }
    m->DeleteItem(); // finds no trees
    m->OpenItem();
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjMgrCommands, ExpandingReadsTheNextLevelOnlyForChildrenNotYetRead)
{
    TZelProjectManager *m = NewManager();
    Show({QStringLiteral("СП")}, m);
    TZelProjectNode *list = Focus(m, QStringLiteral("РЦ-100.00.000"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->childCount(), 0);
    // The list carries its objects and their documents; the documents' own rows wait.
    auto *shaft = static_cast<TZelProjectNode *>(list->child(0));
    EXPECT_EQ(shaft->text(0), QStringLiteral("РЦ-100.00.001"));
    // The flag tells whether a node's children were read, which childCount cannot: 0 children may
    // mean none exist or none were read yet.
    EXPECT_TRUE(shaft->ChildrenLoaded);
    ASSERT_EQ(shaft->childCount(), 1); // its route ТП-1
    auto *route = static_cast<TZelProjectNode *>(shaft->child(0));
    EXPECT_FALSE(route->ChildrenLoaded);
    EXPECT_EQ(route->childCount(), 0);
    // Expanding a node reads the level below its children, not its own. The list's children
    // already have theirs, so nothing is read and the route, one level deeper, stays unread.
    list->setExpanded(true);
    EXPECT_FALSE(route->ChildrenLoaded);
    // Now the route is a direct child of the expanded node and gets its rows before it is itself
    // opened.
    shaft->setExpanded(true);
    EXPECT_TRUE(route->ChildrenLoaded);
    ASSERT_GT(route->childCount(), 0); // the route's listed material and machine
    QTreeWidgetItem *first = route->child(0);
    // Collapsing and expanding again must find the route marked as loaded. A second read would add
    // to or replace its children, and the first child would not be the same object.
    shaft->setExpanded(false);
    shaft->setExpanded(true);
    EXPECT_EQ(route->child(0), first); // read once
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjMgrCommands, PicturesOfTheProjectsAndTheBinTabs)
{
    Run(QStringLiteral("update DOC set IS_DELETED = 1 where DOC_ID in ('ТП-3', 'ИИ-1');\n"));
    // The glyphs of the program folder, as the installed program finds them.
    const QString glyphs = ZelBitmapContainer().Dir();
    ZelBitmapContainer().SetDir(QStringLiteral(ZEL_SOURCE_DIR "/assets/Images"));
    // The picture folder belongs to a container shared by the whole process. The destructor puts
    // the old folder back on every way out, including an early return from a failed assertion, so
    // later tests are not affected.
    struct Restore
    {
        QString dir;
        ~Restore() { ZelBitmapContainer().SetDir(dir); }
    } restore{glyphs};
    TZelProjectManager *m = NewManager();
    form->resize(1100, 650);
    form->show();
    Show({QStringLiteral("ASSEMBLY"), QStringLiteral("PART"), QStringLiteral("ТП")}, m);
    TZelProjectNode *node = Focus(m, QStringLiteral("РЦ-100.00.000"));
    ASSERT_NE(node, nullptr);
    node->setExpanded(true);
    Shot(form.get(), "prjmgr-projects.png");
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    ASSERT_EQ(m->BinTree()->topLevelItemCount(), 2);
    Shot(form.get(), "prjmgr-bin.png");
    m->LeftTabs()->setCurrentIndex(0);
    Focus(m, QStringLiteral("ТП-1"));
    m->Projects()->BuildProjectMenu();
    // popup returns at once, where exec would wait for a choice, so the test can go on to look at
    // the open menu and hide it.
    m->ProjectMenu()->popup(form->mapToGlobal(QPoint(300, 200)));
    // value(2) gives null when the menu has fewer than three entries, while indexing would go out
    // of range. The check applies only if the third entry has a submenu, which then must not be
    // empty.
    if (QMenu *version = m->ProjectMenu()->actions().value(2) ? m->ProjectMenu()->actions()[2]->menu() : nullptr)
        EXPECT_FALSE(version->isEmpty());
    const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    // The menu is a window of its own and does not appear in a grab of the form, so it is saved
    // separately.
    if (!dir.isEmpty())
        m->ProjectMenu()->grab().save(QDir(dir).filePath(QStringLiteral("prjmgr-menu.png")));
    m->ProjectMenu()->hide();
    EXPECT_TRUE(ui->boxes.isEmpty());
}
