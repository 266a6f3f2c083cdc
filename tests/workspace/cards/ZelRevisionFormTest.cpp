/*
 * Tests the window that shows a document's versions and revisions, working on the database of the
 * cards fixture and on scripted message boxes. A test makes a document with NewDocument, loads the
 * window by the document key, then reads tree cells, button visibility and the status caption, or
 * asks Docs() for the active file. The answers must be queued in ui->answers before the window
 * activates or cancels, since it asks while that call runs. What a change stored is checked
 * through Docs() or through a window loaded afterwards.
 */
#include "ZelCardsFixture.h"

#include "foundation/ZelLockCaption.h"
#include "plugins/ZelDocCheckedForm.h"
#include "workspace/cards/ZelRevisionForm.h"

#include <QPushButton>

namespace {

// Two kinds of key run through these helpers: the document key names the whole document, and the
// file key names one revision of it.
class Revisions : public TZelCardsTest
{
protected:
    // The caller owns the window. A result other than expected fails the test but does not stop
    // it, and the window is returned either way.
    std::unique_ptr<TZelRevisionForm> Load(qint64 key, bool expected = true)
    {
        std::unique_ptr<TZelRevisionForm> form(TZelRibbonForm::Create<TZelRevisionForm>());
        EXPECT_EQ(form->LoadRevisions(TZelItemKind::Document, key), expected);
        return form;
    }
    // Version nodes and the revision nodes under them come out in one flat list. With one revision
    // per version, the even indexes are versions and the odd ones revisions.
    static QStringList Rows(const TZelRevisionForm &form, int tag)
    {
        QStringList rows;
        for (TZelBaseNode *n = form.RevTree->GetFirstNode(); n; n = form.RevTree->GetNextNode(n))
            rows << form.CellText(n, tag);
        return rows;
    }
    QString Numbers(qint64 file) const
    {
        // Both numbers start at -1, so a lookup that fills in nothing gives "-1.-1", which matches
        // no expected text.
        int v = -1, r = -1;
        Docs().GetFileVersion(file, v, r);
        return QStringLiteral("%1.%2").arg(v).arg(r);
    }
    // Activates the revision of that file through the window; the window's result.
    int Activate(qint64 key, qint64 file)
    {
        auto form = Load(key);
        // ActivateRevision takes no argument: the mark set here is what chooses the file.
        form->SetMarked(form->FindRevisionNode(file));
        form->ActivateRevision();
        // The result stays 0 when the activation is stopped and is mrOk when it went through.
        return form->result();
    }
};

} // namespace

TEST_F(Revisions, AFirstRevisionNeverActivatedCanBeActivatedOnly)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &file);
    auto form = Load(key);
    EXPECT_FALSE(form->ActivateButton->isHidden());
    EXPECT_TRUE(form->DeactivateButton->isHidden());
    EXPECT_EQ(TZelRevisionForm::NodeData(form->GetMarkedNode())->FileUK, file);
    EXPECT_EQ(Rows(*form, 0), (QStringList{QStringLiteral("Версия: 0"), QStringLiteral("Редакция: 0.0")}));
    EXPECT_EQ(Rows(*form, 2).value(1), QStringLiteral("Иванов И. И."));
    EXPECT_EQ(form->StatusCaption->CaptionType(), lcYellow);
    EXPECT_EQ(form->StatusCaption->Caption(),
              QStringLiteral("ТП-1 Документ ТП-1, Статус документа = \"В разработке\", Актуальная версия: 0.0"));
    EXPECT_EQ(form->RevTree->GetColumns().GetItem(7)->Lines().value(0), QStringLiteral("Заменено на"));

    // Objects have no revisions.
    std::unique_ptr<TZelRevisionForm> object(TZelRibbonForm::Create<TZelRevisionForm>());
    // The key is that of a real document, so it is the kind alone that makes the load fail and
    // hides the button.
    EXPECT_FALSE(object->LoadRevisions(TZelItemKind::Object, key));
    EXPECT_TRUE(object->ActivateButton->isHidden());
}

