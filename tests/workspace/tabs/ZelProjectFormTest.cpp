/*
 * Drives the document tabs of the workspace form against a real test database and checks what
 * reaches both the screen and the tables. The fixture logs two employees in on two attachments:
 * the form works on the first, and the second plays another copy of the program. A test puts a
 * document into the tables, opens it through the form, takes it for editing, then saves, switches,
 * unlocks or closes. Message boxes and dialogs go to a fake UI that must be given its answers
 * before the call that asks, and that keeps the texts shown. The last part repeats the work on a
 * small file system that can be made to refuse writes.
 */
#include "workspace/tabs/ZelProjectForm.h"
#include "data/ZelDBBlank.h"

#include "data/ZelDBDocument.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelException.h"
#include "foundation/ZelLockCaption.h"
#include "kernel/ZelConnect.h"
#include "data/ZelOrvaDemoBlanks.h"
#include "support/ZelFakeUi.h"
#include "support/ZelProfileDisk.h"
#include "support/ZelWindowInput.h"
#include "support/db/ZelTestDatabase.h"
#include "ZelWorkspaceBlank.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <ostream>

// Lets a failed gtest comparison show a QString as quoted text. gtest finds the function through
// the argument's own namespace, so it has to stay at global scope beside QString; inside the
// unnamed namespace below it would not be picked up.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The type id used by the tests. The SQL in SetUp spells the same Cyrillic letters out again in
// its literals, so changing one means changing the other, or the rights and the blank no longer
// belong to the type the tests open.
const QString TP = QStringLiteral("ТП");

// Runs the event loop between checks, so queued signals and timers are handled while the test
// waits; a plain sleep would hold them back. The condition is evaluated once more after the time
// is up, so a change made by the last round still counts. It is called many times over and must be
// cheap and free of side effects.
template <typename F> bool waitFor(F condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return condition();
}

// Turns a refusal into text that can be compared: the message of a TZelException, or "<no error>"
// if the work ran to its end. An exception of another type is not caught here and fails the test
// by itself.
QString failure(const std::function<void()> &work)
{
    try {
        work();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Two employees on two attachments: Иванов may edit the type, Петров only view it. The form
// works on the first attachment, as the program on the kernel's connection.
class Workspace : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // The employees' keys are inserted as NULL and looked up by EMP_ID when the roles are
        // given, so nothing here depends on key values. The order matters: the role rows select
        // from EMPLOYEES and would come out empty if they ran first.
        Db->Run(QStringLiteral(
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'ivanov', 'Иванов И. И.');\n"
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('EDIT', 'Правка');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('VIEW', 'Просмотр');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'EDIT' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'VIEW' FROM EMPLOYEES WHERE EMP_ID = 'petrov';\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ТП', 'EDIT', 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ТП', 'VIEW', 1, 0);\n"
            "COMMIT;\n"));
        // Stored before the next statement, whose row in DOC_TYPES_BLANKS names this blank as the
        // default of the type.
        AddBlank(QStringLiteral("МК-1"), 1);
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'МК-1', 1, 1);\n"
                               "COMMIT;\n"));
        // Saves are refused while TEST_REFUSE holds a row: a data switch, since a trigger made
        // later would not reach statements the attachments already compiled.
        Db->Run(QStringLiteral("CREATE TABLE TEST_REFUSE (ID INTEGER);\nCOMMIT;\nSET TERM ^ ;\n"
                               "CREATE TRIGGER TEST_REFUSE_BLOB FOR DOC_FILES_BLOB ACTIVE BEFORE INSERT OR UPDATE AS\n"
                               "BEGIN IF (EXISTS (SELECT 1 FROM TEST_REFUSE)) THEN EXCEPTION ZEL_ERROR 'Отказано'; END^\n"
                               "SET TERM ; ^\nCOMMIT;\n"));
        // The logins come after the employees are committed, because each one copies its key out
        // of EMPLOYEES, and before the form is built on the first attachment.
        Login(*Conn, QStringLiteral("ivanov"));
        Login(Second(), QStringLiteral("petrov"));
        Docs = std::make_unique<TZelDBDocument>(Conn.get(), work.path());
        Docs2 = std::make_unique<TZelDBDocument>(&Second(), work.path());
        form.reset(TZelRibbonForm::Create<TZelProjectForm>(nullptr, Conn.get(), work.path()));
        form->resize(800, 600);
    }
    void TearDown() override
    {
        // The form goes first, while its connection and the working directory still exist. Docs
        // and Docs2 hold pointers to the connections too, so they are released before the base
        // class takes the database down.
        form.reset();
        Docs.reset();
        Docs2.reset();
        TZelDbTest::TearDown();
    }
    void AddBlank(const QString &id, int version)
    {
        TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(ZelHeaderBlankXml(id, version)));
    }
    // Ties an employee to the attachment the statement runs on, which is why it takes the
    // connection as a parameter. It is an insert from a select: a login that no employee has
    // inserts no row and raises nothing, and the missing rights would only show later in a test.
    static void Login(TZelConnection &c, const QString &login)
    {
        TZelDbOperation op(&c, TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "select null, EMP_UK from EMPLOYEES where EMP_ID = :EMP_ID"));
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
        op.Query().ExecSQL();
        op.Commit();
    }
    static void Exec(TZelConnection &c, const QString &sql) { ZelExecSql(c, sql); }
    QString ReadText(const QString &sql) const { return ZelReadText(*Conn, sql); }
    int Count(const QString &sql) const { return ZelReadInteger(*Conn, sql); }
    // A document with its first revision (description "По умолчанию") unless bare.
    qint64 NewDocument(const QString &id, qint64 *file = nullptr, bool bare = false)
    {
        const qint64 key = Docs->AddDocument(id, TP, QStringLiteral("Деталь ") + id);
        if (!bare) {
            TZelDocCore doc;
            EXPECT_TRUE(Docs->LoadDocument(TP, doc, 0));
            // A file key of 0 asks for a new revision, and SaveRevision writes the new key back
            // into the variable. The document loaded just above with file 0 is the type's empty
            // default, so the first revision has no content of its own.
            qint64 f = 0;
            EXPECT_TRUE(Docs->SaveRevision(f, doc, QStringLiteral("По умолчанию"), key));
            if (file)
                *file = f;
        }
        return key;
    }
    // A further revision saved by the second user, as another copy of the program would.
    qint64 SaveOther(qint64 key, qint64 file = 0, const QString &description = QStringLiteral("Чужая"))
    {
        TZelDocCore doc;
        // Starts from the newest stored file and adds a page, so every call gives content that
        // differs from the revision before it. With file 0 a new revision is made and its key
        // returned; with the key of an existing revision that one is overwritten, which is how a
        // test changes a file that the form has open.
        EXPECT_TRUE(Docs2->LoadDocument(TP, doc, Docs2->GetLastFile(key)));
        doc.AddPage();
        EXPECT_TRUE(Docs2->SaveRevision(file, doc, description, key));
        return file;
    }
    // Returns the tab found by the document's key, not by the file, since a document has one tab
    // whatever revision it shows. The result is null when opening was refused, so tests assert on
    // it before they use Data.
    TZelTabSheet *Open(qint64 key, qint64 file)
    {
        form->OpenItem(nullptr, {TZelItemKind::Document, key, file, TP});
        return form->FindTab(TZelItemKind::Document, key);
    }
    // Dereferences without a check, so the tab must exist and still be open; a reference taken
    // from here must not be used after the tab closes.
    TZelTabData &Data(TZelTabSheet *tab) { return *TZelProjectForm::TabData(tab); }
    QString Desc(qint64 file) { return ReadText(QStringLiteral("select REV_DESC from DOC_FILES where FILE_UK = %1").arg(file)); }
    int Files(qint64 key) { return Count(QStringLiteral("select count(*) from DOC_FILES where DOC_UK = %1").arg(key)); }
    // Counts the lock rows of all attachments, so a lock held by the second user shows up here as
    // well as the form's own.
    int Locks(qint64 key) { return Count(QStringLiteral("select count(*) from DOC_EDIT where DOC_UK = %1").arg(key)); }
    // Arms the trigger made in SetUp. It fires before insert and before update of DOC_FILES_BLOB,
    // so a new revision and the rewriting of an old one are both refused. The fixture has no call
    // to disarm it, so it holds for the rest of the test.
    void RefuseSaves()
    {
        Exec(*Conn, QStringLiteral("insert into TEST_REFUSE (ID) values (1)"));
    }
    // Replaces the stored bytes with some that do not load, and the hash with 'X'. The second
    // update matters as much as the first: a read-only tab compares hashes to see that its file
    // changed, so with the old hash an event would give it no reason to reload.
    void CorruptFile(qint64 file)
    {
        Exec(*Conn, QStringLiteral("update DOC_FILES_BLOB set DOC_FILE = x'504B0304DEADBEEF00' where FILE_UK = %1").arg(file));
        Exec(*Conn, QStringLiteral("update DOC_FILES set HASH = 'X' where FILE_UK = %1").arg(file));
    }
    QString LastText() { return ui->boxes.isEmpty() ? QStringLiteral("<none>") : ui->boxes.last().text; }
    // The texts in the order they were shown. Comparing the whole list also proves that no further
    // box appeared. Boxes pile up over a test, so a test clears them before a part that is to be
    // judged alone.
    QStringList Texts()
    {
        QStringList texts;
        for (const auto &b : ui->boxes)
            texts << b.text;
        return texts;
    }

    // Declared ahead of the form, so it is built before it and destroyed after it: a box raised
    // while the form goes down still lands in the fake. Answers are used one per question, in
    // order, and onExec takes the place of a dialog's own loop.
    TZelFakeUiScope ui;
    QTemporaryDir work;
    std::unique_ptr<TZelDBDocument> Docs;
    std::unique_ptr<TZelDBDocument> Docs2;
    std::unique_ptr<TZelProjectForm> form;
};

} // namespace

