/*
 * Checks which folder XDG_RUNTIME_DIR names after ZelEnsureRuntimeFolder has run, with the
 * variable unset and with a session's value in it. Each case opens the temporary folder scope
 * first and clears the variable next, then prepares what should lie under the default name, and
 * reads the result from the environment and the file system. The variable belongs to the whole
 * process, so a scope object puts it back when the case ends.
 */
#include "foundation/ZelRuntimeFolder.h"
#include "support/ZelTempFolderScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps the test process's own runtime folder setting around each case.
class TZelRuntimeVariableScope
{
public:
    TZelRuntimeVariableScope()
        : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~TZelRuntimeVariableScope()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    // Kept apart from m_old because an unset variable and one set to nothing both read as empty
    // bytes; the destructor must unset the first and write back the second.
    bool m_had;
    QByteArray m_old;
};

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

struct TZelRuntimeCase
{
    const char *name;
    std::function<void(const QString &folder)> prepare; // what lies under the folder's name before
    bool taken;
};

} // namespace

// Without a session the folder Qt would fall back to is made the user's own and taken; what
// cannot be the user's own folder (a file, a link to elsewhere) is never taken.
TEST(ZelRuntimeFolder, MakesTheUsersOwnFolderAndTakesNothingElse)
{
    const TZelRuntimeCase cases[] = {
        {"missing", [](const QString &) {}, true},
        {"too open",
         [](const QString &f) {
             QDir().mkpath(f);
             // Mode 0705: the owner's three bits plus read and enter for others, which the call
             // has to strip back to 0700.
             QFile::setPermissions(f, kOwnerOnly | QFile::ReadOther | QFile::ExeOther);
         },
         true},
        {"a file",
         [](const QString &f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly);
         },
         false},
        {"a link",
         [](const QString &f) {
             // The link leads to a real folder, so a check that follows links would accept it.
             QDir().mkpath(f + "-elsewhere");
             QFile::link(f + "-elsewhere", f);
         },
         false},
    };
    for (const TZelRuntimeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TZelTempFolderScope temporary;
        TZelRuntimeVariableScope variable;
        const QString folder = ZelDefaultRuntimeFolder();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("runtime-"));
        c.prepare(folder);
        ZelEnsureRuntimeFolder();
        if (!c.taken) {
            EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
            continue;
        }
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), folder);
        const QFileInfo made(folder);
        EXPECT_TRUE(made.isDir() && !made.isSymLink());
        // Qt also reports the current user's rights as separate bits; they are masked out so that
        // the owner, group and other bits are compared.
        EXPECT_EQ(made.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), kOwnerOnly);
    }
}

TEST(ZelRuntimeFolder, ASessionsFolderIsLeftAsItIs)
{
    TZelTempFolderScope temporary;
    TZelRuntimeVariableScope variable;
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    ZelEnsureRuntimeFolder();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), "/run/user/4242");
    EXPECT_FALSE(QFileInfo::exists(ZelDefaultRuntimeFolder()));
}
