/*
 * Runs TZelDBObject against a live test database and compares what its calls return with the rows
 * they leave behind. Each test starts from the fixture's seeded types and link types, calls the
 * class through Objs, and reads the tables back with plain SQL through Text or Links. Objs2 works
 * on a second attachment, which is how locks and open marks are seen from another user's side. The
 * last test goes further and kills a separate process, so that a lock is left without a living
 * owner.
 */
#include "data/ZelDBObject.h"
#include "data/ZelDBRecyclebin.h"

#include "data/ZelDBDocument.h"
#include "foundation/ZelClasses.h"
#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QSet>

namespace {

// An object type, two link types, and the object statements of two attachments; object keys
// start above 2^32.
class ObjDb : public TZelDbTest
{
protected:
    // The base class goes first, because Db, Conn and Second() are used right after it. The two
    // link types differ in IS_TWOWAY, and the link test depends on that: АНАЛОГ spreads over a
    // group, ССЫЛКА does not.
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('ДЕТ', 'Деталь', 1);\n"
                               "INSERT INTO LINKS (LINK_ID, LINK_NAME, IS_TWOWAY) VALUES ('АНАЛОГ', 'Аналог', 1);\n"
                               "INSERT INTO LINKS (LINK_ID, LINK_NAME, IS_TWOWAY) VALUES ('ССЫЛКА', 'Ссылка', 0);\n"
                               "ALTER SEQUENCE SEQ_OBJ RESTART WITH 5000000000;\n"
                               "COMMIT;\n"));
        Objs = std::make_unique<TZelDBObject>(Conn.get());
        Objs2 = std::make_unique<TZelDBObject>(&Second());
    }
    // Both wrappers were built on raw connection pointers, so they are released before the base
    // class takes its part down.
    void TearDown() override
    {
        Objs.reset();
        Objs2.reset();
        TZelDbTest::TearDown();
    }
    // Every object gets the type ДЕТ that SetUp inserted, a purpose of 0 and no classifier code;
    // the key comes back for later calls.
    qint64 Add(const QString &designation, const QString &name = QStringLiteral("Вал"))
    {
        return Objs->AddObject(QStringLiteral("ДЕТ"), designation, name, QStringLiteral("ШТ"), 0, QString());
    }
    // Reads the first column of the first row only. A missing row and a null have their own
    // markers, so an expectation can tell both from an empty string.
    QString Text(const QString &sql) const
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        return op.Query().Eof() ? QStringLiteral("<none>")
                                : op.Query().Fields(0).IsNull() ? QStringLiteral("<null>") : op.Query().Fields(0).AsString();
    }
    // Collects directed pairs: (a, b) and (b, a) are separate entries, so a two-way link shows up
    // as two. Being a set, it hides row order and would also hide repeated rows.
    QSet<QPair<qint64, qint64>> Links(const QString &linkId) const
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select OBJ_UK, OBJ_UK_S from OBJ_LINKS where LINK_ID = :LINK_ID"));
        op.Query().ParamByName(QStringLiteral("LINK_ID")).SetAsString(linkId);
        op.Query().Open();
        QSet<QPair<qint64, qint64>> out;
        for (; !op.Query().Eof(); op.Query().Next())
            out.insert({op.Query().Fields(0).AsLargeInt(), op.Query().Fields(1).AsLargeInt()});
        return out;
    }
    // Writes one directed row by hand, without AddLink, so that a test can start from a group that
    // is only partly closed.
    void Link(qint64 a, qint64 b) const
    {
        TZelSqlScript(Conn.get()).Execute(QStringLiteral("INSERT INTO OBJ_LINKS (OBJ_UK, OBJ_UK_S, LINK_ID) VALUES (%1, %2, 'АНАЛОГ');\nCOMMIT;\n").arg(a).arg(b));
    }

    std::unique_ptr<TZelDBObject> Objs;
    std::unique_ptr<TZelDBObject> Objs2;
};

} // namespace

