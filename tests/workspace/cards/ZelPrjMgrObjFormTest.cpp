/*
 * Tests the item card, the form that creates and edits objects and documents, by driving its
 * widgets directly and then reading the database. A test makes a card, opens it with OpenItem,
 * changes fields, and ends it through ValidateAndSave, a button or a key. OpenItem takes mode 0
 * with key 0 for a new item and mode 1 with a key for an existing one. Editing takes a lock row
 * that saving, cancelling or destroying the card must give back, so many tests count lock rows at
 * each stage. A card opens once, which is why loops and blocks create a fresh one each time.
 */
#include "ZelCardsFixture.h"

#include "workspace/cards/ZelPrjMgrObjForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>

#include "data/ZelOrvaTypes.h"

namespace {

class Card : public TZelCardsTest
{
protected:
    // The caller owns the card, so it is destroyed at the end of the block. That matters in edit
    // mode, where destruction also gives back a lock still held.
    std::unique_ptr<TZelPrjMgrObjForm> NewCard()
    {
        return std::unique_ptr<TZelPrjMgrObjForm>(TZelRibbonForm::Create<TZelPrjMgrObjForm>());
    }
    // The tree as "text" lines, children indented.
    static QStringList TreeLines(const TZelPrjMgrObjForm &card)
    {
        // Two spaces per level: a root node has none, and a type under a category gets two.
        QStringList lines;
        for (TZelBaseNode *n = card.TypeTree->GetFirstNode(); n; n = card.TypeTree->GetNextNode(n))
            lines << QString(n->GetLevel() * 2, QLatin1Char(' ')) + TZelPrjMgrObjForm::NodeData(n)->Text;
        return lines;
    }
    static TZelBaseNode *TypeNode(const TZelPrjMgrObjForm &card, const QString &typeId)
    {
        // Nodes without a TypeItem are stepped over. The result is null when no node carries the
        // type.
        for (TZelBaseNode *n = card.TypeTree->GetFirstNode(); n; n = card.TypeTree->GetNextNode(n))
            if (const auto *t = TZelPrjMgrObjForm::NodeData(n)->TypeItem; t && t->TypeId == typeId)
                return n;
        return nullptr;
    }
    // Calls the save directly, so a refusal arrives as text instead of a message box. An empty
    // result means that the save went through.
    static QString SaveError(TZelPrjMgrObjForm &card)
    {
        try {
            card.ValidateAndSave();
        } catch (const TZelException &e) {
            return e.Message();
        }
        return QString();
    }
    QString ReadText(const QString &sql) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        // Keeps three cases apart that would otherwise look alike: no row, a null field and an
        // empty string.
        return op.Query().Eof() ? QStringLiteral("<none>")
                                : op.Query().Fields(0).IsNull() ? QStringLiteral("<null>") : op.Query().Fields(0).AsString();
    }
};

} // namespace

TEST_F(Card, TheTypeTreeListsEditableTypesWithACategoryPerConsecutiveRun)
{
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
    // Технология appears twice because other types stand between its two runs; types without a
    // category sit at the root and end a run. Grouping by name would give one node and change the
    // order of the types.
    EXPECT_EQ(TreeLines(*card), (QStringList{QStringLiteral("Деталь"), QStringLiteral("Технология"),
                                             QStringLiteral("  Техпроцесс"), QStringLiteral("Акт"),
                                             QStringLiteral("Контроль"), QStringLiteral("  Карта контроля"),
                                             QStringLiteral("Технология"), QStringLiteral("  Ведомость")}));
    // Create mode marks the first type; a second open does nothing.
    EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QStringLiteral("ДЕТ"));
    EXPECT_FALSE(card->OpenItem(TZelItemKind::Object, 0, 0));
}

