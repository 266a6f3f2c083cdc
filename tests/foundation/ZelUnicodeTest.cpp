/*
 * Loads Unicode character tables and looks names up in them: three tests fill a local
 * TZelUnicodeData through LoadFromFile and read it back through Items and GetCharName, and one
 * looks at the shared instance and its default path. A code without a usable entry, or a file that
 * does not exist, gives an empty name, not an error.
 */
#include "foundation/ZelUnicode.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

TEST(ZelUnicode, ReadsCodeAndNameAndSkipsMalformedLines)
{
    TZelUnicodeData data;
    data.LoadFromFile(QStringLiteral(ZEL_TEST_DATA_DIR "/data/UnicodeData.txt"));
    ASSERT_EQ(data.Items().size(), 5);
    // Items keeps file order and the earlier entry of a repeated code, though GetCharName(0x41)
    // below answers with the later one.
    EXPECT_EQ(data.Items()[0].Code, 0x41u);
    EXPECT_EQ(data.Items()[0].Name, QString("LATIN CAPITAL LETTER A"));
    EXPECT_EQ(data.GetCharName(0x410), QString("CYRILLIC CAPITAL LETTER A"));
    EXPECT_EQ(data.GetCharName(0x4E00), QString("<CJK Ideograph, First>"));
    EXPECT_EQ(data.GetCharName(0x1F600), QString("GRINNING FACE"));
    // The last entry of a code wins.
    EXPECT_EQ(data.GetCharName(0x41), QString("LATIN LETTER A AGAIN"));
    // No second ";" on the last line; no hexadecimal code on others.
    EXPECT_EQ(data.GetCharName(0x43), QString());
    EXPECT_EQ(data.GetCharName(0x42), QString());
}

TEST(ZelUnicode, WithoutTheFileEveryNameIsEmpty)
{
    // The folder is fresh and has no Unicode subfolder, so the path cannot exist.
    QTemporaryDir dir;
    TZelUnicodeData data;
    data.LoadFromFile(dir.filePath("Unicode/UnicodeData.txt"));
    EXPECT_TRUE(data.Items().isEmpty());
    EXPECT_EQ(data.GetCharName(0x41), QString());
}

TEST(ZelUnicode, TheInstanceIsSharedAndReadOnce)
{
    TZelSingletonRef<TZelUnicodeData> first;
    TZelSingletonRef<TZelUnicodeData> second;
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(UnicodeData(), first.get());
    EXPECT_TRUE(TZelUnicodeData::DefaultFileName().endsWith("/Unicode/UnicodeData.txt"));
}

TEST(ZelUnicode, TheProgramFolderHoldsTheDatabaseFile)
{
    const QString file = QStringLiteral(ZEL_PROGRAM_DIR "/Unicode/UnicodeData.txt");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "the unicode-data package is not installed";
    TZelUnicodeData data;
    data.LoadFromFile(file);
    // A lower bound, not an exact count, lets the installed database grow.
    EXPECT_GT(data.Items().size(), 30000);
    EXPECT_EQ(data.GetCharName(0x41), QString("LATIN CAPITAL LETTER A"));
    EXPECT_EQ(data.GetCharName(0x410), QString("CYRILLIC CAPITAL LETTER A"));
}
