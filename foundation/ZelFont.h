#pragma once
// The font helper class: the table of Unicode blocks with their Russian display names, which
// the insert-symbol dialog groups a font's characters by.
#include <QString>

#include <span>

struct TZelUnicodeBlock
{
    char32_t First;
    char32_t Last;
    const char16_t *Name;
};

class TZelFont
{
public:
    // Every row in ascending order, covering U+0000 to U+10FFFF without a hole.
    static std::span<const TZelUnicodeBlock> UnicodeBlocks();
    // The index of the first row holding the code; 0 when none does.
    static int FindUnicodeBlock(char32_t code);
    // The row's display name; empty for an index out of range.
    static QString UnicodeBlockName(int index);
};
