/*
 * Runs the blanks window against a test database and checks that three views of an action agree:
 * the message boxes shown, the rows of the list and the rows of the BLANK table. The fixture
 * stores two blanks and opens the window over them. A test then queues file names and answers in
 * ui, calls an action of the window and compares ui->boxes, Rows() and Stored(). The queues must
 * be filled before the action, because its dialogs take their replies from them. Much of the
 * checking turns on letter case: the window finds an id in any case, while an update in the
 * database needs the exact spelling.
 */
#include "ZelDataFixture.h"

#include "data/ZelDBBlank.h"
#include "data/ZelOrvaAdmin.h"
#include "document/ZelBlank.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelTrees.h"
#include "support/ZelSmallFileSystem.h"
#include "support/ZelTestFiles.h"

#include <QToolButton>

namespace {

// Goes through the program's own writer, so the same three values give the same bytes. The save
// test relies on this when it rebuilds the expected file instead of keeping a copy.
QByteArray blankXml(const QString &id, const QString &caption, int version)
{
    TZelBlank blank;
    blank.SetID(id);
    blank.SetCaption(caption);
    blank.SetVersion(version);
    return blank.SaveToXml();
}

// The window over a database holding two blanks, with the main window holding the five
// commands and fixture blank files in a folder of the test.
class BlanksWindow : public TZelDataKernelTest
{
protected:
    // The order matters: the commands must exist before the window is created, since its buttons
    // take their texts from them, and the blanks must be stored before ReloadBlanks reads them.
    // The text of a command is its name from character 13 on, so ActOrvaBlanksAdd becomes "Add".
    void SetUp() override
    {
        TZelDataKernelTest::SetUp();
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        for (const char *name : {"ActOrvaBlanksReload", "ActOrvaBlanksSave", "ActOrvaBlanksAdd", "ActOrvaBlanksReplace",
                                 "ActOrvaBlanksDelete"})
            main->AddAction(QLatin1String(name), QString::fromLatin1(name).mid(13), QString(), QString());
        Store(blankXml(QStringLiteral("ТК-1"), QStringLiteral("Титульный лист"), 3));
        Store(blankXml(QStringLiteral("МК-1"), QStringLiteral("Маршрутная карта"), 1));
        form.reset(TZelRibbonForm::Create<TZelOrvaBlanksForm>(main.get()));
        form->ReloadBlanks();
    }
    // Releases in the reverse order of SetUp. The window was created with main as its owner, so it
    // has to go while main still exists, and both go before the base fixture is taken down.
    void TearDown() override
    {
        form.reset();
        main.reset();
        TZelDataKernelTest::TearDown();
    }
    // Writes past the window, so the list does not show the blank until the next ReloadBlanks.
    void Store(const QByteArray &xml) const
    {
        TZelDBBlank(Conn()).StoreBlank(TZelDBBlank::FromXml(xml));
    }
    // Returns the full path, ready to be queued in ui->files. The local QFile closes when the
    // method returns, so the bytes are on disk before the window opens the file.
    QString File(const QString &name, const QByteArray &bytes) const
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Gives "id version" for each node in the order of the list, for example "ТК-1 3". It reads
    // the records the window holds, not the database, so a stale row stays visible here.
    QStringList Rows() const
    {
        QStringList rows;
        TZelCustomTreeList *list = form->Blank();
        for (int i = 0; i < list->GetCount(); ++i) {
            const TZelOrvaBlankRec *rec = TZelOrvaBlanksForm::Rec(list->GetNode(i));
            rows << rec->BnkId + QLatin1Char(' ') + QString::number(rec->Version);
        }
        return rows;
    }
    // Reads the table directly, independent of the window, and joins the rows with commas. The
    // order is that of the database, where a capital letter sorts before a small one: "ТК-5" comes
    // before "тк-1". An empty table gives an empty string.
    QString Stored() const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select BNK_ID, BNK_VERSION from BLANK order by BNK_ID"));
        op.Query().Open();
        QStringList rows;
        for (; !op.Query().Eof(); op.Query().Next())
            rows << op.Query().Fields(0).AsString() + QLatin1Char(' ') + op.Query().Fields(1).AsString();
        return rows.join(QLatin1Char(','));
    }
    QString Focused() const
    {
        const TZelOrvaBlankRec *rec = TZelOrvaBlanksForm::Rec(form->Blank()->FocusedNode());
        return rec ? rec->BnkId : QStringLiteral("<none>");
    }
    // The id may be in any letter case, as FindBlankNode ignores it. For an id that is not listed
    // a null node is passed on.
    void Focus(const QString &id) { form->Blank()->SetFocusedNode(form->FindBlankNode(id)); }