TEST_F(Workspace, OpeningShowsCaptionStripAndOpenMarkAndOpeningAgainOnlySwitches)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("АБВГ.001"), &file);
    const qint64 other = NewDocument(QStringLiteral("АБВГ.002"));
    // The form is not shown in this test, so isVisible would be false for everything in it.
    // isVisibleTo asks whether the control would appear if the form did, which is the state the
    // code sets.
    EXPECT_FALSE(form->PageControl->isVisibleTo(form.get()));
    TZelTabSheet *tab = Open(key, file);
    ASSERT_NE(tab, nullptr);
    Open(other, Docs->GetLastFile(other));
    EXPECT_TRUE(form->PageControl->isVisibleTo(form.get()));
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("АБВГ.001 Деталь АБВГ.001 (v. 0.0)"));
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_TRUE(Data(tab).LockCaption->isVisibleTo(tab));
    EXPECT_EQ(Data(tab).LockCaption->Caption(), QStringLiteral("Защищенный режим просмотра - Версия: 0.0 (Актуальная "
                                                              "версия: 0.0; Статус: \"В разработке\")"));
    EXPECT_EQ(Data(tab).LockCaption->CaptionType(), lcYellow);
    EXPECT_EQ(Data(tab).RevDesc, QStringLiteral("По умолчанию"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN where MON_ATTACH = current_connection")), 2);

    // Again from the manager, at a newer revision: the same tab, switched, no second mark.
    const qint64 newer = SaveOther(key);
    // Goes through the handler the form gave its project manager instead of calling OpenItem, so
    // the connection between the two is covered as well. The second document's tab is active at
    // this point, which makes the switch back visible.
    form->ProjectManagerForm->Manager->OnOpen(nullptr, {TZelItemKind::Document, key, newer, TP});
    EXPECT_EQ(form->PageControl->count(), 2);
    EXPECT_EQ(form->ActiveTab(), tab);
    EXPECT_EQ(Data(tab).FileKey, newer);
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("АБВГ.001 Деталь АБВГ.001 (v. 0.1)"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN where MON_ATTACH = current_connection")), 2);
    EXPECT_TRUE(ui->boxes.isEmpty());

    // Objects open nothing; the active object names the active tab's document.
    form->OpenItem(nullptr, {TZelItemKind::Object, key, 0, TP});
    EXPECT_EQ(form->PageControl->count(), 2);
    auto active = form->GetActiveObject();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->Doc, Data(tab).Doc);
    EXPECT_EQ(active->Key, key);
    EXPECT_EQ(active->FileKey, newer);
    EXPECT_EQ(active->Kind, TZelItemKind::Document);
    EXPECT_EQ(active->TypeId, TP);
}

TEST_F(Workspace, DocumentWithoutFileShowsVersionZeroAndIsNotStale)
{
    // Bare: the document row exists but has no file, so the tab is opened with file key 0. Having
    // nothing to load is different from failing to load, hence Stale stays false.
    const qint64 key = NewDocument(QStringLiteral("Д-0"), nullptr, true);
    TZelTabSheet *tab = Open(key, 0);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Д-0 Деталь Д-0 (v. 0.0)"));
    EXPECT_FALSE(Data(tab).Stale);
    EXPECT_TRUE(Data(tab).LockCaption->Caption().contains(QStringLiteral("Версия: 0.0")));
}

TEST_F(Workspace, OpenMarkThatCannotBeAddedCreatesNoTab)
{
    // No document has the key 999999, so there is nothing an open mark could refer to. The refusal
    // has to come before a tab is made, which is why the count is 0 and a single box is shown.
    form->OpenItem(nullptr, {TZelItemKind::Document, 999999, 0, TP});
    EXPECT_EQ(form->PageControl->count(), 0);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Ошибка открытия документа!")});
}

TEST_F(Workspace, LockRefusalsComeInOrder)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-1"), &file);
    TZelTabSheet *tab = Open(key, file);
    ASSERT_NE(tab, nullptr);

    // Replaces the form's question about rights by a flat no. The real question is put back right
    // after, because the lock checks that follow are reached only when the right is granted.
    form->TypeRights = [](const QString &, TZelItemKind, TZelTypeRight) { return false; };
    EXPECT_EQ(failure([&] { form->LockTab(tab); }), QStringLiteral("У Вас нет прав на редактирование!"));
    form->TypeRights = [this](const QString &typeId, TZelItemKind mode, TZelTypeRight right) {
        return ZelAskTypeRight(Conn.get(), typeId, mode, right);
    };

    // Another user holds it, then this user's own left-over row: both refused.
    ASSERT_TRUE(Docs2->Lock(key));
    EXPECT_EQ(failure([&] { form->LockTab(tab); }), QStringLiteral("Документ редактируется!"));
    ASSERT_TRUE(Docs2->Unlock(key));
    // Docs shares the form's connection, so this row belongs to the same user and attachment as
    // the form. It is refused all the same: a lock row that the tab did not take itself is not
    // adopted.
    ASSERT_TRUE(Docs->Lock(key));
    EXPECT_EQ(failure([&] { form->LockTab(tab); }), QStringLiteral("Документ редактируется!"));
    ASSERT_TRUE(Docs->Unlock(key));
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);

    EXPECT_TRUE(form->LockTab(tab));
    EXPECT_FALSE(Data(tab).Doc->ReadOnly);
    EXPECT_FALSE(Data(tab).LockCaption->isVisibleTo(tab));
    EXPECT_EQ(Locks(key), 1);
    // Already in edit mode: locked still, but the right is tested first.
    EXPECT_TRUE(form->LockTab(tab));
    // Taking the right away from a tab already in edit mode shows the order of the tests: if the
    // "already locked" answer came first, this call would return true as the one before it did.
    form->TypeRights = [](const QString &, TZelItemKind, TZelTypeRight) { return false; };
    EXPECT_EQ(failure([&] { form->LockTab(tab); }), QStringLiteral("У Вас нет прав на редактирование!"));
}

