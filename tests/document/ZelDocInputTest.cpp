// Keys, mouse, selection, in-place editors and dropped files of the document control.
#include "ZelDocModelText.h"
#include "ZelDocViewFixture.h"
#include "support/ZelWindowInput.h"
#include "document/ZelDocHitTest.h"
#include "document/ZelDocEditors.h"
#include "document/ZelXml.h"

#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelMath.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

namespace {

// Drives the document control as a user would: tests open editors, send keys, clicks, drags,
// pastes and file drops through the window helper, then read back the selection, stored text,
// history and scroll position. The fixture starts a test with three body records, Op, Over, Op,
// numbered from 0. Op holds Num and Text; Over holds Wide, Narrow and Up; the title and Sign
// fields stand outside the numbered records. Opening another field or passing null to EditField
// commits the open editor, so stored text is compared after that call. Plain functions for
// scrolling, value help and arithmetic are tested without a window.
class DocInput : public ::testing::Test
{
protected:
    void SetUp() override { w.records({"Op", "Over", "Op"}); }
    // Empty both when no editor is open and when no field is active, so a test can compare it with
    // an empty name to say that nothing is being edited.
    QString editedName() const
    {
        return w.doc->IsEditing() && w.doc->ActiveField ? w.doc->ActiveField->BlankField->Name() : QString();
    }
    // Returns -1 without an active field, and also for the title and footer, whose records have no
    // index among the body records. Read it together with editedName to tell these cases apart.
    int editedRecord() const
    {
        return w.doc->ActiveField ? w.doc->RecordIndex(w.doc->ActiveField->Record) : -1;
    }
    // The new records come after the three from SetUp, so many(80) leaves 83 and indexes 0 to 2
    // still mean the same records.
    void many(int count)
    {
        for (int i = 0; i < count; ++i)
            w.doc->AddRecord(QStringLiteral("Op"));
        // Tests go on from a state with no editor open, whatever adding a record leaves behind.
        w.doc->EditField(nullptr);
    }

    TZelDocWindow w;
};

} // namespace

// Walks the ring of editable fields in both directions, including the steps between title, body
// records and footer. With no editor open, Tab enters at the first field and Shift+Tab at the
// last.
TEST_F(DocInput, TabMovesThroughTheEditableFieldsInDocumentOrder)
{
    struct Case
    {
        const char *from; // field with the open editor; empty: none
        int fromRecord;   // -1: the title or the footer
        Qt::KeyboardModifiers modifiers;
        const char *to;
        int toRecord;
    };
    const Case cases[] = {
        {"", -1, Qt::NoModifier, "Title", -1},
        {"Title", -1, Qt::NoModifier, "Num", 0},
        {"Text", 0, Qt::NoModifier, "Wide", 1},
        {"Up", 1, Qt::NoModifier, "Num", 2},
        {"Text", 2, Qt::NoModifier, "Sign", -1},
        {"Wide", 1, Qt::ShiftModifier, "Text", 0},
        {"Num", 0, Qt::ShiftModifier, "Title", -1},
        {"", -1, Qt::ShiftModifier, "Sign", -1},
        // The date and number editors go back on Shift+Tab like the others.
        {"Up", 1, Qt::ShiftModifier, "Narrow", 1},
        {"Narrow", 1, Qt::ShiftModifier, "Wide", 1},
        {"Narrow", 1, Qt::NoModifier, "Up", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << c.fromRecord << " -> " << c.to);
        // Closes the editor of the previous row, so that a row does not depend on the ones before
        // it.
        w.doc->EditField(nullptr);
        // For a row with an empty starting field the control itself holds the focus and must
        // handle the key; otherwise EditField then opens the editor the key starts from.
        w.doc->setFocus();
        const QString from = QString::fromLatin1(c.from);
        if (from == QLatin1String("Title"))
            w.doc->EditField(w.title());
        else if (!from.isEmpty())
            w.doc->EditField(w.field(c.fromRecord, c.from));
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set, so
        // both have to be sent.
        w.key(c.modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, c.modifiers);
        EXPECT_EQ(editedName(), QString::fromLatin1(c.to));
        EXPECT_EQ(editedRecord(), c.toRecord);
        ASSERT_TRUE(w.doc->Editor());
        // The date and number editors focus their inner edit.
        QWidget *editor = w.doc->Editor()->Widget();
        EXPECT_EQ(QApplication::focusWidget(), editor->focusProxy() ? editor->focusProxy() : editor);
    }
}

TEST_F(DocInput, TabInTheLastFieldLeavesTheDocument)
{
    // Parts are indexed 0 for the header, 1 for the body and 2 for the footer, so this is the
    // first field of the footer on the first page.
    w.doc->EditField(w.doc->Pages()[0]->Parts[2][0]->Fields[0]);
    ASSERT_EQ(editedName(), QStringLiteral("Sign"));
    w.key(Qt::Key_Tab);
    // Tab past the last field closes the editor and hands the focus to the next widget in the
    // window; it does not wrap round to the title.
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(QApplication::focusWidget(), w.after);
}

TEST_F(DocInput, ContinuationRecordsDoNotTrapTab)
{
    TZelVirtualField *text = w.field(0, "Text");
    w.doc->ReflowField(text, QStringLiteral("one\r\ntwo\r\nthree"));
    // The three lines must really spill into a continuation field, or the Tab steps below would
    // have nothing to skip.
    ASSERT_TRUE(text->Next);
    w.doc->EditField(text);
    w.key(Qt::Key_Tab);
    // Tab passes the continuations of Text and lands in record 1. Going back it opens the head of
    // the group again, and the next step back reaches Num in the same record, so the chain of
    // continuations counts as one stop.
    EXPECT_EQ(editedName(), QStringLiteral("Wide"));
    w.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editedName(), QStringLiteral("Text"));
    w.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editedName(), QStringLiteral("Num"));
}

TEST_F(DocInput, DeleteAndBackspaceRemoveTheSelectionUnlessReadOnly)
{
    for (int code : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        // Taken anew for each key because the first pass already removed a record: Delete goes
        // from 3 to 2, Backspace from 2 to 1.
        const qsizetype before = w.doc->Records().size();
        w.doc->setFocus();
        w.doc->SelectRecord(w.record(0));
        w.doc->ReadOnly = true;
        // The refused key must leave the selection alone too: the second press below works on the
        // same selection without selecting again.
        w.key(code);
        EXPECT_EQ(w.doc->Records().size(), before);
        w.doc->ReadOnly = false;
        w.key(code);
        EXPECT_EQ(w.doc->Records().size(), before - 1) << code;
    }
}

TEST_F(DocInput, PageAndHomeEndKeysScroll)
{
    // Enough records for several pages, so that two page steps down do not run into the end of the
    // bar.
    many(80);
    w.doc->resize(500, 400);
    QApplication::processEvents();
    w.doc->ScrollTo(Qt::Vertical, 0);
    w.doc->ScrollTo(Qt::Horizontal, 0);
    QScrollBar *v = w.doc->verticalScrollBar();
    QScrollBar *h = w.doc->horizontalScrollBar();
    // Guards the table below: a bar clamped at its maximum would give other positions than whole
    // multiples of the page.
    ASSERT_GT(v->maximum(), 1000);
    ASSERT_GT(h->maximum(), 100);
    const int page = w.doc->ClientHeight();
    const int width = w.doc->ClientWidth();
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int x, y; // expected positions; -1: the bar's maximum
    };
    // The rows run in sequence and each starts where the last one stopped. The first three go to
    // one page, two pages and back to one. Ctrl with the page keys moves sideways and leaves the
    // vertical position at one page, as do plain Home and End; Ctrl with Home and End goes to the
    // vertical ends.
    const Case cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 0, page},
        {Qt::Key_PageDown, Qt::NoModifier, 0, 2 * page},
        {Qt::Key_PageUp, Qt::NoModifier, 0, page},
        {Qt::Key_PageDown, Qt::ControlModifier, -1, page},
        {Qt::Key_PageUp, Qt::ControlModifier, 0, page},
        {Qt::Key_End, Qt::NoModifier, -1, page},
        {Qt::Key_Home, Qt::NoModifier, 0, page},
        {Qt::Key_End, Qt::ControlModifier, 0, -1},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const Case &c : cases) {
        w.doc->setFocus();
        w.key(c.key, c.modifiers);
        EXPECT_EQ(h->value(), c.x < 0 ? h->maximum() : c.x) << c.key;
        EXPECT_EQ(v->value(), c.y < 0 ? v->maximum() : c.y) << c.key;
    }
    // The horizontal page is the client width, the end the extent less the client plus two.
    EXPECT_EQ(h->maximum(), w.doc->HorizontalExtent() - width + 2);
}