TEST_F(Card, ANewObjectTakesPiecesTheFirstPurchaseKindAndMayLackADesignationButNotADuplicateName)
{
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
    // Defaults are checked before anything is typed, so they come from opening the card.
    EXPECT_EQ(card->UnitCombo->currentText(), QStringLiteral("шт"));
    EXPECT_EQ(card->PurchaseCombo->currentText(), QStringLiteral("Изготовление"));
    EXPECT_EQ(card->OkpdCombo->itemText(1), QStringLiteral("25.1 - Конструкции")); // list position = cache index
    // isHidden tells whether the widget was hidden explicitly. isVisible would be false here in
    // any case, because the card itself is not shown.
    EXPECT_FALSE(card->UnitCombo->isHidden());
    // The designation stays empty on purpose; for an object the name is enough.
    card->NameEdit->setText(QStringLiteral("Втулка"));
    card->OkpdCombo->setCurrentIndex(1);
    EXPECT_EQ(SaveError(*card), QString());
    EXPECT_EQ(card->result(), int(mrOk));
    EXPECT_EQ(card->GetKind(), TZelItemKind::Object);
    const qint64 key = card->GetKey();
    ASSERT_NE(key, 0);
    // Shows that the choices map to the right ids: the default unit gives ШТ, the default purchase
    // kind gives 3, and list position 1 gives classifier 25.1.
    EXPECT_EQ(ReadText(QStringLiteral("select OKEI_ID || '/' || PUR_ID || '/' || OKPD_II_ID from OBJ where OBJ_UK = %1").arg(key)),
              QStringLiteral("ШТ/3/25.1"));
    // An empty string is expected, and ReadText would return "<null>" for a null, so the missing
    // designation is stored as empty text.
    EXPECT_EQ(ReadText(QStringLiteral("select OBJ_ID from OBJ where OBJ_UK = %1").arg(key)), QString());

    auto again = NewCard();
    ASSERT_TRUE(again->OpenItem(TZelItemKind::Object, 0, 0));
    // Differs from the stored name in case and by a trailing space, and still counts as the same
    // name.
    again->NameEdit->setText(QStringLiteral("втулка "));
    EXPECT_EQ(SaveError(*again), QStringLiteral("Объект с указанными параметрами существует!"));
    // 0 is neither mrOk nor mrCancel, so the form has not been closed.
    EXPECT_EQ(again->result(), 0); // the card stays open with the entries
    EXPECT_EQ(again->NameEdit->text(), QStringLiteral("втулка "));
}

TEST_F(Card, EveryCheckOfTheSaveRefusesWithItsMessage)
{
    // Stored in capitals with a trailing space, so that "abc" below collides only if the
    // comparison ignores both.
    Docs().AddDocument(QStringLiteral("ABC "), QStringLiteral("ТП"), QStringLiteral("Есть"));
    Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    // An empty message stands for a save that must succeed.
    struct Case
    {
        const char *type;
        const char *designation;
        const char *name;
        const char *message;
    };
    // The rows separate the rules. A name of blanks counts as missing. " д-1" collides with Д-1
    // although the name differs, while Д-2 with the existing name Вал is accepted: once a
    // designation is given, the name alone makes no duplicate.
    const Case cases[] = {
        {"ДЕТ", "Д-2", "", "Отсутствует наименование объекта"},
        {"ТП", "ТП-1", "  ", "Отсутствует наименование объекта"},
        {"ТП", "", "Имя", "Отсутствует обозначение документа"},
        {"ТП", "abc", "Имя", "Документ с указанным обозначением существует!"},
        {"ДЕТ", " д-1", "Другое", "Объект с указанными параметрами существует!"},
        {"ДЕТ", "Д-2", "Вал", ""},
        {"ВЕД", "abc", "Имя", ""}, // the designation is unique per type
    };
    for (const Case &c : cases) {
        // A new card per row, because a card that has been opened refuses a second open and a
        // successful save ends it.
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
        // The type has to be marked before the designation is filled in, since marking a type
        // resets that field.
        card->MarkTypeNode(TypeNode(*card, QString::fromUtf8(c.type)));
        card->DesignationEdit->setText(QString::fromUtf8(c.designation));
        card->NameEdit->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(SaveError(*card), QString::fromUtf8(c.message)) << c.type << " " << c.designation;
        // A refused save leaves the result at 0, a successful one sets mrOk.
        EXPECT_EQ(card->result(), c.message[0] ? 0 : int(mrOk));
    }
}

