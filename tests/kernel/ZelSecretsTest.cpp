/*
 * Checks how the paths of the secrets and the digest are derived, that saved values come back in a
 * fresh object, and that both files are left to their owner alone. Each test that writes uses a
 * temporary folder of its own, so no state passes between tests.
 */
#include "kernel/ZelSecrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(ZelSecrets, LivesBesideTheSettingsFile)
{
    EXPECT_EQ(TZelSecrets::FileNameFor(QStringLiteral("/p/AppData/Roaming/ZelORVA/ZelORVA.cfg")),
              QStringLiteral("/p/AppData/Roaming/ZelORVA/ZelORVA.secrets"));
}

TEST(ZelSecrets, SavedOnlyForTheUserAndReadBack)
{
    QTemporaryDir dir;
    // Nothing here creates "sub", so Save has to make it; a Load before that leaves the password
    // empty instead of failing.
    const QString name = dir.filePath(QStringLiteral("sub/ZelORVA.secrets"));
    TZelSecrets missing(name);
    missing.Load();
    EXPECT_TRUE(missing.LoginPassword().isEmpty());

    TZelSecrets s(name);
    // The line break and the equals signs would end or split a plain name=value line, so these
    // values show that the format carries them.
    s.SetLoginPassword(QStringLiteral("пароль = с\nпереводом"));
    s.SetDatabasePassword(QStringLiteral("db=pw"));
    s.Save();
    // The "user" flags only restate the owner's for the running user.
    const auto userFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(name) & ~userFlags, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile raw(name);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("db=pw"));

    TZelSecrets back(name);
    back.Load();
    EXPECT_EQ(back.LoginPassword(), QStringLiteral("пароль = с\nпереводом"));
    EXPECT_EQ(back.DatabasePassword(), QStringLiteral("db=pw"));
}

TEST(ZelSecrets, TheRememberedFormLivesBesideAndOnlyAFileThatCanBeOneIsRead)
{
    QTemporaryDir dir;
    const QString name = TZelSecrets::DigestFileNameFor(dir.filePath(QStringLiteral("sub/ZelORVA.secrets")));
    EXPECT_EQ(name, dir.filePath(QStringLiteral("sub/ZelORVA.digest")));
    EXPECT_TRUE(TZelSecrets::ReadDigest(name).isEmpty());
    const QString stored = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
    TZelSecrets::RememberDigest(name, stored);
    EXPECT_EQ(TZelSecrets::ReadDigest(name), stored);
    const auto userFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(name) & ~userFlags, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Opening for writing drops the stored digest. The 4096 dollar signs begin as a digest does,
    // yet they read as empty.
    QFile big(name);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4096, '$'));
    big.close();
    EXPECT_TRUE(TZelSecrets::ReadDigest(name).isEmpty());
    ASSERT_TRUE(QFile::remove(name));
    // A folder in the file's place exists but cannot be read as a file; that too gives an empty
    // digest.
    ASSERT_TRUE(QDir().mkpath(name));
    EXPECT_TRUE(TZelSecrets::ReadDigest(name).isEmpty());
}

} // namespace