TEST(DocScroll, RequestsMoveTheBarAsTheRulesSay)
{
    // Extent 1000, page 200, position 100. The maximum is the extent plus one, and the furthest
    // position is 1001 - 200 + 1 = 802, the same extent less page plus two that the horizontal bar
    // shows in the test above.
    const TZelScrollBarState bar = ZelScrollBarFor(1000, 200, 100);
    EXPECT_EQ(bar.Max, 1001);
    EXPECT_EQ(bar.Page, 200);
    struct Case
    {
        TZelScrollRequest request;
        int requested;
        bool vertical;
        bool moves;
        int position;
    };
    // All rows start at position 100. A page down gives 100 + 200 = 300; a page up would give -100
    // and is held at 0. A vertical thumb position only sets a direction and a limit: 700 moves by
    // 30 to 130, 10 moves back to 70, and 110 is nearer than one step and is reached exactly.
    // Horizontally the requested position is taken and held at 802.
    const Case cases[] = {
        {TZelScrollRequest::LineUp, 0, true, true, 99},
        {TZelScrollRequest::LineDown, 0, true, true, 101},
        {TZelScrollRequest::PageDown, 0, true, true, 300},
        {TZelScrollRequest::PageUp, 0, true, true, 0},
        {TZelScrollRequest::Bottom, 0, true, true, 802},
        {TZelScrollRequest::Top, 0, true, true, 0},
        {TZelScrollRequest::ThumbTrack, 555, true, true, 555},
        // Thumb positions step a tenth of the client height (30 of 300) vertically.
        {TZelScrollRequest::ThumbPosition, 700, true, true, 130},
        {TZelScrollRequest::ThumbPosition, 10, true, true, 70},
        {TZelScrollRequest::ThumbPosition, 110, true, true, 110},
        {TZelScrollRequest::ThumbPosition, 100, true, true, 100},
        {TZelScrollRequest::ThumbPosition, 5000, false, true, 802},
    };
    for (const Case &c : cases) {
        // Starts at a value no row expects, so a function that returns true without setting the
        // position is noticed.
        int position = -1;
        EXPECT_EQ(ZelScrollTarget(bar, c.request, c.requested, c.vertical, 300, position), c.moves);
        if (c.moves)
            EXPECT_EQ(position, c.position) << int(c.request) << " " << c.requested;
    }
    int position = -1;
    // A document of 100 in a page of 200 has nowhere to scroll, so the request is reported as no
    // move.
    EXPECT_FALSE(ZelScrollTarget(ZelScrollBarFor(100, 200, 0), TZelScrollRequest::PageDown, 0, true, 200, position));
    const TZelScrollBarState top = ZelScrollBarFor(1000, 200, 0);
    // At the top a line up changes nothing and also returns false, so the caller can tell a move
    // from a request held at the limit.
    EXPECT_FALSE(ZelScrollTarget(top, TZelScrollRequest::LineUp, 0, true, 200, position));
}

TEST_F(DocInput, ClickOpensTheEditorAtTheCaretAndAnEmptyPlaceClosesIt)
{
    TZelVirtualField *wide = w.field(1, "Wide");
    w.doc->ReflowField(wide, QStringLiteral("abcdef"));
    std::vector<const TZelFieldItem *> clicked;
    // The handler gets the field's item in the blank, not the field of the record, and gets null
    // for a click that meets no field.
    w.doc->OnBlankFieldClick = [&](const TZelFieldItem *f) { clicked.push_back(f); };
    int changes = 0;
    w.doc->OnSelectedChanged = [&](TZelDocCore *) { ++changes; };
    const TZelRect r = w.fieldRect(wide);
    // The first characters measure 6 pixels in the layout; the editor puts its caret at 2.
    w.click({r.Left + 13, r.Top + 5});
    ASSERT_EQ(editedName(), QStringLiteral("Wide"));
    EXPECT_EQ(w.doc->Editor()->Caret(), 2);
    EXPECT_EQ(w.doc->SelectedFields, QList<TZelVirtualField *>{wide});
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], wide->BlankField);
    // Only asks that the change was announced at all; how many times one click announces it is
    // left open.
    EXPECT_GT(changes, 0);
    // Below the last record: nothing is selected and the editor closes.
    const TZelRect last = w.doc->RecordRect(w.record(2));
    w.click({last.Left + 5, last.Bottom + 40});
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_TRUE(w.doc->SelectedFields.isEmpty());
    EXPECT_EQ(clicked.back(), nullptr);
}

// A field longer than a line edit holds by default: a click opens the editor on the whole text
// at the caret under the point, aligned left or right, and leaving it changes nothing.
TEST_F(DocInput, AClickIntoALongFieldOpensTheEditorOnItsWholeText)
{
    TZelVirtualField *wide = w.title();
    // Nine characters repeated 5000 times make 45000, more than the 32767 a QLineEdit takes by
    // default. An editor left at that limit would cut the text and then write the shortened text
    // back.
    const QString text = QString(QStringLiteral("Сталь 45 ")).repeated(5000);
    for (const TZelAlignment align : {TZelAlignment::Left, TZelAlignment::Right}) {
        w.doc->ReflowField(wide, text);
        w.doc->SetFieldAlign(wide, align);
        const TZelRect r = w.fieldRect(wide);
        // Margin first, then padding: the result is the box in which the text is laid out, and the
        // character positions below are measured from its edges.
        const TZelRect box = w.doc->InsetPadding(wide, w.doc->InsetMargin(wide, r));
        // 6 pixels a character: from the left edge, or back from the right one.
        const int x = align == TZelAlignment::Left ? box.Left + 6 * 7 + 1 : box.Right - 6 * 7 - 1;
        // Read after the text and alignment are set, so that only steps made by opening and
        // leaving the editor would show.
        const int steps = w.doc->History().StepCount();
        w.click({x, r.Top + 5});
        ASSERT_EQ(editedName(), QStringLiteral("Title"));
        EXPECT_EQ(w.doc->Editor()->PlainText().size(), text.size());
        // The click is 43 pixels in from the edge, 7 characters of 6 pixels and one more. Left
        // aligned that is caret 7; right aligned it counts back from the end, 45000 - 7 = 44993.
        EXPECT_EQ(w.doc->Editor()->Caret(), align == TZelAlignment::Left ? 7 : text.size() - 7);
        w.doc->EditField(nullptr);
        // Compared inside EXPECT_TRUE so that a failure prints the length and not 45000
        // characters.
        EXPECT_TRUE(w.doc->FieldText(wide) == text) << w.doc->FieldText(wide).size();
        EXPECT_EQ(w.doc->History().StepCount(), steps);
    }
}

// Read-only refuses more than the editor: the field is not selected either. A sketch behaves
// differently and can still be activated, as ReadOnlyDragChangesNothing shows.
TEST_F(DocInput, ReadOnlyClickSelectsNothing)
{
    w.doc->ReadOnly = true;
    w.click(Inside(w.fieldRect(w.field(1, "Wide"))));
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_TRUE(w.doc->SelectedFields.isEmpty());
}

TEST_F(DocInput, RubberBandSelectsTheFieldsItMeets)
{
    const TZelRect wide = w.fieldRect(w.field(1, "Wide"));
    const TZelRect num = w.fieldRect(w.field(2, "Num"));
    // The band starts in the row of record 1 and ends in that of record 2, so it takes part of two
    // records. Unlike a click, it opens no editor.
    w.drag({wide.Left + 2, wide.Top + 2}, {num.Left + 50, num.Top + 5});
    EXPECT_FALSE(w.doc->IsEditing());
    QStringList names;
    // The record index is added to the name because a name such as Text occurs in more than one
    // record; Text2 is the Text field of record 2.
    for (const TZelVirtualField *f : std::as_const(w.doc->SelectedFields))
        names << f->BlankField->Name() + QString::number(w.doc->RecordIndex(f->Record));
    // From the last field of a record to the first, the records top to bottom.
    EXPECT_EQ(names, (QStringList{"Narrow1", "Wide1", "Text2", "Num2"}));
    EXPECT_EQ(w.doc->SelectedRecords, (QList<TZelVirtualRecord *>{w.record(1), w.record(2)}));
    // Deleting the band's selection is refused while read-only.
    w.doc->ReadOnly = true;
    w.doc->setFocus();
    w.key(Qt::Key_Delete);
    EXPECT_EQ(w.doc->Records().size(), 3);
}

namespace {

// Adds one sketch to record 1, the Over record, and moves or resizes it with the mouse. Sketch
// bounds are measured from the record, while SketchRect, RecordRect and the mouse points are in
// view coordinates, so the tests turn one into the other by differences.
class DocSketchDrag : public DocInput
{
protected:
    void SetUp() override
    {
        DocInput::SetUp();
        sketch = w.doc->NewSketch(w.record(1));
        TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(40, 20));
        // The arguments are left, height, width and top, as the resulting bounds 400, 5, 440, 25
        // show. The 40 by 20 size is that of the picture, so the sketch starts undistorted.
        w.doc->SetSketchBounds(sketch, 400, 20, 40, 5);
    }
    // Dragging to another record moves this same object and changes its Record, so the pointer
    // stays usable after a drop.
    TZelVirtualSketch *sketch = nullptr;
};

} // namespace