TEST_F(Card, AnAutomaticDesignationComesFromTheDatabaseAndUntickingRestoresTheOpenedOne)
{
    // Gives the automatic numbering a predecessor: after А-3 the card must propose А-4.
    Docs().AddDocument(QStringLiteral("А-3"), QStringLiteral("DOC_A"), QStringLiteral("Акт"));
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
    card->MarkTypeNode(TypeNode(*card, QStringLiteral("DOC_A")));
    EXPECT_TRUE(card->AutoIdCheck->isChecked());
    // While the designation is automatic the field is locked against typing.
    EXPECT_FALSE(card->DesignationEdit->isEnabled());
    EXPECT_EQ(card->DesignationEdit->text(), QStringLiteral("А-4"));
    // The unit applies to objects, so choosing a document type hides it.
    EXPECT_TRUE(card->UnitCombo->isHidden());

    // setChecked does not emit clicked, so the click handler has to be called by hand afterwards.
    card->AutoIdCheck->setChecked(false);
    card->AutoIdCheckClick();
    EXPECT_TRUE(card->DesignationEdit->isEnabled());
    EXPECT_EQ(card->DesignationEdit->text(), QString()); // what the card was opened with

    // Marking a type without automatic designation drops what was typed.
    card->DesignationEdit->setText(QStringLiteral("набрано"));
    card->MarkTypeNode(TypeNode(*card, QStringLiteral("ТП")));
    EXPECT_EQ(card->DesignationEdit->text(), QString());
    EXPECT_FALSE(card->AutoIdCheck->isChecked());
}

TEST_F(Card, EditingADocumentHoldsTheLockKeepsTheTypeAndReleasesTheLockOnOkAndOnCancel)
{
    const qint64 key = Docs().AddDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"), QStringLiteral("Старое"));
    {
        // Each block lets its card go before the next one opens the same document.
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, key));
        EXPECT_EQ(LockRows("DOC_EDIT", key), 1);
        EXPECT_EQ(card->DesignationEdit->text(), QStringLiteral("ТП-1"));
        // Edit mode still lists the full tree of eight nodes; the restriction lies in the marks,
        // not in the contents.
        EXPECT_EQ(TreeLines(*card).size(), 8);
        // Only the item's own type offers a mark, and it cannot be moved.
        TZelTLCheckType check = ctNone;
        // The tree's event handlers are called directly, with the arguments the tree would pass,
        // so no painting or mouse input is needed.
        card->TypeTree->OnGetCheckType(card->TypeTree, TypeNode(*card, QStringLiteral("ВЕД")),
                                       card->TypeTree->GetColumns().GetItem(0), check);
        EXPECT_EQ(check, ctNone);
        // Tries to move the mark to another type; the check below shows that it stayed on ТП.
        card->TypeTree->OnSetCheckState(card->TypeTree, TypeNode(*card, QStringLiteral("ВЕД")),
                                        card->TypeTree->GetColumns().GetItem(0), true);
        EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QStringLiteral("ТП"));
        card->NameEdit->setText(QStringLiteral("Новое"));
        EXPECT_EQ(SaveError(*card), QString());
        // Saving an edit must update the same row, not create a second document.
        EXPECT_EQ(card->GetKey(), key);
        // The card is still alive at this point, so the lock was released by the save and not by
        // the destructor.
        EXPECT_EQ(LockRows("DOC_EDIT", key), 0);
        // The card's own data follows the save, so a caller can read the new name from it without
        // another query.
        EXPECT_EQ(card->DocData.DOC_NAME, QStringLiteral("Новое"));
    }
    {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, key));
        EXPECT_EQ(LockRows("DOC_EDIT", key), 1);
        card->CancelButton->click();
        EXPECT_EQ(LockRows("DOC_EDIT", key), 0);
        EXPECT_EQ(card->result(), int(mrCancel));
    }
    {
        // A card that was never shown gives its lock back when freed.
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, key));
        // Neither saved nor cancelled: the destructor is the last place where the lock can be
        // given back.
        card.reset();
        EXPECT_EQ(LockRows("DOC_EDIT", key), 0);
    }
}