TEST_F(Workspace, DefaultRightsComeFromTheRightsProcedureOfTheLoggedInEmployee)
{
    EXPECT_TRUE(ZelAskTypeRight(Conn.get(), TP, TZelItemKind::Document, trEdit));
    EXPECT_TRUE(ZelAskTypeRight(&Second(), TP, TZelItemKind::Document, trView));
    EXPECT_FALSE(ZelAskTypeRight(&Second(), TP, TZelItemKind::Document, trEdit));
    // Type ids are compared with regard to case, so the lower-case spelling finds no rights. The
    // next line asks for the same id as an object type; the rights entered in SetUp are for
    // documents and do not carry over.
    EXPECT_FALSE(ZelAskTypeRight(Conn.get(), QStringLiteral("тп"), TZelItemKind::Document, trEdit));
    EXPECT_FALSE(ZelAskTypeRight(Conn.get(), TP, TZelItemKind::Object, trEdit));
}

TEST_F(Workspace, SaveDecisionRewritesNewRevisionsAndDescriptions)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-2"), &first);
    const qint64 file = SaveOther(key);
    TZelTabSheet *tab = Open(key, file);
    ASSERT_TRUE(form->LockTab(tab));

    // Newest and never activated: rewritten, nothing asked, description kept.
    Data(tab).Doc->ChangeModified(true);
    // The document has revisions 0.0 and 0.1 and the tab shows 0.1, the last, with no activation
    // date. Such a revision is still open to change, so the save goes into the same file: the
    // count stays 2 and the file key stays the same.
    form->SaveTabAction();
    EXPECT_EQ(Files(key), 2);
    EXPECT_EQ(Data(tab).FileKey, file);
    EXPECT_EQ(Desc(file), QStringLiteral("Чужая"));
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(Data(tab).Doc->Modified());

    // Activated: a new revision; No to the question carries the description over.
    Exec(*Conn, QStringLiteral("update DOC_FILES set ACTIVE_DT_BEG = current_timestamp where FILE_UK = %1").arg(file));
    // The activation date was written straight to the table, behind the form's back. The tab has
    // to read its state again, or the save would decide from what it knew when it was opened and
    // rewrite the active revision.
    form->ReadTabState(tab);
    ui->answers = {QMessageBox::No};
    form->SaveTabAction();
    const qint64 second = Data(tab).FileKey;
    EXPECT_NE(second, file);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    EXPECT_EQ(Desc(second), QStringLiteral("Чужая"));
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Д-2 Деталь Д-2 (v. 0.2)"));

    // Yes: the dialog's text, cut to 150 code points.
    ui->answers = {QMessageBox::Yes};
    ui->onExec = [](QDialog *dialog) {
        auto *d = dynamic_cast<TZelProjectManagerDescriptionForm *>(dialog);
        // 200 letters go in and 150 must come out. "ж" takes two bytes in UTF-8, so 150 whole
        // letters in the result show that the limit counts characters and not bytes.
        d->SetDescription(QString(200, QChar(u'ж')));
        d->OkClick();
        return d->ModalResult();
    };
    form->SaveTabAs();
    const qint64 third = Data(tab).FileKey;
    EXPECT_NE(third, second);
    EXPECT_EQ(Desc(third), QString(150, QChar(u'ж')));

    // Save as: the carried description is empty.
    ui->answers = {QMessageBox::No};
    form->SaveTabAs();
    EXPECT_EQ(Desc(Data(tab).FileKey), QString());
    // Two files from the start, one from the save after activation and two from Save as make five;
    // the first save of all added none.
    EXPECT_EQ(Files(key), 5);
}

