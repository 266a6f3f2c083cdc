/*
 * Gives each test a database file of its own, copied from a template that is built from the schema
 * on first use. The constructor first points the engine at its root and lock folder, because
 * building the template already opens a connection, and then copies the file that Connect()
 * attaches to. The fixture keeps the database and its connections together, while the SQL helpers
 * each work in a transaction of their own on the connection they are given.
 */
#include "tests/support/db/ZelTestDatabase.h"

#include "database/ZelDbScripts.h"
#include "kernel/ZelSqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Made at the first call and removed when the process exits; a child that takes over its parent's
// lock folder never creates one.
QTemporaryDir &lockDir()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("zel-fblock-XXXXXX")));
    return dir;
}

// The schema, made once per process.
const QString &templatePath()
{
    // Declared before the path, so the folder exists when the initialiser below runs.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("zel-fbtemplate-XXXXXX")));
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("TEMPLATE.FDB"));
        TZelConnection c;
        ZelCreateDatabase(&c, p, TZelTestDatabase::UserName());
        // Closed before anyone copies the file, so the copy is taken from a database this
        // connection no longer holds open.
        c.Close();
        return p;
    }();
    return path;
}

} // namespace

void TZelTestDatabase::InitEngine()
{
    // The lock folder is taken over only when FIREBIRD also names this build's root; a setting
    // meant for another installation is ignored.
    const QString env = qEnvironmentVariable("FIREBIRD_LOCK");
    // A child process started by a test keeps its parent's folders.
    if (!env.isEmpty() && qEnvironmentVariable("FIREBIRD") == QStringLiteral(ZEL_FIREBIRD_ROOT))
        ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), env);
    else
        ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), lockDir().path());
}

TZelTestDatabase::TZelTestDatabase() : m_dir(QDir::temp().filePath(QStringLiteral("zel-fbtest-XXXXXX")))
{
    InitEngine();
    m_path = m_dir.filePath(QStringLiteral("TEST.FDB"));
    if (!QFile::copy(templatePath(), m_path))
        throw TZelException(QStringLiteral("Cannot copy the test database to %1").arg(m_path));
    // QFile::copy carries the template's permissions over; the owner needs to read and write
    // whatever those were.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

std::unique_ptr<TZelConnection> TZelTestDatabase::ConnectTo(const QString &path)
{
    auto c = std::make_unique<TZelConnection>();
    c->SetDatabaseName(path);
    c->SetUserName(UserName());
    c->Open();
    return c;
}

void TZelTestDatabase::Run(const QString &script) const
{
    auto c = Connect();
    TZelSqlScript(c.get()).Execute(script);
}

void TZelDbTest::SetUp()
{
    Db = std::make_unique<TZelTestDatabase>();
    Conn = Db->Connect();
}

// Connections go before the database, whose temporary folder deletes the file when it is
// destroyed.
void TZelDbTest::TearDown()
{
    m_second.reset();
    Conn.reset();
    Db.reset();
}

// Opened at the first call and kept until TearDown, so later calls in the same test act as the
// same second user.
TZelConnection &TZelDbTest::Second()
{
    if (!m_second)
        m_second = Db->Connect();
    return *m_second;
}

// The query must give a row, as count(*) does even on an empty table; there is no check for a
// missing one as in ZelReadText.
int ZelReadInteger(TZelConnection &connection, const QString &sql)
{
    TZelDbOperation op(&connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    return op.Query().Fields(0).AsInteger();
}

QString ZelReadText(TZelConnection &connection, const QString &sql)
{
    TZelDbOperation op(&connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    return op.Query().Eof() ? QStringLiteral("<none>") : op.Query().Fields(0).AsString();
}

void ZelExecSql(TZelConnection &connection, const QString &sql)
{
    TZelDbOperation op(&connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    op.Query().ExecSQL();
    // Reached only when the statement did not throw.
    op.Commit();
}

int ZelLoginRows(const QString &path)
{
    // The temporary connection lives until the whole expression is evaluated, so it is open during
    // the query and gone on return.
    return ZelReadInteger(*TZelTestDatabase::ConnectTo(path), QStringLiteral("select count(*) from EMPLOYEES_LOGIN"));
}

// Fails when the work returns normally, or when the database error is not a lock conflict with
// SQLSTATE 40001, the standard's serialization failure. Other exception types pass through.
void ZelExpectLockConflict(const std::function<void()> &work)
{
    try {
        work();
        ADD_FAILURE() << "no lock conflict";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(e.IsLockConflict()) << e.what();
        EXPECT_EQ(e.SqlState(), QStringLiteral("40001")) << e.what();
    }
}

// Rebuilds the top level of the build's engine root: links are made anew, plain files copied and
// real subfolders left out. Linking and copying both fail on a name that exists, so the target
// must not hold these entries yet.
void ZelMakeFirebirdRoot(const QString &programDir)
{
    const QDir source(QStringLiteral(ZEL_FIREBIRD_ROOT));
    const QDir target(QDir(programDir).filePath(QStringLiteral("firebird")));
    ASSERT_TRUE(QDir().mkpath(target.path()));
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString to = target.filePath(entry.fileName());
        // Asked before isFile(), which follows a link and would have the target copied instead.
        if (entry.isSymLink())
            ASSERT_TRUE(QFile::link(entry.symLinkTarget(), to));
        else if (entry.isFile())
            ASSERT_TRUE(QFile::copy(entry.absoluteFilePath(), to));
    }
}