TEST_F(Card, EditingAnObjectShowsAndWritesItsUnitPurchaseAndClassifier)
{
    const qint64 key =
        Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("КГ"), 4, QStringLiteral("25"));
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 1, key));
    EXPECT_EQ(LockRows("OBJ_EDIT", key), 1);
    EXPECT_EQ(card->UnitCombo->currentText(), QStringLiteral("кг"));
    EXPECT_EQ(card->PurchaseCombo->currentText(), QStringLiteral("Покупка"));
    // Classifier 25 is at list position 0, so 0 here is a real choice and not an absence of one.
    EXPECT_EQ(card->OkpdCombo->currentIndex(), 0);
    card->UnitCombo->setCurrentText(QStringLiteral("шт"));
    card->PurchaseCombo->setCurrentIndex(0);
    card->DesignationEdit->setText(QStringLiteral("Д-1а"));
    EXPECT_EQ(SaveError(*card), QString());
    // Position 0 of the purchase list must be written as its id 3, not as the position.
    EXPECT_EQ(ReadText(QStringLiteral("select OBJ_ID || '/' || OKEI_ID || '/' || PUR_ID from OBJ where OBJ_UK = %1").arg(key)),
              QStringLiteral("Д-1а/ШТ/3"));
    EXPECT_EQ(LockRows("OBJ_EDIT", key), 0);
}