TEST_F(Workspace, SavingAnOlderRevisionMakesANewOneUnderTheLastAndOnlyTheFirstSaveSaysDefault)
{
    qint64 first = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-3"), &first);
    // Together with the first revision the document now has 0.0, 0.1 and 0.2. The tab opens 0.1,
    // and saving it must not touch 0.2 or take its number: the new file comes after the last one,
    // as 0.3.
    const qint64 older = SaveOther(key);
    const qint64 newest = SaveOther(key);
    TZelTabSheet *tab = Open(key, older);
    ASSERT_TRUE(form->LockTab(tab));
    ui->answers = {QMessageBox::No};
    form->SaveTabAction();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    EXPECT_GT(Data(tab).FileKey, newest);
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Д-3 Деталь Д-3 (v. 0.3)"));

    // The stored file 0.0 is a saved revision like any other: the question is asked, and No
    // carries its description over; saving it as a new revision carries none.
    Exec(*Conn, QStringLiteral("update DOC_FILES set REV_DESC = 'Первая' where FILE_UK = %1").arg(first));
    ui->boxes.clear();
    ASSERT_TRUE(form->OpenRevisionInTab(tab, first));
    // Switching to another revision leaves the tab in view mode, so it has to be locked anew
    // before each save.
    ASSERT_TRUE(form->LockTab(tab));
    // Version and revision are both 0 here, the same numbers that a document without a file shows.
    // The default description must therefore depend on there being no stored file, not on the
    // number 0.0.
    EXPECT_EQ(Data(tab).Version, 0);
    EXPECT_EQ(Data(tab).Revision, 0);
    ui->answers = {QMessageBox::No};
    form->SaveTabAction();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    EXPECT_EQ(Desc(Data(tab).FileKey), QStringLiteral("Первая"));
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Д-3 Деталь Д-3 (v. 0.4)"));
    ui->boxes.clear();
    ASSERT_TRUE(form->OpenRevisionInTab(tab, first));
    ASSERT_TRUE(form->LockTab(tab));
    ui->answers = {QMessageBox::No};
    form->SaveTabAs();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    EXPECT_EQ(Desc(Data(tab).FileKey), QString());
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Д-3 Деталь Д-3 (v. 0.5)"));

    // Never saved (no stored file): "По умолчанию" without a question.
    ui->boxes.clear();
    const qint64 bare = NewDocument(QStringLiteral("Д-4"), nullptr, true);
    TZelTabSheet *bareTab = Open(bare, 0);
    ASSERT_TRUE(form->LockTab(bareTab));
    form->SaveTabAction();
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Desc(Data(bareTab).FileKey), QStringLiteral("По умолчанию"));
}

TEST_F(Workspace, CancelledDescriptionRestoresTheOpenFileSoTheNextReloadFindsIt)
{
    const qint64 key = NewDocument(QStringLiteral("Д-5"));
    const qint64 file = SaveOther(key);
    // An activated revision cannot be rewritten, so the save has to make a new one and ask for a
    // description. Without this update it would go into the open file silently and the cancel
    // below would never be reached.
    Exec(*Conn, QStringLiteral("update DOC_FILES set ACTIVE_DT_BEG = current_timestamp where FILE_UK = %1").arg(file));
    TZelTabSheet *tab = Open(key, file);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->AddPage();
    Data(tab).Doc->ChangeModified(true);
    const int pages = Data(tab).Doc->PageCount();
    ui->answers = {QMessageBox::Yes};
    ui->onExec = [](QDialog *) { return int(mrCancel); };
    // The command is found by the action's object name. Running it through ExecuteAction, not by
    // calling the save directly, includes the place where failures become message boxes, and so
    // shows that a cancel does not become one.
    QAction save;
    save.setObjectName(QStringLiteral("ActDocumentSave"));
    EXPECT_TRUE(form->ExecuteAction(&save));
    // The user's own cancel ends the save without an error box.
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    // The save has to put the tab's file key and description back when it is cancelled. A key left
    // at 0 would make the reload further down fetch the type's empty default in place of the
    // stored file.
    EXPECT_EQ(Data(tab).FileKey, file);
    EXPECT_EQ(Data(tab).RevDesc, QStringLiteral("Чужая"));
    EXPECT_FALSE(Data(tab).Doc->ReadOnly);
    EXPECT_TRUE(Data(tab).Doc->Modified());
    EXPECT_EQ(Data(tab).Doc->PageCount(), pages);
    EXPECT_EQ(Files(key), 2);

    // No when unlocking reloads the stored file, not the type's empty default.
    ui->answers = {QMessageBox::No};
    form->UnlockTabAction();
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    // One page was added after opening and is dropped by the reload. If the default has one page,
    // the stored revision has two, the edited tab three, and the reload brings back two; the empty
    // default would give one.
    EXPECT_EQ(Data(tab).Doc->PageCount(), pages - 1);
    EXPECT_EQ(Locks(key), 0);
}