    QTemporaryDir files;
    std::unique_ptr<TZelRibbonMainForm> main;
    // Declared after main, so that it is destroyed first even where TearDown did not release it.
    std::unique_ptr<TZelOrvaBlanksForm> form;
};

} // namespace

// The rows come by caption, "Маршрутная карта" before "Титульный лист", although the blanks were
// stored the other way round.
TEST_F(BlanksWindow, ReloadListsTheBlanksByNameWithWhatTheServerDerived)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бланки"));
    EXPECT_EQ(form->Blank()->objectName(), QStringLiteral("Blank"));
    EXPECT_EQ(form->Blank()->GetColumns().Count(), 6);
    EXPECT_EQ(form->AddButton()->text(), QStringLiteral("Add"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("МК-1 1"), QStringLiteral("ТК-1 3")}));
    // The small letters are deliberate: the stored id is "ТК-1", and the search must still find
    // it. The result is dereferenced at once, so a search that respected case would crash the test
    // instead of failing it.
    const TZelOrvaBlankRec &rec = *TZelOrvaBlanksForm::Rec(form->FindBlankNode(QStringLiteral("тк-1")));
    EXPECT_EQ(rec.BnkName, QStringLiteral("Титульный лист"));
    EXPECT_EQ(rec.Hash.size(), 32);
    // The list carries the hash but not the text of the file, which is left out of the record when
    // the list is loaded.
    EXPECT_TRUE(rec.FileText.isEmpty());
    EXPECT_EQ(TZelOrvaBlanksForm::CellText(rec, 3), QStringLiteral("3"));
    EXPECT_EQ(TZelOrvaBlanksForm::CellText(rec, 4), rec.Updated.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    EXPECT_EQ(form->FindBlankNode(QStringLiteral("НЕТ")), nullptr);
}

TEST_F(BlanksWindow, AddingANewBlankAddsAndFocusesItsRow)
{
    ui->files.push_back(File(QStringLiteral("new.xml"), blankXml(QStringLiteral("ОК-2"), QStringLiteral("Операционная"), 2)));
    form->AddBlank();
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ОК-2 2,ТК-1 3"));
    // The new row goes to the end and is not sorted in: by caption "Операционная" would stand
    // before "Титульный лист". A reload would be needed to put it in its place.
    EXPECT_EQ(Rows().last(), QStringLiteral("ОК-2 2"));
    EXPECT_EQ(Focused(), QStringLiteral("ОК-2"));
    EXPECT_EQ(ui->lastFilter, QStringLiteral("XML document (*.xml)"));
}

// The same file is offered twice, first with No and then with Yes. It is queued again for the
// second run because each run of the dialog uses up one name. The boxes are not cleared between
// the runs, so the count goes from 1 to 2.
TEST_F(BlanksWindow, AddingAStoredIdAsksAndWritesOnlyOnYes)
{
    const QString file = File(QStringLiteral("tk.xml"), blankXml(QStringLiteral("ТК-1"), QStringLiteral("Титульный лист"), 4));
    ui->files.push_back(file);
    ui->answers.push_back(QMessageBox::No);
    form->AddBlank();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Указанный бланк уже добавлен! Обновить?"));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("МК-1 1"), QStringLiteral("ТК-1 3")}));

    ui->files.push_back(file);
    ui->answers.push_back(QMessageBox::Yes);
    form->AddBlank();
    EXPECT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 4"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("МК-1 1"), QStringLiteral("ТК-1 4")}));
    EXPECT_EQ(Focused(), QStringLiteral("ТК-1"));
}