TEST_F(Revisions, ActivationNumbersNewVersionsAndTheTreeTellsWhatReplacedWhat)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &first);
    // Yes answers the question and Ok closes the notice with the new number, so the question is
    // box 0 and the notice box 1.
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    EXPECT_EQ(Activate(key, first), int(mrOk));
    EXPECT_EQ(Boxes().value(1), QStringLiteral("Активирована версия: 1.0"));
    EXPECT_EQ(ui->boxes.value(0).text, QStringLiteral("Внимание! Будет создана новая версия с редакцией 0!\nПродолжить?"));
    // Activation does not renumber the file it was given. It makes a new one, which is why 0.0 is
    // still in the tree further down and the next activation starts from v1.
    const qint64 v1 = Docs().GetActiveFile(key);
    EXPECT_EQ(Numbers(v1), QStringLiteral("1.0"));

    // The actual version activated again becomes 2.0 and replaces it.
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    EXPECT_EQ(Activate(key, v1), int(mrOk));
    const qint64 v2 = Docs().GetActiveFile(key);
    EXPECT_EQ(Numbers(v2), QStringLiteral("2.0"));

    auto form = Load(key);
    EXPECT_EQ(form->StatusCaption->CaptionType(), lcGreen);
    EXPECT_TRUE(form->StatusCaption->font().bold());
    EXPECT_FALSE(form->DeactivateButton->isHidden());
    EXPECT_EQ(Rows(*form, 0), (QStringList{QStringLiteral("Версия: 0"), QStringLiteral("Редакция: 0.0"), QStringLiteral("Версия: 1"),
                                           QStringLiteral("Редакция: 1.0"), QStringLiteral("Версия: 2"), QStringLiteral("Редакция: 2.0")}));
    EXPECT_EQ(Rows(*form, 1).value(5), QStringLiteral("Введен в действие"));
    // Index 3 is revision 1.0, the only one with a successor. Revision 0.0 was never in force
    // itself, and 2.0 still is.
    EXPECT_EQ(Rows(*form, 7), (QStringList{QString(), QString(), QString(), QStringLiteral("Заменено на 2.0"), QString(), QString()}));
    // Columns 5 and 6 are both filled for the replaced 1.0, while column 6 is still empty for 2.0,
    // whose time has not ended.
    EXPECT_FALSE(Rows(*form, 5).value(3).isEmpty());
    EXPECT_FALSE(Rows(*form, 6).value(3).isEmpty());
    EXPECT_TRUE(Rows(*form, 6).value(5).isEmpty());

    // Deactivating ends 2.0 without a successor.
    ui->boxes.clear();
    // The boxes of the two activations were cleared first, because the whole list is compared
    // below.
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    form->CancelVersion();
    EXPECT_EQ(form->result(), int(mrOk));
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Перевести состояние в \"Архив\"?"), QStringLiteral("Актуальная версия: 2.0 отменена!")}));
    auto after = Load(key);
    EXPECT_EQ(after->StatusCaption->CaptionType(), lcRed);
    EXPECT_EQ(Rows(*after, 7).value(5), QStringLiteral("Отменено пользователем"));
    EXPECT_TRUE(after->DeactivateButton->isHidden());
}

TEST_F(Revisions, NoAnswerAndTypeFlagsStopActivationAndDeactivation)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("ВЕД"), QStringLiteral("В-1"), &first);
    // One answer is enough here: after No there is no second box.
    ui->answers = {QMessageBox::No};
    EXPECT_EQ(Activate(key, first), 0);
    EXPECT_EQ(Docs().GetActiveFile(key), 0);
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    // The same file goes through on Yes, which shows that only the answer stopped it before.
    EXPECT_EQ(Activate(key, first), int(mrOk));
    // The type may neither be cancelled nor activated again while a version is active.
    auto form = Load(key);
    EXPECT_TRUE(form->DeactivateButton->isHidden());
    EXPECT_TRUE(form->ActivateButton->isHidden());
}

TEST_F(Revisions, TheMarkMovesOnlyToAnotherRevisionAndCannotBeSwitchedOff)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &first);
    TZelDocCore doc;
    ASSERT_TRUE(Docs().LoadDocument(QStringLiteral("ТП"), doc, first));
    qint64 second = 0;
    // The content of the first file is saved again under the same document key, and second
    // receives the key of the added revision.
    ASSERT_TRUE(Docs().SaveRevision(second, doc, QStringLiteral("правка"), key));
    auto form = Load(key);
    TZelHeaderColumnItem *main = form->RevTree->GetColumns().GetItem(0);
    TZelBaseNode *marked = form->GetMarkedNode();
    EXPECT_EQ(TZelRevisionForm::NodeData(marked)->FileUK, second); // the current file is the last one
    // Calls the tree's handler directly, as a click that takes the mark off would. The mark must
    // stay, so that one revision is marked for the buttons to act on.
    form->RevTree->OnSetCheckState(form->RevTree, marked, main, false);
    EXPECT_EQ(form->GetMarkedNode(), marked);
    form->RevTree->OnSetCheckState(form->RevTree, form->FindRevisionNode(first), main, true);
    EXPECT_EQ(TZelRevisionForm::NodeData(form->GetMarkedNode())->FileUK, first);
    // A version node offers no mark.
    TZelTLCheckType check = ctRadioButton;
    // check starts as ctRadioButton, so ctNone can only have come from the handler.
    form->RevTree->OnGetCheckType(form->RevTree, form->RevTree->GetFirstNode(), main, check);
    EXPECT_EQ(check, ctNone);
}

