/*
 * Checks on the loaded registry that attributes give their value lists, that rights depend on the
 * kind of item, and that a copied registry owns its own attributes.
 */
#include "ZelCachesFixture.h"

TEST_F(Caches, AttributesKeepTheirValueListsAndRightsPerMode)
{
    TZelOrva &r = Loaded();
    const TZelOrvaAttrs &a = *r.GetAttrs();
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Attr(0)->AttrId, QStringLiteral("ВЕС")); // by id
    QStringList values{QStringLiteral("old")};
    a.GetValues(QStringLiteral("МАТ"), values);
    // The old content is dropped, the list starts with an empty entry, and equal values are kept
    // twice.
    EXPECT_EQ(values, (QStringList{QString(), QStringLiteral("Сталь 45"), QStringLiteral("Сталь 45")}));
    EXPECT_TRUE(a.HasValues(QStringLiteral("МАТ")));
    EXPECT_FALSE(a.HasValues(QStringLiteral("ВЕС")));
    a.GetValues(QStringLiteral("ВЕС"), values);
    EXPECT_TRUE(values.isEmpty());
    // Filled again because the call before emptied it; an unknown id must clear the list too.
    values = QStringList{QStringLiteral("old")};
    a.GetValues(QStringLiteral("НЕТ"), values);
    EXPECT_TRUE(values.isEmpty());
    // Unlike the search for blanks, this one respects letter case.
    EXPECT_EQ(a.FindAttr(QStringLiteral("мат")), nullptr);

    const TZelOrvaAttrsRights &rights = *r.GetAttrsRights();
    EXPECT_TRUE(rights.HasRight(TZelItemKind::Object, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_FALSE(rights.HasRight(TZelItemKind::Document, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_FALSE(rights.HasRight(TZelItemKind::Object, QStringLiteral("PART"), QStringLiteral("ВЕС")));

    // A copy of the registry holds copies of the value lists.
    TZelOrva copy(nullptr, false);
    copy.Assign(r);
    ASSERT_NE(copy.GetAttrs(), nullptr);
    // Different pointers show that Assign copied the attribute instead of sharing it.
    ASSERT_NE(copy.GetAttrs()->FindAttr(QStringLiteral("МАТ")), a.FindAttr(QStringLiteral("МАТ")));
    copy.GetAttrs()->GetValues(QStringLiteral("МАТ"), values);
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(copy.GetTypes()->Images.size(), r.GetTypes()->Images.size());
}