TEST_F(Card, AnItemAnotherUserHasOpenOrLockedIsNotOpened)
{
    const qint64 doc = Docs().AddDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"), QStringLiteral("Д"));
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1"), QStringLiteral("Вал"), QStringLiteral("ШТ"), 3, QString());
    TZelDBDocument docs2(&Second());
    TZelDBObject objs2(&Second());
    ASSERT_TRUE(docs2.AddOpenMark(QStringLiteral("ТП"), doc));
    {
        TZelDbOperation op(&Second(), TZelTransaction::Writing);
        // Written with plain SQL on the second connection, and committed so that the card's
        // connection can see the row.
        op.Query().SetSQL(QStringLiteral("insert into OBJ_OPEN (MON_ATTACH, OBJ_UK, OT_ID) values (null, %1, 'ДЕТ')").arg(obj));
        op.Query().ExecSQL();
        op.Commit();
    }
    auto card = NewCard();
    EXPECT_FALSE(card->OpenItem(TZelItemKind::Document, 1, doc));
    // The same card is used again: a refused open must leave it able to try another item.
    EXPECT_FALSE(card->OpenItem(TZelItemKind::Object, 1, obj));
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Документ уже открыт!"), QStringLiteral("Объект уже открыт!")}));
    EXPECT_EQ(ui->boxes.value(0).icon, QMessageBox::Warning);
    // The open mark is enough to refuse, and no lock may be left behind by the attempt.
    EXPECT_EQ(LockRows("DOC_EDIT", doc) + LockRows("OBJ_EDIT", obj), 0);

    // A lock another user holds, committed or still in his open transaction, is refused in
    // plain words, never with the engine's text.
    const qint64 other = Docs().AddDocument(QStringLiteral("ТП-2"), QStringLiteral("ТП"), QStringLiteral("Д"));
    ASSERT_TRUE(docs2.Lock(other));
    const qint64 held = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-2"), QStringLiteral("Ось"), QStringLiteral("ШТ"), 3, QString());
    // Left uncommitted until the end of the test. The row is invisible to the card, yet inserting
    // the same key collides with it.
    TZelDbOperation hold(&Second(), TZelTransaction::Writing);
    hold.Query().SetSQL(QStringLiteral("insert into OBJ_EDIT (OBJ_UK) values (%1)").arg(held));
    hold.Query().ExecSQL();
    // Drops the two warnings checked above, so that the indexes below refer to the lock refusals.
    ui->boxes.clear();
    // Kind 2 is a document with a committed lock, kind 1 an object whose lock is still in an open
    // transaction.
    for (const auto &[kind, key] : {std::pair{2, other}, std::pair{1, held}}) {
        auto locked = NewCard();
        EXPECT_FALSE(locked->OpenItem(TZelItemKind(kind), 1, key)) << kind;
        // A refused card must not believe that it holds the lock, or it would later release one
        // that belongs to someone else.
        EXPECT_FALSE(locked->IsLocked());
    }
    // The database names the holder of a document's lock; the object's row is only held, so
    // the refusal says that another user is taking the lock.
    ASSERT_EQ(Boxes().size(), 2);
    // The time the lock was taken reads as the program's other times do.
    static const QRegularExpression refusal(
        QStringLiteral("^Документ редактируется: Петров П\\. П\\., с \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(refusal.match(Boxes().at(0)).hasMatch()) << Boxes().at(0).toStdString();
    EXPECT_EQ(Boxes().at(1), QStringLiteral("Объект уже редактируется! Его сейчас блокирует другой пользователь."));
}

TEST_F(Card, AnOpenThatFailsAfterTheLockReleasesIt)
{
    // The automatic designation runs after the lock was taken; make its procedure fail.
    Run("CREATE EXCEPTION E_TEST_FAIL 'сбой';\n"
        "SET TERM ^ ;\n"
        "ALTER PROCEDURE GET_AUTO_DOC_ID (DT_ID VARCHAR(32)) RETURNS (DOC_ID VARCHAR(150)) AS BEGIN EXCEPTION E_TEST_FAIL; END^\n"
        "SET TERM ; ^\n");
    // (only for an item without a designation: an existing one is never replaced at open)
    const qint64 key = Docs().AddDocument(QString(), QStringLiteral("DOC_A"), QStringLiteral("Акт"));
    auto card = NewCard();
    // The error comes from the database procedure, so the test accepts any exception type and
    // cares about the state afterwards.
    EXPECT_ANY_THROW(card->OpenItem(TZelItemKind::Document, 1, key));
    // Both sides must agree: the card's own flag is cleared, and the row is gone from the table.
    EXPECT_FALSE(card->IsLocked());
    EXPECT_EQ(LockRows("DOC_EDIT", key), 0);
}

TEST_F(Card, EnterSavesAndEscapeCancelsFromTheEditsAndTheTreeAndSpaceMarksATypeInCreateMode)
{
    const qint64 key = Docs().AddDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"), QStringLiteral("Д"));
    // sendEvent delivers the key before it returns, so the result can be checked on the next line.
    auto press = [](QObject *target, int key, const QString &text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &event);
    };
    {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, key));
        press(card->NameEdit, Qt::Key_Escape, QStringLiteral("\x1b"));
        EXPECT_EQ(card->result(), int(mrCancel));
        // Cancelling by key must release the lock just as the button does; the next block relies
        // on it to open the same document.
        EXPECT_EQ(LockRows("DOC_EDIT", key), 0);
    }
    {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, key));
        card->NameEdit->setText(QStringLiteral("Новое"));
        // Enter is pressed in a different field from the one edited, so the save must collect the
        // whole card.
        press(card->DesignationEdit, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(card->result(), int(mrOk));
        EXPECT_EQ(card->DocData.DOC_NAME, QStringLiteral("Новое"));
    }
    {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
        // Space acts on the focused node, so the focus has to be on the wanted type first.
        card->TypeTree->FocusCell(TypeNode(*card, QStringLiteral("DOC_A")), card->TypeTree->GetColumns().GetItem(0), true);
        press(card->TypeTree, Qt::Key_Space, QStringLiteral(" "));
        EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QStringLiteral("DOC_A"));
        card->NameEdit->setText(QStringLiteral("Акт приёмки"));
        press(card->TypeTree, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(card->result(), int(mrOk));
        // The card was opened for an object; the type chosen in the tree decides what is really
        // created.
        EXPECT_EQ(card->GetKind(), TZelItemKind::Document);
        // No document of this type exists in this test, so the numbering starts at 1.
        EXPECT_EQ(card->DocData.DOC_ID, QStringLiteral("А-1"));
    }
}

