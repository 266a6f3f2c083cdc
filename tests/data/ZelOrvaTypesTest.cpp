/*
 * Checks the table of item types that the loaded caches build for the employee: order, merged
 * rights, lookups by id and kind, icons, and what is left after a failed load. A test gets its
 * data through Loaded() and GetTypes(). Tests that need other rows write them with Run or SetBlob
 * first, so that the load meets them. Rights are asked by type id and kind, while Type(index)
 * gives the item itself.
 */
#include "ZelCachesFixture.h"

TEST_F(Caches, TypesCarryTheUnionOfTheEmployeesRolesPerTypeAndMode)
{
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    // Stops the test here on a wrong count, since Type(0) to Type(3) are dereferenced below.
    ASSERT_EQ(t.Count(), 4);
    // Object types in ORDER_ order, then document types.
    EXPECT_EQ(t.Type(0)->TypeId, QStringLiteral("ДЕТ"));
    EXPECT_EQ(t.Type(1)->TypeId, QStringLiteral("PART"));
    EXPECT_EQ(t.Type(3)->Mode, TZelItemKind::Document);
    // PART stands at index 1 as an object type and at 3 as a document type, so the kind is part of
    // the lookup key.
    EXPECT_EQ(t.IndexOfType(QStringLiteral("PART"), TZelItemKind::Document), 3);

    // Two roles: view from one, edit and print from the other.
    EXPECT_TRUE(t.CanView(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_TRUE(t.CanEdit(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_TRUE(t.CanPrint(QStringLiteral("PART"), TZelItemKind::Object));
    // Merging the roles adds up what they grant and no more: export and status change stay refused
    // for the object type, though the document type of the same id has both.
    EXPECT_FALSE(t.CanExport(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_FALSE(t.CanChangeStatus(QStringLiteral("PART"), TZelItemKind::Object));
    // The document type of the same id answers for itself.
    EXPECT_TRUE(t.CanView(QStringLiteral("PART"), TZelItemKind::Document));
    EXPECT_FALSE(t.CanEdit(QStringLiteral("PART"), TZelItemKind::Document));
    EXPECT_TRUE(t.CanExport(QStringLiteral("PART"), TZelItemKind::Document));
    EXPECT_TRUE(t.CanChangeStatus(QStringLiteral("PART"), TZelItemKind::Document));
    EXPECT_EQ(t.Type(3)->CategoryUK, 7);
    EXPECT_EQ(t.Type(3)->CategoryName, QStringLiteral("Технология"));
    EXPECT_TRUE(t.Type(3)->AutoId);
    // A right of a role the employee does not hold grants nothing.
    EXPECT_FALSE(t.CanView(QStringLiteral("ДЕТ"), TZelItemKind::Object));
    EXPECT_EQ(t.Type(0)->CategoryUK, -1);
    // Without any rights row: present, every right False.
    const TZelOrvaTypeItem *none = t.Type(t.IndexOfType(QStringLiteral("БЕЗПРАВ"), TZelItemKind::Object));
    EXPECT_FALSE(none->RightView || none->RightEdit || none->RightPrint || none->RightExport || none->RightChStatus);
    EXPECT_EQ(none->CategoryUK, -1);
    EXPECT_TRUE(none->CategoryName.isEmpty());
}

TEST_F(Caches, TypeLookupsAreExactAndRefuseUnknownTypesAndModes)
{
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    // Numbers cast to the kind that must match no type, although PART exists under both real
    // kinds.
    for (int mode : {0, 3, -1})
        EXPECT_FALSE(t.CanView(QStringLiteral("PART"), TZelItemKind(mode))) << mode;
    // The lookup is case sensitive: "part" does not find PART.
    EXPECT_FALSE(t.CanView(QStringLiteral("part"), TZelItemKind::Object));
    EXPECT_FALSE(t.CanEdit(QString(), TZelItemKind::Object));
    EXPECT_FALSE(t.CanEdit(QStringLiteral("НЕТ"), TZelItemKind::Object));
    EXPECT_EQ(t.GetImageIndex(QStringLiteral("НЕТ"), TZelItemKind::Object), -1);
    EXPECT_EQ(t.IndexOfType(QStringLiteral("PART"), TZelItemKind(3)), -1);
    // The icon is masked with its top left colour.
    const int icon = t.GetImageIndex(QStringLiteral("PART"), TZelItemKind::Object);
    // The icon index goes straight into Images, so both bounds must hold before the element is
    // read.
    ASSERT_GE(icon, 0);
    ASSERT_LT(icon, t.Images.size());
    // Converted to a format with an alpha channel, so that the corner can be told apart as fully
    // transparent (0) and the inside as opaque (255).
    const QImage drawn = t.Images[icon].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(5, 5)), 255);
    // ДЕТ is a known type at index 0, so -1 here means no picture, whereas for НЕТ above it means
    // no such type.
    EXPECT_EQ(t.GetImageIndex(QStringLiteral("ДЕТ"), TZelItemKind::Object), -1);
    // The cancellation and activation accessors.
    EXPECT_FALSE(t.GetCanCancelled(QStringLiteral("ДЕТ"), TZelItemKind::Object));
    EXPECT_TRUE(t.GetCanCancelled(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_FALSE(t.GetCanActivated(QStringLiteral("PART"), TZelItemKind::Document));
    EXPECT_TRUE(t.GetCanActivated(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_FALSE(t.GetCanActivated(QStringLiteral("НЕТ"), TZelItemKind::Document));
}

TEST_F(Caches, ACategoryKeyAbove32BitsArrivesWhole)
{
    // The key exceeds 4294967295. Cut to 32 bits it would come back as 705032705, so the
    // comparison below would expose a narrow variable anywhere on the way.
    Run("INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME) VALUES (5000000001, 'Большая');\n"
        "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK) VALUES ('ЧЕРТ', 'Чертёж', 2, 5000000001);\n"
        "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧЕРТ', 'ТЕХ', 1);\n");
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    const int index = t.IndexOfType(QStringLiteral("ЧЕРТ"), TZelItemKind::Document);
    ASSERT_GE(index, 0);
    EXPECT_EQ(t.Type(index)->CategoryUK, 5000000001LL);
}

TEST_F(Caches, AnUnreadableTypeIconIsShownAndTheStartGoesOn)
{
    SetBlob(QStringLiteral("update OBJ_TYPES set OT_ICON = :OT_ICON where OT_ID = 'БЕЗПРАВ'"), "OT_ICON",
            QByteArray("not a picture"));
    TZelOrva &r = Loaded();
    // Exactly one box must have been shown, and it must exist before boxes[0] is read.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[0].caption, TZelAppKernel::GetCaption());
    // The types read before stay (without rights, which come last); the caches after it load.
    EXPECT_EQ(r.GetTypes()->Count(), 3);
    EXPECT_FALSE(r.GetTypes()->CanView(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_GT(r.GetRefOKPDII()->Count(), 0);
}
