// Undo history: every action type undone and redone, and the step rules.
#include "ZelDocFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks undo and redo by comparing snapshots taken before and after an edit, along with the
// number of steps recorded. SetUp builds 30 records in one batch, with a text in record 3, a
// picture in record 4 and two sketches on record 2, then empties the history so that a test counts
// its steps from zero. Tests that prepare more of their own clear the history again before the
// edit they examine. Some look at what an undo must put back beyond the edited value: paint order,
// continuation records with their sketches, and a record's height.
class DocHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
        {
            TZelDocUpdateScope batch(doc);
            for (int i = 0; i < 30; ++i)
                doc.AddRecord(QStringLiteral("Op"));
            doc.ReflowField(field(3), QStringLiteral("text of three"));
            doc.SetFieldPicture(field(4), QStringLiteral("old.png"), PngBytes(4, 4));
            first = doc.NewSketch(doc.Records()[2]);
            // The arguments are left, width, height and top, so this sketch spans 5 to 35 and the
            // second 50 to 70. The sizes match the pictures loaded into them.
            doc.SetSketchBounds(first, 5, 30, 30, 5);
            CopyIn(first, 30, 30);
            second = doc.NewSketch(doc.Records()[2]);
            doc.SetSketchBounds(second, 50, 20, 20, 5);
            CopyIn(second, 20, 20);
        }
        picturePath = dir.filePath(QStringLiteral("pic.png"));
        // Closed by its destructor when SetUp ends, so the picture is complete on disk before a
        // test adds a sketch by its path.
        QFile file(picturePath);
        file.open(QIODevice::WriteOnly);
        file.write(PngBytes(40, 10));
        // This also empties the history: without it the batch above would remain as a step, and
        // the tests that expect a count of 0 or 1 straight away would fail.
        doc.ChangeModified(false);
    }
    static void CopyIn(TZelVirtualSketch *sketch, int w, int h)
    {
        TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(w, h));
    }
    // Looks the record up by its present position: after an insertion at 1, field(3) belongs to
    // the record that was at 2.
    TZelVirtualField *field(int record) { return doc.FindField(doc.Records()[record], QStringLiteral("Text")); }

    TZelDocTestEnv env;
    QTemporaryDir dir;
    QString picturePath;
    TZelBlank blank;
    TZelDocCore doc;
    TZelVirtualSketch *first = nullptr;
    TZelVirtualSketch *second = nullptr;
};

} // namespace

