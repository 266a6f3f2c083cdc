#include "ZelDataFixture.h"

#include "data/ZelOrvaAttrs.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaRefOKEI.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaTypes.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray iconPng()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(5, 5, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Caches : public TZelDataKernelTest
{
protected:
    void SetUp() override
    {
        TZelDataKernelTest::SetUp();
        Run("INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ТЕХ', 'Технолог');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('КОНТР', 'Контролёр');\n"
            "INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ЧУЖАЯ', 'Не его');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ТЕХ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'КОНТР' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            // Object types in ORDER_ order: ДЕТ before PART; the same id as a document type.
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('PART', 'Деталь', 2);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_, CAN_CANCELLED) VALUES ('ДЕТ', 'Сборка', 1, 0);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('БЕЗПРАВ', 'Без прав', 3);\n"
            "INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME) VALUES (7, 'Технология');\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK, AUTO_ID, CAN_ACTIVATED, IS_MULTIACTIVE) "
            "VALUES ('PART', 'Чертёж детали', 1, 7, 1, 0, 1);\n"
            // Rights: each role grants some; the employee holds the union. ЧУЖАЯ is not his.
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('PART', 'ТЕХ', 1, 0);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_EDIT, RIGHT_PRINT) VALUES ('PART', 'КОНТР', 1, 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_CH_STATUS) VALUES ('ДЕТ', 'ЧУЖАЯ', 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EXPORT, RIGHT_CH_STATUS) VALUES ('PART', 'ТЕХ', 1, 1, 1);\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('МАТ', 'Материал');\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('ВЕС', 'Масса');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 2, 'Сталь 45');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 1, '');\n"
            "INSERT INTO ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) VALUES ('МАТ', 3, 'Сталь 45');\n"
            "INSERT INTO OBJ_TYPES_ATTRS (OT_ID, ATTR_ID) VALUES ('PART', 'МАТ');\n"
            "INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('PART', 'МАТ', 'ТЕХ');\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('М', 'Метр', 6, 1, 0);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('ШТ', 'Штука', 796, 1, 1);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('КГ', 'Килограмм', 166, 1, 0);\n"
            "INSERT INTO REF_OKEI (OKEI_ID, OKEI_NAM, OKEI_CODE, IS_USED, IS_DEFAULT) VALUES ('л', 'Литр', 112, 0, 0);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (2, 'Покупное', 2);\n"
            "INSERT INTO REF_PURCHASING (PUR_ID, PUR_NAME, ORDER_) VALUES (0, 'Своё', 1);\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME) VALUES ('B', 'Корень Б');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME) VALUES ('A', 'Корень А');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('A.1', 'Дочь А', 'A');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('A.1.Ж', 'Внучка', 'A.1');\n"
            "INSERT INTO REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) VALUES ('X.1', 'Сирота', 'X');\n");
        SetBlob(QStringLiteral("update OBJ_TYPES set OT_ICON = :OT_ICON where OT_ID = 'PART'"), "OT_ICON", iconPng());
        Login();
    }
    void TearDown() override
    {
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    TZelOrva &Loaded()
    {
        root = std::make_unique<TZelOrva>();
        root->LoadAll();
        return *root;
    }
    std::unique_ptr<TZelOrva> root;
};

} // namespace

TEST_F(Caches, LoadInRegistrationOrderNamingEachOnTheStartWindow)
{
    TZelOrva &r = Loaded();
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Загрузка справочника атрибутов"),
                                     QStringLiteral("Загрузка справочника прав на атрибуты"),
                                     QStringLiteral("Загрузка справочника единиц измерения"),
                                     QStringLiteral("Загрузка признаков покупки"),
                                     QStringLiteral("Загрузка типов объектов"),
                                     QStringLiteral("Загрузка справочника ОКПД2")}));
    ASSERT_EQ(r.CacheCount(), 6);
    EXPECT_EQ(r.GetCache(0), r.GetAttrs());
    EXPECT_EQ(r.GetCache(1), r.GetAttrsRights());
    EXPECT_EQ(r.GetCache(2), r.GetRefOKEI());
    EXPECT_EQ(r.GetCache(3), r.GetPurchasing());
    EXPECT_EQ(r.GetCache(4), r.GetTypes());
    EXPECT_EQ(r.GetCache(5), r.GetRefOKPDII());
    EXPECT_TRUE(ui->boxes.isEmpty());
    TZelOrva bare(nullptr, false);
    EXPECT_EQ(bare.GetTypes(), nullptr);
}

