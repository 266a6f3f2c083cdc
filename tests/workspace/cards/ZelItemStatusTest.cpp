/*
 * Tests the status command, the recycle bin and the revision menu of ZelItemStatus against a real
 * test database, while the fixture stands in for the user at dialogs and message boxes. Command
 * rights are granted with Allow, and the answers to yes/no questions are queued in ui->answers
 * before the call that asks them. The texts shown are read back through Boxes, and the effects are
 * checked in the tables themselves: lock rows, deletion flags and file rows. The Status fixture
 * adds a record of the locks that existed at the moment a revision window was shown.
 */
#include "ZelCardsFixture.h"

#include "foundation/ZelResStrings.h"
#include "workspace/cards/ZelItemStatus.h"
#include "workspace/cards/ZelRevisionForm.h"

#include <QMenu>

namespace {

class Status : public TZelCardsTest
{
protected:
    void SetUp() override
    {
        TZelCardsTest::SetUp();
        // No dialog really runs: each one is answered with 0 at once, so the code under test goes
        // on as if the window had just been closed. A test may put its own handler here to
        // simulate a failure.
        ui->onExec = [this](QDialog *dialog) {
            // The sum lets one number serve both kinds of item: 1 means that the item shownKey was
            // locked while its window was up. Other dialogs leave no entry.
            if (dynamic_cast<TZelRevisionForm *>(dialog))
                shown << LockRows("DOC_EDIT", shownKey) + LockRows("OBJ_EDIT", shownKey);
            return 0;
        };
    }
    // Gives the refusal text, or an empty string when the work went through. Exceptions of other
    // types are not caught here and fail the test.
    static QString Error(const std::function<void()> &work)
    {
        try {
            work();
        } catch (const TZelException &e) {
            return e.Message();
        }
        return QString();
    }
    // Must be set before the call under test, because the handler reads it while the window is
    // being shown.
    qint64 shownKey = 0;
    QList<int> shown; // the lock rows seen while each revision window was shown
};

} // namespace