TEST_F(DocHistory, EveryActionUndoesAndRedoes)
{
    struct Case
    {
        const char *name;
        // The action type that must be among those recorded for the change.
        int type;
        std::function<void()> change;
    };
    // The lambdas reach the sketches through the fixture when they are called, not when the list
    // is built, so they use the pointers renewed at the end of each round.
    const QList<Case> cases{
        {"insert", haRecordInserted, [&] { doc.InsertRecordAt(QStringLiteral("Op"), 1); }},
        {"delete", haRecordDeleted, [&] { doc.DeleteRecord(2); }},
        {"font colour", haFontColor, [&] { doc.SetFieldFontColor(field(0), 0xFF); }},
        {"font name", haFontName, [&] { doc.SetFieldFontName(field(0), QStringLiteral("DejaVu Sans")); }},
        {"font size", haFontSize, [&] { doc.SetFieldFontSize(field(3), 30); }},
        {"font style", haFontStyle, [&] { doc.SetFieldFontStyle(field(0), TZelFontStyle::Bold); }},
        {"picture", haFieldPicture, [&] { doc.SetFieldPicture(field(4), QStringLiteral("new.png"), PngBytes(8, 2)); }},
        {"text", haFieldText, [&] { doc.ReflowField(field(3), QString(100, u'w')); }},
        {"align", haAlign, [&] { doc.SetFieldAlign(field(0), TZelAlignment::Right); }},
        {"layout", haLayout, [&] { doc.SetFieldLayout(field(0), TZelLayout::Bottom); }},
        {"sketch added", haSketchAdded, [&] { doc.AddSketch(doc.Records()[5], 3, {}, picturePath, 4); }},
        {"sketch removed", haSketchRemoved, [&] { doc.DeleteSketch(first); }},
        {"sketch moved", haSketchMoved, [&] { doc.MoveSketch(doc.Records()[28], first, 7, 30, 30, 2); }},
        {"sketch rect", haSketchRect, [&] { doc.SetSketchRect(first, 8, 40, 40, 9); }},
        {"transparent", haSketchTransparent, [&] { doc.SetSketchTransparent(first, true); }},
        {"transparent colour", haSketchTransparentColor, [&] { doc.SetSketchTransparentColor(first, 0x123456); }},
        {"sketch picture", haSketchPicture,
         [&] { doc.ReplaceSketchPicture(second, QStringLiteral("r.png"), PngBytes(60, 15)); }},
        {"z-order", haSketchOrder, [&] { doc.SendSketchToBack(second); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the change below as the only step, which is why the action types are read from
        // step 0.
        doc.History().Clear();
        const QByteArray before = DocSnapshot(doc);
        c.change();
        const QByteArray after = DocSnapshot(doc);
        // A change without effect would let the undo and redo comparisons pass without proving
        // anything.
        ASSERT_NE(after, before);
        ASSERT_EQ(doc.History().StepCount(), 1);
        bool seen = false;
        // One change may record several actions in its step, so the expected type may stand
        // anywhere among them.
        for (const auto &action : doc.History().Step(0))
            seen |= action->ActionType == c.type;
        EXPECT_TRUE(seen);
        doc.Undo();
        EXPECT_EQ(DocSnapshot(doc), before);
        doc.Redo();
        EXPECT_EQ(DocSnapshot(doc), after);
        // A second undo shows that a redone step can be undone again, and returns the document to
        // its starting state.
        doc.Undo();
        EXPECT_EQ(DocSnapshot(doc), before);
        // Leave the fixture as it was for the next case.
        first = doc.Sketches().size() > 0 ? doc.Records()[2]->Sketches.value(0) : nullptr;
        // Deleting and restoring can leave the old pointers stale, so both are read again from
        // record 2; value() gives null if a sketch is not there.
        second = doc.Records()[2]->Sketches.value(1);
    }
}

TEST_F(DocHistory, StepsFollowTheOutermostBatch)
{
    doc.SetFieldFontSize(field(0), 14);
    // Two changes of the same property in a row stay two steps; they are not merged.
    doc.SetFieldFontSize(field(0), 16);
    EXPECT_EQ(doc.History().StepCount(), 2);
    doc.History().Clear();
    {
        TZelDocUpdateScope batch(doc);
        doc.SetFieldFontSize(field(0), 18);
        // Destroyed before the outer scope, as it was declared later. Its end must not close the
        // step, so 18 and 20 land in one.
        TZelDocUpdateScope inner(doc);
        doc.SetFieldFontSize(field(0), 20);
    }
    EXPECT_EQ(doc.History().StepCount(), 1);
    {
        // A batch without any edit adds no step, so the count stays at 1.
        TZelDocUpdateScope batch(doc);
    }
    EXPECT_EQ(doc.History().StepCount(), 1);
    doc.Undo();
    // One undo goes back over both sizes of the batch, from 20 past 18 to the 16 set before it.
    EXPECT_EQ(field(0)->Font.Size, 16);
    EXPECT_TRUE(doc.History().CanRedo());
    // A new edit after an undo drops the steps that could have been redone.
    doc.SetFieldAlign(field(0), TZelAlignment::Center);
    EXPECT_FALSE(doc.History().CanRedo());
    // Marking the document unmodified discards the undo steps too.
    doc.ChangeModified(false);
    EXPECT_FALSE(doc.History().CanUndo());
    // Nothing to undo or redo: nothing happens.
    const QByteArray now = DocSnapshot(doc);
    doc.Undo();
    doc.Redo();
    EXPECT_EQ(DocSnapshot(doc), now);
}

TEST_F(DocHistory, DeletedRecordComesBackWithItsSketchesInPlace)
{
    const QByteArray before = DocSnapshot(doc);
    // Gives the record about to be deleted a format of its own, so the undo has to restore more
    // than a blank record. The last check proves that snapshots show this size.
    doc.SetFieldFontSize(field(2), 9);
    doc.History().Clear();
    const QByteArray formatted = DocSnapshot(doc);
    doc.DeleteRecord(2);
    // Both sketches of the fixture stand on record 2 and go with it.
    EXPECT_EQ(doc.Sketches().size(), 0);
    doc.Undo();
    EXPECT_EQ(DocSnapshot(doc), formatted);
    EXPECT_EQ(doc.Sketches().size(), 2);
    EXPECT_NE(formatted, before);
}

TEST_F(DocHistory, ReplacingAPictureByNothingDeletesTheSketchInOneUndoableStep)
{
    const QByteArray before = DocSnapshot(doc);
    doc.ReplaceSketchPicture(second, QString(), {});
    // The call takes the pointer by reference and sets it to null, so the fixture keeps no pointer
    // to the deleted sketch.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(doc.History().StepCount(), 1);
    doc.Undo();
    EXPECT_EQ(DocSnapshot(doc), before);
}

TEST_F(DocHistory, NoOpChangesRecordNothing)
{
    // Each call asks for what already holds: a new sketch is not transparent, the second one is on
    // top, the first at the bottom, and the field is aligned left.
    doc.SetSketchTransparent(first, false);
    doc.BringSketchToFront(second);
    doc.SendSketchBackward(first);
    doc.SetFieldAlign(field(0), TZelAlignment::Left);
    EXPECT_EQ(doc.History().StepCount(), 0);
}

TEST_F(DocHistory, AnyRunOfEditsUndoesAndRedoesStepByStep)
{
    std::mt19937 random(11);
    QList<QByteArray> states{DocSnapshot(doc)};
    for (int step = 0; step < 60; ++step) {
        // Used as a divisor below, so it must not be 0. Deletion happens only above five records
        // and otherwise gives way to an addition, which keeps the list filled.
        const int count = int(doc.Records().size());
        const int index = int(random() % count);
        TZelVirtualRecord *record = doc.Records()[index];
        TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
        switch (random() % 7) {
        case 0: doc.InsertRecord(QStringLiteral("Op"), index); break;
        case 1:
            if (count > 5)
                doc.DeleteRecord(index);
            else
                doc.AddRecord(QStringLiteral("Op"));
            break;
        case 2: doc.ReflowField(text, QString(int(random() % 90) + 1, u'q')); break;
        case 3: doc.SetFieldFontSize(text, 8 + int(random() % 10)); break;
        case 4: doc.AddSketch(record, int(random() % 100), {}, picturePath, int(random() % 20)); break;
        case 5:
            // Without this test an empty sketch list would mean a remainder by zero; the alignment
            // change stands in for the move.
            if (!doc.Sketches().isEmpty()) {
                TZelVirtualSketch *sketch = doc.Sketches()[random() % doc.Sketches().size()];
                doc.MoveSketch(doc.Records()[random() % count], sketch, 3, 20, 20, 4);
            } else {
                doc.SetFieldAlign(text, TZelAlignment::Right);
            }
            break;
        default: {
            // Three edits of different kinds in one batch must come back in a single undo.
            TZelDocUpdateScope batch(doc);
            doc.ReflowField(text, QStringLiteral("a\r\nb\r\nc"));
            doc.SetFieldPicture(text, QStringLiteral("b.png"), PngBytes(3, 3));
            doc.AddRecord(QStringLiteral("Master"));
            break;
        }
        }
        // A state is kept only when the snapshot changed. The count after the loop then fails if
        // an edit without effect left a step, or if one edit left two.
        if (DocSnapshot(doc) != states.last())
            states.append(DocSnapshot(doc));
    }
    ASSERT_EQ(doc.History().StepCount(), states.size() - 1);
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        doc.Undo();
        ASSERT_EQ(DocSnapshot(doc), states.at(i)) << "undo to " << i;
    }
    for (qsizetype i = 1; i < states.size(); ++i) {
        doc.Redo();
        ASSERT_EQ(DocSnapshot(doc), states.at(i)) << "redo to " << i;
    }
}

TEST_F(DocHistory, UndoingARecordDeletionRestoresThePaintOrder)
{
    // Sketch 0 ("11a") and 2 ("11b") stand on the record deleted, 1 ("22") on the one before
    // it and 3 ("33") on the one after; each case is a paint order, bottom first.
    struct Case
    {
        const char *name;
        QList<int> order;
    };
    // Entry k of an order is the sketch painted at position k: {1, 0, 3, 2} puts sketch 1 at the
    // bottom, then 0, 3 and 2.
    const QList<Case> cases{{"22,11a,33,11b", {1, 0, 3, 2}}, {"11a,11b,22,33", {0, 2, 1, 3}},
                            {"33,22,11b,11a", {3, 1, 2, 0}}, {"11b,22,11a,33", {2, 1, 0, 3}},
                            {"11a,33,11b,22", {0, 3, 2, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own document, so no order or history carries over; only the blank is
        // shared.
        TZelDocCore target;
        target.AssignBlank(&blank);
        for (int i = 0; i < 10; ++i)
            target.AddRecord(QStringLiteral("Op"));
        const int owners[] = {6, 5, 6, 7};
        QList<TZelVirtualSketch *> made;
        for (int i = 0; i < 4; ++i) {
            target.AddSketch(target.Records()[owners[i]], 5 + 10 * i, {}, picturePath, 3);
            made << target.Sketches().last();
        }
        // Filled from the bottom up, so a later move does not disturb places already set. For {1,
        // 0, 3, 2} the list 0 1 2 3 becomes 1 0 2 3, and moving 3 to place 2 gives 1 0 3 2.
        for (int k = 0; k < 4; ++k)
            target.MoveSketchInOrder(made.at(c.order.at(k)), k);
        target.History().Clear();
        const QByteArray before = DocSnapshot(target);
        // Takes sketches 0 and 2 away and leaves 1 and 3. In the first case the undo must put them
        // back at places 1 and 3, on either side of sketch 3.
        target.DeleteRecord(6);
        const QByteArray after = DocSnapshot(target);
        target.Undo();
        EXPECT_EQ(DocSnapshot(target), before);
        target.Redo();
        EXPECT_EQ(DocSnapshot(target), after);
    }
}

TEST_F(DocHistory, ShrinkingListTextGivesEverySketchBackToItsRecord)
{
    TZelVirtualRecord *record = doc.Records()[10];
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    // Three lines make a group of three records: this one, its Next and the Next of that.
    doc.ReflowField(text, QStringLiteral("one\r\ntwo\r\nthree"));
    doc.AddSketch(record->Next, 40, {}, picturePath, 2);
    doc.AddSketch(record->Next->Next, 60, {}, picturePath, 4);
    doc.AddSketch(record->Next->Next, 10, {}, picturePath, 1);
    doc.History().Clear();
    const QByteArray before = DocSnapshot(doc);
    doc.ReflowField(text, QStringLiteral("one"));
    ASSERT_EQ(record->Next, nullptr);
    // The continuation records are gone, and their one and two sketches have moved to the first
    // record, which had none.
    ASSERT_EQ(record->Sketches.size(), 3);
    const QByteArray after = DocSnapshot(doc);
    doc.Undo();
    EXPECT_EQ(DocSnapshot(doc), before);
    // The first record is the same object throughout, but its continuations are reached through
    // Next again, since the shrinking removed them.
    ASSERT_TRUE(record->Next && record->Next->Next);
    EXPECT_EQ(record->Next->Sketches.size(), 1);
    EXPECT_EQ(record->Next->Next->Sketches.size(), 2);
    doc.Redo();
    EXPECT_EQ(DocSnapshot(doc), after);
}

TEST_F(DocHistory, EmptyingAStretchingFieldIsUndone)
{
    doc.AddRecord(QStringLiteral("Note"));
    TZelVirtualRecord *note = doc.Records().last();
    TZelVirtualField *body = doc.FindField(note, QStringLiteral("Body"));
    doc.ReflowField(body, QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine"));
    // The nine lines must have stretched the record, or its return to 1000 below would prove
    // nothing.
    ASSERT_GT(note->Height, 1000);
    doc.History().Clear();
    const QByteArray before = DocSnapshot(doc);
    doc.ReflowField(body, QString());
    EXPECT_EQ(note->Height, 1000);
    // The text and the height that follows from it belong to one step, so a single undo restores
    // both.
    ASSERT_EQ(doc.History().StepCount(), 1);
    doc.Undo();
    EXPECT_EQ(DocSnapshot(doc), before);
}
