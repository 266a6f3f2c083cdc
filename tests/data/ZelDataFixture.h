/*
 * Builds a private program folder for a test and runs a real kernel against a database copied into
 * it. SetUp does the copying and connecting and adds the employee row; the login row appears only
 * when a test calls Login. The helpers all work through the kernel's own connection, so they need
 * a SetUp that succeeded.
 */
#pragma once
// A product kernel connected to a fresh database in its program folder, with the employee
// "ivanov" (roles as the test gives them) logged in on the kernel's connection.
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelSqlScript.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

class TZelDataKernelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TZelTestDatabase>();
        // QFile::copy creates no folders, so the target folder must exist first.
        QDir(dir.path()).mkpath(QStringLiteral("Database"));
        ASSERT_TRUE(QFile::copy(db->Path(), dir.filePath(QStringLiteral("Database/ORVA.FDB"))));
        kernel = std::make_unique<TZelORVAKernel>();
        kernel->SetProgramDir(dir.path());
        kernel->DatabaseFileName = QStringLiteral("ORVA.FDB");
        ASSERT_TRUE(kernel->InitConnect());
        // Connected after InitConnect, so statuses holds only texts shown from here on.
        QObject::connect(kernel->StartForm(), &TZelStartForm::StatusShown, [this](const QString &s) { statuses << s; });
        Run("INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'ivanov', 'Иванов И. И.');\n");
    }
    // The status handler appends to statuses, which is declared after kernel and so destroyed
    // before it; resetting here ends the kernel while that list still exists.
    void TearDown() override { kernel.reset(); }

    TZelConnection *Conn() const { return kernel->Connection(); }
    // COMMIT is appended directly, so the script must end its last statement with a semicolon and
    // newline.
    void Run(const char *script) const { TZelSqlScript(Conn()).Execute(QString::fromUtf8(script) + QStringLiteral("COMMIT;\n")); }
    void Login() const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "select null, EMP_UK from EMPLOYEES where EMP_ID = 'ivanov'"));
        op.Query().ExecSQL();
        op.Commit();
    }
    void SetBlob(const QString &sql, const char *param, const QByteArray &bytes) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Writing);
        op.Query().SetSQL(sql);
        op.Query().ParamByName(QLatin1String(param)).SetAsBlob(bytes);
        op.Query().ExecSQL();
        op.Commit();
    }
    int Count(const QString &sql) const { return ZelReadInteger(*Conn(), sql); }

    TZelFakeUiScope ui;
    QTemporaryDir dir;
    std::unique_ptr<TZelTestDatabase> db;
    std::unique_ptr<TZelORVAKernel> kernel;
    QStringList statuses;
};