TEST_F(Status, TheCommandAndTheTypeRightsAndAnotherUsersLockRefuseBeforeAnyWindow)
{
    const qint64 doc = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"));
    const qint64 plain = NewDocument(QStringLiteral("ВЕД"), QStringLiteral("В-1"));
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    using namespace ZelItemStatus;
    // Nothing has been allowed yet, so the command right refuses first, although the type itself
    // would be acceptable.
    EXPECT_EQ(Error([&] { SetItemStatus(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}); }), rserrright_action);
    Allow({ActSetStatus});
    EXPECT_EQ(Error([&] { SetItemStatus(nullptr, {TZelItemKind::Document, plain, 0, QStringLiteral("ВЕД")}); }),
              QStringLiteral("У Вас нет прав на изменение состояния!"));
    // The object was created as ДЕТ but is passed as ЧУЖ, so this refusal follows the type id in
    // the reference. With ДЕТ the same object gets as far as the lock check below.
    EXPECT_EQ(Error([&] { SetItemStatus(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ЧУЖ")}); }),
              QStringLiteral("У Вас нет прав на изменение состояния!"));
    TZelDBDocument docs2(&Second());
    TZelDBObject objs2(&Second());
    // The locks come from a second connection, which makes them another user's locks for the calls
    // that follow.
    ASSERT_TRUE(docs2.Lock(doc));
    ASSERT_TRUE(objs2.Lock(obj));
    EXPECT_EQ(Error([&] { SetItemStatus(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}); }), QStringLiteral("Документ редактируется!"));
    EXPECT_EQ(Error([&] { SetItemStatus(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ДЕТ")}); }), QStringLiteral("Объект уже редактируется!"));
    EXPECT_TRUE(shown.isEmpty());
    // The refusal by type happened without leaving a lock row behind.
    EXPECT_EQ(LockRows("DOC_EDIT", plain), 0);
}

TEST_F(Status, TheWindowIsShownUnderTheLockAndOnlyThatLockGoesAfterwards)
{
    Allow({ZelItemStatus::ActSetStatus});
    const qint64 doc = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"));
    ASSERT_TRUE(Docs().AddOpenMark(QStringLiteral("ТП"), doc)); // this user's workspace tab
    shownKey = doc;
    ZelItemStatus::SetItemStatus(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")});
    // One entry of value 1 proves two things: the window was shown once, and exactly one lock row
    // existed at that time.
    EXPECT_EQ(shown, QList<int>{1});
    EXPECT_EQ(LockRows("DOC_EDIT", doc), 0);
    // The open mark belongs to the user's tab and not to this command, so it has to outlive the
    // edit lock.
    EXPECT_EQ(LockRows("DOC_OPEN", doc), 1);

    // An object has no revisions: no window, the lock still goes.
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    ZelItemStatus::SetItemStatus(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ДЕТ")});
    // Still the single entry from the document above; the object added none.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(LockRows("OBJ_EDIT", obj), 0);

    // A document without revisions says so and is unlocked.
    const qint64 empty = Docs().AddDocument(QStringLiteral("ТП-2"), QStringLiteral("ТП"), QStringLiteral("Пусто"));
    ZelItemStatus::SetItemStatus(nullptr, {TZelItemKind::Document, empty, 0, QStringLiteral("ТП")});
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Для документа не создано ни одной редакции!")});
    EXPECT_EQ(LockRows("DOC_EDIT", empty), 0);

    // A failure while the window is open still removes the lock.
    ui->onExec = [](QDialog *) -> int { throw TZelException(QStringLiteral("сбой окна")); };
    // The exception must reach the caller and not be swallowed, while the lock is still removed on
    // the way out.
    EXPECT_THROW(ZelItemStatus::SetItemStatus(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}), TZelException);
    EXPECT_EQ(LockRows("DOC_EDIT", doc), 0);
}

TEST_F(Status, TheBinRestoresAndDestroysOnlyWithTheRightsAndAYes)
{
    using namespace ZelItemStatus;
    qint64 file = 0;
    const qint64 doc = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &file);
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    const qint64 foreign = Objs().AddObject(QStringLiteral("ЧУЖ"), QStringLiteral("Ч-1"), QStringLiteral("Чужое"), QStringLiteral("ШТ"), 3, QString());
    for (qint64 k : {obj, foreign})
        Objs().MarkDeleted(k);
    Docs().MarkDeleted(doc);
    // Reads the flag, not a number of rows: 1 is an item in the bin, 0 a restored one.
    auto deleted = [&](qint64 objKey) { return Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(objKey)); };

    EXPECT_EQ(Error([&] { RestoreItem(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ДЕТ")}); }), rserrright_action);
    Allow({ActRestore, ActDestroy, ActRestoreAll, ActDestroyAll});
    EXPECT_EQ(Error([&] { RestoreItem(nullptr, {TZelItemKind::Object, foreign, 0, QStringLiteral("ЧУЖ")}); }), QStringLiteral("У Вас нет прав на редактирование!"));
    EXPECT_EQ(Error([&] { DestroyItem(nullptr, {TZelItemKind::Object, foreign, 0, QStringLiteral("НЕТ")}); }), QStringLiteral("У Вас нет прав на редактирование!"));

    // One answer for each of the two calls below; both questions must be declined without touching
    // the data.
    ui->answers = {QMessageBox::No, QMessageBox::No};
    EXPECT_FALSE(RestoreItem(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ДЕТ")}));
    EXPECT_FALSE(DestroyItem(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}));
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Восстановить объект?"), QStringLiteral("Удалить текущий объект?")}));
    EXPECT_EQ(deleted(obj), 1);
    // The file row is counted before and after, to show that destroying a document takes its files
    // along and declining does not.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES where DOC_UK = %1").arg(doc)), 1);

    ui->answers = {QMessageBox::Yes, QMessageBox::Yes};
    EXPECT_TRUE(RestoreItem(nullptr, {TZelItemKind::Object, obj, 0, QStringLiteral("ДЕТ")}));
    EXPECT_EQ(deleted(obj), 0);
    EXPECT_TRUE(DestroyItem(nullptr, {TZelItemKind::Document, doc, 0, QStringLiteral("ТП")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC where DOC_UK = %1").arg(doc)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES where DOC_UK = %1").arg(doc)), 0);

    // The whole bin leaves the items of types the user may not edit.
    Objs().MarkDeleted(obj);
    // The first answer serves the restore and the second the destroy further down.
    ui->answers = {QMessageBox::Yes, QMessageBox::Yes};
    EXPECT_TRUE(RestoreAllItems(nullptr));
    EXPECT_EQ(deleted(obj), 0);
    EXPECT_EQ(deleted(foreign), 1);
    // The restore emptied the bin of this object, so it is deleted again to give DestroyAllItems
    // something to remove.
    Objs().MarkDeleted(obj);
    EXPECT_TRUE(DestroyAllItems(nullptr));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ where OBJ_UK = %1").arg(obj)), 0);
    // A flag of 1 also shows that the row still exists.
    EXPECT_EQ(deleted(foreign), 1);
}

TEST_F(Status, TheBinListsDeletedItemsOfViewableTypesOnlyAndMarksTheReadTime)
{
    const qint64 doc = Docs().AddDocument(QStringLiteral("Ч-1"), QStringLiteral("ЧЖ"), QStringLiteral("Чертёж"));
    const qint64 kept = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"));
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    // An item that is deleted but belongs to a type outside the user's rights; it must be absent
    // from the list.
    Run("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('СКР', 'Скрытое', 9);\n"
        "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, IS_DELETED) VALUES (NULL, 'СКР', 'С-1', 'Скрытое', 1);\n");
    Docs().MarkDeleted(doc);
    Objs().MarkDeleted(obj);
    QDateTime mark;
    const QList<TZelItemRef> items = ZelItemStatus::LoadRecycleBinItems(&mark);
    QStringList seen;
    for (const auto &item : items)
        seen << QStringLiteral("%1 %2 %3").arg(int(item.Kind)).arg(item.Key).arg(item.TypeId);
    // The object comes before the document although the document was deleted first. The exact
    // comparison also rules out the hidden item and the document that was not deleted.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1 %1 ДЕТ").arg(obj), QStringLiteral("2 %1 ЧЖ").arg(doc)}));
    EXPECT_TRUE(mark.isValid());
    EXPECT_NE(kept, 0);
}

TEST_F(Status, TheRevisionMenuOpensADocumentsRevisionsAndNothingForObjects)
{
    qint64 file = 0;
    const qint64 doc = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &file);
    const qint64 empty = Docs().AddDocument(QStringLiteral("ТП-2"), QStringLiteral("ТП"), QStringLiteral("Пусто"));
    QMenu menu;
    // A leftover entry shows that the menu is emptied even when the call returns false.
    menu.addAction(QStringLiteral("старое"));
    EXPECT_FALSE(ZelItemStatus::FillRevisionMenu({TZelItemKind::Object, doc}, &menu, nullptr));
    EXPECT_TRUE(menu.actions().isEmpty());
    // A document without a file offers to open it on its type's blank.
    ASSERT_TRUE(ZelItemStatus::FillRevisionMenu({TZelItemKind::Document, empty}, &menu, nullptr));
    ASSERT_EQ(menu.actions().size(), 1);
    // A key of 0 marks the entry that has no stored file.
    EXPECT_EQ(qobject_cast<TZelRevisionMenuItem *>(menu.actions().value(0))->FileKey, 0);

    QList<qint64> opened;
    ASSERT_TRUE(ZelItemStatus::FillRevisionMenu({TZelItemKind::Document, doc}, &menu, [&](TZelRevisionMenuItem *item) {
        EXPECT_EQ(item->Kind, TZelItemKind::Document);
        EXPECT_EQ(item->TypeId, QStringLiteral("ТП"));
        EXPECT_EQ(item->Key, doc);
        opened << item->FileKey;
    }));
    auto *item = qobject_cast<TZelRevisionMenuItem *>(menu.actions().value(0));
    // The cast gives null for an action of another class, so this must hold before the trigger.
    ASSERT_NE(item, nullptr);
    item->trigger();
    // A one-element list means the callback ran once per trigger, with the key of the entry
    // chosen.
    EXPECT_EQ(opened, QList<qint64>{item->FileKey});
    EXPECT_NE(file, 0);
}