// The row is found as "ТК-1", and the update must look for that spelling while writing "тк-1" as
// the new id. Searching by the id from the file would match no record and add a second, critical
// box.
TEST_F(BlanksWindow, AddingAnIdStoredInOtherLetterCaseUpdatesTheRowFound)
{
    ui->files.push_back(File(QStringLiteral("tk.xml"), blankXml(QStringLiteral("тк-1"), QStringLiteral("Титул"), 5)));
    ui->answers.push_back(QMessageBox::Yes);
    form->AddBlank();
    EXPECT_EQ(ui->boxes.size(), 1); // the question, nothing else
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,тк-1 5"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("МК-1 1"), QStringLiteral("тк-1 5")}));
}

TEST_F(BlanksWindow, AnUpdateThatFindsNoRowSaysSoAndKeepsTheListRecord)
{
    // Another user gave the stored blank a file whose id differs in letter case: the list's
    // row names an id the database no longer has.
    {
        TZelDbOperation op(Conn(), TZelTransaction::Writing);
        // The second argument is the id to look for, the third the blank that takes its place.
        // This changes "ТК-1 3" into "тк-1 7" in the table while the list keeps "ТК-1 3".
        TZelDBBlank::OpenUpdate(op.Query(), QStringLiteral("ТК-1"),
                                TZelDBBlank::FromXml(blankXml(QStringLiteral("тк-1"), QStringLiteral("Титул"), 7)));
        op.Query().Close();
        op.Commit();
    }
    ui->files.push_back(File(QStringLiteral("tk.xml"), blankXml(QStringLiteral("ТК-1"), QStringLiteral("Титул"), 8)));
    ui->answers.push_back(QMessageBox::Yes);
    form->AddBlank();
    // The first box is the question, asked because the list still has the row. The second reports
    // that the update for "ТК-1" matched nothing, since the table now holds "тк-1".
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(ui->boxes[1].text.contains(QStringLiteral("Ничего не записано"))) << ui->boxes[1].text.toStdString();
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,тк-1 7"));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("МК-1 1"), QStringLiteral("ТК-1 3")}));

    // The same for a replace of that stale row.
    Focus(QStringLiteral("ТК-1"));
    // No answer is queued: a replace does not ask first, so exactly one more box, the error, is
    // expected.
    ui->files.push_back(File(QStringLiteral("tk2.xml"), blankXml(QStringLiteral("ТК-1"), QStringLiteral("Титул"), 9)));
    form->ReplaceBlank();
    ASSERT_EQ(ui->boxes.size(), 3);
    EXPECT_TRUE(ui->boxes[2].text.contains(QStringLiteral("Ничего не записано")));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,тк-1 7"));
    EXPECT_EQ(Rows().last(), QStringLiteral("ТК-1 3"));
}

// Three replaces run on one selected row, each starting from what the previous one left. An id
// equal but for letter case counts as the same blank, an unused id changes the type of the blank,
// and an id held by another row is refused.
TEST_F(BlanksWindow, ReplacingTakesTheSameBlankOrANewIdAndRefusesAnotherStoredOne)
{
    Focus(QStringLiteral("ТК-1"));
    ui->files.push_back(File(QStringLiteral("a.xml"), blankXml(QStringLiteral("тк-1"), QStringLiteral("Титул"), 6)));
    form->ReplaceBlank();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,тк-1 6"));

    // A new id: the selected row carries it, and the message names old and new.
    ui->files.push_back(File(QStringLiteral("b.xml"), blankXml(QStringLiteral("ТК-2"), QStringLiteral("Новый титул"), 1)));
    form->ReplaceBlank();
    ASSERT_EQ(ui->boxes.size(), 2);
    // The old half shows version 6 and "Титул" from the first replace, not the values of SetUp, so
    // the message must be built from the refreshed record and before the new values overwrite it.
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("Тип бланка изменен:\r\n\"тк-1\r\nТитул\r\n6\" ->\r\n\"ТК-2\r\nНовый титул\r\n1\"!"));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-2 1"));
    EXPECT_EQ(Focused(), QStringLiteral("ТК-2"));

    // The id of another stored blank: refused, nothing written.
    ui->files.push_back(File(QStringLiteral("c.xml"), blankXml(QStringLiteral("мк-1"), QStringLiteral("Карта"), 9)));
    // "мк-1" is compared without regard to case and so collides with the stored "МК-1". An exact
    // comparison would take it for a new id and let two blanks differ only in case.
    form->ReplaceBlank();
    ASSERT_EQ(ui->boxes.size(), 3);
    EXPECT_EQ(ui->boxes[2].text, QStringLiteral("Используются разные типы бланков!\r\nДействие отменено!"));
    EXPECT_EQ(ui->boxes[2].icon, QMessageBox::Critical);
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-2 1"));
}

