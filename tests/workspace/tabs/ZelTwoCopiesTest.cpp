// Two running copies of the workspace on one database: the lock and the save of one show in
// the read-only tab of the other through the database's events.
#include "data/ZelDBDocument.h"
#include "data/ZelDBBlank.h"
#include "document/ZelDoc.h"
#include "foundation/ZelLockCaption.h"
#include "kernel/ZelConnect.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"
#include "ZelWorkspaceBlank.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Drives a project form in this process and a second program over its standard input and output,
// both on one database file. SetUp gives the database two users, a document type and a blank; the
// test stores a document, opens its tab and walks the peer through lock, save and unlock. For each
// of these steps Say first blocks until the peer has confirmed it, then waitFor pumps this
// process's events until the tab has caught up.
class TwoCopies : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // Keys go in as NULL and are then picked up by select, so the script depends on no
        // particular EMP_UK. Both users get the role that may view and edit "ТП"; only ivanov gets
        // a login row, while petrov is named on the peer's command line.
        Db->Run(QStringLiteral(
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'ivanov', 'Иванов И. И.');\n"
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('EDIT', 'Правка');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'EDIT' FROM EMPLOYEES;\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ТП', 'EDIT', 1, 1);\n"
            "INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) SELECT NULL, EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "COMMIT;\n"));
        // Stored before the link row below, which refers to the blank by its id "МК-1".
        TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(ZelHeaderBlankXml(QStringLiteral("МК-1"), 1)));
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'МК-1', 1, 1);\n"
                               "COMMIT;\n"));
    }
    // A null line sends nothing and only reads, as for the greeting after the start. The result is
    // returned because a gtest ASSERT cannot be used in a function with a value: the caller
    // asserts on it and so ends the test at the first wrong answer.
    bool Say(QProcess &peer, const char *line, const QString &answer)
    {
        if (line) {
            peer.write(line);
            peer.write("\n");
        }
        QElapsedTimer t;
        t.start();
        // Only a complete line ends the wait early; after 30 seconds the read goes ahead anyway,
        // so a silent peer fails the comparison instead of hanging the test.
        while (!peer.canReadLine() && t.elapsed() < 30000)
            peer.waitForReadyRead(50);
        const QString got = QString::fromUtf8(peer.readLine()).trimmed();
        EXPECT_EQ(got.toStdString(), answer.toStdString());
        return got == answer;
    }

    TZelFakeUiScope ui;
    QTemporaryDir work;
    QTemporaryDir peerWork;
};

// Gives the milliseconds waited, or -1 after ten seconds. Zero means the condition held at once,
// so callers test for >= 0.
template <typename F> qint64 waitFor(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 10000) {
        // No exec() runs in this test, so the form gets its queued events here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition() ? t.elapsed() : -1;
}

} // namespace

TEST_F(TwoCopies, LockAndSaveOfOneCopyShowInTheOtherCopysReadOnlyTab)
{
    TZelDBDocument docs(Conn.get(), work.path());
    const qint64 key = docs.AddDocument(QStringLiteral("АБВГ.100"), QStringLiteral("ТП"), QStringLiteral("Вал"));
    TZelDocCore doc;
    ASSERT_TRUE(docs.LoadDocument(QStringLiteral("ТП"), doc, 0));
    qint64 file = 0;
    ASSERT_TRUE(docs.SaveRevision(file, doc, QStringLiteral("По умолчанию"), key));

    std::unique_ptr<TZelProjectForm> form(TZelRibbonForm::Create<TZelProjectForm>(nullptr, Conn.get(), work.path()));
    form->OpenItem(nullptr, {TZelItemKind::Document, key, file, QStringLiteral("ТП")});
    TZelTabSheet *tab = form->FindTab(TZelItemKind::Document, key);
    ASSERT_NE(tab, nullptr);
    TZelTabData &data = *TZelProjectForm::TabData(tab);

    QProcess peer;
    // The peer's diagnostics go to this test's stderr, which leaves its stdout to the answers Say
    // reads.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(ZEL_WORKSPACE_PEER),
               {Db->Path(), peerWork.path(), QStringLiteral("petrov"), QString::number(key)});
    ASSERT_TRUE(peer.waitForStarted(10000));
    ASSERT_TRUE(Say(peer, nullptr, QStringLiteral("OPENED")));
    ASSERT_TRUE(Say(peer, "lock", QStringLiteral("LOCKED")));
    const qint64 shown = waitFor([&] { return data.LockCaption->Caption().startsWith(QStringLiteral("Редактируется пользователем \"Петров П. П.\"")); });
    ASSERT_GE(shown, 0) << qPrintable(data.LockCaption->Caption());
    std::printf("the lock showed after %lld ms\n", static_cast<long long>(shown));
    EXPECT_TRUE(data.LockCaption->font().bold());

    // This copy may not lock it meanwhile.
    EXPECT_THROW(form->LockTab(tab), std::exception);

    // A copy, since data refers to the live tab and its hash changes with the reload.
    const QString oldHash = data.Hash;
    EXPECT_TRUE(ZelOperationTexts(*data.Doc).isEmpty());
    ASSERT_TRUE(Say(peer, "save", QStringLiteral("SAVED")));
    // Read from the database itself, so the tab is measured against what was stored and not
    // against its own state.
    const QString newHash = [&] {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select HASH from DOC_FILES where FILE_UK = %1").arg(file));
        op.Query().Open();
        return op.Query().Fields(0).AsString();
    }();
    // With equal hashes the wait below would succeed at once and prove nothing.
    ASSERT_NE(newHash, oldHash);
    EXPECT_GE(waitFor([&] { return data.Hash == newHash; }), 0);
    EXPECT_FALSE(data.Stale);
    EXPECT_EQ(ZelOperationTexts(*data.Doc), QStringList{QStringLiteral("Правка другой копии")});

    ASSERT_TRUE(Say(peer, "unlock", QStringLiteral("UNLOCKED")));
    EXPECT_GE(waitFor([&] { return data.LockEmpUK == -1; }), 0);
    EXPECT_TRUE(data.LockCaption->Caption().startsWith(QStringLiteral("Защищенный режим просмотра")));
    peer.write("quit\n");
    EXPECT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_TRUE(ui->boxes.isEmpty());
}