TEST_F(Workspace, SaveAsTakesTheDescriptionTypedIntoTheDialogAsItOpens)
{
    const qint64 key = NewDocument(QStringLiteral("Д-9"));
    const qint64 file = SaveOther(key);
    // This revision was never activated, so a plain save would rewrite it without a question. Save
    // as asks and makes a new revision regardless, which is what the test needs to get the dialog
    // up.
    TZelTabSheet *tab = Open(key, file);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->ChangeModified(true);
    ui->answers = {QMessageBox::Yes};
    // The dialog runs its own modal loop; the user types into whatever has the keyboard.
    ui->onExec = [](QDialog *dialog) {
        // Queued before exec starts, so it runs inside the dialog's own loop, once the dialog is
        // up. The dialog is the timer's context, so the call is dropped if the dialog is gone by
        // then.
        QTimer::singleShot(0, dialog, [dialog] {
            ZelTypeText(dialog, QStringLiteral("Добавлена термообработка"));
            ZelTapKey(dialog, Qt::Key_Return);
            // Keys that went astray leave the dialog up: closed, the save fails the test.
            if (dialog->isVisible())
                dialog->reject();
        });
        return dialog->exec();
    };
    form->SaveTabAs();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Добавить описание редакции?")});
    EXPECT_NE(Data(tab).FileKey, file);
    EXPECT_EQ(Desc(Data(tab).FileKey), QStringLiteral("Добавлена термообработка"));
    EXPECT_EQ(Files(key), 3);
    EXPECT_FALSE(Data(tab).Doc->Modified());
}

TEST_F(Workspace, RefusedSaveNeverClosesSwitchesOrUnlocks)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-6"), &file);
    TZelTabSheet *tab = Open(key, file);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->ChangeModified(true);
    // Has to come after NewDocument, whose own first save writes to the table that the trigger
    // guards.
    RefuseSaves();

    // Closing: told, and the tab stays in edit mode with its changes and lock.
    ui->answers = {QMessageBox::Yes};
    form->CloseTab();
    EXPECT_EQ(LastText(), QStringLiteral("Ошибка сохранения документа!"));
    EXPECT_EQ(form->PageControl->count(), 1);
    EXPECT_FALSE(Data(tab).Doc->ReadOnly);
    EXPECT_TRUE(Data(tab).Doc->Modified());
    EXPECT_EQ(Locks(key), 1);
    EXPECT_EQ(Data(tab).FileKey, file);

    // Switching to another revision: refused the same way.
    ui->answers = {QMessageBox::Yes};
    // The target is the revision already open, the only one the document has. That is enough here:
    // the changes are saved before the switch, and the refused save ends it whatever the target
    // is.
    EXPECT_FALSE(form->OpenRevisionInTab(tab, file));
    EXPECT_FALSE(Data(tab).Doc->ReadOnly);
    EXPECT_EQ(Locks(key), 1);

    // Unlocking.
    ui->answers = {QMessageBox::Yes};
    form->UnlockTabAction();
    EXPECT_EQ(LastText(), QStringLiteral("Ошибка сохранения документа!"));
    EXPECT_EQ(Locks(key), 1);
    EXPECT_TRUE(Data(tab).Doc->Modified());

    // And the window's close stops at that tab.
    ui->answers = {QMessageBox::Yes};
    EXPECT_FALSE(form->CloseQuery());
    EXPECT_EQ(form->PageControl->count(), 1);
}

TEST_F(Workspace, CloseAllStopsAtACancelLeavingTheEarlierTabs)
{
    QList<TZelTabSheet *> tabs;
    for (const char *id : {"К-1", "К-2", "К-3"}) {
        qint64 file = 0;
        const qint64 key = NewDocument(QString::fromUtf8(id), &file);
        // Kept in the order of opening, so tabs[1] is К-2. Closing a tab ends its use: once К-3 is
        // closed below, the last pointer in the list must not be followed.
        tabs << Open(key, file);
        ASSERT_TRUE(form->LockTab(tabs.last()));
        Data(tabs.last()).Doc->ChangeModified(true);
    }
    // Last to first: No closes the third, Cancel keeps the second.
    ui->answers = {QMessageBox::No, QMessageBox::Cancel};
    // Closing runs К-3, К-2, К-1. No drops the changes of К-3 and closes it, Cancel stops at К-2,
    // and К-1 is never asked. That gives two questions, and two tabs with their open marks and
    // locks left.
    EXPECT_FALSE(form->CloseQuery());
    EXPECT_EQ(form->PageControl->count(), 2);
    EXPECT_EQ(form->ActiveTab(), tabs[1]);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Сохранить изменения в документе \"К-3 Деталь К-3\"?"),
                                   QStringLiteral("Сохранить изменения в документе \"К-2 Деталь К-2\"?")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN where MON_ATTACH = current_connection")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT")), 2);

    // A view-mode tab closes without a question; then all go.
    ui->boxes.clear();
    // К-2 and К-1 are still in edit mode with changes after the cancel, so each uses up one No.
    ui->answers = {QMessageBox::No, QMessageBox::No};
    EXPECT_TRUE(form->CloseAllTabs());
    EXPECT_EQ(form->PageControl->count(), 0);
    EXPECT_FALSE(form->PageControl->isVisibleTo(form.get()));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT")), 0);
}

TEST_F(Workspace, FailedReloadAfterLockingGivesTheLockBack)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-7"), &file);
    TZelTabSheet *tab = Open(key, file);
    // Taking the lock reloads the document from its file, and these bytes make that reload fail.
    // The hash is left as it was, so the failure does not depend on the tab noticing a change.
    Exec(*Conn, QStringLiteral("update DOC_FILES_BLOB set DOC_FILE = x'504B0304DEADBEEF00' where FILE_UK = %1").arg(file));
    QAction lock;
    lock.setObjectName(QStringLiteral("ActDocumentLock"));
    // ExecuteAction returns true although the lock failed: the result says that the command was
    // known and dealt with, and the failure itself is told by the single critical box.
    EXPECT_TRUE(form->ExecuteAction(&lock));
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.last().icon, QMessageBox::Critical);
    EXPECT_EQ(Locks(key), 0);
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_TRUE(Data(tab).Stale);
}