// An unchanged card writes nothing: the designation an existing document of a type with
// automatic designations has stays, and so do values the lists cannot show.
TEST_F(Card, AnUnchangedCardChangesNothingAndKeepsAnExistingDesignation)
{
    // Makes А-4 the next automatic designation, so replacing А-1 by mistake would show.
    Docs().AddDocument(QStringLiteral("А-3"), QStringLiteral("DOC_A"), QStringLiteral("Акт"));
    const qint64 doc = Docs().AddDocument(QStringLiteral("А-1"), QStringLiteral("DOC_A"), QStringLiteral("Акт 1"));
    // A unit that is not in use, so the combo box has no entry for it and a careless save would
    // overwrite it.
    Run("INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, IS_USED, IS_DEFAULT) VALUES ('М', 'Метр', 0, 0);\n");
    // The trailing space in the designation is deliberate: trimming it on save would count as a
    // change.
    const qint64 obj = Objs().AddObject(QStringLiteral("ДЕТ"), QStringLiteral("Д-1 "), QStringLiteral("Вал"), QStringLiteral("М"), 9,
                                        QStringLiteral("25.1"));
    // The update time is part of the comparison, so even a write of identical values is noticed.
    // Concatenating a null would make the whole text null, hence the coalesce.
    const QString docRow = QStringLiteral("select DOC_ID || '/' || DOC_NAME || '/' || coalesce(DT_UPDATE, 'нет') from DOC where DOC_UK = %1").arg(doc);
    const QString objRow = QStringLiteral("select OBJ_ID || '/' || OBJ_NAME || '/' || OKEI_ID || '/' || PUR_ID || '/' || OKPD_II_ID || '/' || "
                                          "coalesce(DT_UPDATE, 'нет') from OBJ where OBJ_UK = %1").arg(obj);
    const QString docBefore = ReadText(docRow), objBefore = ReadText(objRow);
    for (const auto &[kind, key] : {std::pair{2, doc}, std::pair{1, obj}}) {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind(kind), 1, key));
        // The type numbers its documents automatically, yet the box starts unticked because this
        // document already has a designation.
        EXPECT_FALSE(card->AutoIdCheck->isChecked()) << kind;
        EXPECT_EQ(card->DesignationEdit->text(), kind == 2 ? QStringLiteral("А-1") : QStringLiteral("Д-1 "));
        card->OkButton->click();
        EXPECT_EQ(card->result(), int(mrOk)) << kind;
        // OK without changes still has to give the lock back.
        EXPECT_EQ(LockRows(kind == 2 ? "DOC_EDIT" : "OBJ_EDIT", key), 0);
    }
    EXPECT_EQ(ReadText(docRow), docBefore);
    EXPECT_EQ(ReadText(objRow), objBefore);

    // Asked for, the automatic designation replaces the existing one.
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, doc));
    // click toggles the box and emits clicked, so here the handler runs as it would for the user.
    card->AutoIdCheck->click();
    // Counted on from the highest existing А-3, not from this document's own А-1.
    EXPECT_EQ(card->DesignationEdit->text(), QStringLiteral("А-4"));
    card->OkButton->click();
    EXPECT_EQ(ReadText(QStringLiteral("select DOC_ID from DOC where DOC_UK = %1").arg(doc)), QStringLiteral("А-4"));
}