// The three files fail in different ways: XML that breaks off, sound XML with a foreign root, and
// no bytes at all. Each must give exactly one critical box, and the table is compared once after
// all of them.
TEST_F(BlanksWindow, UnreadableFilesAreShownAndWriteNothing)
{
    struct Case { const char *name; QByteArray bytes; };
    for (const Case &c : {Case{"broken.xml", QByteArray("<Blank><oops")}, Case{"other.xml", QByteArray("<Other/>")},
                          Case{"empty.xml", QByteArray()}}) {
        ui->boxes.clear();
        ui->files.push_back(File(QString::fromLatin1(c.name), c.bytes));
        form->AddBlank();
        ASSERT_EQ(ui->boxes.size(), 1) << c.name;
        EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical) << c.name;
    }
    // A folder is not a blank file.
    ui->boxes.clear();
    ui->files.push_back(files.path());
    form->AddBlank();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3"));
    // Cancelling the dialog does nothing.
    ui->boxes.clear();
    // Nothing is queued in ui->files, which stands for a cancelled dialog. The boxes were cleared
    // just before, so any message would be seen.
    form->AddBlank();
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// The expected bytes are built anew from the same id, caption and version as in SetUp, so the
// saved file must match the stored one to the byte.
TEST_F(BlanksWindow, SaveWritesTheStoredFileUnchanged)
{
    Focus(QStringLiteral("МК-1"));
    const QString target = files.filePath(QStringLiteral("out.xml"));
    ui->files.push_back(target);
    form->SaveBlankFile();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), blankXml(QStringLiteral("МК-1"), QStringLiteral("Маршрутная карта"), 1));
}

// The button's save over a file that cannot be written keeps that file and says why in Russian.
TEST_F(BlanksWindow, SaveThatCannotWriteKeepsTheOldFileAndSaysWhy)
{
    const struct
    {
        bool full;
        const char *cause;
    } cases[] = {{true, "на диске нет места"}, {false, "файловая система доступна только для чтения"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cause);
        TZelSmallFileSystem fs;
        QString reason;
        // Where the small file system cannot be mounted the test is skipped with the reason, not
        // failed. The skip leaves the whole test, not just this case.
        if (!fs.Mount(64, reason))
            GTEST_SKIP() << reason.toStdString();
        const QString target = fs.Path(QStringLiteral("бланк.xml"));
        const QByteArray old = QByteArray("<old blank/>\n").repeated(100);
        // The old file must be written before the disk is filled or made read-only, as afterwards
        // this write would fail too.
        ZelWriteTestFile(target, old);
        ASSERT_TRUE(c.full ? fs.Fill() : fs.MakeReadOnly());
        Focus(QStringLiteral("МК-1"));
        ui->boxes.clear();
        ui->files.push_back(target);
        // Clicks the button instead of calling SaveBlankFile, so the way from the button through
        // its command to the message box is covered as well.
        form->SaveButton()->click();
        ASSERT_EQ(ui->boxes.size(), 1);
        EXPECT_EQ(ui->boxes.first().text,
                  QStringLiteral("Не удалось записать файл \"%1\": %2!").arg(target, QString::fromUtf8(c.cause)));
        EXPECT_EQ(ZelReadTestFile(target), old);
    }
}

TEST_F(BlanksWindow, DeletingAsksAndFocusesTheNeighbour)
{
    Focus(QStringLiteral("МК-1"));
    ui->answers.push_back(QMessageBox::No);
    form->DeleteBlank();
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Удалить запись \"Маршрутная карта\"?"));
    EXPECT_EQ(Rows().size(), 2);
    ui->answers.push_back(QMessageBox::Yes);
    form->DeleteBlank();
    EXPECT_EQ(Stored(), QStringLiteral("ТК-1 3"));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("ТК-1 3")});
    // The focus has to move to the remaining row, because the next DeleteBlank acts on it without
    // another call of Focus.
    EXPECT_EQ(Focused(), QStringLiteral("ТК-1"));
    ui->answers.push_back(QMessageBox::Yes);
    form->DeleteBlank();
    EXPECT_TRUE(Rows().isEmpty());
    // After the last row there is no neighbour, and the focus must be null, not a node that has
    // been deleted.
    EXPECT_EQ(form->Blank()->FocusedNode(), nullptr);
    EXPECT_EQ(Stored(), QString());
}