TEST_F(Workspace, UnlockQuestionNoReloadsAndCancelKeepsTheLock)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Д-8"), &file);
    TZelTabSheet *tab = Open(key, file);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->AddPage();
    Data(tab).Doc->ChangeModified(true);
    ui->answers = {QMessageBox::Cancel};
    form->UnlockTabAction();
    EXPECT_FALSE(Data(tab).Doc->ReadOnly);
    EXPECT_EQ(Locks(key), 1);
    ui->answers = {QMessageBox::Yes};
    form->UnlockTabAction();
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_TRUE(Data(tab).LockCaption->isVisibleTo(tab));
    EXPECT_EQ(Locks(key), 0);
    // Yes saved the changes, yet there is still one file: the revision was the newest and never
    // activated, so it was rewritten. Cancel before that had neither saved nor unlocked.
    EXPECT_EQ(Files(key), 1);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохранить изменения?")}));
}

TEST_F(Workspace, ReadOnlyTabsFollowTheOtherUsersLockAndSaveThroughEvents)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Е-1"), &file);
    const qint64 mine = NewDocument(QStringLiteral("Е-2"));
    TZelTabSheet *tab = Open(key, file);
    TZelTabSheet *edited = Open(mine, Docs->GetLastFile(mine));
    ASSERT_TRUE(form->LockTab(edited));
    Data(edited).Doc->ChangeModified(true);
    // Remembered before the second user renames this very document, so that the comparison at the
    // end shows that a tab in edit mode does not take over the new name.
    const QString editedCaption = form->PageControl->tabText(1);

    ASSERT_TRUE(Docs2->Lock(key));
    // LockEmpUK is -1 while nobody holds the document. The test does not call the handler itself;
    // the change has to arrive as an event from the other attachment, which is why the loop must
    // run while waiting.
    ASSERT_TRUE(waitFor([&] { return Data(tab).LockEmpUK != -1; }));
    EXPECT_TRUE(Data(tab).LockCaption->Caption().startsWith(QStringLiteral("Редактируется пользователем \"Петров П. П.\"")));
    EXPECT_TRUE(Data(tab).LockCaption->font().bold());

    // The other user's save into the open revision: the read-only tab reloads it.
    const QString oldHash = Data(tab).Hash;
    // The file key is passed, so the open revision itself is overwritten and no new one is made.
    // The added page changes its hash, and that is how the tab sees that it must reload.
    SaveOther(key, file);
    Exec(Second(), QStringLiteral("update DOC set DOC_NAME = 'Новое имя' where DOC_UK = %1").arg(mine));
    ASSERT_TRUE(waitFor([&] { return Data(tab).Hash != oldHash; }));
    EXPECT_FALSE(Data(tab).Stale);
    EXPECT_EQ(Data(tab).Hash, ReadText(QStringLiteral("select HASH from DOC_FILES where FILE_UK = %1").arg(file)));
    ASSERT_TRUE(Docs2->Unlock(key));
    ASSERT_TRUE(waitFor([&] { return Data(tab).LockEmpUK == -1; }));
    EXPECT_FALSE(Data(tab).LockCaption->font().bold());

    // The tab in edit mode was left alone.
    EXPECT_EQ(form->PageControl->tabText(1), editedCaption);
    EXPECT_TRUE(Data(edited).Doc->Modified());
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(Workspace, FailedReloadOnAnEventIsShownOnceAndRetriedAtTheNext)
{
    qint64 a = 0, b = 0;
    const qint64 ka = NewDocument(QStringLiteral("Ф-1"), &a);
    const qint64 kb = NewDocument(QStringLiteral("Ф-2"), &b);
    TZelTabSheet *ta = Open(ka, a);
    TZelTabSheet *tb = Open(kb, b);
    CorruptFile(a);
    CorruptFile(b);
    // The handler is called directly, so the number of boxes does not depend on when the database
    // delivers its events. Both tabs fail to reload, but one event shows one box; the second
    // failure is only marked in Stale.
    form->EventAlert(QStringLiteral("DOC_AU"), 1);
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_TRUE(Data(ta).Stale);
    EXPECT_TRUE(Data(tb).Stale);

    // Another name or no count: nothing.
    form->EventAlert(QStringLiteral("OBJ_AU"), 1);
    form->EventAlert(QStringLiteral("DOC_AU"), 0);
    EXPECT_EQ(ui->boxes.size(), 1);

    // The file mended with the same hash: the next event still reloads.
    qint64 good = 0;
    NewDocument(QStringLiteral("Ф-3"), &good);
    // Copies the sound bytes of a third document over the damaged ones and leaves the hash at 'X'.
    // By its hash the file has not changed since the failed attempt, so only the Stale mark can
    // bring about the reload.
    Exec(*Conn, QStringLiteral("update DOC_FILES_BLOB set DOC_FILE = (select DOC_FILE from DOC_FILES_BLOB where "
                               "FILE_UK = %1) where FILE_UK = %2").arg(good).arg(a));
    form->EventAlert(QStringLiteral("DOC_EDIT"), 1);
    EXPECT_FALSE(Data(ta).Stale);
    EXPECT_TRUE(Data(tb).Stale);
    // One box from the first event and one from this one, for the second document, which is still
    // damaged. The events in between, with another name or a count of 0, added none.
    EXPECT_EQ(ui->boxes.size(), 2);
}

TEST_F(Workspace, SwitchingRevisionCommitsTheEditorAndAsksAboutChanges)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Р-1"), &file);
    const qint64 newer = SaveOther(key);
    TZelTabSheet *tab = Open(key, newer);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->ChangeModified(true);
    ui->answers = {QMessageBox::Cancel};
    // Cancel has to leave the tab where it was, on the newer revision and in edit mode. The No
    // that follows is then asked about the same changes, drops them, and the switch gives the lock
    // back.
    EXPECT_FALSE(form->OpenRevisionInTab(tab, file));
    EXPECT_EQ(Data(tab).FileKey, newer);
    ui->answers = {QMessageBox::No};
    EXPECT_TRUE(form->OpenRevisionInTab(tab, file));
    EXPECT_EQ(Data(tab).FileKey, file);
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_EQ(Locks(key), 0);
    EXPECT_EQ(form->PageControl->tabText(0), QStringLiteral("Р-1 Деталь Р-1 (v. 0.0)"));

    // The revision menu lists the document's files.
    form->ShowRevisionMenu();
    EXPECT_FALSE(form->CommandMenu->actions().isEmpty());
    form->CommandMenu->hide();
}