TEST_F(Caches, TypesCarryTheUnionOfTheEmployeesRolesPerTypeAndMode)
{
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    ASSERT_EQ(t.Count(), 4);
    // Object types in ORDER_ order, then document types.
    EXPECT_EQ(t.Type(0)->TypeId, QStringLiteral("ДЕТ"));
    EXPECT_EQ(t.Type(1)->TypeId, QStringLiteral("PART"));
    EXPECT_EQ(t.Type(3)->Mode, 2);
    EXPECT_EQ(t.IndexOfType(QStringLiteral("PART"), 2), 3);

    // Two roles: view from one, edit and print from the other.
    EXPECT_TRUE(t.CanView(QStringLiteral("PART"), 1));
    EXPECT_TRUE(t.CanEdit(QStringLiteral("PART"), 1));
    EXPECT_TRUE(t.CanPrint(QStringLiteral("PART"), 1));
    EXPECT_FALSE(t.CanExport(QStringLiteral("PART"), 1));
    EXPECT_FALSE(t.CanChangeStatus(QStringLiteral("PART"), 1));
    // The document type of the same id answers for itself.
    EXPECT_TRUE(t.CanView(QStringLiteral("PART"), 2));
    EXPECT_FALSE(t.CanEdit(QStringLiteral("PART"), 2));
    EXPECT_TRUE(t.CanExport(QStringLiteral("PART"), 2));
    EXPECT_TRUE(t.CanChangeStatus(QStringLiteral("PART"), 2));
    EXPECT_EQ(t.Type(3)->CategoryUK, 7);
    EXPECT_EQ(t.Type(3)->CategoryName, QStringLiteral("Технология"));
    EXPECT_TRUE(t.Type(3)->AutoId);
    // A right of a role the employee does not hold grants nothing.
    EXPECT_FALSE(t.CanView(QStringLiteral("ДЕТ"), 1));
    EXPECT_EQ(t.Type(0)->CategoryUK, -1);
    // Without any rights row: present, every right False.
    const TZelOrvaTypeItem *none = t.Type(t.IndexOfType(QStringLiteral("БЕЗПРАВ"), 1));
    EXPECT_FALSE(none->RightView || none->RightEdit || none->RightPrint || none->RightExport || none->RightChStatus);
    EXPECT_EQ(none->CategoryUK, -1);
    EXPECT_TRUE(none->CategoryName.isEmpty());
}

TEST_F(Caches, TypeLookupsAreExactAndRefuseUnknownTypesAndModes)
{
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    for (int mode : {0, 3, -1})
        EXPECT_FALSE(t.CanView(QStringLiteral("PART"), mode)) << mode;
    EXPECT_FALSE(t.CanView(QStringLiteral("part"), 1));
    EXPECT_FALSE(t.CanEdit(QString(), 1));
    EXPECT_FALSE(t.CanEdit(QStringLiteral("НЕТ"), 1));
    EXPECT_EQ(t.GetImageIndex(QStringLiteral("НЕТ"), 1), -1);
    EXPECT_EQ(t.IndexOfType(QStringLiteral("PART"), 3), -1);
    // The icon is masked with its top left colour.
    const int icon = t.GetImageIndex(QStringLiteral("PART"), 1);
    ASSERT_GE(icon, 0);
    ASSERT_LT(icon, t.Images.size());
    const QImage drawn = t.Images[icon].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(5, 5)), 255);
    EXPECT_EQ(t.GetImageIndex(QStringLiteral("ДЕТ"), 1), -1);
    // The cancellation and activation accessors.
    EXPECT_FALSE(t.GetCanCancelled(QStringLiteral("ДЕТ"), 1));
    EXPECT_TRUE(t.GetCanCancelled(QStringLiteral("PART"), 1));
    EXPECT_FALSE(t.GetCanActivated(QStringLiteral("PART"), 2));
    EXPECT_TRUE(t.GetCanActivated(QStringLiteral("PART"), 1));
    EXPECT_FALSE(t.GetCanActivated(QStringLiteral("НЕТ"), 2));
}