TEST_F(DocSketchDrag, ClickSelectsAndDragMovesTheSketch)
{
    const TZelRect s = w.doc->SketchRect(sketch);
    w.press({s.Left + 5, s.Top + 5});
    // The press alone activates and selects the sketch and starts the drag; no release is needed
    // for that.
    EXPECT_EQ(w.doc->ActiveSketch, sketch);
    EXPECT_EQ(w.doc->SelectedSketches, QList<TZelVirtualSketch *>{sketch});
    EXPECT_TRUE(w.doc->Dragging());
    w.move({s.Left + 25, s.Top + 10});
    // The outline is the sketch's rectangle moved by the travel of the mouse, 20 across and 5
    // down, wherever inside the sketch it was grabbed.
    EXPECT_EQ(w.doc->DragRect(), (TZelRect{s.Left + 20, s.Top + 5, s.Right + 20, s.Bottom + 5}));
    w.release({s.Left + 25, s.Top + 10});
    EXPECT_FALSE(w.doc->Dragging());
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{420, 10, 460, 30}));
    // One undo takes back both coordinates: the whole drag is a single step from 400, 5 to 420, 10
    // and back.
    w.doc->Undo();
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{400, 5, 440, 25}));
}

TEST_F(DocSketchDrag, DragOntoAnotherRecordMovesItThere)
{
    const TZelRect s = w.doc->SketchRect(sketch);
    const TZelRect target = w.doc->RecordRect(w.record(2));
    // The sketch was grabbed 5 pixels below its top and is let go 10 pixels below the top of
    // record 2, so its top there is 10 - 5 = 5. The left edge keeps its place because the mouse
    // moves straight down.
    w.drag({s.Left + 5, s.Top + 5}, {s.Left + 5, target.Top + 10});
    EXPECT_EQ(sketch->Record, w.record(2));
    EXPECT_EQ(sketch->Top, 5);
}

TEST_F(DocSketchDrag, DroppedBetweenPagesItIsDeselectedAndStays)
{
    // Pages have to follow one another for there to be a gap between them.
    many(60);
    ASSERT_GT(w.doc->Pages().size(), 2);
    w.doc->ScrollTo(Qt::Vertical, 500);
    // Rectangles are read after scrolling because they are in view coordinates and shift with the
    // scroll position.
    const TZelRect s = w.doc->SketchRect(sketch);
    const TZelRect first = w.doc->PageRect(0);
    const int gap = first.Bottom + w.doc->Space() / 2;
    // The gap must lie inside the view, or the drop would fall above it and test another case.
    ASSERT_GT(gap, 0);
    // Releases with the pointer 5 pixels below the middle of the gap, where no record lies to take
    // the sketch. The drag is given up: the selection goes, the bounds and the record stay.
    w.drag({s.Left + 5, s.Top + 5}, {s.Left + 5, gap + 5});
    EXPECT_EQ(w.doc->ActiveSketch, nullptr);
    EXPECT_TRUE(w.doc->SelectedSketches.isEmpty());
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{400, 5, 440, 25}));
    EXPECT_EQ(sketch->Record, w.record(1));
}

TEST_F(DocSketchDrag, GripResizesKeepingThePicturesShape)
{
    const TZelRect s = w.doc->SketchRect(sketch);
    // The grip is near the lower right corner. The mouse ends 50 pixels right of the sketch's left
    // edge and 30 below its top; the height decides, and the width follows from the picture as 30
    // * 2 = 60, not 50.
    w.drag({s.Right - 2, s.Bottom - 2}, {s.Right + 10, s.Bottom + 10});
    // 20 pixels high became 30; the picture is twice as wide as high.
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{400, 5, 460, 35}));
}

TEST_F(DocSketchDrag, ReadOnlyDragChangesNothing)
{
    w.doc->ReadOnly = true;
    const TZelRect s = w.doc->SketchRect(sketch);
    // The first drag would move the sketch and the second would resize it, so both ways of
    // changing the bounds are tried.
    w.drag({s.Left + 5, s.Top + 5}, {s.Left + 45, s.Top + 10});
    w.drag({s.Right - 2, s.Bottom - 2}, {s.Right + 20, s.Bottom + 20});
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{400, 5, 440, 25}));
    // Read-only stops changes but not activation: the sketch is still the active one after the
    // drags.
    EXPECT_EQ(w.doc->ActiveSketch, sketch);
}

TEST_F(DocSketchDrag, EyedropperPicksTheColourUnderTheClick)
{
    w.doc->SelectSketch(sketch);
    // Arms the next click for picking, so that click reads a colour from the picture instead of
    // starting a drag.
    w.doc->StartColorPick();
    const TZelRect s = w.doc->SketchRect(sketch);
    w.click({s.Left + 5, s.Top + 5});
    // The pick is good for one click and disarms itself. The colour read becomes the transparent
    // colour of the selected sketch.
    EXPECT_FALSE(w.doc->EyedropperArmed);
    EXPECT_EQ(sketch->TransparentColor, ZelRGB(200, 10, 10));
}

TEST_F(DocInput, EachEditorKindCommitsItsText)
{
    struct Case
    {
        const char *field;
        const char *typed;
        const char *stored;
        const char *editorClass;
    };
    // All three fields are in record 1, and the field decides which editor class opens: plain
    // text, date or number.
    const Case cases[] = {
        {"Wide", "abc", "abc", "TZelEdit"},
        {"Narrow", "01.02.2024", "01.02.2024", "TZelDateEdit"},
        {"Up", "12.5", "12.5", "TZelCalcEdit"},
    };
    const int steps = w.doc->History().StepCount();
    for (const Case &c : cases) {
        TZelVirtualField *field = w.field(1, c.field);
        w.doc->EditField(field);
        ASSERT_TRUE(w.doc->Editor()) << c.field;
        const QWidget *widget = w.doc->Editor()->Widget();
        // The class name in the row chooses which cast is tried; a name outside these three gives
        // false and fails the row.
        const bool kind = (QLatin1String(c.editorClass) == QLatin1String("TZelEdit") && dynamic_cast<const TZelEdit *>(widget))
                          || (QLatin1String(c.editorClass) == QLatin1String("TZelDateEdit") && dynamic_cast<const TZelDateEdit *>(widget))
                          || (QLatin1String(c.editorClass) == QLatin1String("TZelCalcEdit") && dynamic_cast<const TZelCalcEdit *>(widget));
        EXPECT_TRUE(kind) << c.field;
        w.type(QString::fromLatin1(c.typed));
        w.doc->EditField(nullptr);
        EXPECT_EQ(w.doc->FieldText(field), QString::fromLatin1(c.stored)) << c.field;
    }
    // Each of the three commits adds exactly one history step, so each can be undone on its own.
    EXPECT_EQ(w.doc->History().StepCount(), steps + 3);
}

// Each editor's first line stands where the field draws it, whatever the field's vertical
// layout, so the text does not jump when the editor opens.
TEST_F(DocInput, TheEditorsTextStandsWhereTheFieldDrawsIt)
{
    // One field for each of three editors: the line edit, the date edit and the memo. They place
    // their text in different ways but have to agree with the same drawing code.
    const std::pair<int, const char *> fields[] = {{1, "Wide"}, {1, "Narrow"}, {0, "Text"}};
    for (const auto &[record, name] : fields)
        for (const TZelLayout layout : {TZelLayout::Top, TZelLayout::Center, TZelLayout::Bottom}) {
            TZelVirtualField *field = w.field(record, name);
            w.doc->SetFieldLayout(field, layout);
            // Closes the editor from the previous layout, so that the next one is opened afresh
            // after the layout has changed.
            w.doc->EditField(nullptr);
            const TZelRect box = w.doc->InsetPadding(field, w.doc->InsetMargin(field, w.fieldRect(field)));
            QStringList texts = ZelFieldDisplayLines(*w.doc, field);
            // An empty field has no display lines. One empty line stands in for them, so that
            // there is a first line whose position can be compared with the caret.
            if (texts.isEmpty())
                texts.append(QString());
            const int drawn = ZelPlaceLines(*w.doc, field, texts, box).first().Y;
            w.doc->EditField(field);
            ASSERT_TRUE(w.doc->Editor()) << name;
            w.doc->Editor()->Widget()->grab(); // a line edit places its text when it paints
            // The caret is relative to the editor's widget; adding the widget's top gives view
            // coordinates, the same as those of the box the lines were placed in.
            const int edited = w.doc->Editor()->Widget()->y() + w.doc->Editor()->CaretRect().top();
            // One pixel of difference is allowed for rounding between the two ways of placing a
            // line.
            EXPECT_NEAR(edited, drawn, 1) << name << " layout " << int(layout);
        }
    // Centred in a field three times as tall as a line, the text is well below the field's top.
    TZelVirtualField *wide = w.field(1, "Wide");
    w.doc->SetFieldLayout(wide, TZelLayout::Center);
    w.doc->EditField(wide);
    w.doc->Editor()->Widget()->grab();
    EXPECT_GT(w.doc->Editor()->CaretRect().top(), 6);
}