TEST_F(BlanksWindow, ClosingAndReopeningKeepsTheBoundsAndColumnWidths)
{
    ASSERT_NE(kernel->Config(), nullptr);
    form->setGeometry(40, 50, 640, 420);
    form->Blank()->GetColumns().GetItem(1)->SetWidth(321);
    // Closing writes the bounds and widths, and creating the next window reads them. The old one
    // must therefore be gone first, or there would be nothing new to read. The test needs the
    // configuration checked above.
    form.reset();
    form.reset(TZelRibbonForm::Create<TZelOrvaBlanksForm>(main.get()));
    EXPECT_EQ(form->Blank()->GetColumns().GetItem(1)->Width(), 321);
    EXPECT_EQ(form->size(), QSize(640, 420));
}

// The main window gets four of the five commands, without Delete. The button then has no text but
// stays enabled, so the click does reach it.
TEST_F(BlanksWindow, AButtonWithoutItsCommandDoesNothing)
{
    form.reset();
    main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
    for (const char *name : {"ActOrvaBlanksReload", "ActOrvaBlanksSave", "ActOrvaBlanksAdd", "ActOrvaBlanksReplace"})
        main->AddAction(QLatin1String(name), QString::fromLatin1(name).mid(13), QString(), QString());
    std::unique_ptr<TZelOrvaBlanksForm> other(TZelRibbonForm::Create<TZelOrvaBlanksForm>(main.get()));
    EXPECT_TRUE(other->DeleteButton()->text().isEmpty());
    EXPECT_TRUE(other->DeleteButton()->isEnabled());
    other->ReloadBlanks();
    other->Blank()->SetFocusedNode(other->Blank()->GetFirstNode());
    // A Yes is ready, so a deletion that started by mistake would run through and show up in
    // Stored() instead of stopping at the question.
    ui->answers.push_back(QMessageBox::Yes);
    other->DeleteButton()->click();
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3"));
}

TEST_F(BlanksWindow, TheKernelsCommandShowsTheWindowModallyOwnedByTheMainWindow)
{
    kernel->Hooks.ShowBlanksForm = ZelOrvaShowBlanksForm;
    QObject *owner = nullptr;
    bool shown = false;
    // Takes the place of the modal loop, which would otherwise wait for a user. The type and the
    // parent are noted here, while the dialog is certain to exist, and compared after the call.
    ui->onExec = [&](QDialog *dialog) {
        shown = qobject_cast<TZelOrvaBlanksForm *>(dialog) != nullptr;
        owner = dialog->parent();
        return 0;
    };
    kernel->ShowBlanksForm();
    EXPECT_TRUE(shown);
    EXPECT_EQ(owner, main.get());
}

namespace {

// A blank as another tool may write it: CR LF line ends, a comment before the root, single
// quotes, another order of the properties and character references.
const QByteArray kForeignBlank =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- written by hand -->\r\n<Blank>\r\n <Properties>\r\n"
    "  <Caption Value='Карта &#x434;&#x435;тали &amp; &quot;эскизы&quot;'/>\r\n  <Version Value='7'/>\r\n"
    "  <ID Value='&#x422;К-5'/>\r\n </Properties>\r\n <Sections/>\r\n</Blank>\r\n";

} // namespace

