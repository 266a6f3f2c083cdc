/*
 * Checks the lookup from a code point to its row in the Unicode block table, then the table
 * itself. The row numbers are indexes into that table, so inserting or reordering a block shifts
 * the expected values.
 */
#include "foundation/ZelFont.h"

#include <gtest/gtest.h>

TEST(ZelFont, FindUnicodeBlockTable)
{
    // Ranges between named blocks have rows of their own: 0x0870 gives row 20, called "Нет
    // блоков".
    struct Case
    {
        char32_t code;
        int row;
        const char16_t *name;
    } cases[] = {
        {0x0041, 0, u"Основная латиница"},
        {0x0000, 0, u"Основная латиница"},
        {0x00E9, 1, u"Дополнение к латинице — 1"},
        {0x0410, 8, u"Кириллица"},
        {0x0870, 20, u"Нет блоков"},
        {0x2FE5, 106, u"Нет блоков"},
        {0x4DC0, 120, u"Гексаграммы «Книги Перемен»"},
        {0xD800, 150, u"Верхняя часть суррогатных пар"},
        {0xFFFD, 164, u"Специальные символы"},
        {0xFFFF, 164, u"Специальные символы"},
    };
    for (const Case &c : cases) {
        const int row = TZelFont::FindUnicodeBlock(c.code);
        EXPECT_EQ(row, c.row) << std::hex << uint32_t(c.code);
        EXPECT_EQ(TZelFont::UnicodeBlockName(row), QString::fromUtf16(c.name)) << std::hex << uint32_t(c.code);
    }
    // One past the last code point falls back to row 0, the same row as a Latin letter.
    EXPECT_EQ(TZelFont::FindUnicodeBlock(0x110000), 0);
    EXPECT_EQ(TZelFont::UnicodeBlockName(-1), QString());
}

TEST(ZelFont, BlocksCoverEveryCodePointInOrder)
{
    const auto blocks = TZelFont::UnicodeBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().First, 0u);
    EXPECT_EQ(blocks.back().Last, 0x10FFFFu);
    EXPECT_EQ(QString::fromUtf16(blocks.back().Name), QStringLiteral("Дополнительная область для частного использования — B"));
    EXPECT_EQ(blocks[164].Last, 0xFFFFu);
    for (size_t i = 1; i < blocks.size(); ++i) {
        // With the first block starting at 0 and the last ending at 0x10FFFF, this leaves neither
        // gaps nor overlaps.
        EXPECT_EQ(blocks[i].First, blocks[i - 1].Last + 1) << i;
        EXPECT_LE(blocks[i].First, blocks[i].Last) << i;
    }
    EXPECT_EQ(TZelFont::FindUnicodeBlock(0xF1234), int(blocks.size()) - 2);
}