TEST_F(DocInput, MemoCommitsLinesThatFlowAndGrowsWithThem)
{
    TZelVirtualField *text = w.field(0, "Text");
    w.doc->EditField(text);
    auto *memo = dynamic_cast<TZelMemo *>(w.doc->Editor());
    ASSERT_TRUE(memo);
    const TZelRect content = w.doc->InsetPadding(text, w.doc->InsetMargin(text, w.fieldRect(text)));
    // The memo covers the content box; its text wraps at nine tenths of it, as the field's does.
    EXPECT_EQ(memo->width(), content.Width());
    // The text width is rounded half to even, so an expected value rounded another way could
    // differ by a pixel when the product ends in one half.
    EXPECT_EQ(memo->TextWidth(), RoundHalfEven(0.9 * content.Width()));
    EXPECT_EQ(memo->viewport()->width(), memo->TextWidth());
    const int start = memo->height();
    EXPECT_EQ(start, w.doc->ToPixels(text->BlankField->Height())) << "one empty line fits the field";
    w.type(QStringLiteral("one"));
    // Return is sent with the text it carries on a real key press, and the memo answers with a new
    // line.
    w.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    w.type(QStringLiteral("two"));
    w.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    w.type(QStringLiteral("three"));
    EXPECT_EQ(memo->LineCount(), 3);
    const int three = memo->height();
    // The height is the larger of the opening height and the text height: the memo grows with its
    // lines but does not shrink below the field.
    EXPECT_EQ(three, std::max(start, memo->TextHeight()));
    EXPECT_GE(memo->TextHeight(), 3 * QFontMetrics(memo->font()).lineSpacing());
    w.key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(memo->LineCount(), 4);
    EXPECT_EQ(memo->height(), std::max(start, memo->TextHeight()));
    EXPECT_GT(memo->height(), three);
    w.doc->EditField(nullptr);
    // The break typed after the third line is kept, and breaks are stored as CR LF. The editor
    // itself reports the same text with plain line feeds, as the last check of this test shows.
    EXPECT_EQ(w.doc->FieldText(text), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    // The stored lines are spread over linked fields, so three lines need the head and at least
    // two more.
    ASSERT_TRUE(text->Next && text->Next->Next);
    // Editing a continuation edits the head, showing the whole group.
    w.doc->EditField(text->Next->Next);
    EXPECT_EQ(w.doc->ActiveField, text);
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("one\ntwo\nthree\n"));
}

TEST_F(DocInput, AMemoOnAOneLineFieldCoversTheFieldAloneAndGrowsOnlyForLinesThatDoNotFit)
{
    TZelVirtualField *text = w.field(0, "Text");
    const TZelRect field = w.fieldRect(text);
    const TZelRect margin = w.doc->InsetMargin(text, field);
    const TZelRect content = w.doc->InsetPadding(text, margin);
    // Clicked into, as the user opens it.
    w.click(QPoint((field.Left + field.Right) / 2, (field.Top + field.Bottom) / 2));
    auto *memo = dynamic_cast<TZelMemo *>(w.doc->Editor());
    ASSERT_TRUE(memo);
    // Lets pending layout and resizing finish before the geometry is read.
    QApplication::processEvents();
    // The editor takes its left edge and width from the padded box but its top from the margin
    // box, and its height from the field in the blank.
    EXPECT_EQ(memo->geometry(), QRect(content.Left, margin.Top, content.Width(), w.doc->ToPixels(text->BlankField->Height())));
    EXPECT_LE(memo->geometry().bottom(), w.doc->RecordRect(text->Record).Bottom) << "the record below stays in sight";
    // The strip right of the text is the editor's, not the selected field's colour under it.
    const QImage shot = w.shot();
    // Text wraps at nine tenths of the width, so a point two pixels from the right edge lies in
    // the strip that no text reaches.
    const QPoint strip(memo->geometry().right() - 2, memo->geometry().center().y());
    EXPECT_EQ(shot.pixelColor(strip), memo->palette().color(QPalette::Window));

    // A text that wraps: the memo grows to show every line, and no further.
    w.type(QStringLiteral("слово ").repeated(40));
    QApplication::processEvents();
    EXPECT_GT(memo->LineCount(), 1);
    // The memo is exactly as tall as its text needs once the text outgrows the field, with no
    // spare line added.
    EXPECT_EQ(memo->height(), std::max(w.doc->ToPixels(text->BlankField->Height()), memo->TextHeight()));
    // Adds up the block heights from the document's own layout, so the check does not rest on the
    // TextHeight that the memo sizes itself by.
    qreal laidOut = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        laidOut += memo->document()->documentLayout()->blockBoundingRect(block).height();
    EXPECT_LE(laidOut, memo->viewport()->height()) << "every line is in view";
}

TEST_F(DocInput, EditorLeftUnchangedChangesNothing)
{
    // Clears the flag after the fixture's records were added, so that only the editors opened
    // below could set it again.
    w.doc->ChangeModified(false);
    w.doc->EditField(w.field(1, "Wide"));
    w.doc->EditField(w.field(1, "Narrow"));
    w.doc->EditField(nullptr);
    EXPECT_FALSE(w.doc->Modified());
    // The count is zero and not merely unchanged: setting up the three records leaves no step in
    // the history.
    EXPECT_EQ(w.doc->History().StepCount(), 0);
}

TEST_F(DocInput, UndoCommitsTheOpenEditorFirst)
{
    TZelVirtualField *wide = w.field(1, "Wide");
    w.doc->ReflowField(wide, QStringLiteral("old"));
    w.doc->EditField(wide);
    // The caret stands at the start of a freshly opened line edit, so typing X gives Xold.
    w.type(QStringLiteral("X"));
    // The open editor is first written back as a step of its own and that step is then undone. The
    // field returns to old, and the typed text is not lost, because redo brings back Xold.
    w.doc->Undo();
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(w.doc->FieldText(wide), QStringLiteral("old"));
    w.doc->Redo();
    EXPECT_EQ(w.doc->FieldText(wide), QStringLiteral("Xold"));
    // The editor cannot write its text back: it is closed.
    w.doc->EditField(nullptr);
    EXPECT_EQ(w.doc->FieldText(wide), QStringLiteral("Xold"));
}

TEST_F(DocInput, RotatedFieldGetsAnEditorAsWideAsItsBoxIsTall)
{
    TZelVirtualField *up = w.field(1, "Up");
    w.doc->EditField(up);
    const TZelRect content = w.doc->InsetPadding(up, w.doc->InsetMargin(up, w.fieldRect(up)));
    const QRect g = w.doc->Editor()->Widget()->geometry();
    // Width and height are exchanged: the editor is laid out along the direction of the rotated
    // text, so its width is the height of the content box. It keeps the left edge of the box.
    EXPECT_EQ(g.width(), content.Height());
    EXPECT_EQ(g.height(), content.Width());
    EXPECT_EQ(g.left(), content.Left);
}