TEST_F(Workspace, DroppedPicturesAreAllowedInAnyCaseAndOtherFilesRefused)
{
    TZelTabSheet *tab = form->NewTab(TZelItemKind::Document);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(form->NewTab(TZelItemKind::Object), nullptr);
    const struct
    {
        const char *extension;
        bool allowed;
    } cases[] = {{".bmp", true}, {".PNG", true}, {".Jpg", true}, {".xml", false}, {".jpeg", false}, {"", false}};
    for (const auto &c : cases) {
        // Starts as the opposite of what is expected, so the handler has to write the value in
        // both directions. If it left the flag alone, the case would fail instead of passing by
        // chance.
        bool allowed = !c.allowed;
        Data(tab).Doc->OnRightDrop(Data(tab).Doc, QString::fromLatin1(c.extension), allowed);
        EXPECT_EQ(allowed, c.allowed) << c.extension;
    }
}

TEST_F(Workspace, ProjectManagerHidesAndReturnsWithTheWorkspace)
{
    form->show();
    form->ProjectManagerForm->show();
    form->hide();
    // The form notes whether the manager was on screen when it hides, and uses that when it is
    // shown again. The second round below hides the manager first, so it must stay hidden when the
    // form returns.
    EXPECT_TRUE(form->ManagerWasVisible);
    EXPECT_FALSE(form->ProjectManagerForm->isVisible());
    form->show();
    EXPECT_TRUE(form->ProjectManagerForm->isVisible());
    form->ProjectManagerForm->hide();
    form->hide();
    form->show();
    EXPECT_FALSE(form->ProjectManagerForm->isVisible());
}

TEST_F(Workspace, SwitchingRevisionFirstCommitsTheOpenEditorSoTypedTextIsSaved)
{
    qint64 file = 0;
    const qint64 key = NewDocument(QStringLiteral("Р-2"), &file);
    const qint64 newer = SaveOther(key);
    TZelTabSheet *tab = Open(key, newer);
    ASSERT_TRUE(form->LockTab(tab));
    TZelDoc *doc = Data(tab).Doc;
    doc->AddRecord(QStringLiteral("Op"));
    // Clears the mark left by adding the record, so the text in the open editor is the only change
    // left. Unless the switch commits the editor before it looks at the mark, no question is asked
    // and the text is lost.
    doc->ChangeModified(false);
    const int index = int(doc->Records().size()) - 1;
    doc->EditField(doc->FindField(doc->Records().at(index), QStringLiteral("Text")));
    ASSERT_TRUE(doc->IsEditing());
    doc->InsertTextInEditor(QStringLiteral("Набрано"));

    ui->answers = {QMessageBox::Yes};
    EXPECT_TRUE(form->OpenRevisionInTab(tab, file));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Сохранить изменения в документе \"Р-2 Деталь Р-2\"?")});
    TZelDoc stored;
    // Read back from the database under the key of the newer revision: the text belongs to the
    // revision the tab was leaving, not to the one it switched to.
    ASSERT_TRUE(Docs->LoadDocument(TP, stored, newer));
    EXPECT_EQ(ZelOperationTexts(stored), QStringList{QStringLiteral("Набрано")});
}

namespace {

// The workspace with its working files on the test's own small file system, and a document
// whose two revisions hold route cards of noisy operations (tens of KiB each).
class WorkspaceOnDisk : public Workspace, public testing::WithParamInterface<TZelDiskState>
{
protected:
    // Not part of SetUp because the small file system may be unavailable; the reason is then left
    // in skipped for the test to report. The form built by SetUp on the ordinary directory is
    // replaced by one that keeps its working files on the mounted disk.
    bool MountDisk()
    {
        QString reason;
        if (!fs.Mount(256, reason)) {
            skipped = reason;
            return false;
        }
        form.reset(TZelRibbonForm::Create<TZelProjectForm>(nullptr, Conn.get(), fs.Path()));
        TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(ZelRouteCardBlankXml()));
        Key = Docs->AddDocument(QStringLiteral("ТП-5"), TP, QStringLiteral("Вал"));
        TZelDocCore doc;
        ZelFillNoisyRouteCard(doc);
        Records = int(doc.Records().size());
        // Older and Newer start at 0, so each save makes a new revision and fills in its key. The
        // second holds one record more, which lets a test tell from the record count which of the
        // two a tab has loaded.
        EXPECT_TRUE(Docs->SaveRevision(Older, doc, QStringLiteral("По умолчанию"), Key));
        doc.AddRecord(QStringLiteral("Operation"));
        EXPECT_TRUE(Docs->SaveRevision(Newer, doc, QStringLiteral("Вторая"), Key));
        // The directory is made now, while the disk takes writes, so that later refusals concern
        // the working file itself.
        return QDir().mkpath(fs.Path(QStringLiteral("DOC")));
    }
    // The refusal of the working copy of a revision.
    QString Refusal(qint64 file)
    {
        // The working copy is named after the file's UUID, so the expected message is put together
        // from the database, the form's own path for that file, and the cause that belongs to the
        // disk state under test.
        const QString uuid = ReadText(QStringLiteral("select FILE_UUID from DOC_FILES where FILE_UK = %1").arg(file));
        return QStringLiteral("Не удалось записать файл \"%1\": %2!")
            .arg(form->Documents().WorkingFile(uuid), ZelDiskCause(GetParam()));
    }
    int OpenMarks() { return Count(QStringLiteral("select count(*) from DOC_OPEN where MON_ATTACH = current_connection")); }
    // Runs a command as a button or menu would, by its object name. The command must count as
    // handled even when it is refused; the refusal is read from the boxes afterwards.
    void Run(const char *command)
    {
        QAction action;
        action.setObjectName(QLatin1String(command));
        EXPECT_TRUE(form->ExecuteAction(&action));
    }