TEST_F(ObjDb, AddAndUpdateWriteTheRowWithAWholeKeyAndANullClassifierForAnEmptyCode)
{
    const qint64 key = Objs->AddObject(QStringLiteral("ДЕТ"), QStringLiteral("АБВ.001"), QStringLiteral("Вал"),
                                       QStringLiteral("ШТ"), 2, QString());
    // A key cut to 32 bits would come back as 705032704 (5000000000 - 4294967296) and fail here.
    EXPECT_GE(key, 5000000000LL);
    const QString where = QStringLiteral(" from OBJ where OBJ_UK = %1").arg(key);
    EXPECT_EQ(Text(QStringLiteral("select OKPD_II_ID") + where), QStringLiteral("<null>"));
    EXPECT_EQ(Text(QStringLiteral("select PUR_ID") + where), QStringLiteral("2"));
    EXPECT_EQ(Text(QStringLiteral("select IS_DELETED") + where), QStringLiteral("0"));
    EXPECT_TRUE(Objs->UpdateObject(key, QStringLiteral("АБВ.002"), QStringLiteral("Ось"), QStringLiteral("КГ"), 1,
                                   QStringLiteral("25.11")));
    EXPECT_EQ(Text(QStringLiteral("select OBJ_ID || '|' || OBJ_NAME || '|' || OKEI_ID || '|' || OKPD_II_ID") + where),
              QStringLiteral("АБВ.002|Ось|КГ|25.11"));
    // The row holds 25.11 at this point, so a null afterwards can only come from the update and
    // not from the insert.
    EXPECT_TRUE(Objs->UpdateObject(key, QStringLiteral("АБВ.002"), QStringLiteral("Ось"), QStringLiteral("КГ"), 1, QString()));
    EXPECT_EQ(Text(QStringLiteral("select OKPD_II_ID") + where), QStringLiteral("<null>"));
}

TEST_F(ObjDb, TheDesignationKeyFindsDuplicatesRegardlessOfCaseAndBlanks)
{
    const qint64 key = Add(QStringLiteral("ab-1"));
    EXPECT_EQ(Objs->FindByMdv(QStringLiteral("  ab-1 \t"), QString()), key);
    // The name differs from the stored one and still does not matter: once a designation is given,
    // it alone makes the key.
    EXPECT_EQ(Objs->FindByMdv(QStringLiteral("AB-1"), QStringLiteral("другое")), key);
    // The object being edited is left out of its own duplicate search, so a lone object yields 0.
    EXPECT_EQ(Objs->FindOtherByMdv(QStringLiteral("AB-1"), QString(), key), 0);
    // A second object of the same key is the duplicate the card refuses.
    const qint64 twin = Add(QStringLiteral("Ab-1"));
    // AddObject accepted the twin without complaint, so refusing duplicates is up to whoever calls
    // this search first. With two rows of one key, leaving out either finds the other.
    EXPECT_EQ(Objs->FindOtherByMdv(QStringLiteral("AB-1"), QString(), key), twin);
    EXPECT_EQ(Objs->FindOtherByMdv(QStringLiteral("AB-1"), QString(), twin), key);
    // Without a designation the name is the key; blanks only are a designation (the empty key).
    const qint64 named = Add(QString(), QStringLiteral("Шайба"));
    EXPECT_EQ(Objs->FindByMdv(QString(), QStringLiteral("шайба")), named);
    // Has to run before the next Add: no blank designation is stored yet, so 0 shows that the
    // search did not fall back to the name Шайба.
    EXPECT_EQ(Objs->FindByMdv(QStringLiteral("   "), QStringLiteral("Шайба")), 0);
    const qint64 blank = Add(QStringLiteral("  "), QStringLiteral("Гайка"));
    EXPECT_EQ(Objs->FindByMdv(QStringLiteral(" "), QStringLiteral("Шайба")), blank);
    EXPECT_EQ(TZelDBObject::DesignationKey(QStringLiteral(" "), QStringLiteral("x")), StringMD5(QString()));
    // With neither designation nor name the search gives 0, although an object with the empty key
    // has just been stored.
    EXPECT_EQ(Objs->FindByMdv(QString(), QString()), 0);
}