TEST_F(DocInput, RefusedRightSelectsTheFieldWithoutAnEditor)
{
    QStringList errors;
    w.doc->OnErrorEvent = [&](TZelDocCore *, const QString &e) { errors << e; };
    // The handler refuses by filling the error text; leaving it empty grants the right. Only Wide
    // is refused here.
    w.doc->OnRightField = [](TZelDocCore *, const QString &, const QString &field, QString &error) {
        if (field == QLatin1String("Wide"))
            error = QStringLiteral("Нет прав");
    };
    TZelVirtualField *wide = w.field(1, "Wide");
    // Asking for the field by code still selects it and reports the reason once, but opens no
    // editor.
    w.doc->EditField(wide);
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(w.doc->SelectedFields, QList<TZelVirtualField *>{wide});
    EXPECT_EQ(errors, QStringList{QStringLiteral("Нет прав")});
    // A click passes over the refused field: it is no place to edit.
    errors.clear();
    // The mouse takes another path than EditField: the refused field is not selected and no error
    // is reported.
    w.click({w.fieldRect(wide).Left + 250, w.fieldRect(wide).Top + 5});
    EXPECT_TRUE(w.doc->SelectedFields.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DocInput, CloseEditorKeepsTheFieldSelectedAndSelectAllSelectsTheEditorText)
{
    TZelVirtualField *wide = w.field(1, "Wide");
    w.doc->ReflowField(wide, QStringLiteral("text"));
    w.doc->EditField(wide);
    w.doc->SelectAll();
    // While an editor is open, SelectAll means its text, and the selected field stays the only
    // one.
    EXPECT_EQ(static_cast<QLineEdit *>(w.doc->Editor()->Widget())->selectedText(), QStringLiteral("text"));
    EXPECT_EQ(w.doc->SelectedFields.size(), 1);
    // The inserted text replaces the selection, so the field ends as new and not textnew.
    w.doc->InsertTextInEditor(QStringLiteral("new"));
    w.doc->CloseEditor();
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(w.doc->FieldText(wide), QStringLiteral("new"));
    EXPECT_EQ(w.doc->SelectedFields, QList<TZelVirtualField *>{wide});
    // The font is still read from the selected field after the editor is gone.
    EXPECT_EQ(w.doc->GetFontName(), wide->Font.Name);
    w.doc->SelectAll();
    // Without an editor SelectAll takes the records. Five are the three body records with those of
    // the header and the footer.
    EXPECT_EQ(w.doc->SelectedRecords.size(), 5);
}

TEST_F(DocInput, CtrlSpaceAsksForValueHelpOnlyWithCtrlAlone)
{
    int asked = 0;
    w.doc->OnValueHelp = [&](TZelDoc *, QWidget *) { ++asked; };
    w.doc->EditField(w.field(1, "Wide"));
    // With Shift held as well the same key must not ask, so the modifiers are compared as a whole
    // and not just tested for Ctrl.
    w.key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral(" "));
    EXPECT_EQ(asked, 0);
    w.key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.doc->IsEditing());
    // The date editor only closes a popup.
    int closed = 0;
    w.doc->OnCloseHelpForm = [&](TZelDoc *) { ++closed; };
    w.doc->EditField(w.field(1, "Narrow"));
    // Opening the date editor may itself close a help form, so the count starts again just before
    // the key.
    closed = 0;
    w.key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(closed, 1);
}

TEST(DocValueHelp, ChosenValuesReplaceTheItemUnderTheCaret)
{
    const QChar sep(u';');
    // With a separator the filter is the last item without its blanks. With a null separator, as
    // in the next check, the whole text is one item and is only trimmed.
    EXPECT_EQ(ZelHelpFilterText(QStringLiteral("red; gr"), sep), QStringLiteral("gr"));
    EXPECT_EQ(ZelHelpFilterText(QStringLiteral(" gr\t"), QChar()), QStringLiteral("gr"));
    struct Case
    {
        const char *text;
        int caret;
        QChar separator;
        const char *value;
        const char *result;
        int newCaret;
    };
    // In the first row caret 7 is inside green, so grey replaces it and the caret goes past the
    // following separator and blank: 9 characters and 2 more make 11. In the second row the empty
    // item between the two separators is dropped. Without a separator the whole text is replaced
    // and the caret stands after the value.
    const Case cases[] = {
        {"red; green; blue", 7, sep, "grey", "red; grey; blue", 11},
        {"red;;gr", 7, sep, "grey", "red; grey", 9},
        {"gr", 2, sep, "grey", "grey", 4},
        {"red; gr", 7, sep, "grey", "red; grey", 9},
        {"anything", 3, QChar(), "grey", "grey", 4},
    };
    for (const Case &c : cases) {
        const TZelHelpEdit edit = ZelHelpSetValue(QString::fromUtf8(c.text), c.caret, c.separator,
                                                  QString::fromUtf8(c.value));
        EXPECT_EQ(edit.Text, QString::fromUtf8(c.result)) << c.text;
        EXPECT_EQ(edit.Caret, c.newCaret) << c.text;
    }
}

TEST_F(DocInput, ValueHelpHandlersWorkOnTheOpenEditor)
{
    // Help may ask for its filter while no editor is open; the answer is an empty text and not an
    // error.
    EXPECT_EQ(w.doc->OnHelpFormGetFilterText(), QString());
    w.doc->EditField(w.field(1, "Wide"));
    w.type(QStringLiteral("gre"));
    EXPECT_EQ(w.doc->OnHelpFormGetFilterText(), QStringLiteral("gre"));
    // Wide has no separator in this blank, so gre is replaced as a whole. The value is empty here,
    // so the text is used.
    w.doc->OnHelpFormSetValue(QString(), QStringLiteral("Grey"));
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("Grey"));
    // Input text is added at the caret, which the replacement left at the end; it replaces
    // nothing.
    w.doc->OnHelpFormInputText(QStringLiteral("!"));
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("Grey!"));
    w.doc->EditField(w.field(1, "Narrow"));
    // A date editor does not take a value from help and says so with an exception, where a missing
    // editor is passed over silently.
    EXPECT_THROW(w.doc->OnHelpFormSetValue(QStringLiteral("x"), QString()), TZelException);
}

TEST_F(DocInput, ValueHelpPutsTheValueElseTheTextInPlaceOfTheItemBeforeTheCaret)
{
    TZelBlank separated;
    FillViewBlank(separated);
    // Not every section has a Wide field; the search gives null for the others and they are
    // skipped.
    for (int i = 0; i < separated.Sections().Count(); ++i)
        if (TZelFieldItem *wide = separated.Sections().Items(i)->Fields().FindByName(QStringLiteral("Wide")))
            wide->SetTextSeparator(';');
    // Taking on another blank drops the old records, so they have to be made again before a field
    // can be edited.
    w.doc->AssignBlank(&separated);
    w.records({"Over"});
    w.doc->EditField(w.field(0, "Wide"));
    w.type(QStringLiteral("red; gre"));
    // The value is what goes in; the text only stands in for an empty value.
    w.doc->OnHelpFormSetValue(QStringLiteral("ST20"), QStringLiteral("Сталь 20"));
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("red; ST20"));
    // The caret stands right after the inserted value, as red; ST20 has 9 characters.
    EXPECT_EQ(w.doc->Editor()->Caret(), 9);
    // Only the item at the caret is replaced; what follows it stays.
    w.doc->Editor()->SetCaret(1);
    w.doc->OnHelpFormSetValue(QString(), QStringLiteral("Grey"));
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("Grey; ST20"));
    // The first item was replaced and the caret passed the separator and blank after it: 4 + 2 =
    // 6.
    EXPECT_EQ(w.doc->Editor()->Caret(), 6);
    // With value and text both empty there is nothing to insert, and the item at the caret is kept
    // and not cleared.
    w.doc->OnHelpFormSetValue(QString(), QString());
    EXPECT_EQ(w.doc->Editor()->PlainText(), QStringLiteral("Grey; ST20"));
    w.doc->EditField(nullptr);
    EXPECT_EQ(w.doc->FieldText(w.field(0, "Wide")), QStringLiteral("Grey; ST20"));
    w.doc->OnHelpFormSetValue(QStringLiteral("x"), QString()); // no editor: nothing
    EXPECT_EQ(w.doc->FieldText(w.field(0, "Wide")), QStringLiteral("Grey; ST20"));
}

TEST(DocCalcEdit, EvaluatesSmallExpressions)
{
    struct Case
    {
        const char *text;
        bool ok;
        double value;
    };
    // Multiplication binds before addition, so 1+2*3 is 7, and a comma serves as decimal point, so
    // 2,5*2 is 5. Division by zero, a missing operand, letters and an empty text are refused.
    const Case cases[] = {
        {"1+2*3", true, 7}, {"(1+2)*3", true, 9}, {"2,5*2", true, 5}, {"-4/8", true, -0.5},
        {"1/0", false, 0},  {"1+", false, 0},      {"abc", false, 0},  {"", false, 0},
    };
    for (const Case &c : cases) {
        double value = 0;
        EXPECT_EQ(TZelCalcEdit::Evaluate(QString::fromLatin1(c.text), value), c.ok) << c.text;
        // The value means something only on success; after a failure it is not looked at.
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    double value = 0;
    // The brackets are balanced, yet the text is refused: nesting this deep must end in a plain
    // failure and not exhaust the stack.
    EXPECT_FALSE(TZelCalcEdit::Evaluate(QString(100000, u'(') + u'1' + QString(100000, u')'), value));
}

TEST_F(DocInput, EnsureVisibleBringsAFarFieldWholeIntoView)
{
    many(120);
    TZelVirtualField *last = w.doc->FindField(w.doc->Records().last(), QStringLiteral("Num"));
    // EnsureVisible works from the selected fields, so setting the list is enough and no editor is
    // opened.
    w.doc->SelectedFields = {last};
    w.doc->EnsureVisible();
    TZelRect r = w.fieldRect(last);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Bottom, w.doc->ClientHeight());
    TZelVirtualField *first = w.field(0, "Num");
    w.doc->SelectedFields = {first};
    // Goes the other way as well: the view is now at the far end and has to scroll back up.
    w.doc->EnsureVisible();
    r = w.fieldRect(first);
    EXPECT_GE(r.Top, 0);
    EXPECT_LE(r.Bottom, w.doc->ClientHeight());
}

