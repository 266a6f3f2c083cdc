/*
 * Loads the six reference caches from a test database and checks their order, their lookups, their
 * copies and what a failed load leaves behind. A cache answers from the rows it has read, so a
 * test that needs other data changes the tables before it calls Loaded(), or calls Reload()
 * afterwards. The attribute and classifier caches are also compared, row by row, with statements
 * that let the database do the ordering and joining. Expected counts include the fixture's own
 * rows.
 */
#include "ZelCachesFixture.h"

// The status texts and the cache indexes describe one sequence, so registering a cache at another
// place changes both. The sequence also decides which caches are filled when one of them fails.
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
    // A root built with false starts without the type cache, and its getter then gives null, not
    // an empty cache. Such a root serves as the target of Assign in the next test.
    TZelOrva bare(nullptr, false);
    EXPECT_EQ(bare.GetTypes(), nullptr);
}

TEST_F(Caches, IndexedLookupsFindTheFirstItemAndFollowReloadsAndCopies)
{
    TZelOrva &r = Loaded();
    TZelOrvaAttrs &a = *r.GetAttrs();
    // This search has to come before the additions, because the point below is that an earlier
    // lookup does not hide items added later.
    ASSERT_NE(a.FindAttr(QStringLiteral("МАТ")), nullptr);
    // An item added after a lookup is found; of two items with one id the first is.
    auto *added = static_cast<TZelOrvaAttrItem *>(a.AddItem());
    added->AttrId = QStringLiteral("НОВ");
    auto *twin = static_cast<TZelOrvaAttrItem *>(a.AddItem());
    twin->AttrId = QStringLiteral("НОВ");
    EXPECT_EQ(a.FindAttr(QStringLiteral("НОВ")), added);
    // The twins were appended last, so Count() - 2 is the position of the first one. After its
    // deletion the pointer added must not be used, and the search has to arrive at the second
    // twin.
    a.DeleteItem(a.Count() - 2);
    EXPECT_EQ(a.FindAttr(QStringLiteral("НОВ")), twin);
    // A reload to the same count with other ids finds the new ones only.
    Run("UPDATE ATTRS SET ATTR_ID = 'ЦВЕТ' WHERE ATTR_ID = 'ВЕС';\n");
    a.Reload();
    EXPECT_EQ(a.FindAttr(QStringLiteral("ВЕС")), nullptr);
    ASSERT_NE(a.FindAttr(QStringLiteral("ЦВЕТ")), nullptr);
    // The update changed the id alone, so the name that belonged to ВЕС now comes back under ЦВЕТ.
    EXPECT_EQ(a.FindAttr(QStringLiteral("ЦВЕТ"))->AttrName, QStringLiteral("Масса"));
    // The copy of a registry answers from its own items.
    TZelOrva copy(nullptr, false);
    copy.Assign(r);
    const TZelOrvaAttrItem *copied = copy.GetAttrs()->FindAttr(QStringLiteral("ЦВЕТ"));
    ASSERT_NE(copied, nullptr);
    // A different address for the same id shows that Assign made new items. Shared items would tie
    // the copy to the lifetime and the reloads of r.
    EXPECT_NE(copied, a.FindAttr(QStringLiteral("ЦВЕТ")));
    EXPECT_EQ(copied->AttrName, QStringLiteral("Масса"));
    EXPECT_TRUE(copy.GetAttrsRights()->HasRight(TZelItemKind::Object, QStringLiteral("PART"), QStringLiteral("МАТ")));
    EXPECT_EQ(copy.GetTypes()->IndexOfType(QStringLiteral("PART"), TZelItemKind::Document), 3);
    // The argument is upper-cased before the search, so шт and ШТ name one unit. Equal positions
    // show that the copy kept the order too.
    EXPECT_EQ(copy.GetRefOKEI()->IndexOfOkeiId(QStringLiteral("шт")), r.GetRefOKEI()->IndexOfOkeiId(QStringLiteral("ШТ")));
    EXPECT_EQ(copy.GetPurchasing()->IndexOfPurId(2), 1);
}