TEST_F(Caches, ACategoryKeyAbove32BitsArrivesWhole)
{
    Run("INSERT INTO DOC_CATEGORIES (DT_CAT_UK, DT_CAT_NAME) VALUES (5000000001, 'Большая');\n"
        "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_, DT_CAT_UK) VALUES ('ЧЕРТ', 'Чертёж', 2, 5000000001);\n"
        "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧЕРТ', 'ТЕХ', 1);\n");
    const TZelOrvaTypes &t = *Loaded().GetTypes();
    const int index = t.IndexOfType(QStringLiteral("ЧЕРТ"), 2);
    ASSERT_GE(index, 0);
    EXPECT_EQ(t.Type(index)->CategoryUK, 5000000001LL);
}

TEST_F(Caches, IndexedLookupsFindTheFirstItemAndFollowReloadsAndCopies)
{
    TZelOrva &r = Loaded();
    TZelOrvaAttrs &a = *r.GetAttrs();
    ASSERT_NE(a.FindAttr(QStringLiteral("МАТ")), nullptr);
    // An item added after a lookup is found; of two items with one id the first is.
    auto *added = static_cast<TZelOrvaAttrItem *>(a.AddItem());
    added->AttrId = QStringLiteral("НОВ");
    auto *twin = static_cast<TZelOrvaAttrItem *>(a.AddItem());
    twin->AttrId = QStringLiteral("НОВ");
    EXPECT_EQ(a.FindAttr(QStringLiteral("НОВ")), added);
    a.DeleteItem(a.Count() - 2);
    EXPECT_EQ(a.FindAttr(QStringLiteral("НОВ")), twin);
    // A reload to the same count with other ids finds the new ones only.
    Run("UPDATE ATTRS SET ATTR_ID = 'ЦВЕТ' WHERE ATTR_ID = 'ВЕС';\n");
    a.Reload();
    EXPECT_EQ(a.FindAttr(QStringLiteral("ВЕС")), nullptr);
    ASSERT_NE(a.FindAttr(QStringLiteral("ЦВЕТ")), nullptr);
    EXPECT_EQ(a.FindAttr(QStringLiteral("ЦВЕТ"))->AttrName, QStringLiteral("Масса"));
    // The copy of a registry answers from its own items.
    TZelOrva copy(nullptr, false);
    copy.Assign(r);
    const TZelOrvaAttrItem *copied = copy.GetAttrs()->FindAttr(QStringLiteral("ЦВЕТ"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, a.FindAttr(QStringLiteral("ЦВЕТ")));
    EXPECT_EQ(copied->AttrName, QStringLiteral("Масса"));
    EXPECT_TRUE(copy.GetAttrsRights()->HasRight(1, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_EQ(copy.GetTypes()->IndexOfType(QStringLiteral("PART"), 2), 3);
    EXPECT_EQ(copy.GetRefOKEI()->IndexOfOkeiId(QStringLiteral("шт")), r.GetRefOKEI()->IndexOfOkeiId(QStringLiteral("ШТ")));
    EXPECT_EQ(copy.GetPurchasing()->IndexOfPurId(2), 1);
}

TEST_F(Caches, AnUnreadableTypeIconIsShownAndTheStartGoesOn)
{
    SetBlob(QStringLiteral("update OBJ_TYPES set OT_ICON = :OT_ICON where OT_ID = 'БЕЗПРАВ'"), "OT_ICON",
            QByteArray("not a picture"));
    TZelOrva &r = Loaded();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[0].caption, TZelAppKernel::GetCaption());
    // The types read before stay (without rights, which come last); the caches after it load.
    EXPECT_EQ(r.GetTypes()->Count(), 3);
    EXPECT_FALSE(r.GetTypes()->CanView(QStringLiteral("PART"), 1));
    EXPECT_GT(r.GetRefOKPDII()->Count(), 0);
}

TEST_F(Caches, AttributesKeepTheirValueListsAndRightsPerMode)
{
    TZelOrva &r = Loaded();
    const TZelOrvaAttrs &a = *r.GetAttrs();
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Attr(0)->AttrId, QStringLiteral("ВЕС")); // by id
    QStringList values{QStringLiteral("old")};
    a.GetValues(QStringLiteral("МАТ"), values);
    EXPECT_EQ(values, (QStringList{QString(), QStringLiteral("Сталь 45"), QStringLiteral("Сталь 45")}));
    EXPECT_TRUE(a.HasValues(QStringLiteral("МАТ")));
    EXPECT_FALSE(a.HasValues(QStringLiteral("ВЕС")));
    a.GetValues(QStringLiteral("ВЕС"), values);
    EXPECT_TRUE(values.isEmpty());
    values = QStringList{QStringLiteral("old")};
    a.GetValues(QStringLiteral("НЕТ"), values);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(a.FindAttr(QStringLiteral("мат")), nullptr);

    const TZelOrvaAttrsRights &rights = *r.GetAttrsRights();
    EXPECT_TRUE(rights.HasRight(1, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_FALSE(rights.HasRight(2, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_FALSE(rights.HasRight(1, QStringLiteral("PART"), QStringLiteral("ВЕС")));

    // A copy of the registry holds copies of the value lists.
    TZelOrva copy(nullptr, false);
    copy.Assign(r);
    ASSERT_NE(copy.GetAttrs(), nullptr);
    ASSERT_NE(copy.GetAttrs()->FindAttr(QStringLiteral("МАТ")), a.FindAttr(QStringLiteral("МАТ")));
    copy.GetAttrs()->GetValues(QStringLiteral("МАТ"), values);
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(copy.GetTypes()->Images.size(), r.GetTypes()->Images.size());
}

TEST_F(Caches, UnitsComeDefaultFirstAndAreFoundByUpperCasedId)
{
    const TZelOrvaRefOKEI &u = *Loaded().GetRefOKEI();
    ASSERT_EQ(u.Count(), 4);
    EXPECT_EQ(u.GetOkeiId(0), QStringLiteral("ШТ"));
    EXPECT_EQ(u.GetOkeiId(1), QStringLiteral("КГ"));
    EXPECT_EQ(u.GetOkeiId(2), QStringLiteral("М"));
    EXPECT_EQ(u.GetOkeiId(3), QStringLiteral("л"));
    EXPECT_EQ(u.GetOkeiId(4), QString());
    EXPECT_EQ(u.GetOkeiId(-1), QString());
    EXPECT_EQ(u.Unit(0)->OkeiCode, 796);
    EXPECT_TRUE(u.Unit(0)->IsDefault);
    EXPECT_EQ(u.IndexOfOkeiId(QStringLiteral("шт")), 0);
    EXPECT_EQ(u.IndexOfOkeiId(QStringLiteral("л")), -1); // stored in lower case: never found
    EXPECT_EQ(u.GetIdsText(false), QStringLiteral("шт\r\nкг\r\nм"));
    EXPECT_EQ(u.GetIdsText(true), QStringLiteral("шт\r\nкг\r\nм\r\nл"));
}

TEST_F(Caches, NoUnitInUseGivesAnEmptyList)
{
    Run("UPDATE REF_OKEI SET IS_USED = 0;\n");
    EXPECT_EQ(Loaded().GetRefOKEI()->GetIdsText(false), QString());
}

TEST_F(Caches, PurchasingKindsAnswerOutOfRangeIndexesQuietly)
{
    const TZelOrvaPurchasing &p = *Loaded().GetPurchasing();
    ASSERT_EQ(p.Count(), 2);
    EXPECT_EQ(p.GetPurId(0), 0);
    EXPECT_EQ(p.GetPurName(1), QStringLiteral("Покупное"));
    for (int index : {-1, 2}) {
        EXPECT_EQ(p.GetPurId(index), -1);
        EXPECT_EQ(p.GetPurName(index), QString());
    }
    EXPECT_EQ(p.IndexOfPurId(2), 1);
    EXPECT_EQ(p.IndexOfPurId(5), -1);
    EXPECT_EQ(p.GetNamesText(), QStringLiteral("Своё\r\nПокупное"));
}

TEST_F(Caches, TheClassifierHoldsOnlyCodesReachableFromARoot)
{
    const TZelOrvaRefOKPDII &c = *Loaded().GetRefOKPDII();
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("X.1")), -1);
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("a.1.ж")), c.IndexOfOkpdId(QStringLiteral("A.1.Ж")));
    const int child = c.IndexOfOkpdId(QStringLiteral("A.1"));
    ASSERT_GE(child, 0);
    EXPECT_EQ(c.Code(child)->OkpdIdPar, QStringLiteral("A"));
    EXPECT_GT(child, c.IndexOfOkpdId(QStringLiteral("A")));
    EXPECT_TRUE(c.Code(c.IndexOfOkpdId(QStringLiteral("B")))->OkpdIdPar.isEmpty());
    EXPECT_EQ(c.GetOkpdName(c.IndexOfOkpdId(QStringLiteral("A.1.Ж"))), QStringLiteral("Внучка"));
    EXPECT_EQ(c.GetOkpdId(99), QString());
}

TEST_F(Caches, AFailingCacheStopsTheLoadingWithTheLaterCachesEmpty)
{
    // The purchasing kinds read a table that is gone.
    Run("DROP TABLE REF_PURCHASING;\n");
    root = std::make_unique<TZelOrva>();
    EXPECT_THROW(root->LoadAll(), TZelDatabaseError);
    EXPECT_EQ(root->GetRefOKEI()->Count(), 4);
    EXPECT_EQ(root->GetTypes()->Count(), 0);
    EXPECT_EQ(root->GetRefOKPDII()->Count(), 0);
}

namespace {

// The rows of a statement, each row's columns joined by '|'.
QStringList Rows(TZelConnection *connection, const QString &sql, const QString &param = QString(),
                 const QString &value = QString())
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    if (!param.isEmpty())
        op.Query().ParamByName(param).SetAsString(value);
    op.Query().Open();
    QStringList rows;
    for (; !op.Query().Eof(); op.Query().Next()) {
        QStringList columns;
        for (int i = 0; i < op.Query().FieldCount(); ++i)
            columns << op.Query().Fields(i).AsString();
        rows << columns.join(u'|');
    }
    return rows;
}

void Insert(TZelConnection *connection, const QString &sql, const QStringList &values)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    const QStringList names = op.Query().ParamNames();
    for (int i = 0; i < names.size(); ++i)
        if (!values[i].isNull())
            op.Query().ParamByName(names[i]).SetAsString(values[i]);
    op.Query().ExecSQL();
    op.Commit();
}

} // namespace