TEST_F(DocInput, TabToAFieldOffScreenBringsTheEditorIntoView)
{
    many(40);
    // Text closes the last body record of the first page, so the next Tab has to go to a field
    // further down.
    w.doc->EditField(w.doc->FindField(w.doc->Pages()[0]->Parts[1].last(), QStringLiteral("Text")));
    // Moves the view back to the top after the editor was opened, which puts the target of the Tab
    // out of sight.
    w.doc->ScrollTo(Qt::Vertical, 0);
    w.key(Qt::Key_Tab);
    ASSERT_TRUE(w.doc->IsEditing());
    // The caret's line is in view, with one line kept free below it.
    const QRect caret = w.doc->Editor()->CaretRect().translated(w.doc->Editor()->Widget()->pos());
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), w.doc->ClientHeight());
    // Shows that the view really moved and that the field was not in sight by chance.
    EXPECT_GT(w.doc->ScrollPositionY(), 0);
}

TEST_F(DocInput, ScrollingMovesTheEditorAndClosesItFarAway)
{
    // The document must be long enough for a scroll position of 40000 to exist.
    many(1000);
    w.doc->ScrollTo(Qt::Vertical, 0);
    w.doc->EditField(w.field(0, "Num"));
    const int top = w.doc->Editor()->Widget()->y();
    w.doc->ScrollTo(Qt::Vertical, w.doc->ScrollPositionY() + 100);
    ASSERT_TRUE(w.doc->IsEditing());
    // The editor moves against the scroll by the same 100 pixels and so stays over its field.
    EXPECT_EQ(w.doc->Editor()->Widget()->y(), top - 100);
    w.doc->ScrollTo(Qt::Vertical, 40000);
    // Far out of view the editor is closed but the field stays selected.
    EXPECT_FALSE(w.doc->IsEditing());
    EXPECT_EQ(w.doc->SelectedFields, QList<TZelVirtualField *>{w.field(0, "Num")});
}

TEST_F(DocInput, DroppedFilesAreTakenByTheirKind)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    w.doc->ReflowField(w.field(1, "Wide"), QStringLiteral("kept"));
    const int steps = w.doc->History().StepCount();
    // The file is closed when the helper returns, so its bytes are on disk before the path is
    // used.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // Turns the exception into a text to compare; an empty result means that the drop raised none.
    auto errorOf = [&](const QString &path) {
        try {
            w.doc->DropFile(path);
        } catch (const TZelException &e) {
            return e.Message();
        }
        return QString();
    };
    // No document: any other XML, a blank, a damaged container, a folder.
    const QString refused[] = {
        write(QStringLiteral("other.xml"), "<Other><A/></Other>"),
        write(QStringLiteral("broken.xml"), "<Document"),
        write(QStringLiteral("zip.xml"), QByteArray("PK\x03\x04garbage", 12)),
        dir.filePath(QStringLiteral("missing.xml")),
    };
    for (const QString &path : refused) {
        EXPECT_EQ(errorOf(path), QStringLiteral("Invalid document format!")) << path.toStdString();
        EXPECT_EQ(w.doc->GetRecordFieldValue(1, QStringLiteral("Wide")), QStringLiteral("kept"));
        // A refused file must leave the content and the history as they were, so it has to be
        // judged before anything is replaced.
        EXPECT_EQ(w.doc->History().StepCount(), steps);
    }
    // An extension that is not taken gives another message than a document that cannot be read.
    EXPECT_EQ(errorOf(write(QStringLiteral("p.gif"), "GIF89a")), rsexinvalidfileformat);

    // A document, whatever the case of its extension, is taken over whole.
    TZelDocCore other;
    other.AssignBlank(&w.blank);
    other.AddRecord(QStringLiteral("Over"));
    other.ReflowField(other.FindField(other.Records()[0], QStringLiteral("Wide")), QStringLiteral("dropped"));
    const QString saved = dir.filePath(QStringLiteral("DOC.XML"));
    other.SaveToFile(saved, 0);
    QString path = saved;
    // The saved file may end up under another name than the one given; then the file that begins
    // with DOC is looked up in the folder.
    if (!QFileInfo(saved).isFile()) {
        const QStringList made = dir.entryList({QStringLiteral("DOC*")}, QDir::Files);
        ASSERT_FALSE(made.isEmpty());
        path = dir.filePath(made.first());
    }
    w.doc->ReadOnly = true;
    // A read-only document ignores the drop without an error, and its three records stay. The same
    // file is taken once the flag is off, leaving the single record it holds.
    EXPECT_EQ(errorOf(path), QString());
    EXPECT_EQ(w.doc->Records().size(), 3);
    w.doc->ReadOnly = false;
    EXPECT_EQ(errorOf(path), QString());
    ASSERT_EQ(w.doc->Records().size(), 1);
    EXPECT_EQ(w.doc->GetRecordFieldValue(0, QStringLiteral("Wide")), QStringLiteral("dropped"));

    bool askedFor = false;
    w.doc->OnRightDrop = [&](TZelDoc *, const QString &extension, bool &allowed) {
        // The handler receives the extension with its dot. Its refusal looks to the user like a
        // file of an unknown format.
        askedFor = extension == QLatin1String(".png");
        allowed = false;
    };
    EXPECT_EQ(errorOf(write(QStringLiteral("p.png"), PngBytes(5, 5))), rsexinvalidfileformat);
    EXPECT_TRUE(askedFor);
}

TEST_F(DocInput, DroppedPictureAsksBetweenSketchAndBackground)
{
    QTemporaryDir folder;
    const QString png = QDir(folder.path()).filePath(QStringLiteral("p.png"));
    {
        QFile file(png);
        file.open(QIODevice::WriteOnly);
        file.write(PngBytes(20, 20));
    }
    TZelVirtualField *wide = w.field(1, "Wide");
    w.doc->EditField(wide);
    // The answer has to be queued before the drop, because DropFile asks the question before it
    // returns.
    w.ui->answers.push_back(QMessageBox::Yes);
    w.doc->DropFile(png);
    ASSERT_EQ(w.ui->boxes.size(), 1);
    EXPECT_EQ(w.ui->boxes[0].text, rsquaddassketch + QStringLiteral("\r\n") + rsqulinkyesassketch
                                       + QStringLiteral("\r\n") + rsqulinknoasbackground);
    // Yes puts the sketch on the record of the edited field, here record 1.
    EXPECT_EQ(w.record(1)->Sketches.size(), 1);
    EXPECT_EQ(w.doc->SelectedFields, QList<TZelVirtualField *>{wide});
    // The selected field and the record under the mouse: no gives the field a background.
    w.ui->answers.push_back(QMessageBox::No);
    w.move(Inside(w.doc->RecordRect(w.record(0))));
    w.doc->DropFile(png);
    EXPECT_EQ(w.ui->boxes.size(), 2);
    // The selected field decides where a background goes: Wide in record 1 gets it although the
    // mouse is over record 0.
    EXPECT_TRUE(wide->Picture);
    EXPECT_TRUE(w.record(0)->Sketches.isEmpty());
    // A selected field and the record under the mouse: the question again; cancel does nothing.
    w.ui->answers.push_back(QMessageBox::Cancel);
    w.doc->SelectedFields = {w.field(0, "Num")};
    w.move(Inside(w.doc->RecordRect(w.record(2))));
    w.doc->DropFile(png);
    EXPECT_EQ(w.ui->boxes.size(), 3);
    EXPECT_FALSE(w.field(0, "Num")->Picture);
    EXPECT_TRUE(w.record(2)->Sketches.isEmpty());
    // The record under the mouse alone takes a sketch without a question.
    w.doc->SelectedFields.clear();
    w.doc->DropFile(png);
    EXPECT_EQ(w.record(2)->Sketches.size(), 1);
    EXPECT_EQ(w.ui->boxes.size(), 3);
    // Moves the mouse off the records, which takes away the last place a picture could go.
    w.move({0, 0});
    // Nothing under the mouse and nothing selected.
    w.doc->SelectedFields.clear();
    EXPECT_THROW(w.doc->DropFile(png), TZelException);
}