TEST_F(Caches, UnitsComeDefaultFirstAndAreFoundByUpperCasedId)
{
    const TZelOrvaRefOKEI &u = *Loaded().GetRefOKEI();
    ASSERT_EQ(u.Count(), 4);
    EXPECT_EQ(u.GetOkeiId(0), QStringLiteral("ШТ"));
    EXPECT_EQ(u.GetOkeiId(1), QStringLiteral("КГ"));
    EXPECT_EQ(u.GetOkeiId(2), QStringLiteral("М"));
    EXPECT_EQ(u.GetOkeiId(3), QStringLiteral("л"));
    // With four units, 4 is the first index past the end. It and -1 give an empty string, so a
    // caller can pass on the -1 of a failed lookup without a check.
    EXPECT_EQ(u.GetOkeiId(4), QString());
    EXPECT_EQ(u.GetOkeiId(-1), QString());
    EXPECT_EQ(u.Unit(0)->OkeiCode, 796);
    EXPECT_TRUE(u.Unit(0)->IsDefault);
    EXPECT_EQ(u.IndexOfOkeiId(QStringLiteral("шт")), 0);
    EXPECT_EQ(u.IndexOfOkeiId(QStringLiteral("л")), -1); // stored in lower case: never found
    // The argument tells whether units that are not in use are listed as well, which adds л here.
    // Ids are written in lower case, and the line break stands between them, not after the last.
    EXPECT_EQ(u.GetIdsText(false), QStringLiteral("шт\r\nкг\r\nм"));
    EXPECT_EQ(u.GetIdsText(true), QStringLiteral("шт\r\nкг\r\nм\r\nл"));
}

TEST_F(Caches, NoUnitInUseGivesAnEmptyList)
{
    // The flags are cleared before the load, because the cache works from the rows it read and
    // would not notice a later update.
    Run("UPDATE REF_OKEI SET IS_USED = 0;\n");
    EXPECT_EQ(Loaded().GetRefOKEI()->GetIdsText(false), QString());
}

TEST_F(Caches, PurchasingKindsAnswerOutOfRangeIndexesQuietly)
{
    const TZelOrvaPurchasing &p = *Loaded().GetPurchasing();
    ASSERT_EQ(p.Count(), 2);
    EXPECT_EQ(p.GetPurId(0), 0);
    EXPECT_EQ(p.GetPurName(1), QStringLiteral("Покупное"));
    // The first kind has the id 0, so 0 cannot stand for a missing kind and -1 is used. The
    // indexes tried are the ones directly before and after the two valid ones.
    for (int index : {-1, 2}) {
        EXPECT_EQ(p.GetPurId(index), -1);
        EXPECT_EQ(p.GetPurName(index), QString());
    }
    // An id is not a position: id 2 stands at index 1. An unknown id such as 5 gives -1, which
    // GetPurId and GetPurName accept.
    EXPECT_EQ(p.IndexOfPurId(2), 1);
    EXPECT_EQ(p.IndexOfPurId(5), -1);
    EXPECT_EQ(p.GetNamesText(), QStringLiteral("Своё\r\nПокупное"));
}

TEST_F(Caches, TheClassifierHoldsOnlyCodesReachableFromARoot)
{
    const TZelOrvaRefOKPDII &c = *Loaded().GetRefOKPDII();
    // The four codes are A, its child A.1, the grandchild A.1.Ж and the second root B. X.1 has no
    // chain of parents that ends at a root, so it is left out.
    ASSERT_EQ(c.Count(), 4);
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("X.1")), -1);
    // The search ignores case for Latin and Cyrillic letters alike. The name check further down
    // shows that this is a real position and not -1 on both sides.
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("a.1.ж")), c.IndexOfOkpdId(QStringLiteral("A.1.Ж")));
    const int child = c.IndexOfOkpdId(QStringLiteral("A.1"));
    ASSERT_GE(child, 0);
    EXPECT_EQ(c.Code(child)->OkpdIdPar, QStringLiteral("A"));
    // A parent stands before its child, so code that walks the list from the start has met the
    // parent by the time it needs it.
    EXPECT_GT(child, c.IndexOfOkpdId(QStringLiteral("A")));
    EXPECT_TRUE(c.Code(c.IndexOfOkpdId(QStringLiteral("B")))->OkpdIdPar.isEmpty());
    EXPECT_EQ(c.GetOkpdName(c.IndexOfOkpdId(QStringLiteral("A.1.Ж"))), QStringLiteral("Внучка"));
    EXPECT_EQ(c.GetOkpdId(99), QString());
}

