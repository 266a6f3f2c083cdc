/*
 * Builds a complete setting for each test: SetUp fills a database from a script, copies its file
 * into a temporary program folder, opens the kernel on the copy and makes a main window. Tests
 * then change the granted commands, script the dialogs, and check the outcome by counting rows or
 * reading box texts. Data can also be changed from outside the kernel, over separate attachments
 * to the same file. TearDown lets go of the connections and windows before the folder is deleted.
 */
#pragma once
// The administration windows on a client kernel whose connection is attached to a fresh test
// database in its program folder, with a main window whose registry holds the granted commands.
#include "foundation/ZelRibbon.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TZelAdminTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TZelTestDatabase database;
        // Gives cases to tell apart: TECH gets rights to ActA and ActB, no role gets ActC here,
        // and one of the four employees has the status Архив.
        database.Run(QStringLiteral(
            "insert into APP (APP_ID, APP_NAME) values ('ORVA', 'ОРВА');\n"
            "insert into APP (APP_ID, APP_NAME) values ('ORVAUPD', '');\n"
            "insert into ACTIONS_CATEGORIES (CATEGORY_ID) values ('Администрирование');\n"
            "insert into ACTIONS_CATEGORIES (CATEGORY_ID) values ('Документ');\n"
            "insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) values ('ActA', 'Документ', 'A', 'Ctrl+S', 'ORVA');\n"
            "insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) values ('ActB', 'Документ', 'B', '', 'ORVA');\n"
            "insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) values ('ActC', 'Документ', 'C', '', 'ORVA');\n"
            "insert into ROLES (ROLE_ID, ROLE_NAM) values ('ADMIN', 'АДМИНИСТРАТОР');\n"
            "insert into ROLES (ROLE_ID, ROLE_NAM) values ('TECH', 'ТЕХНОЛОГ');\n"
            "insert into ACTIONS_RIGHTS (ROLE_ID, ACT_ID) values ('TECH', 'ActA');\n"
            "insert into ACTIONS_RIGHTS (ROLE_ID, ACT_ID) values ('TECH', 'ActB');\n"
            "insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL, EMP_FAM, EMP_NAM, STAT_ID) values (0, 'Admin', 'Админ', 'А', 'А', 'Действует');\n"
            "insert into EMPLOYEES (EMP_ID, EMP_FULL, EMP_FAM, EMP_NAM, STAT_ID) values ('ivanov', 'Иванов И.', 'Иванов', 'Иван', 'Действует');\n"
            "insert into EMPLOYEES (EMP_ID, EMP_FULL, EMP_FAM, EMP_NAM, STAT_ID) values ('petrov', 'Петров П.', 'Петров', 'Пётр', 'Архив');\n"
            "insert into EMPLOYEES (EMP_ID, EMP_FULL, EMP_FAM, EMP_NAM, STAT_ID) values ('sidorov', 'Сидоров С.', 'Сидоров', 'Сидор', 'Действует');\n"));
        QDir(dir.path()).mkpath(QStringLiteral("Database"));
        // Upper case here, while the kernel is given test.fdb below: on a case-sensitive file
        // system the opening relies on GetDatabasePath to settle the difference.
        path = dir.filePath(QStringLiteral("Database/TEST.FDB"));
        QFile::remove(path);
        // A failed assertion leaves SetUp early with kernel and main null; gtest then skips the
        // test body but still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(QFile::copy(database.Path(), path));
        // QFile::copy carries the permissions over, so a read-only source would give a database
        // that cannot be written.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        kernel = std::make_unique<TZelAppClientKernel>();
        kernel->SetProgramDir(dir.path());
        kernel->DatabaseFileName = QStringLiteral("test.fdb");
        kernel->Connection()->SetUserName(TZelTestDatabase::UserName());
        kernel->Connection()->SetDatabaseName(kernel->GetDatabasePath());
        kernel->Connection()->Open();
        Grant(AllCommands());
    }
    void TearDown() override
    {
        m_second.reset();
        main.reset();
        kernel.reset();
    }

    static QStringList AllCommands()
    {
        QStringList names;
        for (const TZelKernelCommand &c : ZelKernelCommands())
            names << QString::fromLatin1(c.Name);
        return names;
    }
    // A main window whose registry holds exactly these commands.
    void Grant(const QStringList &names)
    {
        // Destroys the old window before the new one is made, so the two never exist together.
        // Pointers a test took from the old main are invalid after this.
        main.reset();
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        SetZelApplicationMainForm(main.get());
        for (const QString &name : names)
            main->AddAction(name, name, QString(), QString());
    }
    // The next modal show runs the script instead (cards, password dialog).
    void OnShow(std::function<void(QDialog *)> script)
    {
        // The script should end the dialog with accept, reject or done; a new dialog it leaves
        // alone returns 0, which is Rejected.
        ui->onExec = [script](QDialog *dialog) {
            script(dialog);
            return dialog->result();
        };
    }
    int Count(const QString &sql) { return ZelReadInteger(*kernel->Connection(), sql); }
    // A script on an attachment of its own (test data, triggers that inject failures).
    void Run(const QString &script)
    {
        auto connection = TZelTestDatabase::ConnectTo(path);
        TZelSqlScript(connection.get()).Execute(script);
    }
    TZelConnection &Second()
    {
        // Opened on first use and kept until TearDown, unlike the attachment in Run, which lasts
        // only for that call.
        if (!m_second)
            m_second = TZelTestDatabase::ConnectTo(path);
        return *m_second;
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TZelShownBox &box : const_cast<TZelFakeUiScope &>(ui)->boxes)
            texts << box.text;
        return texts;
    }

    // Declared first, so it is made before the kernel and the windows and destroyed after them.
    TZelFakeUiScope ui;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TZelAppClientKernel> kernel;
    std::unique_ptr<TZelRibbonMainForm> main;

private:
    std::unique_ptr<TZelConnection> m_second;
};
