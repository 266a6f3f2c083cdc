#pragma once
// Database tests run on a real embedded database made fresh from the project's schema in a
// temporary folder. The schema is made once per test process and copied for every database.
#include "kernel/ZelConnect.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class TZelTestDatabase
{
public:
    // The account that owns the test databases.
    static QString UserName() { return QStringLiteral("ZELUSR"); }
    // Points the engine at the build's firebird root and a lock folder of this test process
    // (inherited by the processes the test starts).
    static void InitEngine();

    TZelTestDatabase();
    const QString &Path() const { return m_path; }
    QString Folder() const { return m_dir.path(); }
    // A new attachment to this database, or to another database file of the test account.
    std::unique_ptr<TZelConnection> Connect() const { return ConnectTo(m_path); }
    static std::unique_ptr<TZelConnection> ConnectTo(const QString &path);
    // Runs a script on a new attachment (test data).
    void Run(const QString &script) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A fresh database and one open connection per test; Second() is another attachment,
// playing a second user.
class TZelDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    TZelConnection &Second();

    std::unique_ptr<TZelTestDatabase> Db;
    std::unique_ptr<TZelConnection> Conn;

private:
    std::unique_ptr<TZelConnection> m_second;
};

// The first column of a reading query's first row (a count or a maximum).
int ZelReadInteger(TZelConnection &connection, const QString &sql);
// The first column of a reading query's first row as text; "<none>" without a row.
QString ZelReadText(TZelConnection &connection, const QString &sql);
// Runs one statement in a writing transaction of its own and commits it.
void ZelExecSql(TZelConnection &connection, const QString &sql);
// Login rows of a database file, seen by an attachment of its own.
int ZelLoginRows(const QString &path);

// The engine root "firebird" of a program folder, as the build lays it out (the configuration
// and links to the system's engine files).
void ZelMakeFirebirdRoot(const QString &programDir);

// Expects the work to fail with the engine's lock conflict (another connection holds the row).
void ZelExpectLockConflict(const std::function<void()> &work);