TEST_F(DocInput, FieldsAddressedByPlaceAndByIndex)
{
    many(30);
    ASSERT_GE(w.doc->PageCount(), 2);
    // Field names are matched without regard to case: wide finds Wide.
    w.doc->SetRecordFieldText(1, QStringLiteral("wide"), QStringLiteral("w1"));
    w.doc->SetFieldText(0, 0, 0, QStringLiteral("Title"), QStringLiteral("Заголовок"));
    w.doc->SetFieldText(0, 2, 0, QStringLiteral("Sign"), QStringLiteral("Подпись"));
    // There is no part 3, and the call is passed over without an error; the table below reads the
    // same place and gets an empty text.
    w.doc->SetFieldText(0, 3, 0, QStringLiteral("Sign"), QStringLiteral("never"));
    struct Case
    {
        int page, part, record;
        const char *field;
        const char *value;
    };
    // The first three rows read back what was written. The others go wrong in one place each, a
    // part, page, record or field that does not exist, and all give an empty text.
    const Case cases[] = {
        {0, 1, 1, "Wide", "w1"},   {0, 0, 0, "Title", "Заголовок"}, {0, 2, 0, "Sign", "Подпись"},
        {0, 3, 0, "Sign", ""},     {-1, 1, 1, "Wide", ""},          {9, 1, 0, "Num", ""},
        {0, 1, 99, "Num", ""},     {0, 0, 1, "Title", ""},          {0, 1, 1, "None", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(w.doc->GetFieldValue(c.page, c.part, c.record, QString::fromLatin1(c.field)),
                  QString::fromUtf8(c.value))
            << c.page << c.part << c.record << c.field;
    EXPECT_EQ(w.doc->GetRecordFieldValue(1, QStringLiteral("Wide")), QStringLiteral("w1"));
    EXPECT_EQ(w.doc->GetRecordFieldValue(-1, QStringLiteral("Wide")), QString());
    EXPECT_EQ(w.doc->GetRecordSection(1), QStringLiteral("Over"));
    EXPECT_EQ(w.doc->GetRecordSection(1000), QString());
    // The odd starting value 7 shows that a failed call leaves the results untouched.
    int page = 7, part = 7, record = 7;
    EXPECT_FALSE(w.doc->GetRecordPosition(-1, page, part, record));
    EXPECT_EQ(page, 7);
    const int last = int(w.doc->Records().size()) - 1;
    // Position and index are inverse to each other: the place found for the last record leads back
    // to the same record and the same index.
    ASSERT_TRUE(w.doc->GetRecordPosition(last, page, part, record));
    EXPECT_EQ(page, w.doc->PageCount() - 1);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(w.doc->RecordAt(page, 1, record), w.doc->Records().last());
    EXPECT_EQ(w.doc->GetRecordIndex(page, 1, record), last);

    // A list that flows onto the next page is read at the head of its group.
    TZelVirtualRecord *lastOnFirst = w.doc->Pages()[0]->Parts[1].last();
    const int index = w.doc->RecordIndex(lastOnFirst);
    w.doc->SetRecordFieldText(index, QStringLiteral("Text"), QStringLiteral("a\r\nb\r\nc"));
    // A continuation has no index of its own, so -1 for the first record of the second page proves
    // that the list flowed over the page break.
    ASSERT_EQ(w.doc->RecordIndex(w.doc->Pages()[1]->Parts[1].first()), -1);
    // The address names the continuation, but the value is that of the whole group, with the lines
    // joined by blanks.
    EXPECT_EQ(w.doc->GetFieldValue(1, 1, 0, QStringLiteral("Text")), QStringLiteral("a b c"));
    EXPECT_EQ(w.doc->GetRecordFieldText(index, QStringLiteral("Text")), QStringLiteral("a b c"));
}

TEST_F(DocInput, TabReleasedAfterComingFromAnotherControlOpensTheFirstField)
{
    w.after->setFocus();
    // When the focus arrives by Tab, the press went to the other control and only the release
    // reaches the document. That release has to open the first field.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(w.doc, &release);
    EXPECT_EQ(editedName(), QStringLiteral("Title"));
    w.doc->EditField(nullptr);
    QKeyEvent back(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(w.doc, &back);
    EXPECT_EQ(editedName(), QStringLiteral("Sign"));
    w.doc->ReadOnly = true;
    w.doc->EditField(nullptr);
    // In a read-only document the same release opens nothing.
    QApplication::sendEvent(w.doc, &release);
    EXPECT_FALSE(w.doc->IsEditing());
}

TEST_F(DocInput, DraggingBelowTheViewScrollsItWhileTheButtonIsDown)
{
    many(60);
    w.doc->ScrollTo(Qt::Vertical, 0);
    const TZelRect r = w.doc->RecordRect(w.record(1));
    w.press({r.Left + 5, r.Top + 5});
    // The pointer is 40 pixels below the visible area and stays there, so any further scrolling
    // has to come from the timer and not from mouse moves.
    w.move({r.Left + 5, w.doc->ClientHeight() + 40});
    QElapsedTimer clock;
    clock.start();
    // Waits for the first scroll with a limit of two seconds, so that a timer that does not run
    // fails the test and does not hang it.
    while (w.doc->ScrollPositionY() == 0 && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The drag timer moves the view by the overshoot beyond the client.
    EXPECT_GT(w.doc->ScrollPositionY(), 0);
    EXPECT_LE(w.doc->ScrollPositionY(), 40);
    w.release({r.Left + 5, w.doc->ClientHeight() + 40});
    EXPECT_FALSE(w.doc->Dragging());
    const int stopped = w.doc->ScrollPositionY();
    QApplication::processEvents(QEventLoop::AllEvents, 150);
    // After the release the position must stay put even though events are still processed, which
    // shows that the timer was stopped.
    EXPECT_EQ(w.doc->ScrollPositionY(), stopped);
}

TEST_F(DocInput, FieldNameHintNamesTheBlankSectionFieldAndWidth)
{
    TZelBlank hinted;
    FillViewBlank(hinted);
    // Item 0 of the Over section is Wide, the field whose editor is opened below.
    hinted.Sections().FindBodyByName(QStringLiteral("Over"))->Fields().Items(0)->SetHint(QStringLiteral("Подсказка"));
    w.doc->AssignBlank(&hinted);
    w.doc->AddRecord(QStringLiteral("Over"));
    // With the flag on, the tool tip has the field's own hint first, then a dashed line and the
    // names from the blank.
    w.doc->ShowFieldName = true;
    w.doc->EditField(w.doc->FindField(w.doc->Records()[0], QStringLiteral("Wide")));
    ASSERT_TRUE(w.doc->Editor());
    EXPECT_EQ(w.doc->Editor()->Widget()->toolTip(),
              QStringLiteral("Подсказка\r\n----------------------\r\nBlank = \"VIEW\", Record=\"Over\", "
                             "Field=\"Wide\" Width=\"80\""));
    w.doc->ShowFieldName = false;
    // The tip is set when a field is opened for editing, so the field is opened again after the
    // flag has changed.
    w.doc->EditField(w.doc->FindField(w.doc->Records()[0], QStringLiteral("Wide")));
    EXPECT_EQ(w.doc->Editor()->Widget()->toolTip(), QStringLiteral("Подсказка"));
}

TEST_F(DocInput, DropEventReportsARefusedFileThroughTheErrorEvent)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("other.xml"));
    {
        // The block ends the file's life before the drop, so its content is written out by then.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("<Other/>");
    }
    QStringList errors;
    w.doc->OnErrorEvent = [&](TZelDocCore *, const QString &e) { errors << e; };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drop reaches only the widget the drag entered.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.doc->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.doc->viewport(), &drop);
    // Unlike a direct DropFile, the event handler lets no exception out into Qt's event loop; the
    // message arrives through OnErrorEvent.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Invalid document format!")});
    EXPECT_EQ(w.doc->Records().size(), 3);
}

TEST_F(DocInput, EveryRightClickOnTheDocumentAsksForItsContextMenu)
{
    // The new record has index 3 and brings a Label field to the table below.
    w.doc->AddRecord(QStringLiteral("Calc"));
    w.doc->EditField(nullptr);
    w.doc->setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> asked;
    QObject::connect(w.doc, &QWidget::customContextMenuRequested, [&](const QPoint &at) { asked.append(at); });
    auto centre = [&](TZelVirtualField *f) {
        const TZelRect r = w.fieldRect(f);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // A right click as the platform's window delivers it, to whatever lies under the point.
    auto rightClick = [&](const QPoint &at) {
        QWidget *under = w.doc->viewport()->childAt(at);
        QWidget *target = under ? under : w.doc->viewport();
        ZelClickAt(target, target->mapFrom(w.doc->viewport(), at), Qt::RightButton);
        QApplication::processEvents();
    };
    const TZelRect page = w.doc->PageRect(0);
    const struct
    {
        const char *place;
        int record;
        const char *field;
        bool edit; // the field's editor is open when the click comes
    } cases[] = {
        {"field", 0, "Text", false},
        {"label", 3, "Label", false},
        {"margin", -1, nullptr, false},
        {"text editor", 1, "Wide", true},
        {"list editor", 0, "Text", true},
        {"date editor", 1, "Narrow", true},
        {"number editor", 1, "Up", true},
    };
    for (const auto &c : cases) {
        TZelVirtualField *field = c.field ? w.field(c.record, c.field) : nullptr;
        ASSERT_TRUE(field || !c.field) << c.place;
        w.doc->EditField(c.edit ? field : nullptr);
        // On an open editor: the middle of the editor, which a rotated field places apart.
        const QPoint at = c.edit && w.doc->Editor() ? w.doc->Editor()->Widget()->geometry().center()
                          : field                   ? centre(field)
                                                    : QPoint(page.Left + 3, page.Top + 3);
        // Makes sure that an editor really lies under the point; otherwise the row would only
        // repeat the case of a plain field.
        if (c.edit)
            ASSERT_NE(w.doc->viewport()->childAt(at), nullptr) << c.place;
        asked.clear();
        rightClick(at);
        // Exactly one: an editor that passes the click on must not cause a second request.
        ASSERT_EQ(asked.size(), 1) << c.place;
        // The request arrives in coordinates of the control, while the point is in those of the
        // viewport inside it. One pixel is allowed for the mapping.
        EXPECT_LE((asked.first() - w.doc->viewport()->mapTo(w.doc, at)).manhattanLength(), 1) << c.place;
        // No menu of the editor's own instead.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.place;
        // Closes a popup that should not be there, so that it does not swallow the clicks of the
        // rows after it.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    w.doc->EditField(nullptr);

    // A mouse request sent to the control itself, as tools and forwarders send one.
    asked.clear();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 30), w.doc->mapToGlobal(QPoint(20, 30)));
    QApplication::sendEvent(w.doc, &event);
    EXPECT_EQ(asked, QList<QPoint>{QPoint(20, 30)});
}

namespace {

// A text of exactly bytes UTF-8 bytes: two-byte letters, one ASCII letter for an odd count.
QString textOfBytes(qint64 bytes)
{
    // For 5 bytes this gives two letters of two bytes, and the line below adds one ASCII letter.
    QString text(qsizetype(bytes / 2), QChar(u'я'));
    if (bytes % 2)
        text += u'a';
    return text;
}

} // namespace

// A paste goes through the clipboard and Ctrl+V into the open editor, whichever kind it is: within
// what a field holds it is kept whole, in the field and in the saved document; beyond, it is
// refused with the reason, once, and the editor keeps its text.
TEST_F(DocInput, APasteIsKeptWholeWithinWhatAFieldHoldsAndRefusedBeyond)
{
    struct Case
    {
        const char *field; // "Title": the document header's field
        qint64 bytes;
        bool kept;
    };
    const qint64 max = ZelMaxXmlTextBytes;
    // The bound is tried from both sides, at exactly the largest size and one byte above it, and
    // also well beyond it.
    const Case cases[] = {
        {"Title", max, true},
        {"Title", 2'240'000, false},
        {"Title", max + 1, false},
        {"Wide", 40'000, true},
        {"Narrow", max, true},
        {"Up", 2'240'000, false},
        // The memo's lines flow over continuation records: a long text makes many of them.
        {"Text", 40'000, true},
        {"Text", 2'240'000, false},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.bytes);
        TZelVirtualField *field = QLatin1String(c.field) == QLatin1String("Title")  ? w.title()
                                  : QLatin1String(c.field) == QLatin1String("Text") ? w.field(0, "Text")
                                                                                    : w.field(1, c.field);
        // Gives the field a short text first, so that a refused paste has something to leave
        // unchanged.
        w.doc->ReflowField(field, QStringLiteral("было"));
        const QString before = w.doc->FieldText(field);
        w.doc->EditField(field);
        ASSERT_TRUE(w.doc->Editor());
        // Words for the memo, so that its lines wrap as typed text does.
        const bool memo = QLatin1String(c.field) == QLatin1String("Text");
        // The repeated word is 11 bytes, five letters of two bytes and a blank. For 40000 bytes
        // that is 3636 words, or 39996 bytes, and two more letters fill the last 4.
        const QString pasted = memo ? QString(QStringLiteral("слово ")).repeated(int(c.bytes / 11)) + textOfBytes(c.bytes % 11)
                                    : textOfBytes(c.bytes);
        ASSERT_EQ(pasted.toUtf8().size(), c.bytes);
        // A list field's text ends with a line break.
        const QString stored = memo ? pasted + QStringLiteral("\r\n") : pasted;
        QApplication::clipboard()->setText(pasted);
        w.key(Qt::Key_End);
        // Selects the whole old text, so that the paste replaces it and the result is the pasted
        // text alone.
        w.key(Qt::Key_A, Qt::ControlModifier);
        w.key(Qt::Key_V, Qt::ControlModifier);
        // The window is given time to finish pending work before the message texts are read.
        TZelDocWindow::settle();
        if (c.kept) {
            EXPECT_TRUE(w.ui->TakeBoxTexts().isEmpty());
            ASSERT_TRUE(w.doc->Editor());
            EXPECT_EQ(w.doc->Editor()->PlainText().size(), pasted.size());
            w.doc->EditField(nullptr);
            ASSERT_TRUE(w.doc->FieldText(field) == stored) << w.doc->FieldText(field).size();
            const QString file = folder.filePath(QStringLiteral("%1-%2.zip").arg(QLatin1String(c.field)).arg(c.bytes));
            w.doc->SaveToFile(file, 200);
            TZelDocCore loaded;
            loaded.LoadFromFile(file);
            // Compares the documents as text after a save and a load; an empty difference means
            // that nothing was lost on the way through the file.
            EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::documentText(*w.doc), ZelDocModel::documentText(loaded)),
                      QString());
        } else {
            // The size in the message is that of the text as it would be stored, with the line
            // break that ends a list field. One entry in the list also means that the user was
            // told once.
            EXPECT_EQ(w.ui->TakeBoxTexts(), QStringList{ZelFieldTextTooLong(ZelFieldTextBytes(stored, true))});
            EXPECT_EQ(w.doc->Editor()->FieldText(), before);
            w.doc->EditField(nullptr);
            EXPECT_EQ(w.doc->FieldText(field), before);
        }
        // Empties the field again, so that the long text is not carried into the documents saved
        // by later rows.
        w.doc->ReflowField(field, QString());
    }
}