TEST_F(ObjDb, AttributesAreReplacedOrDeletedAndComeBackAsStored)
{
    const qint64 key = Add(QStringLiteral("А-1"));
    // The value goes in and comes back through the same variable, which holds the stored text
    // after the call.
    QString value = QStringLiteral("Сталь 45");
    EXPECT_TRUE(Objs->SetObjectAttr(key, QStringLiteral("ДЕТ"), QStringLiteral("МАТ"), value));
    EXPECT_EQ(value, QStringLiteral("Сталь 45"));
    value = QStringLiteral("Сталь 40Х");
    EXPECT_TRUE(Objs->SetObjectAttr(key, QStringLiteral("ДЕТ"), QStringLiteral("МАТ"), value));
    // Count and text are read as one string: a second row with the new value would give 2 in
    // front.
    EXPECT_EQ(Text(QStringLiteral("select count(*) || ATTR_VALUE from OBJ_ATTRS group by ATTR_VALUE")), QStringLiteral("1Сталь 40Х"));
    value.clear();
    EXPECT_TRUE(Objs->SetObjectAttr(key, QStringLiteral("ДЕТ"), QStringLiteral("МАТ"), value));
    EXPECT_TRUE(value.isEmpty());
    // Counts without a filter, so a row left over from either earlier value would show up.
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from OBJ_ATTRS")), 0);
}

TEST_F(ObjDb, TheUnitRatioIsWrittenWithAPointOrRefused)
{
    const qint64 key = Add(QStringLiteral("А-1"));
    // The unit row is put in by hand, because SetOkeiRatio does not serve to create one, as the
    // last case shows. The starting ratio 2 equals none of the expected results.
    TZelSqlScript(Conn.get()).Execute(QStringLiteral("INSERT INTO OBJ_OKEI (OBJ_UK, OKEI_ID, OKEI_RATIO) VALUES (%1, 'КГ', 2);\nCOMMIT;\n").arg(key));
    // The fields are the text passed in, the return value, the text afterwards and the number in
    // the table. All cases share one row and run in order: "1,5,6" is refused and expects 0
    // because "-" stored 0 just before it. Refused text comes back as typed.
    struct Case { const char *given; bool result; const char *back; const char *stored; };
    for (const Case &c : {Case{"1,5", true, "1.5", "1.5"}, Case{" 2.25 ", true, "2.25", "2.25"}, Case{"", true, "0", "0"},
                          Case{"-", true, "0", "0"}, Case{"1,5,6", false, "1,5,6", "0"}, Case{"1ж", false, "1ж", "0"}}) {
        QString ratio = QString::fromUtf8(c.given);
        EXPECT_EQ(Objs->SetOkeiRatio(key, QStringLiteral("ДЕТ"), QStringLiteral("КГ"), ratio), c.result) << c.given;
        EXPECT_EQ(ratio, QString::fromUtf8(c.back)) << c.given;
        // Compared as numbers, so trailing zeros in the database's text form do not matter.
        EXPECT_EQ(Text(QStringLiteral("select OKEI_RATIO from OBJ_OKEI")).toDouble(), QString::fromUtf8(c.stored).toDouble()) << c.given;
    }
    // A unit the object does not have: done, and nothing to show.
    QString ratio = QStringLiteral("3");
    EXPECT_TRUE(Objs->SetOkeiRatio(key, QStringLiteral("ДЕТ"), QStringLiteral("М"), ratio));
    EXPECT_TRUE(ratio.isEmpty());
}