// The file is read and written again before it is stored, so the table holds the program's own
// form of it and not the original bytes. The hash in the table, in the list and in a blank loaded
// from the table must all equal the one computed from the file.
TEST_F(BlanksWindow, AForeignBlankIsStoredInTheProgramsFormWithTheHashItComputes)
{
    TZelBlank expected;
    expected.LoadFromXml(kForeignBlank);
    ASSERT_EQ(expected.ID(), QStringLiteral("ТК-5"));
    const auto storedFile = [&](const char *column) {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select %1 from BLANK where BNK_ID = 'ТК-5'").arg(QLatin1String(column)));
        op.Query().Open();
        // A missing row gives empty bytes, so the comparisons below fail normally instead of
        // reading a field that is not there.
        return op.Query().Eof() ? QByteArray() : op.Query().Fields(0).AsBytes();
    };
    ui->files.push_back(File(QStringLiteral("foreign.xml"), kForeignBlank));
    form->AddBlank();
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3,ТК-5 7"));
    EXPECT_EQ(QString::fromUtf8(storedFile("BNK_HSH")), expected.Hash());
    EXPECT_EQ(storedFile("BNK_FILE"), expected.SaveToXml());
    EXPECT_EQ(QString::fromUtf8(storedFile("BNK_NAME")), QStringLiteral("Карта детали & \"эскизы\""));
    EXPECT_EQ(TZelOrvaBlanksForm::Rec(form->FindBlankNode(QStringLiteral("ТК-5")))->Hash, expected.Hash());
    // A document that takes the stored blank gets the hash the database holds.
    TZelBlank taken;
    ASSERT_TRUE(TZelDBBlank(Conn()).LoadBlankFile(QStringLiteral("ТК-5"), taken));
    EXPECT_EQ(taken.Hash(), expected.Hash());

    // The same through the update of Add and of Replace.
    ui->files.push_back(File(QStringLiteral("foreign2.xml"), kForeignBlank));
    ui->answers.push_back(QMessageBox::Yes);
    form->AddBlank();
    EXPECT_EQ(ui->boxes.size(), 1); // the question only
    EXPECT_EQ(QString::fromUtf8(storedFile("BNK_HSH")), expected.Hash());
    Focus(QStringLiteral("ТК-1"));
    // The reference &#x442; is a small "т", so the id reads "тк-1" and counts as the same blank as
    // the focused "ТК-1". The constant is copied first because replace changes the array it is
    // called on.
    ui->files.push_back(File(QStringLiteral("foreign3.xml"), QByteArray(kForeignBlank).replace("&#x422;К-5", "&#x442;к-1")));
    form->ReplaceBlank();
    TZelBlank replaced;
    replaced.LoadFromXml(QByteArray(kForeignBlank).replace("&#x422;К-5", "&#x442;к-1"));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-5 7,тк-1 7"));
    TZelDbOperation op(Conn(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select BNK_HSH from BLANK where BNK_ID = 'тк-1'"));
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsString(), replaced.Hash());
}

TEST_F(BlanksWindow, AFileTheReaderRefusesShowsOnlyTheMessage)
{
    // The id becomes two spaces. The XML stays well formed, and an id of spaces alone is treated
    // as none.
    const QByteArray noId = QByteArray(kForeignBlank).replace("&#x422;К-5", "  ");
    ui->files.push_back(File(QStringLiteral("noid.xml"), noId));
    form->AddBlank();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("В файле бланка нет идентификатора!"));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3"));
}

TEST_F(BlanksWindow, ABlankThatDocumentTypesUseIsNotDeleted)
{
    Run("INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Техпроцесс', 2);\n"
        "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('СП', 'Спецификация', 1);\n"
        "INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID) VALUES ('ТП', 'МК-1');\n"
        "INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID) VALUES ('СП', 'МК-1');\n");
    Focus(QStringLiteral("МК-1"));
    ui->answers.push_back(QMessageBox::Yes);
    form->DeleteBlank();
    // The question comes first and the refusal after the Yes. The message names СП before ТП,
    // although ТП was inserted first.
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("Бланк \"МК-1\" используется типами документов: СП (Спецификация), "
                                                "ТП (Техпроцесс).\r\nДействие отменено!"));
    EXPECT_EQ(Stored(), QStringLiteral("МК-1 1,ТК-1 3"));
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_TYPES_BLANKS")), 2);
    // The database refuses it as well, whoever asks.
    EXPECT_THROW(Run("DELETE FROM BLANK WHERE BNK_ID = 'МК-1';\n"), std::exception);
    // Both links are still there, so the refused delete did not take them along.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_TYPES_BLANKS")), 2);
}