TEST_F(Caches, AFailingCacheStopsTheLoadingWithTheLaterCachesEmpty)
{
    // The purchasing kinds read a table that is gone.
    Run("DROP TABLE REF_PURCHASING;\n");
    // The root is made by hand so that it can still be looked at after LoadAll has thrown.
    root = std::make_unique<TZelOrva>();
    EXPECT_THROW(root->LoadAll(), TZelDatabaseError);
    // The units are third in the order and the purchasing kinds fourth, so the units are complete,
    // while the types (fifth) and the classifier (sixth) are not reached.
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
    // The parameter's name decides whether a value is bound, so an empty value can still be passed
    // to a statement that has a parameter.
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

// Runs one insert in a transaction of its own and matches values to parameters by their position
// in the statement, so values needs an entry for each name. A null QString leaves its parameter
// unset, which stores NULL; this is how the roots below get no parent.
void Insert(TZelConnection *connection, const QString &sql, const QStringList &values)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    const QStringList names = op.Query().ParamNames();
    for (int i = 0; i < names.size(); ++i)
        if (!values[i].isNull())
            op.Query().ParamByName(names[i]).SetAsString(values[i]);
    op.Query().ExecSQL();
    // Other transactions see the row only after the commit, and both the caches and Rows read in
    // transactions of their own.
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
    // A value that is NULL still has its place in the list: index 0 puts it before "one" and
    // "two".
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
    // Eight of the eleven codes hang on a root: R1 with C1, C2, C3, G and H, and R2 with D. L1 and
    // L2 point at each other and O at a missing code, so no walk from a root meets them.
    for (const QStringList &row : tree)
        Insert(Conn(), code, row);

    TZelOrva &r = Loaded();
    const TZelOrvaAttrs &a = *r.GetAttrs();
    QStringList cached;
    for (int i = 0; i < a.Count(); ++i)
        cached << a.Attr(i)->AttrId + u'|' + a.Attr(i)->AttrName;
    // The comparison is of ordered lists, so the right rows in another order fail as well.
    EXPECT_EQ(cached, Rows(Conn(), QStringLiteral("select ATTR_ID, ATTR_NAME from ATTRS a order by a.ATTR_ID")));
    for (int i = 0; i < a.Count(); ++i) {
        // The id goes in as a parameter and is compared by the database, so its rule for trailing
        // blanks decides which values belong to the attribute.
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
    // The order follows the indexes 0, 1, 2, although the rows went in as 2, 1, 0. "one" was
    // stored under "a " and still belongs here.
    EXPECT_EQ(mine, (QStringList{QString(), QStringLiteral("one"), QStringLiteral("two")}));

    const TZelOrvaRefOKPDII &c = *r.GetRefOKPDII();
    cached.clear();
    for (int i = 0; i < c.Count(); ++i)
        cached << c.Code(i)->OkpdId + u'|' + c.Code(i)->OkpdName + u'|' + c.Code(i)->OkpdIdPar;
    // The walk starts at the codes with a null parent and goes down into each child before it
    // takes the next sibling, and siblings are sorted by id. Below R1 this gives C1, H, C2, C3, G.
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
    // H is the child of C1 and so comes right after it. A list made level by level would put C2
    // and C3 between them.
    EXPECT_EQ(c.IndexOfOkpdId(QStringLiteral("H")), c.IndexOfOkpdId(QStringLiteral("C1")) + 1);
}