TEST_F(ObjDb, TheBinLockAndOpenMarksFollowTheirRows)
{
    const qint64 key = Add(QStringLiteral("А-1"));
    EXPECT_TRUE(Objs->MarkDeleted(key));
    EXPECT_EQ(Text(QStringLiteral("select IS_DELETED from OBJ")), QStringLiteral("1"));
    EXPECT_TRUE(Objs->Restore(key));
    EXPECT_EQ(Text(QStringLiteral("select IS_DELETED from OBJ")), QStringLiteral("0"));

    EXPECT_FALSE(Objs->IsLocked(key));
    EXPECT_TRUE(Objs->Lock(key));
    // Asked through the second attachment, which can see the lock only once it is committed.
    EXPECT_TRUE(Objs2->IsLocked(key));
    EXPECT_THROW(Objs2->Lock(key), TZelDatabaseError);
    EXPECT_TRUE(Objs->Unlock(key));
    EXPECT_FALSE(Objs->IsLocked(key));

    // Open marks of both attachments; deleting removes only this attachment's.
    for (TZelConnection *c : {Conn.get(), &Second()})
        TZelSqlScript(c).Execute(QStringLiteral("INSERT INTO OBJ_OPEN (MON_ATTACH, OBJ_UK) VALUES (0, %1);\nCOMMIT;\n").arg(key));
    // A mark of either attachment is enough for IsOpen. After the first DeleteOpenMark the one
    // made through Second() still keeps it true.
    EXPECT_TRUE(Objs->IsOpen(key));
    EXPECT_TRUE(Objs->DeleteOpenMark(key));
    EXPECT_TRUE(Objs->IsOpen(key));
    EXPECT_TRUE(Objs2->DeleteOpenMark(key));
    EXPECT_FALSE(Objs->IsOpen(key));

    // Destroyed for good only from the recycle bin: a live object is refused and stays.
    EXPECT_THROW(Objs->DeleteObject(key), TZelNotInBinError);
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from OBJ")), 1);
    // Deleting depends on this mark, so the test stops here if it fails.
    ASSERT_TRUE(Objs->MarkDeleted(key));
    EXPECT_TRUE(Objs->DeleteObject(key));
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from OBJ")), 0);
}

TEST_F(ObjDb, ATwoWayLinkJoinsThePartnerGroupsAndRemovingLeavesTheGroup)
{
    // Five objects: O starts with the partners P1 and P2, L with Q, each as a single directed row.
    const qint64 o = Add(QStringLiteral("O")), p1 = Add(QStringLiteral("P1")), p2 = Add(QStringLiteral("P2"));
    const qint64 l = Add(QStringLiteral("L")), q = Add(QStringLiteral("Q"));
    Link(o, p1);
    Link(o, p2);
    Link(l, q);
    EXPECT_FALSE(Objs->AddLink(o, o, QStringLiteral("АНАЛОГ")));
    EXPECT_TRUE(Objs->AddLink(o, l, QStringLiteral("АНАЛОГ")));
    // Three rows were there and eight are new: O with L, L with P1, L with P2 and O with Q, each
    // in both directions. P1 and P2 are not yet joined to Q, and the missing reverse rows such as
    // (P1, O) are not filled in.
    const QSet<QPair<qint64, qint64>> expected{{o, p1}, {o, p2}, {l, q}, {o, l}, {l, o}, {l, p1}, {p1, l},
                                               {l, p2}, {p2, l}, {o, q}, {q, o}};
    EXPECT_EQ(Links(QStringLiteral("АНАЛОГ")), expected);
    // Again: the group closes further, and still no object is linked with itself.
    EXPECT_TRUE(Objs->AddLink(o, l, QStringLiteral("АНАЛОГ")));
    const QSet<QPair<qint64, qint64>> again = Links(QStringLiteral("АНАЛОГ"));
    // L is now among O's partners, so pairing L with all of them would also meet L itself; the
    // loop below looks for such rows.
    EXPECT_TRUE(again.contains(expected));
    for (const auto &[a, b] : again)
        EXPECT_NE(a, b);

    // L has the partners O and Q; O leaves the group: (O, L), (L, O), (O, Q), (Q, O) go.
    TZelSqlScript(Conn.get()).Execute(QStringLiteral("DELETE FROM OBJ_LINKS;\nCOMMIT;\n"));
    for (const auto &[a, b] : {QPair<qint64, qint64>{l, o}, {l, q}, {o, l}, {q, l}, {o, q}, {q, o}})
        Link(a, b);
    // The first argument is the one that leaves. Had L left instead, the rows between O and Q
    // would remain.
    EXPECT_TRUE(Objs->RemoveLink(o, l, QStringLiteral("АНАЛОГ")));
    EXPECT_EQ(Links(QStringLiteral("АНАЛОГ")), (QSet<QPair<qint64, qint64>>{{l, q}, {q, l}}));

    // A one-way link is one row; an unknown link type counts as one-way.
    EXPECT_TRUE(Objs->AddLink(o, l, QStringLiteral("ССЫЛКА")));
    EXPECT_EQ(Links(QStringLiteral("ССЫЛКА")), (QSet<QPair<qint64, qint64>>{{o, l}}));
    EXPECT_TRUE(Objs->AddLink(q, o, QStringLiteral("НЕТ")));
    EXPECT_EQ(Links(QStringLiteral("НЕТ")), (QSet<QPair<qint64, qint64>>{{q, o}}));
    EXPECT_FALSE(Objs->RemoveLink(l, l, QStringLiteral("ССЫЛКА")));
}