// Typing at the bound: a letter that still fits goes in, one that would pass it is refused with
// the reason, and a key held down tells it once. A memo types at its start: its caret at the end
// of so long a text lies further off the view than an editor is kept.
TEST_F(DocInput, TypingBeyondWhatAFieldHoldsIsRefusedWithTheReason)
{
    const qint64 max = ZelMaxXmlTextBytes;
    for (const char *name : {"Title", "Text"}) {
        SCOPED_TRACE(name);
        const bool memo = QLatin1String(name) == QLatin1String("Text");
        TZelVirtualField *field = memo ? w.field(0, "Text") : w.title();
        // The memo's line breaks are stored as CR LF, two bytes, and its text ends with one.
        const QString words = memo ? QString(QStringLiteral("слово ")).repeated(int((max - 10) / 11)) : QString();
        const QString end = memo ? QStringLiteral("\r\n") : QString();
        const QString filled = words + textOfBytes(max - 1 - ZelFieldTextBytes(words + end, true)) + end;
        // One byte is left free: a one-byte letter still fits, a two-byte letter does not.
        ASSERT_EQ(ZelFieldTextBytes(filled, true), max - 1);
        w.doc->ReflowField(field, filled);
        // The comparison goes through EXPECT-style truth so that a failure does not print the huge
        // text.
        ASSERT_TRUE(w.doc->FieldText(field) == filled);
        w.doc->EditField(field);
        ASSERT_TRUE(w.doc->Editor());
        // The line edit is typed into at its end; the memo keeps the caret where it opened, at the
        // start.
        if (!memo)
            w.key(Qt::Key_End);
        w.type(QStringLiteral("я"));
        w.type(QStringLiteral("я"));
        TZelDocWindow::settle();
        // The letter needs two bytes, so the text would be max - 1 + 2 = max + 1. It is typed
        // twice but reported once.
        EXPECT_EQ(w.ui->TakeBoxTexts(), QStringList{ZelFieldTextTooLong(max + 1)});
        // A letter beyond the Basic Multilingual Plane comes as one key of two units.
        w.key(0, Qt::NoModifier, QString::fromUcs4(U"\U0001D400"));
        TZelDocWindow::settle();
        // This letter takes four bytes in UTF-8, which gives max - 1 + 4 = max + 3. Its two UTF-16
        // units have to be judged together, since half of the pair is not a letter.
        EXPECT_EQ(w.ui->TakeBoxTexts(), QStringList{ZelFieldTextTooLong(max + 3)});
        w.type(QStringLiteral("b"));
        w.type(QStringLiteral("c"));
        TZelDocWindow::settle();
        // The b fills the last free byte and goes in without a word; the c would then make max + 1
        // and is refused.
        EXPECT_EQ(w.ui->TakeBoxTexts(), QStringList{ZelFieldTextTooLong(max + 1)});
        ASSERT_TRUE(w.doc->Editor());
        w.doc->EditField(nullptr);
        // Of everything typed only the b remains, before the text in the memo and after it in the
        // title.
        const QString expected = memo ? u'b' + filled : filled + u'b';
        EXPECT_TRUE(w.doc->FieldText(field) == expected) << w.doc->FieldText(field).size();
        w.doc->ReflowField(field, QString());
    }
}
