/*
 * Checks removal of whole folders and emptying of a folder that stays, on real trees in a
 * temporary directory. Both must take hidden entries and nested folders, treat a missing folder as
 * success and never reach through a symbolic link. A file kept outside the tree shows whether a
 * link was followed.
 */
#include "foundation/ZelDirUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}

TEST(ZelDirUtils, DeletesANestedTreeWithHiddenEntries)
{
    QTemporaryDir root;
    const QString folder = root.filePath("unpack");
    ASSERT_TRUE(QDir().mkpath(folder + "/a/b/c"));
    touch(folder + "/top.xml");
    // A plain directory listing leaves out dot files, and one left behind would keep the folder
    // from being removed.
    touch(folder + "/.hidden");
    touch(folder + "/a/b/c/deep.bin");
    ASSERT_TRUE(QDir().mkpath(folder + "/empty"));
    EXPECT_TRUE(DeleteDirectory(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ZelDirUtils, AMissingFolderCountsAsDeleted)
{
    QTemporaryDir root;
    EXPECT_TRUE(DeleteDirectory(root.filePath("never-made")));
    // An empty name is accepted as nothing to delete.
    EXPECT_TRUE(DeleteDirectory(QString()));
}

TEST(ZelDirUtils, LinksAreRemovedButNeverEntered)
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    touch(outside + "/keep.txt");

    const QString folder = root.filePath("unpack");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(outside, folder + "/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", folder + "/filelink"));
    // Existence checks follow links and report a dangling one as absent, so removal has to look at
    // the link itself.
    ASSERT_TRUE(QFile::link(root.filePath("nowhere"), folder + "/dangling"));

    EXPECT_TRUE(DeleteDirectory(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    // A link given as the folder itself is removed, its target stays.
    const QString linkAsFolder = root.filePath("alias");
    ASSERT_TRUE(QFile::link(outside, linkAsFolder));
    EXPECT_TRUE(DeleteDirectory(linkAsFolder));
    // Asks about the link, because exists() would look at the target, which is still there.
    EXPECT_FALSE(QFileInfo(linkAsFolder).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

TEST(ZelDirUtils, ClearDirectoryEmptiesTheFolderKeepsItAndNeverEntersLinks)
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    touch(outside + "/keep.txt");
    const QString folder = root.filePath("Updates");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub/deeper"));
    touch(folder + "/upd.sql");
    touch(folder + "/.hidden");
    touch(folder + "/sub/deeper/x.bin");
    ASSERT_TRUE(QFile::link(outside, folder + "/dirlink"));

    EXPECT_TRUE(ClearDirectory(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden and system entries are listed too; without them a leftover dot file would pass as an
    // empty folder.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    EXPECT_TRUE(ClearDirectory(root.filePath("never-made")));
    // Success for a missing folder does not mean it gets created.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("never-made")));
    // A folder that is itself a link is not ours to empty.
    ASSERT_TRUE(QFile::link(outside, root.filePath("alias")));
    EXPECT_FALSE(ClearDirectory(root.filePath("alias")));
    // With a trailing slash the path resolves to the target folder, so the link test must hold for
    // this spelling too.
    EXPECT_FALSE(ClearDirectory(root.filePath("alias") + "/"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}