TEST_F(Revisions, TheDocumentCheckVetoesOnLinesAndOnFailureAndTheActivationHookGetsTheNewFile)
{
    LoadSamplePlugin();
    int checkWindows = 0;
    // Runs in place of each dialog: it counts the check windows and returns 0, which closes them
    // as cancelled.
    ui->onExec = [&](QDialog *dialog) {
        checkWindows += dynamic_cast<TZelDocCheckedForm *>(dialog) ? 1 : 0;
        return 0;
    };
    qint64 faultyFile = 0, throwingFile = 0, cleanFile = 0;
    // The last argument steers the plugin's check: 7 makes it report lines, 13 makes it throw, and
    // the default lets the document pass.
    const qint64 faulty = NewDocument(QStringLiteral("DOC_A"), QStringLiteral("А-7"), &faultyFile, 7);
    const qint64 throwing = NewDocument(QStringLiteral("DOC_A"), QStringLiteral("А-13"), &throwingFile, 13);
    const qint64 clean = NewDocument(QStringLiteral("DOC_A"), QStringLiteral("А-1"), &cleanFile);

    // The check comes before the question, so a veto leaves no box, no active file and a result of
    // 0.
    EXPECT_EQ(Activate(faulty, faultyFile), 0);
    EXPECT_EQ(checkWindows, 1);
    EXPECT_TRUE(ui->boxes.isEmpty()); // no question asked
    EXPECT_EQ(Docs().GetActiveFile(faulty), 0);

    EXPECT_THROW(Activate(throwing, throwingFile), TZelException);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Docs().GetActiveFile(throwing), 0);

    // Empties the log so that the lines compared below belong to this activation alone.
    kernel->LogForm()->TextArea()->clear();
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    EXPECT_EQ(Activate(clean, cleanFile), int(mrOk));
    const qint64 newFile = Docs().GetActiveFile(clean);
    ASSERT_NE(newFile, 0);
    // The check gets the file the user marked, and the hook after activation gets the new file
    // made from it.
    EXPECT_EQ(PluginLog(), (QStringList{QStringLiteral("DOCCHECK DOC_A %1 %2 2 int64 doc").arg(clean).arg(cleanFile),
                                        QStringLiteral("DOCACTIVE DOC_A %1 %2 2 int64 doc").arg(clean).arg(newFile)}));
}

// Every cell of the window reads whole at its default size: long descriptions, the author, the
// dates and "Отменено пользователем" are not cut by their columns.
TEST_F(Revisions, EveryColumnShowsItsTextsWhole)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("ТП"), QStringLiteral("ТП-1"), &first);
    ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
    ASSERT_EQ(Activate(key, first), int(mrOk));
    // Puts a long description on revision 0.0 directly in the table, so that the description
    // column has something wide to show.
    Run("UPDATE DOC_FILES SET REV_DESC = 'Добавлена технологическая операция фрезерования' WHERE VERSION = 0;\n");
    {
        // The inner block destroys the window that cancels before the measured one is loaded.
        auto form = Load(key);
        ui->answers = {QMessageBox::Yes, QMessageBox::Ok};
        form->CancelVersion();
    }
    auto form = Load(key);
    EXPECT_EQ(Rows(*form, 7).value(3), QStringLiteral("Отменено пользователем"));
    TZelTreeList *tree = form->RevTree;
    const QFontMetrics metrics(tree->font());
    TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TZelHeaderColumnItem *column = columns.GetItem(i);
        for (TZelBaseNode *n = tree->GetFirstNode(); n; n = tree->GetNextNode(n)) {
            const QString text = tree->CellText(n, column);
            const TZelTLCellLayout cell = tree->MeasureCell(n, column, tree->GetCellRect(n, column));
            // The text must leave two pixels free: in a text rectangle 100 pixels wide it may take
            // up to 98.
            EXPECT_LE(metrics.horizontalAdvance(text), cell.TextRect.Width() - 2)
                << column->Name().toStdString() << ": " << text.toStdString();
        }
    }
    // A look at the window as a user gets it (ZEL_SHOTS=<folder>).
    if (const QString shots = qEnvironmentVariable("ZEL_SHOTS"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/revisions.png"));
}