    // A member of the derived class is destroyed before those of Workspace, the form among them.
    // It works out because TearDown has already released the form by then, so nothing still uses
    // files on this disk when it goes.
    TZelSmallFileSystem fs;
    QString skipped;
    qint64 Key = 0;
    qint64 Older = 0;
    qint64 Newer = 0;
    int Records = 0; // of the older revision; the newer has one more
};

} // namespace

// On a profile disk that refuses the working copy: opening says why and opens no tab; a tab open
// from before cannot be taken for editing, its reload when the changes are dropped says why and
// gives the lock back, and a tab switched (in edit mode) to a revision that did not load refuses
// to save. Nothing any of it tries ever changes a stored revision.
TEST_P(WorkspaceOnDisk, ARefusedWorkingCopyOpensNoTabAndNoSaveReplacesTheRevision)
{
    // The skip is made here and not in MountDisk, since GTEST_SKIP returns only from the function
    // it stands in; the test would otherwise go on without a disk.
    if (!MountDisk())
        GTEST_SKIP() << skipped.toStdString();
    const TZelDiskState state = GetParam();
    // A picture of the document's stored revisions before anything is tried. It is compared after
    // each group of refused commands, and once more at the end.
    const QString stored = ZelStoredRevisions(*Conn, Key);

    ASSERT_TRUE(ZelBreakDisk(fs, state));
    form->OpenItem(nullptr, {TZelItemKind::Document, Key, Older, TP});
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{Refusal(Older)});
    EXPECT_EQ(form->PageControl->count(), 0);
    EXPECT_EQ(OpenMarks(), 0);

    // Opened and taken for editing while the disk had room, then changed.
    ASSERT_TRUE(ZelMendDisk(fs, state));
    TZelTabSheet *tab = Open(Key, Older);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(int(Data(tab).Doc->Records().size()), Records);
    ASSERT_TRUE(form->LockTab(tab));
    Data(tab).Doc->AddRecord(QStringLiteral("Operation"));
    Data(tab).Doc->ChangeModified(true);
    ASSERT_TRUE(ZelBreakDisk(fs, state));

    // The changes dropped: the stored file cannot come back, the lock goes back all the same.
    ui->answers = {QMessageBox::No};
    Run("ActDocumentUnLock");
    // Two boxes: the question, then the failed reload of the revision. TakeBoxTexts also empties
    // the list, so each step below is judged by its own boxes alone.
    EXPECT_EQ(ui->TakeBoxTexts(), (QStringList{QStringLiteral("Сохранить изменения?"), Refusal(Older)}));
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_EQ(Locks(Key), 0);
    Run("ActDocumentLock");
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{Refusal(Older)});
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    EXPECT_EQ(Locks(Key), 0);
    // The tab is in view mode and its file did not load, so the command must not write anything;
    // the comparison on the next line shows it.
    Run("ActDocumentSave");
    EXPECT_EQ(ZelStoredRevisions(*Conn, Key), stored);

    // In edit mode again; a switch whose unlock fails (another transaction holds the lock row)
    // keeps the lock, and the revision it switched to does not load: no save from that tab.
    ASSERT_TRUE(ZelMendDisk(fs, state));
    ASSERT_TRUE(form->LockTab(tab));
    ASSERT_TRUE(ZelBreakDisk(fs, state));
    {
        // The second user's transaction keeps the lock row to itself through "with lock", so the
        // form cannot delete it and its unlock fails. The block sets how long that lasts: the
        // transaction ends with the holder, right after the switch.
        TZelDbOperation holder(&Workspace::Second(), TZelTransaction::Writing);
        holder.Query().SetSQL(QStringLiteral("select DOC_UK from DOC_EDIT where DOC_UK = %1 with lock").arg(Key));
        holder.Query().Open();
        form->OpenItem(nullptr, {TZelItemKind::Document, Key, Newer, TP});
    }
    const QStringList shown = ui->TakeBoxTexts();
    // The first box is about the unlock that failed and its wording is left open; the second is
    // the refused working copy of the newer revision.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last(), Refusal(Newer));
    ASSERT_FALSE(Data(tab).Doc->ReadOnly);
    // The state the test is after: the tab is in edit mode and names the newer revision, but still
    // holds the records of the older one. A save allowed now would store the old content under the
    // newer key.
    EXPECT_EQ(Data(tab).FileKey, Newer);
    Data(tab).Doc->ChangeModified(true);
    Run("ActDocumentSave");
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{QStringLiteral("Ошибка загрузки документа!")});
    ui->answers = {QMessageBox::No};
    Run("ActDocumentSaveAs");
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{QStringLiteral("Ошибка загрузки документа!")});
    EXPECT_EQ(ZelStoredRevisions(*Conn, Key), stored);

    // With room again that tab still holds the older revision: it is not stored as the newer.
    ASSERT_TRUE(ZelMendDisk(fs, state));
    // A working disk alone does not lift the refusal. What counts is that the revision the tab
    // names was never loaded into it, and only a successful load changes that.
    Run("ActDocumentSave");
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{QStringLiteral("Ошибка загрузки документа!")});
    EXPECT_EQ(ZelStoredRevisions(*Conn, Key), stored);
    // Dropping the changes loads the newer revision and gives the lock back.
    ui->answers = {QMessageBox::No};
    Run("ActDocumentUnLock");
    EXPECT_EQ(ui->TakeBoxTexts(), QStringList{QStringLiteral("Сохранить изменения?")});
    EXPECT_TRUE(Data(tab).Doc->ReadOnly);
    // Records is the count of the older revision, so one more means that the newer one was really
    // loaded now. The older content left in the tab and its changes are gone.
    EXPECT_EQ(int(Data(tab).Doc->Records().size()), Records + 1);
    EXPECT_EQ(ZelStoredRevisions(*Conn, Key), stored);
}

// Runs the test once for each way the disk can refuse. The state's name becomes part of the test's
// name, where gtest accepts only letters, digits and underscores and wants each one to be unique.
INSTANTIATE_TEST_SUITE_P(Disks, WorkspaceOnDisk,
                         testing::Values(TZelDiskState::FewKiB, TZelDiskState::NoByte, TZelDiskState::ReadOnly),
                         [](const testing::TestParamInfo<TZelDiskState> &info) {
                             return std::string(ZelDiskStateName(info.param));
                         });