// The caches read their tables in storage order and order and group the rows themselves; they
// must hold what the statements that let the database do it return, for keys the database
// orders unlike a plain comparison of texts.
TEST_F(Caches, AttributesAndClassifierMatchWhatTheDatabaseOrdersAndJoins)
{
    const QString attr = QStringLiteral("insert into ATTRS (ATTR_ID, ATTR_NAME) values (:ATTR_ID, :ATTR_NAME)");
    // Inserted out of order: a control character after a common start, one above the BMP
    // against one below it, a trailing blank, Cyrillic and Latin.
    for (const QString &id : {QStringLiteral("a\t"), QString::fromUtf8("\xf0\x9f\x98\x80"), QStringLiteral("a"),
                              QString::fromUtf8("\xef\xbf\xbd"), QStringLiteral("A "), QStringLiteral("a!"),
                              QString::fromUtf8("ж"), QStringLiteral("Z9"), QString::fromUtf8("a\x01")})
        Insert(Conn(), attr, {id, QStringLiteral("name of ") + id});
    const QString value = QStringLiteral(
        "insert into ATTRS_VARIABLES (ATTR_ID, ATTR_INDEX, ATTR_VALUE) values (:ATTR_ID, :ATTR_INDEX, :ATTR_VALUE)");
    // The database takes "a " for "a" and "A" for "A ": their values belong together.
    Insert(Conn(), value, {QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("two")});
    Insert(Conn(), value, {QStringLiteral("a "), QStringLiteral("1"), QStringLiteral("one")});
    Insert(Conn(), value, {QStringLiteral("a"), QStringLiteral("0"), QString()});
    Insert(Conn(), value, {QStringLiteral("A"), QStringLiteral("5"), QStringLiteral("five")});
    Insert(Conn(), value, {QString::fromUtf8("\xf0\x9f\x98\x80"), QStringLiteral("-1"), QStringLiteral("minus")});

    const QString code = QStringLiteral(
        "insert into REF_OKPD_II (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) values (:ID, :NAME, :PAR)");
    // Roots and children out of id order; a parent named with a trailing blank; two codes that
    // are each other's parent, and one whose parent is missing.
    const QStringList tree[] = {{"R2", "r2", QString()},  {"C3", "c3", "R1"}, {"R1", "r1", QString()},
                                {"G", "g", "C3"},          {"C1", "c1", "R1 "}, {"D", "d", "R2"},
                                {"C2", "c2", "R1"},        {"H", "h", "C1"},  {"L1", "l1", "L2"},
                                {"L2", "l2", "L1"},        {"O", "o", "NONE"}};
    for (const QStringList &row : tree)
        Insert(Conn(), code, row);

    TZelOrva &r = Loaded();
    const TZelOrvaAttrs &a = *r.GetAttrs();
    QStringList cached;
    for (int i = 0; i < a.Count(); ++i)
        cached << a.Attr(i)->AttrId + u'|' + a.Attr(i)->AttrName;
    EXPECT_EQ(cached, Rows(Conn(), QStringLiteral("select ATTR_ID, ATTR_NAME from ATTRS a order by a.ATTR_ID")));
    for (int i = 0; i < a.Count(); ++i) {
        const QStringList values = Rows(Conn(), QStringLiteral("select v.ATTR_VALUE from ATTRS_VARIABLES v "
                                                               "where v.ATTR_ID = :ATTR_ID order by v.ATTR_INDEX"),
                                        QStringLiteral("ATTR_ID"), a.Attr(i)->AttrId);
        EXPECT_EQ(a.HasValues(a.Attr(i)->AttrId), !values.isEmpty()) << a.Attr(i)->AttrId.toStdString();
        QStringList held;
        a.GetValues(a.Attr(i)->AttrId, held);
        EXPECT_EQ(held, values) << a.Attr(i)->AttrId.toStdString();
    }
    QStringList mine;
    a.GetValues(QStringLiteral("a"), mine);
    EXPECT_EQ(mine, (QStringList{QString(), QStringLiteral("one"), QStringLiteral("two")}));

    const TZelOrvaRefOKPDII &c = *r.GetRefOKPDII();
    cached.clear();
    for (int i = 0; i < c.Count(); ++i)
        cached << c.Code(i)->OkpdId + u'|' + c.Code(i)->OkpdName + u'|' + c.Code(i)->OkpdIdPar;
    const QStringList walked = Rows(
        Conn(), QStringLiteral("with recursive okpd2 (OKPD_II_ID, OKPD_II_NAME, OKPD_II_ID_PAR) as (select o.OKPD_II_ID, "
                               "o.OKPD_II_NAME, o.OKPD_II_ID_PAR from REF_OKPD_II o where o.OKPD_II_ID_PAR is null "
                               "union all select o.OKPD_II_ID, o.OKPD_II_NAME, o.OKPD_II_ID_PAR from REF_OKPD_II o "
                               "inner join okpd2 on (o.OKPD_II_ID_PAR = okpd2.OKPD_II_ID) order by o.OKPD_II_ID) "
                               "select * from okpd2"));
    EXPECT_EQ(cached, walked);
    EXPECT_EQ(c.Count(), 4 + 8); // the fixture's and the tree's codes reached from a root
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("L1")), -1);
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("O")), -1);
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("H")), c.IndexOfOkpdId(QStringLiteral("C1")) + 1);
}