TEST_F(ObjDb, ObjectsHaveNoRevisionMenu)
{
    // QMenu is a widget, so the test program needs a running QApplication. The old entry shows
    // that the menu is emptied even when false is returned.
    QMenu menu;
    menu.addAction(QStringLiteral("old"));
    EXPECT_FALSE(Objs->BuildRevisionMenu(&menu, nullptr, Add(QStringLiteral("А"))));
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(ObjDb, ALockThatACrashedCopyLeftNeitherCountsNorRefusesTheCopiesStillRunning)
{
    // One object is for IsLocked and the other for Lock; with a single one, the first call would
    // already have cleared the row for the second.
    const qint64 tested = Add(QStringLiteral("К-1"));
    const qint64 locked = Add(QStringLiteral("К-2"));
    // One killed copy per object, so that each call has to remove its own left-over.
    for (const qint64 key : {tested, locked}) {
        // A real process is needed, because its kill leaves the committed OBJ_EDIT row with no
        // orderly sign-off. If an assertion returns early, the QProcess destructor ends the peer.
        QProcess peer;
        peer.start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("keep"), Db->Path(),
                                                 QStringLiteral("INSERT INTO OBJ_EDIT (OBJ_UK) VALUES (%1);\nCOMMIT;\n").arg(key)});
        ASSERT_TRUE(peer.waitForStarted(10000));
        ASSERT_TRUE(peer.waitForReadyRead(30000));
        // Waiting for this line keeps the test from looking for the lock before the peer has
        // reported itself ready.
        ASSERT_EQ(QString::fromUtf8(peer.readLine()).trimmed(), QStringLiteral("READY"));
        // While it runs, its lock holds.
        EXPECT_TRUE(Objs->IsLocked(key));
        EXPECT_THROW(Objs->Lock(key), TZelDatabaseError);
        peer.kill();
        // The lock counts for as long as the peer lives, so its end has to be certain before the
        // next call.
        ASSERT_TRUE(peer.waitForFinished(10000));
        if (key == tested)
            EXPECT_FALSE(Objs->IsLocked(key));
        else
            EXPECT_TRUE(Objs->Lock(key));
    }
    // Zero rows means IsLocked removed the left-over rather than just ignoring it.
    EXPECT_EQ(Text(QStringLiteral("select count(*) from OBJ_EDIT where OBJ_UK = %1").arg(tested)), QStringLiteral("0"));
    // Text reads through Conn, the attachment Objs uses, so the row counted is the new lock and
    // not the killed peer's.
    EXPECT_EQ(Text(QStringLiteral("select count(*) from OBJ_EDIT where OBJ_UK = %1 and MON_ATTACH = current_connection")
                       .arg(locked)),
              QStringLiteral("1"));
}