// Clicked with the mouse, a type's name chooses the type like its radio button does; in edit
// mode the type stays.
TEST_F(Card, AClickOnATypesNameChoosesIt)
{
    const qint64 doc = Docs().AddDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"), QStringLiteral("Д"));
    // Sends a real press and release to the tree, aimed at the text of a node rather than at its
    // radio button.
    auto clickText = [](TZelPrjMgrObjForm &card, TZelBaseNode *node) {
        TZelTreeList &tree = *card.TypeTree;
        TZelHeaderColumnItem *column = tree.GetColumns().GetItem(0);
        // The text starts somewhere inside the cell, after indent and button, so its rectangle is
        // measured instead of assumed.
        const TZelRect text = tree.MeasureCell(node, column, tree.GetCellRect(node, column)).TextRect;
        const QPointF at(text.Left + 4, (text.Top + text.Bottom) / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The last button argument is the state after the event: still held for the press,
            // nothing held for the release. The viewport receives the events because it is what a
            // scroll area's mouse input goes to.
            QMouseEvent event(type, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tree.viewport(), &event);
        }
    };
    {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind::Object, 0, 0));
        card->show();
        // ДЕТ comes last because a new card starts with it marked; in this order each click has to
        // move the mark.
        for (const char *type : {"КК", "DOC_A", "ДЕТ"}) {
            clickText(*card, TypeNode(*card, QString::fromUtf8(type)));
            EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QString::fromUtf8(type));
            EXPECT_EQ(card->UnitCombo->isHidden(), QString::fromUtf8(type) != QStringLiteral("ДЕТ")) << type;
        }
        // A click on a category's name chooses nothing.
        TZelBaseNode *category = TypeNode(*card, QStringLiteral("КК"))->Parent();
        // The mark must stay on ДЕТ, the last type clicked in the loop.
        clickText(*card, category);
        EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QStringLiteral("ДЕТ"));
    }
    auto card = NewCard();
    ASSERT_TRUE(card->OpenItem(TZelItemKind::Document, 1, doc));
    card->show();
    // The same click that worked in create mode must have no effect on an existing document.
    clickText(*card, TypeNode(*card, QStringLiteral("ВЕД")));
    EXPECT_EQ(TZelPrjMgrObjForm::NodeData(card->MarkedNode())->TypeItem->TypeId, QStringLiteral("ТП"));
}

// Shown, the card has the keyboard where the user types first: the designation of an existing
// item (its name when the designation is automatic), the type tree of a new one.
TEST_F(Card, TheKeyboardFocusStartsWhereTheUserTypesFirst)
{
    const qint64 doc = Docs().AddDocument(QStringLiteral("ТП-1"), QStringLiteral("ТП"), QStringLiteral("Д"));
    struct Case
    {
        int kind, mode;
        qint64 key;
        QWidget *TZelPrjMgrObjForm::*expected;
    };
    for (const Case &c : {Case{2, 1, doc, nullptr}, Case{1, 0, 0, nullptr}}) {
        auto card = NewCard();
        ASSERT_TRUE(card->OpenItem(TZelItemKind(c.kind), c.mode, c.key));
        card->show();
        card->activateWindow();
        // Lets the pending show and activation events run before the focus is examined.
        QApplication::processEvents();
        QWidget *expected = c.mode == 1 ? static_cast<QWidget *>(card->DesignationEdit) : card->TypeTree;
        // focusWidget names the child chosen within this window, so the check does not depend on
        // the window being active on the desktop.
        EXPECT_EQ(card->focusWidget(), expected) << c.mode;
        if (c.mode == 1) {
            // Typed at once, the text goes into the designation.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            // End puts the caret behind the existing text and drops any selection, so the letter
            // is appended and ТП-1 becomes ТП-1а.
            QApplication::sendEvent(card->focusWidget(), &key);
            QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("а"));
            QApplication::sendEvent(card->focusWidget(), &a);
            EXPECT_EQ(card->DesignationEdit->text(), QStringLiteral("ТП-1а"));
        }
    }
}
