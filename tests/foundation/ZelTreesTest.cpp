/*
 * Exercises the tree list as a user and as calling code would: focus, selection, editing, keys,
 * mouse, scrolling, painting, storage, clipboard and search. Most tests build a TTreeFixture,
 * whose fixed window size makes pixel positions computable by hand: a 25-pixel header, then rows
 * of 25. Cell texts come from the fixture's OnGetText handler, edits return through OnSetText into
 * its map, and focus changes and stored edits land in one event log. Painting tests render the
 * viewport into an image and count pixels. The clipboard and the search text are shared by the
 * whole process, so tests set them before relying on them.
 */
#include "foundation/ZelTrees.h"

#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>

#include <functional>
#include <memory>

#include <pugixml.hpp>

namespace {

using Node = TZelBaseNode;
using Column = TZelHeaderColumnItem;

// A 300 x 200 tree list with three 100-pixel columns (tags 0, 1, 2); the cell text is the
// node's text, a dot and the column's tag, unless a cell text was stored.
struct TTreeFixture
{
    TZelTreeList tree;
    // Cell texts that replace the generated ones, keyed by node address and column tag. The editor
    // writes here through OnSetText, and tests fill it directly.
    QMap<QPair<Node *, int>, QString> stored;
    // Log of what the tree reported, in order: "focus" for a focus change and "set " plus the text
    // for a stored edit. Tests clear it after their setup so that the setup's own events are not
    // counted.
    QStringList events;

    TTreeFixture()
    {
        tree.resize(300, 200);
        // A client area of exactly 300 x 200: a data area of seven rows below the header.
        tree.setFrameShape(QFrame::NoFrame);
        // With the bars hidden they take no room from the 300 x 200 area, yet their values and
        // ranges still work and are what the scroll tests read.
        tree.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree.show(); // lays the viewport out
        QApplication::processEvents();
        tree.GetColumns().SetColumns({{"A", "ColA", 100, 0}, {"B", "ColB", 100, 1}, {"C", "ColC", 100, 2}});
        tree.OnGetText = [this](TZelCustomTreeList *, Node *node, Column *column, QString &text) {
            // The tree may ask for a text without a column; such a request gets the tag -1.
            auto key = qMakePair(node, column ? column->Tag() : -1);
            // The map is asked with contains() rather than for a non-empty text, so a stored empty
            // string gives an empty cell and not the generated "a.1".
            text = stored.contains(key) ? stored[key] : text + "." + QString::number(column ? column->Tag() : -1);
        };
        tree.OnSetText = [this](TZelCustomTreeList *, Node *node, Column *column, const QString &text) {
            // CellText reads through OnGetText, so a committed edit is visible there at once.
            stored[qMakePair(node, column->Tag())] = text;
            events << "set " + text;
        };
        tree.OnFocusedChanged = [this](TZelCustomTreeList *) { events << "focus"; };
    }
    Node *Root(const QString &text) { return Child(nullptr, text); }
    Node *Child(Node *parent, const QString &text)
    {
        // A null parent makes a root node, which is how Root uses this method.
        Node *node = tree.AddChildNode(parent);
        node->SetText(text);
        return node;
    }
    // R1 (A, B), R2, R3 ... flat roots up to count
    void Roots(int count)
    {
        // Names start at N0, so in a tree filled only by this method N3 is GetNode(3).
        for (int i = 0; i < count; ++i)
            Root(QStringLiteral("N%1").arg(i));
    }
    // Takes the position, not the tag; the two agree until a column is deleted.
    Column *Col(int index) { return tree.GetColumns().GetItem(index); }
    // Returns "none" without a focused node, and "N0/-" when a row is focused but no column is, as
    // after a click to the right of the last column.
    QString Focus()
    {
        if (!tree.FocusedNode())
            return "none";
        return tree.FocusedNode()->Text() + "/" +
               (tree.FocusedColumn() ? QString::number(tree.FocusedColumn()->Tag()) : QStringLiteral("-"));
    }
    // Sends both halves of the keystroke, since some shortcuts act on the press and others on the
    // release.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&tree, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&tree, &release);
    }
    // Coordinates are those of the viewport with the header included, so row 0 begins below y =
    // 25. On a release the set of held buttons is empty, because Qt reports the state after the
    // event.
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, QPointF(x, y), tree.viewport()->mapToGlobal(QPointF(x, y)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &event);
    }
    void Click(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, x, y, button);
        Mouse(QEvent::MouseButtonRelease, x, y, button);
    }
    // Makes every cell editable by answering edtpEdit for whatever node and column is asked.
    void EditableAsLineEdit()
    {
        tree.OnGetEditType = [](TZelCustomTreeList *, Node *, Column *, TZelEditType &kind) { kind = edtpEdit; };
    }
    // Gives null when there is no editor or when it is not a line edit, so tests that depend on
    // the type check it first.
    QLineEdit *LineEditor() { return qobject_cast<QLineEdit *>(tree.Editor().Editor()); }
};

} // namespace

TEST(ZelTrees, NewNodeGetsTheDefaultHeightAndItsDataBeforeItHasAParent)
{
    TTreeFixture f;
    f.tree.SetDefNodeHeight(30);
    f.tree.SetDefNodeHeight(24); // refused
    EXPECT_EQ(f.tree.DefNodeHeight(), 30);
    Node *root = f.Root("R");
    // Starts as true so that the test also fails if the event is never raised.
    bool hadParent = true;
    // The handler is set after the root exists, so it reports on the child alone. Code filling
    // node data at this point cannot look at the parent yet.
    f.tree.OnInitNodeData = [&](TZelCustomTreeList *, Node *node) { hadParent = node->Parent() != nullptr; };
    Node *child = f.tree.AddChildNode(root);
    EXPECT_FALSE(hadParent);
    EXPECT_EQ(child->Height(), 30);
    EXPECT_EQ(child->Parent(), root);
}

TEST(ZelTrees, RemovingTheFocusedNodeClearsTheFocusOnceAtTheEnd)
{
    TTreeFixture f;
    f.Roots(3);
    f.tree.FocusCell(f.tree.GetNode(1), f.Col(0), true);
    // Drops the "focus" logged by the setup.
    f.events.clear();
    int freed = 0;
    f.tree.OnFreeNodeData = [&](TZelCustomTreeList *, Node *) { ++freed; };
    // Inside the update block the deletion leaves the log empty; the single focus event comes out
    // when EndUpdate closes the block.
    f.tree.BeginUpdate();
    f.tree.DeleteNode(1);
    EXPECT_TRUE(f.events.isEmpty());
    f.tree.EndUpdate();
    EXPECT_EQ(f.events, QStringList({"focus"}));
    EXPECT_EQ(f.Focus(), "none");
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(f.tree.Selection().empty());
}

TEST(ZelTrees, FocusAndSelectionRules)
{
    TTreeFixture f;
    f.Roots(3);
    TZelTreeList other;
    // A column of another tree list is refused as a whole: the node is not focused either.
    Column *foreign = other.GetColumns().Add();
    f.tree.FocusCell(f.tree.GetNode(0), foreign, true);
    EXPECT_EQ(f.Focus(), "none");
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(1), true);
    EXPECT_EQ(f.Focus(), "N0/1");
    EXPECT_TRUE(f.tree.IsCellSelected(f.tree.GetNode(0), f.Col(1)));
    f.tree.FocusCell(f.tree.GetNode(2), f.Col(2), true); // the old cell is deselected
    EXPECT_FALSE(f.tree.IsCellSelected(f.tree.GetNode(0), f.Col(1)));
    EXPECT_EQ(f.tree.Selection().size(), 1u);
    f.tree.SetFocusedNode(f.tree.GetNode(1)); // keeps the column
    EXPECT_EQ(f.Focus(), "N1/2");
    // Adds to the selection without moving the focus: the focused cell N1/2 plus N0/0 make two.
    f.tree.SetCellSelected(f.tree.GetNode(0), f.Col(0), true);
    EXPECT_EQ(f.tree.Selection().size(), 2u);
    // Clearing the selection takes the focus away with it, so callers that want to keep a row must
    // focus it again.
    f.tree.ClearSelection();
    EXPECT_EQ(f.Focus(), "none");
    EXPECT_TRUE(f.tree.Selection().empty());
}

TEST(ZelTrees, DeletingAColumnClearsTheFocusOnlyWhenItIsTheFocusedOne)
{
    TTreeFixture f;
    f.Roots(2);
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(1), true);
    f.tree.SetCellSelected(f.tree.GetNode(1), f.Col(2), true);
    // The selected cell in the deleted column leaves the selection, which goes from two cells to
    // one. The focused cell in column 1 is untouched.
    f.tree.GetColumns().Delete(2);
    EXPECT_EQ(f.Focus(), "N0/1");
    EXPECT_EQ(f.tree.Selection().size(), 1u);
    f.tree.GetColumns().Delete(1);
    EXPECT_EQ(f.Focus(), "none");
    EXPECT_TRUE(f.tree.Selection().empty());
}

TEST(ZelTrees, EditingStoresOnEnterAndDropsOnEscape)
{
    TTreeFixture f;
    f.Roots(2);
    f.EditableAsLineEdit();
    QStringList closing;
    // Raised for a commit and for a cancel alike, which is why the list holds two names after one
    // of each.
    f.tree.OnBeforeDestroyEditor = [&](TZelCustomTreeList *, Node *node, Column *) { closing << node->Text(); };
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(1), true);
    f.Key(Qt::Key_Return);
    ASSERT_TRUE(f.tree.IsEditing());
    ASSERT_NE(f.LineEditor(), nullptr);
    // The editor opens with the text the cell shows, here generated by OnGetText because nothing
    // is stored yet.
    EXPECT_EQ(f.LineEditor()->text(), "N0.1");
    // The editor lies over the text rectangle, 3 pixels further left and 1 pixel inside.
    EXPECT_EQ(f.LineEditor()->geometry(), QRect(101, 26, 98, 23));
    f.LineEditor()->setText("new");
    // Enter goes to the editor widget, not to the tree: on the tree the same key opened the
    // editor.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.LineEditor(), &enter);
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_EQ(f.tree.CellText(f.tree.GetNode(0), f.Col(1)), "new");
    EXPECT_EQ(closing, QStringList({"N0"}));

    // The cell kept its focus when the editor closed, so it can be edited again without another
    // FocusCell.
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(1));
    ASSERT_TRUE(f.tree.IsEditing());
    f.LineEditor()->setText("dropped");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.LineEditor(), &escape);
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_EQ(f.tree.CellText(f.tree.GetNode(0), f.Col(1)), "new");
    EXPECT_EQ(closing.size(), 2);

    // Moving the focus to another cell commits.
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(1));
    f.LineEditor()->setText("moved");
    // Unlike Escape, leaving the cell stores the text under the cell that was edited, not under
    // the newly focused one.
    f.tree.FocusCell(f.tree.GetNode(1), f.Col(1), true);
    EXPECT_EQ(f.tree.CellText(f.tree.GetNode(0), f.Col(1)), "moved");
}

TEST(ZelTrees, EditorOpensOnlyWhenAcceptedAndForTheFocusedCell)
{
    TTreeFixture f;
    f.Roots(2);
    f.EditableAsLineEdit();
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(0)); // not focused
    EXPECT_FALSE(f.tree.IsEditing());
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(0), true);
    // The handler leaves its last argument as it came, and that counts as a refusal. Once this
    // event is set, it has to accept a cell explicitly before an editor opens.
    f.tree.OnBeforeCreateEditor = [](TZelCustomTreeList *, Node *, Column *, bool &) {};
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(0));
    EXPECT_FALSE(f.tree.IsEditing());
    f.tree.OnBeforeCreateEditor = nullptr;
    f.tree.OnGetEditType = [](TZelCustomTreeList *, Node *, Column *, TZelEditType &kind) { kind = edtpMask; };
    // A handler that supplies no mask still gets an editor, a line edit without an input mask.
    f.tree.OnGetCellEditMask = [](TZelCustomTreeList *, Node *, Column *, TZelEditor *, QString &) {};
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(0));
    ASSERT_TRUE(f.tree.IsEditing());
    EXPECT_TRUE(f.LineEditor()->inputMask().isEmpty());
    // The mask is asked for while an editor is being opened, so the open one is closed before the
    // handler changes.
    f.tree.CancelEdit();
    f.tree.OnGetCellEditMask = [](TZelCustomTreeList *, Node *, Column *, TZelEditor *, QString &mask) {
        mask = "999";
    };
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(0));
    EXPECT_EQ(f.LineEditor()->inputMask(), "999");
}

// Hiding the edited row closes its editor: a collapse above it keeps what was typed, as a click
// on the parent's glyph does; a removal has nowhere to keep it.
TEST(ZelTrees, HidingTheEditedRowEndsTheEdit)
{
    // One way of hiding the edited row. "edited" is a key into the map of nodes built for the
    // case, and "stored" tells whether the typed text must reach OnSetText.
    struct Case
    {
        const char *name;
        const char *edited;
        std::function<void(TTreeFixture &, QHash<QString, Node *> &)> hide;
        bool stored;
    };
    const Case cases[] = {
        {"its parent collapses", "A1", [](TTreeFixture &, QHash<QString, Node *> &n) { n["A"]->SetExpanded(false); },
         true},
        {"an ancestor further up collapses", "A2",
         [](TTreeFixture &, QHash<QString, Node *> &n) { n["A"]->SetExpanded(false); }, true},
        {"collapse all", "A1", [](TTreeFixture &f, QHash<QString, Node *> &) { f.tree.CollapseAll(); }, true},
        {"it moves under a collapsed row", "B",
         [](TTreeFixture &, QHash<QString, Node *> &n) { n["B"]->SetParent(n["C"]); }, true},
        {"its parent is removed", "A1", [](TTreeFixture &, QHash<QString, Node *> &n) { delete n["A"]; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, because the actions collapse, move or delete nodes.
        TTreeFixture f;
        f.EditableAsLineEdit();
        // Nodes by name for the actions. The tree is A with A1 and below it A2, then B, then C
        // with C1. After the removal case the entries of A's branch point to freed nodes and are
        // not used again.
        QHash<QString, Node *> n;
        n["A"] = f.Root("A");
        n["A1"] = f.Child(n["A"], "A1");
        n["A2"] = f.Child(n["A1"], "A2");
        n["B"] = f.Root("B");
        n["C"] = f.Root("C");
        // C gets a child but stays collapsed, so moving B under it takes B off the screen.
        f.Child(n["C"], "C1");
        // Both levels must be open, or A1 and A2 would not be visible and could not show an
        // editor.
        n["A"]->SetExpanded(true);
        n["A1"]->SetExpanded(true);
        Node *edited = n[QString::fromLatin1(c.edited)];
        f.tree.FocusCell(edited, f.Col(1), true);
        f.tree.BeginEdit(edited, f.Col(1));
        ASSERT_TRUE(f.tree.IsEditing());
        // The pointer turns null if the editor widget is destroyed, so the check below accepts
        // both a hidden and a deleted editor without touching freed memory.
        QPointer<QLineEdit> editor = f.LineEditor();
        ASSERT_TRUE(editor && editor->isVisible());
        editor->setText("typed");
        // From here on, "set typed" in the log can come only from the action itself.
        f.events.clear();
        c.hide(f, n);
        EXPECT_FALSE(f.tree.IsEditing());
        EXPECT_TRUE(!editor || !editor->isVisible()) << "the editor is still shown";
        // Looks for the one entry instead of comparing the whole log, since hiding a row may also
        // move the focus and log that.
        EXPECT_EQ(f.events.contains("set typed"), c.stored) << f.events.join(", ").toStdString();
    }
}

TEST(ZelTrees, LosingFocusToItsOwnEditorKeepsTheEdit)
{
    TTreeFixture f;
    f.Roots(2);
    f.EditableAsLineEdit();
    // Keyboard focus needs an active window holding both the tree and a second widget to move the
    // focus to.
    QWidget window;
    QLineEdit elsewhere(&window);
    f.tree.setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    f.tree.setFocus();
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(0), true);
    f.tree.BeginEdit(f.tree.GetNode(0), f.Col(0));
    // Lets the pending events run so that the editor really holds the focus before it is checked.
    QApplication::processEvents();
    ASSERT_TRUE(f.tree.IsEditing());
    EXPECT_TRUE(f.LineEditor()->hasFocus());
    f.LineEditor()->setText("typed");
    // The focus passes from the editor to the other field. The tree itself loses nothing here, so
    // the edit goes on.
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(f.tree.IsEditing()); // the tree had no focus to lose
    f.tree.setFocus();
    QApplication::processEvents();
    elsewhere.setFocus(); // now the tree loses it: the edit is cancelled
    QApplication::processEvents();
    EXPECT_FALSE(f.tree.IsEditing());
    // The generated text is back: losing the focus drops "typed", whereas moving to another cell
    // would have stored it.
    EXPECT_EQ(f.tree.CellText(f.tree.GetNode(0), f.Col(0)), "N0.0");
    // The window is destroyed before the fixture and deletes its children. The tree is a member of
    // the fixture, not a heap object, so it has to leave the window first.
    f.tree.setParent(nullptr);
}

TEST(ZelTrees, TextCopiesJoinVisibleColumnsByTabs)
{
    TTreeFixture f;
    QApplication::clipboard()->setText("before");
    f.tree.CopyAllAsText();
    EXPECT_EQ(QApplication::clipboard()->text(), "before"); // an empty tree copies nothing
    Node *a = f.Root("a");
    f.Root("b");
    // Stored texts give plain values to compare, with an empty one in the middle to show that it
    // is not skipped.
    f.stored[qMakePair(a, 0)] = "a";
    f.stored[qMakePair(a, 1)] = "";
    f.stored[qMakePair(a, 2)] = "c";
    f.tree.FocusCell(a, f.Col(0), true);
    f.tree.CopyFocusedRowAsText();
    // The empty cell keeps its place, hence two tabs in a row. A single row is copied without a
    // line end.
    EXPECT_EQ(QApplication::clipboard()->text(), "a\t\tc");
    f.tree.CopyFocusedCellText();
    EXPECT_EQ(QApplication::clipboard()->text(), "a");
    f.Col(1)->SetVisible(false);
    f.tree.CopyAllAsText();
    // The copy of the whole tree closes each row with CR LF, the last one too. The hidden column
    // leaves no tab behind: "a" and "c" now stand side by side.
    EXPECT_EQ(QApplication::clipboard()->text(), "a\tc\r\nb.0\tb.2\r\n");
    // With no visible column there is nothing to join, and the clipboard keeps what it had instead
    // of being emptied.
    for (int i = 0; i < 3; ++i)
        f.Col(i)->SetVisible(false);
    QApplication::clipboard()->setText("kept");
    f.tree.CopyFocusedRowAsText();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST(ZelTrees, ExpandAllCollapseAllAndExpandToLevel)
{
    TTreeFixture f;
    Node *r = f.Root("R");
    Node *a = f.Child(r, "A");
    f.Child(a, "A1");
    f.tree.ExpandAll();
    EXPECT_EQ(f.tree.GetVisibleCount(), 3);
    f.tree.CollapseAll();
    EXPECT_EQ(f.tree.GetVisibleCount(), 1);
    // Roots are at level 0. Level 1 opens the nodes above that level, so R is expanded and A,
    // itself at level 1, is not.
    f.tree.ExpandToLevel(1);
    EXPECT_TRUE(r->Expanded());
    EXPECT_FALSE(a->Expanded());
    // A node without children is marked as expanded too, so Expanded() does not tell whether a
    // node has children.
    TTreeFixture single;
    Node *only = single.Root("X");
    single.tree.ExpandAll();
    EXPECT_TRUE(only->Expanded());
}

TEST(ZelTrees, GeometryAndHitTest)
{
    TTreeFixture f;
    f.Roots(3);
    Node *n1 = f.tree.GetNode(1);
    // The rectangle holds left, top, right and bottom. Row 1 starts at 25 for the header plus 25
    // for row 0, giving 50 to 75; column 1 spans 100 to 200.
    EXPECT_EQ(f.tree.GetCellRect(n1, f.Col(1)), (TZelRect{100, 50, 200, 75}));
    Node *node;
    Column *column;
    TZelRect cell;
    // The point (100, 50) is the corner shared by four cells. A cell owns its right and bottom
    // edges but not its left and top ones, so N0 in column 0 wins, and one pixel further on both
    // axes is N1 in column 1.
    ASSERT_TRUE(f.tree.HitTest(100, 50, node, column, cell)); // edges belong to the upper left cell
    EXPECT_EQ(node, f.tree.GetNode(0));
    EXPECT_EQ(column, f.Col(0));
    ASSERT_TRUE(f.tree.HitTest(101, 51, node, column, cell));
    EXPECT_EQ(node, n1);
    EXPECT_EQ(cell, (TZelRect{100, 50, 200, 75}));
    f.Col(2)->SetVisible(false);
    // Two visible columns end at x = 200. A hit beyond them still succeeds and names the row, but
    // the column is null, so callers must check it.
    ASSERT_TRUE(f.tree.HitTest(250, 60, node, column, cell)); // right of the last column
    EXPECT_EQ(node, n1);
    EXPECT_EQ(column, nullptr);
    // Three rows end at 25 + 3 * 25 = 100, so y = 140 lies on no row.
    EXPECT_FALSE(f.tree.HitTest(50, 140, node, column, cell)); // below the last row
}

TEST(ZelTrees, KeyNavigation)
{
    struct Case
    {
        const char *name;
        // Row and column focused before the key is sent.
        int focusRow, focusColumn; // -1: nothing focused
        int key;
        Qt::KeyboardModifiers mods;
        // The focus afterwards in the form Focus() returns, row text and column tag.
        QString expected;
    };
    const Case cases[] = {
        {"down moves to the next row", 0, 1, Qt::Key_Down, {}, "N1/1"},
        {"down on the last row stays", 9, 1, Qt::Key_Down, {}, "N9/1"},
        {"up on the first row falls back to the first on screen", 0, 1, Qt::Key_Up, {}, "N0/1"},
        {"up moves to the previous row", 3, 0, Qt::Key_Up, {}, "N2/0"},
        {"right on the last column falls back to the last on screen", 2, 2, Qt::Key_Right, {}, "N2/2"},
        {"left moves a column", 2, 2, Qt::Key_Left, {}, "N2/1"},
        {"home goes to the first column", 4, 2, Qt::Key_Home, {}, "N4/0"},
        {"ctrl home goes to the first row", 4, 2, Qt::Key_Home, Qt::ControlModifier, "N0/0"},
        {"ctrl end goes to the last row and column", 4, 0, Qt::Key_End, Qt::ControlModifier, "N9/2"},
        {"down with nothing focused takes the last row on screen", -1, -1, Qt::Key_Down, {}, "N6/0"},
        {"up with nothing focused takes the first row on screen", -1, -1, Qt::Key_Up, {}, "N0/0"},
        {"page down walks a screen of rows", 0, 0, Qt::Key_PageDown, {}, "N6/0"},
        {"page up walks back a screen", 9, 0, Qt::Key_PageUp, {}, "N3/0"},
        {"page down with nothing focused takes the last row", -1, -1, Qt::Key_PageDown, {}, "N9/0"},
    };
    for (const Case &c : cases) {
        // Starts at the top, so rows N0 to N6 are the ones on screen. That explains the expected
        // values: page down from N0 ends on N6, six rows on, and page up from N9 ends six rows
        // back on N3.
        TTreeFixture f;
        f.Roots(10); // 175 pixels of data area: seven rows of 25
        // For -1 the fixture stays as built, with neither a node nor a column focused. A key then
        // picks a row by itself and takes column 0.
        if (c.focusRow >= 0)
            f.tree.FocusCell(f.tree.GetNode(c.focusRow), f.Col(c.focusColumn), true);
        f.Key(c.key, c.mods);
        EXPECT_EQ(f.Focus(), c.expected) << c.name;
    }
}

TEST(ZelTrees, KeypadPlusAndMinusExpandAndCollapse)
{
    TTreeFixture f;
    Node *r = f.Root("R");
    f.Child(r, "A");
    f.tree.FocusCell(r, f.Col(0), true);
    // The keypad modifier tells these keys from plus and minus typed in the main block.
    f.Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(r->Expanded());
    f.Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(r->Expanded());
}

TEST(ZelTrees, ClickingTheTextOfACellFocusesItThenOpensTheEditor)
{
    TTreeFixture f;
    f.Roots(3);
    f.EditableAsLineEdit();
    // y = 60 lies in row 1 (50 to 75) and x = 150 in column 1. The press moves the focus and the
    // release opens the editor, so one full click on an unfocused cell does both.
    f.Mouse(QEvent::MouseButtonPress, 150, 60);
    EXPECT_EQ(f.Focus(), "N1/1");
    EXPECT_FALSE(f.tree.IsEditing());
    f.Mouse(QEvent::MouseButtonRelease, 150, 60);
    EXPECT_TRUE(f.tree.IsEditing());
    // A press elsewhere commits the edit and moves the focus.
    f.Mouse(QEvent::MouseButtonPress, 50, 85);
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_EQ(f.Focus(), "N2/0");
}

TEST(ZelTrees, ClickingTheGlyphTogglesTheNodeEvenWhenItWasNotFocused)
{
    TTreeFixture f;
    // Names by its tag the column that carries the indent and the expand glyph.
    f.tree.SetRootColumnTag(0);
    Node *r = f.Root("R");
    f.Child(r, "A");
    TZelTLCellLayout layout = f.tree.MeasureCell(r, f.Col(0), f.tree.GetCellRect(r, f.Col(0)));
    // For a root node the indent begins 3 pixels inside the cell and is 18 wide, up to 21. The
    // glyph sits at its right end, as the check of ButtonRect.Right shows.
    EXPECT_EQ(layout.IndentRect, (TZelRect{3, 25, 21, 50}));
    ASSERT_FALSE(layout.ButtonRect.IsEmpty());
    EXPECT_EQ(layout.ButtonRect.Right, 21);
    // Clicks the middle of the measured glyph, so the test does not depend on its size.
    int x = (layout.ButtonRect.Left + layout.ButtonRect.Right) / 2;
    int y = (layout.ButtonRect.Top + layout.ButtonRect.Bottom) / 2;
    f.Click(x, y);
    EXPECT_TRUE(r->Expanded());
    // Nothing was focused before. One click both focuses the cell and toggles the node; it does
    // not spend itself on the focus.
    EXPECT_EQ(f.Focus(), "R/0");
    f.Click(x, y);
    EXPECT_FALSE(r->Expanded());
}

TEST(ZelTrees, ClickingTheCheckGlyphFlipsTheState)
{
    TTreeFixture f;
    f.Roots(1);
    // The tree holds no check state of its own here: it reads this flag through OnGetCheckState
    // and writes it through OnSetCheckState.
    bool checked = false;
    f.tree.OnGetCheckType = [](TZelCustomTreeList *, Node *, Column *, TZelTLCheckType &t) { t = ctCheckBox; };
    f.tree.OnGetCheckState = [&](TZelCustomTreeList *, Node *, Column *, bool &c) { c = checked; };
    f.tree.OnSetCheckState = [&](TZelCustomTreeList *, Node *, Column *, bool c) { checked = c; };
    TZelTLCellLayout layout = f.tree.MeasureCell(f.tree.GetNode(0), f.Col(0), f.tree.GetCellRect(f.tree.GetNode(0), f.Col(0)));
    EXPECT_EQ(layout.CheckRect.Left, 3);
    // From left to right the cell is 3 pixels of margin, the check glyph, 3 pixels of gap and then
    // the text.
    EXPECT_EQ(layout.TextRect.Left, 3 + layout.CheckRect.Width() + 3);
    f.Click(layout.CheckRect.Left + 2, layout.CheckRect.Top + 2);
    EXPECT_TRUE(checked);
}

// On X11 the popup request follows the button press at once: by then the row under the mouse
// must be the focused one, or a menu would act on the row focused before.
TEST(ZelTrees, RightClickFocusesTheRowBeforeThePopupIsAsked)
{
    TTreeFixture f;
    f.Roots(5);
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(0), true);
    f.tree.setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList atPopup;
    // Records the focus at the moment the popup is requested; looking after the release would not
    // show whether the press had done the work.
    QObject::connect(&f.tree, &QWidget::customContextMenuRequested, [&] { atPopup << f.Focus(); });
    // y is 25 + 75 + 10 = 110, inside row 3, which spans 100 to 125.
    const QPoint at(150, 25 + 3 * 25 + 10); // row 3, column 1
    f.Mouse(QEvent::MouseButtonPress, at.x(), at.y(), Qt::RightButton);
    // Events sent straight to the widget bypass the window system, which would normally raise the
    // popup request. It is therefore sent by hand, between press and release.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.tree.viewport(), &menu);
    f.Mouse(QEvent::MouseButtonRelease, at.x(), at.y(), Qt::RightButton);
    EXPECT_EQ(atPopup, QStringList{"N3/1"});
    EXPECT_EQ(f.Focus(), "N3/1");
    // Where the popup follows the release (Windows), the release focuses as before.
    atPopup.clear();
    const QPoint second(50, 25 + 1 * 25 + 10);
    // No press this time, so the release alone has to move the focus from N3 to N1 before the
    // request arrives. y = 60 is in row 1.
    f.Mouse(QEvent::MouseButtonRelease, second.x(), second.y(), Qt::RightButton);
    QContextMenuEvent late(QContextMenuEvent::Mouse, second, f.tree.viewport()->mapToGlobal(second));
    QApplication::sendEvent(f.tree.viewport(), &late);
    EXPECT_EQ(atPopup, QStringList{"N1/0"});
}

// A refused column list must leave the header working: width changes still update the
// scroll range of the tree list.
TEST(ZelTrees, RefusedColumnsLeaveTheScrollRangesWorking)
{
    TTreeFixture f;
    f.Roots(3);
    // The second strings differ only in case, which is enough for the list to be refused.
    EXPECT_THROW(f.tree.GetColumns().SetColumns({{"A", "Same", 100, 0}, {"B", "same", 100, 1}}), TZelException);
    ASSERT_GE(f.tree.GetColumns().Count(), 1);
    f.tree.GetColumns().GetItem(0)->SetWidth(1000);
    // One column is widened far past the window, so the range has to follow: total width less the
    // 300 visible pixels, plus 1.
    EXPECT_EQ(f.tree.horizontalScrollBar()->maximum(), f.tree.HeaderControl()->GetTotalWidth() - 300 + 1);
}

TEST(ZelTrees, ClickRightOfTheLastColumnFocusesTheRowWithoutAColumn)
{
    TTreeFixture f;
    f.Roots(3);
    f.Col(2)->SetVisible(false);
    f.Click(250, 35);
    EXPECT_EQ(f.Focus(), "N0/-");
    // With no column to keep, the arrow key moves to the next row and takes the first column.
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Focus(), "N1/0");
}

TEST(ZelTrees, WordWrapBreaksAtBlanksElseAtCharacters)
{
    // A fixed pixel size, and widths measured from the same font, keep the breaks independent of
    // the font actually installed.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QFontMetrics metrics(font);
    int w = metrics.horizontalAdvance(QStringLiteral("word word"));
    EXPECT_EQ(ZelWrapText(QStringLiteral("word word"), w, metrics), QStringList({"word word"}));
    // One pixel too few forces a break after the blank. The blank stays at the end of the first
    // piece, so joining the pieces gives the text back.
    EXPECT_EQ(ZelWrapText(QStringLiteral("word word"), w - 1, metrics), QStringList({"word ", "word"}));
    // A hyphen is a place to break as well, and it stays with the first piece.
    EXPECT_EQ(ZelWrapText(QStringLiteral("one-two"), metrics.horizontalAdvance("one-two") - 1, metrics),
              QStringList({"one-", "two"}));
    // There is no place to break, so the text is cut at characters: four fit, then four, and the
    // last two form a short piece.
    QStringList pieces = ZelWrapText(QStringLiteral("abcdefghij"), metrics.horizontalAdvance("abcd") + 1, metrics);
    EXPECT_EQ(pieces, QStringList({"abcd", "efgh", "ij"}));
    // Even when no character fits the width, a line takes one, so wrapping moves forward and ends.
    EXPECT_EQ(ZelWrapText(QStringLiteral("abc"), 1, metrics), QStringList({"a", "b", "c"}));
    // A line end in the text breaks the line whatever the width, and CR LF counts as one.
    EXPECT_EQ(ZelWrapText(QStringLiteral("a\r\nb"), 100, metrics), QStringList({"a", "b"}));
    EXPECT_TRUE(ZelWrapText(QString(), 100, metrics).isEmpty());
    // Characters outside the basic plane are never broken in half.
    const QString emoji = QStringLiteral("😀😀😀");
    // Each emoji takes two UTF-16 units and must stay in one piece at a width of 1, which is
    // narrower than a single character.
    for (const QString &piece : ZelWrapText(emoji, 1, metrics))
        EXPECT_EQ(piece, QStringLiteral("😀"));
    // Here ordinary letters and surrogate pairs alternate. A piece starting with a low surrogate
    // or ending with a high one would mean that a pair was cut.
    for (const QString &piece : ZelWrapText(QStringLiteral("a𝔸b𝔹"), metrics.horizontalAdvance("a") + 1, metrics))
        EXPECT_FALSE(piece.front().isLowSurrogate() || piece.back().isHighSurrogate()) << piece.toStdString();
}

TEST(ZelTrees, WrappedCellsMeasureTheirHeightAndVariableRowsUseIt)
{
    TTreeFixture f;
    Node *n = f.Root("x");
    // Forty letters without a blank do not fit a column 100 pixels wide, so the text must take
    // several lines.
    f.stored[qMakePair(n, 0)] = QString(40, 'm');
    f.tree.OnBeforeCellDraw = [](TZelCustomTreeList *, Node *, Column *, QPainter *, TZelTLCellParam &p) {
        p.WordWrap = true;
    };
    // The height passed in is a minimum: the layout returns a cell that has grown to the wrapped
    // text, a whole number of font lines.
    TZelTLCellLayout layout = f.tree.MeasureCell(n, f.Col(0), {0, 0, 100, 25});
    EXPECT_GT(layout.CellRect.Height(), 25);
    EXPECT_EQ(layout.CellRect.Height() % QFontMetrics(f.tree.font()).height(), 0);
    // An empty text has no lines, and the cell keeps the 25 pixels it was given.
    f.stored[qMakePair(n, 0)] = QString();
    layout = f.tree.MeasureCell(n, f.Col(0), {0, 0, 100, 25});
    EXPECT_EQ(layout.CellRect.Height(), 25);

    f.stored[qMakePair(n, 0)] = QString(40, 'm');
    // Only the column with tag 0, the one holding the long text, is a memo; the others are
    // single-line cells.
    f.tree.OnGetEditType = [](TZelCustomTreeList *, Node *, Column *c, TZelEditType &kind) {
        kind = c->Tag() == 0 ? edtpMemo : edtpEdit;
    };
    // Switching the option on updates the existing row at once: its height now comes from the
    // measured cells.
    f.tree.SetOptions(tloVarNodeHeight);
    EXPECT_GT(n->Height(), 25);
    f.tree.OnBeforeCellDraw = nullptr;
    f.tree.SetOptions(tloVarNodeHeight | tloHorzLine);
    EXPECT_EQ(n->Height(), 25); // without the drawing event every row keeps the default
}

TEST(ZelTrees, ScrollArithmetic)
{
    // A line step moves by 1 and a page step by 30. Tracking takes the given position as it is, 77
    // for 77. Releasing the thumb moves a single step of 25 towards the given position: 10 goes up
    // to 35 for 90, 60 goes down to 35 for 0, and 40 stays for 40. Results are held within the
    // range, so 90 + 25 = 115 becomes 100.
    struct Case
    {
        TZelScrollCode code;
        int position, given, expected;
    };
    // range 0..100 with a page of 30; the vertical step is 25
    const Case cases[] = {
        {scLineUp, 0, 0, 0},        {scLineUp, 10, 0, 9},        {scLineDown, 100, 0, 100},
        {scLineDown, 10, 0, 11},    {scPageUp, 20, 0, 0},        {scPageDown, 80, 0, 100},
        {scPageDown, 10, 0, 40},    {scTop, 50, 0, 0},           {scBottom, 5, 0, 100},
        {scThumbTrack, 5, 77, 77},  {scThumbPosition, 10, 90, 35}, {scThumbPosition, 60, 0, 35},
        {scThumbPosition, 40, 40, 40}, {scThumbPosition, 90, 500, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelScrollPosition(c.code, c.position, 0, 100, 30, c.given, 25), c.expected)
            << int(c.code) << " from " << c.position;
}

TEST(ZelTrees, ScrollIntoViewExpandsAncestorsAndScrollsTheRowIn)
{
    TTreeFixture f;
    f.Roots(20);
    Node *parent = f.tree.GetNode(19);
    // Two levels below the last root, with nothing expanded, so the row does not exist on screen
    // yet.
    Node *deep = f.Child(f.Child(parent, "P1"), "P11");
    // A hidden node can be focused. Its parents are opened by ScrollIntoView below.
    f.tree.FocusCell(deep, f.Col(0), true);
    f.tree.ScrollIntoView();
    EXPECT_TRUE(parent->Expanded());
    EXPECT_TRUE(deep->Visible());
    TZelRect cell = f.tree.GetCellRect(deep, f.Col(0));
    // The row has to fit completely between the header and the lower edge of the viewport.
    EXPECT_LE(cell.Bottom, f.tree.viewport()->height());
    EXPECT_GE(cell.Top, f.tree.HeaderHeight());
    EXPECT_GT(f.tree.verticalScrollBar()->value(), 0);
    // The way back: the first row is above the screen now, and bringing it in returns the scroll
    // position to exactly 0.
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(0), true);
    f.tree.ScrollIntoView();
    EXPECT_EQ(f.tree.verticalScrollBar()->value(), 0);
}

TEST(ZelTrees, VerticalThumbPositionMovesByOneRow)
{
    TTreeFixture f;
    f.Roots(40);
    QApplication::processEvents();
    // Although 500 is asked for, the view goes from 0 to 25, one row. The line step after it adds
    // a single pixel.
    f.tree.Scroll(Qt::Vertical, scThumbPosition, 500);
    EXPECT_EQ(f.tree.verticalScrollBar()->value(), 25);
    f.tree.Scroll(Qt::Vertical, scLineDown);
    EXPECT_EQ(f.tree.verticalScrollBar()->value(), 26);
}

namespace {

// Draws the viewport without its frame into an image, so image coordinates are the ones
// GetCellRect and HitTest use.
QImage Render(TZelCustomTreeList &tree)
{
    QImage image(tree.viewport()->size(), QImage::Format_ARGB32);
    tree.viewport()->render(&image);
    return image;
}

// How many pixels of the rectangle have the colour.
int CountColour(const QImage &image, const QRect &r, QColor colour)
{
    int count = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, hence the inclusive
    // loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

// Pixels of the cell's one-pixel-inside outline that differ from the colour: the focus mark.
int MarkPixels(const QImage &image, const QRect &cell, QColor colour)
{
    // Only the upper and lower edges of this inner outline are examined, not the sides, so the
    // count can reach twice the width.
    const QRect in = cell.adjusted(1, 1, -1, -1);
    int count = 0;
    for (int x = in.left(); x <= in.right(); ++x)
        count += (image.pixelColor(x, in.top()).rgb() != colour.rgb()) +
                 (image.pixelColor(x, in.bottom()).rgb() != colour.rgb());
    return count;
}

} // namespace

// The selected cell (or row) is drawn in the highlight colour and the focused cell carries a
// focus mark, in both styles, so that a user sees which row is selected.
TEST(ZelTrees, SelectionAndFocusAreVisibleInEveryStyle)
{
    for (const char *styleName : {"Fusion", "Windows"}) {
        // The widget does not take over the style it is given. The pointer is declared outside the
        // inner loop so that the style outlives the trees using it.
        std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(styleName)));
        ASSERT_TRUE(style) << styleName;
        for (const bool fullRow : {false, true}) {
            TTreeFixture f;
            f.tree.setStyle(style.get());
            // Texts are emptied so that no letters disturb the pixel counts.
            f.tree.OnGetText = [](TZelCustomTreeList *, Node *, Column *, QString &text) { text.clear(); };
            f.tree.SetOptions(fullRow ? TZelTreeListOptions(tloFullRowSelect) : TZelTreeListOptions());
            f.Roots(4);
            f.tree.FocusCell(f.tree.GetNode(1), f.Col(1), true);
            f.tree.SetCellSelected(f.tree.GetNode(2), f.Col(0), true); // selected, not focused
            const QImage image = Render(f.tree);
            const QColor highlight = f.tree.palette().color(QPalette::Active, QPalette::Highlight);
            const QRect focused = f.tree.GetCellRect(f.tree.GetNode(1), f.Col(1)).ToQRect();
            const QRect beside = f.tree.GetCellRect(f.tree.GetNode(1), f.Col(2)).ToQRect();
            const QRect other = f.tree.GetCellRect(f.tree.GetNode(3), f.Col(1)).ToQRect();
            // Four pixels off on every side leave out cell borders and the focus mark, so the rest
            // must be one flat colour.
            const QRect inner = focused.adjusted(4, 4, -4, -4);
            const std::string where = std::string(styleName) + (fullRow ? " full row" : " cell");
            EXPECT_EQ(CountColour(image, inner, highlight), inner.width() * inner.height()) << where;
            EXPECT_EQ(CountColour(image, other, highlight), 0) << where;
            const QRect besideInner = beside.adjusted(4, 4, -4, -4);
            // The neighbour in the focused row is filled completely under full-row selection and
            // not at all otherwise.
            EXPECT_EQ(CountColour(image, besideInner, highlight), fullRow ? besideInner.width() * besideInner.height() : 0)
                << where;
            // A quarter of the width is enough, because a style may draw the mark dotted or in a
            // colour partly equal to the background.
            EXPECT_GT(MarkPixels(image, focused, highlight), focused.width() / 4) << where << ": no focus mark";
            if (!fullRow) {
                const QRect selected = f.tree.GetCellRect(f.tree.GetNode(2), f.Col(0)).ToQRect();
                const QRect selectedInner = selected.adjusted(4, 4, -4, -4);
                EXPECT_EQ(CountColour(image, selectedInner, highlight), selectedInner.width() * selectedInner.height())
                    << where;
                // Row 2 is selected but not focused, so its outline must be pure highlight colour:
                // the mark tells the focused cell from a merely selected one.
                EXPECT_EQ(MarkPixels(image, selected, highlight), 0) << where << ": a mark on an unfocused cell";
            }
        }
    }
}

// A selected cell's text is drawn in the highlighted-text colour, not in the plain one.
TEST(ZelTrees, SelectedTextTakesTheHighlightedTextColour)
{
    TTreeFixture f;
    // Solid blocks give many pixels in the exact text colour, where thin letters would be mostly
    // smoothed edges.
    f.tree.OnGetText = [](TZelCustomTreeList *, Node *, Column *, QString &text) { text = "██████"; };
    f.Roots(2);
    f.tree.FocusCell(f.tree.GetNode(0), f.Col(0), true);
    const QImage image = Render(f.tree);
    const QRect cell = f.tree.GetCellRect(f.tree.GetNode(0), f.Col(0)).ToQRect().adjusted(2, 2, -2, -2);
    const QRect plain = f.tree.GetCellRect(f.tree.GetNode(1), f.Col(0)).ToQRect().adjusted(2, 2, -2, -2);
    const QPalette palette = f.tree.palette();
    EXPECT_GT(CountColour(image, cell, palette.color(QPalette::Active, QPalette::HighlightedText)), 20);
    EXPECT_GT(CountColour(image, plain, palette.color(QPalette::Active, QPalette::Text)), 20);
    // No pixel in the plain text colour may remain, which would show the text drawn in the wrong
    // colour or twice.
    EXPECT_EQ(CountColour(image, cell, palette.color(QPalette::Active, QPalette::Text)), 0);
}

// Painting keeps the rows' ancestors on a path instead of asking each row's ancestors; the tree
// lines it draws are the ones each cell draws on its own.
TEST(ZelTrees, TreeLinesOfAPaintMatchTheCellsDrawnOneByOne)
{
    TTreeFixture f;
    f.tree.OnGetText = [](TZelCustomTreeList *, Node *, Column *, QString &text) { text.clear(); };
    f.tree.SetRootColumnTag(0);
    f.tree.SetLevelOffset(14);
    Node *a = f.Root("A");
    Node *a1 = f.Child(a, "A1");
    f.Child(f.Child(a1, "A11"), "A111");
    f.Child(a1, "A12");
    f.Child(a, "A2");
    Node *b = f.Root("B");
    f.Child(f.Child(b, "B1"), "B11");
    f.Root("C");
    f.tree.ExpandAll();
    f.Child(a1, "hidden")->SetExpanded(true); // a collapsed branch between painted rows
    // The node right after A1 in flat order is its first child A11. Collapsing it hides A111 while
    // the rows after it, A12 and the new one, still need their lines drawn properly.
    f.tree.GetNode(f.tree.IndexOfNode(a1) + 1)->SetExpanded(false);
    // 30 is not a multiple of the row height, so the second pass starts with a row partly covered
    // by the header.
    for (int scroll : {0, 30}) {
        f.tree.verticalScrollBar()->setValue(scroll);
        const QImage painted = Render(f.tree);
        QImage one(painted.size(), QImage::Format_ARGB32);
        one.fill(Qt::white);
        QPainter painter(&one);
        // Cells drawn one by one know nothing of the header. The clip cuts off what scrolls under
        // it, as in the painted image.
        painter.setClipRect(0, f.tree.HeaderHeight(), one.width(), one.height() - f.tree.HeaderHeight());
        for (int row = 0; row < f.tree.Nodes().VisibleCount(); ++row) {
            Node *node = f.tree.Nodes().VisibleAt(row);
            TZelTLCellLayout layout;
            // The cell rectangle is the input; LayoutCell works out the rest of the layout from it
            // and draws the lines with the painter.
            layout.CellRect = f.tree.GetCellRect(node, f.Col(0));
            f.tree.LayoutCell(&painter, node, layout, false, f.Col(0));
        }
        painter.end();
        const QRect column(0, f.tree.HeaderHeight(), 100, one.height() - f.tree.HeaderHeight());
        int differ = 0, dotted = 0;
        for (int y = column.top(); y <= column.bottom(); ++y)
            for (int x = column.left(); x < column.right(); ++x) {
                differ += painted.pixel(x, y) != one.pixel(x, y);
                dotted += one.pixelColor(x, y) == ZelColorToQColor(f.tree.RootColor());
            }
        EXPECT_EQ(differ, 0) << "scrolled by " << scroll;
        // Guards the comparison above: two images without any lines would also be equal.
        EXPECT_GT(dotted, 50);
    }
}

TEST(ZelTrees, PaintingDrawsTheVisibleRowsOnly)
{
    TTreeFixture f;
    f.tree.SetOptions(tloHorzLine | tloVertLine);
    f.tree.SetRootColumnTag(0);
    Node *r = f.Root("R");
    f.Child(f.Child(r, "A"), "A1");
    // These roots follow R's branch and make the tree far taller than the window, so drawing more
    // than the visible part would show up in the count.
    f.Roots(200);
    r->SetExpanded(true);
    // A set, because the event is raised per cell and a row has three of them.
    QSet<Node *> drawn;
    f.tree.OnAfterCellDraw = [&](TZelCustomTreeList *, Node *node, Column *, QPainter *, const TZelRect &) {
        drawn.insert(node);
    };
    // The 175 visible pixels now cover 30 to 205 of the data. With rows of 25 these are rows 1 to
    // 8, partly visible ones included, which fits the limits of 7 and 9 below. R ends at 25 and is
    // gone.
    f.tree.verticalScrollBar()->setValue(30);
    QImage image(f.tree.size(), QImage::Format_ARGB32);
    f.tree.viewport()->render(&image);
    EXPECT_GE(drawn.size(), 7);
    EXPECT_LE(drawn.size(), 9);
    EXPECT_FALSE(drawn.contains(r)); // scrolled away under the header
}

// ---------------------------------------------------------------------------------------------
// Storage

namespace {

QString Xml(const pugi::xml_node &node)
{
    std::ostringstream out;
    // Raw format without indentation lets a test compare the XML as one string.
    node.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

// R expanded, its child A, A's child A1.
void Sample(TTreeFixture &f)
{
    Node *r = f.Root("R");
    f.Child(f.Child(r, "A"), "A1");
    r->SetExpanded(true);
}

} // namespace

TEST(ZelTrees, SavingWritesColumnsAndNodesInFlatOrder)
{
    TTreeFixture f;
    Sample(f);
    pugi::xml_document document;
    f.tree.SaveToXML(document, nullptr);
    // Index is the flat position and ParentIndex that of the parent, -1 for a root. Parents come
    // before their children, so a reader can attach each node at once.
    EXPECT_EQ(Xml(document.document_element()),
              "<Tree><Columns><Column Tag=\"0\" Width=\"100\"/><Column Tag=\"1\" Width=\"100\"/>"
              "<Column Tag=\"2\" Width=\"100\"/></Columns><Nodes>"
              "<Node Index=\"0\" ParentIndex=\"-1\" Checked=\"0\" Expanded=\"1\"/>"
              "<Node Index=\"1\" ParentIndex=\"0\" Checked=\"0\" Expanded=\"0\"/>"
              "<Node Index=\"2\" ParentIndex=\"1\" Checked=\"0\" Expanded=\"0\"/></Nodes></Tree>");
}

TEST(ZelTrees, LoadingReplacesTheNodesAndRestoresWidthsAndExpansion)
{
    TTreeFixture source;
    Sample(source);
    source.Col(1)->SetWidth(77);
    // The stored form holds structure, flags and column widths but no node texts, so the checks
    // below go by index and parent.
    QString saved = source.tree.SaveToBase64();

    TTreeFixture f;
    f.Roots(4);
    int freed = 0, inited = 0;
    // The handlers are set after the four nodes exist. They count four nodes freed and three
    // created by the load, and OnChange comes once for the whole load, not per node.
    f.tree.OnFreeNodeData = [&](TZelCustomTreeList *, Node *) { ++freed; };
    f.tree.OnInitNodeData = [&](TZelCustomTreeList *, Node *) { ++inited; };
    int changes = 0;
    f.tree.OnChange = [&](TZelBaseTree *) { ++changes; };
    f.tree.LoadFromBase64(saved);
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(inited, 3);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(f.tree.GetCount(), 3);
    EXPECT_TRUE(f.tree.GetNode(0)->Expanded());
    EXPECT_EQ(f.tree.GetNode(2)->Parent(), f.tree.GetNode(1));
    EXPECT_EQ(f.Col(1)->Width(), 77);
}

TEST(ZelTrees, LoadingRefusesNodesOutOfPlace)
{
    TTreeFixture f;
    pugi::xml_document document;
    // Node 3 is a child of node 0, standing after node 1's child: not pre-order.
    document.load_string("<Tree><Columns><Column Tag=\"1\" Width=\"3\"/><Column Tag=\"9\" Width=\"60\"/>"
                         "</Columns><Nodes><Node Index=\"0\" ParentIndex=\"-1\"/><Node Index=\"1\" ParentIndex=\"0\"/>"
                         "<Node Index=\"2\" ParentIndex=\"1\"/><Node Index=\"3\" ParentIndex=\"0\"/>"
                         "<Node Index=\"4\" ParentIndex=\"-1\"/></Nodes></Tree>");
    // Node 3 returns to parent 0 after the branch 1, 2 has ended, which is proper pre-order, so
    // all five nodes load.
    f.tree.LoadFromXML(document, document.document_element());
    EXPECT_EQ(f.tree.GetCount(), 5); // valid: 3 follows the subtree of 1

    pugi::xml_document bad;
    // Node 3 names node 1 as its parent but stands after node 2, a sibling of node 1. In pre-order
    // it would have to come before node 2.
    bad.load_string("<Tree><Nodes><Node Index=\"0\" ParentIndex=\"-1\"/><Node Index=\"1\" ParentIndex=\"0\"/>"
                    "<Node Index=\"2\" ParentIndex=\"0\"/><Node Index=\"3\" ParentIndex=\"1\"/></Nodes></Tree>");
    try {
        f.tree.LoadFromXML(bad, bad.document_element());
        FAIL() << "no error";
    } catch (const TZelException &e) {
        EXPECT_EQ(e.Message(), rsexinvalidfileformat);
    }
    // The five nodes of the first load are gone: a failed load does not restore the previous tree.
    EXPECT_EQ(f.tree.GetCount(), 4); // the nodes read before the mismatch stay
    EXPECT_EQ(f.Col(1)->Width(), 100); // a width of 3 is ignored, an unknown tag skipped

    pugi::xml_document other;
    other.load_string("<Other/>");
    // A document with a different root element is passed over without an error, and the current
    // nodes stay.
    f.tree.LoadFromXML(other, other.document_element());
    EXPECT_EQ(f.tree.GetCount(), 4);
}

TEST(ZelTrees, Base64OfAnEmptyTreeHoldsEmptyColumnsAndNodes)
{
    TZelTreeList tree;
    QByteArray xml = QByteArray::fromBase64(tree.SaveToBase64().toLatin1());
    // Only the end is compared, since an XML declaration may stand in front of the root element.
    EXPECT_TRUE(xml.endsWith("<Tree><Columns/><Nodes/></Tree>")) << xml.constData();
    tree.LoadFromBase64(QString()); // nothing stored yet
    // This decodes without trouble but is not complete XML, which is an error and not an empty
    // tree.
    EXPECT_THROW(tree.LoadFromBase64(QString::fromLatin1(QByteArray("<Tree").toBase64())), TZelException);
}

namespace {

class TFilterLikeTree : public TZelTreeList
{
public:
    // This name becomes the outer element of the clipboard data, while the MIME type stays the
    // same for both classes.
    QString GetClipboardFormatName() const override { return QStringLiteral("CF_ZELFILTERTREE"); }
};

} // namespace

TEST(ZelTrees, ClipboardRoundTripKeepsItsOwnRootElement)
{
    TTreeFixture f;
    Sample(f);
    f.tree.CopyToClipboard();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // Both kinds of tree publish under this one MIME type, so the outer element alone decides
    // whether a paste is accepted.
    ASSERT_TRUE(mime->hasFormat("application/x-zel-cf-zeltree"));
    EXPECT_TRUE(mime->data("application/x-zel-cf-zeltree").contains("<CF_ZELTREE><Tree>"));

    TTreeFixture g;
    g.tree.PasteFromClipboard();
    EXPECT_EQ(g.tree.GetCount(), 3);
    EXPECT_TRUE(g.tree.GetNode(0)->Expanded());

    TFilterLikeTree filter;
    filter.PasteFromClipboard(); // another root element: nothing
    EXPECT_EQ(filter.GetCount(), 0);
    filter.AddNode();
    filter.CopyToClipboard();
    mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat("application/x-zel-cf-zeltree"));
    EXPECT_TRUE(mime->data("application/x-zel-cf-zeltree").contains("<CF_ZELFILTERTREE><Tree>"));
    // The refusal works the other way too, and the three nodes already there are kept: a tree is
    // not emptied before the data has been recognised.
    g.tree.PasteFromClipboard();
    EXPECT_EQ(g.tree.GetCount(), 3);
    QApplication::clipboard()->clear();
    g.tree.PasteFromClipboard();
    EXPECT_EQ(g.tree.GetCount(), 3);
}

// ---------------------------------------------------------------------------------------------
// Search

TEST(ZelTrees, SearchFindsEachMatchInOrderAndWrapsThroughTheQuestion)
{
    TZelFakeUiScope ui;
    TTreeFixture f;
    Node *r = f.Root("Раз");
    Node *hidden = f.Child(r, "ДВА");
    f.Root("три");
    f.Col(2)->SetVisible(false);
    // Gives the hidden column a text with a match in mixed case, which the third search step has
    // to find.
    f.stored[qMakePair(hidden, 2)] = "скрытая ДваДцать";
    ZelTreeSearchText() = "дВа";
    // Starts from the top. "Раз" does not match in any column, so the first hit is its collapsed
    // child.
    f.tree.FindNext();
    EXPECT_EQ(f.Focus(), "ДВА/0");
    EXPECT_TRUE(r->Expanded()); // the match's ancestors are expanded
    // F3 repeats the search from the last match, going through the columns of a row before the
    // next row.
    f.Key(Qt::Key_F3);
    EXPECT_EQ(f.Focus(), "ДВА/1");
    f.Key(Qt::Key_F3);
    EXPECT_EQ(f.Focus(), "ДВА/2"); // hidden columns are searched too
    // The answers are used up in order. Yes starts over from the top, finds nothing and asks
    // again, and No then ends the search and clears the remembered match.
    ui->answers = {QMessageBox::Yes, QMessageBox::No};
    ZelTreeSearchText() = "нет такого";
    f.tree.FindNext();
    ASSERT_EQ(ui->boxes.size(), 2); // yes asked again at once, no ended it
    EXPECT_EQ(ui->boxes[0].text, "Искомая строка \"нет такого\" не найдена!\r\nПродолжить?");
    EXPECT_EQ(f.tree.SearchNode, nullptr);
    EXPECT_EQ(f.tree.SearchColumn, -1);

    // "ра" occurs in the three cells of the first row and nowhere else, so the fourth search runs
    // to the end, asks once and wraps round. That box makes three with the two before.
    ZelTreeSearchText() = "ра";
    ui->answers = {QMessageBox::Yes};
    f.tree.FindNext();
    EXPECT_EQ(f.Focus(), "Раз/0");
    f.tree.FindNext();
    EXPECT_EQ(f.Focus(), "Раз/1");
    f.tree.FindNext();
    EXPECT_EQ(f.Focus(), "Раз/2");
    f.tree.FindNext(); // to the end: the question, Yes, and the first match again
    EXPECT_EQ(f.Focus(), "Раз/0");
    EXPECT_EQ(ui->boxes.size(), 3);
    // The text outlives the tree, so it is emptied for the tests that follow.
    ZelTreeSearchText().clear();
}

// Long chains of single children: every operation stays linear in the chain, with no recursion
// that a deep chain could overflow.
TEST(ZelTrees, DeepChainsExpandPaintAndGo)
{
    TTreeFixture f;
    f.tree.SetRootColumnTag(0);
    const int depth = 20000;
    {
        // Holds back updates while the 20000 nodes are added and releases them at the end of the
        // block, before anything is expanded.
        TZelUpdateScope update(f.tree);
        Node *node = f.tree.AddNode();
        for (int i = 1; i < depth; ++i)
            node = f.tree.AddChildNode(node);
    }
    f.tree.ExpandAll();
    EXPECT_EQ(f.tree.GetVisibleCount(), depth);
    f.tree.ExpandAll(); // collapses everything first, then expands again
    EXPECT_EQ(f.tree.GetVisibleCount(), depth);
    Node *last = f.tree.GetNode(depth - 1);
    // In a single chain the flat index equals the level, so the node at 19999 is also at level
    // 19999.
    EXPECT_EQ(last->GetLevel(), depth - 1);
    EXPECT_EQ(f.tree.GetNextSibling(last), nullptr);
    EXPECT_EQ(f.tree.GetPrevSibling(last), nullptr);
    f.tree.FocusCell(last, f.Col(0), true);
    // The last row lies about 500000 pixels down. It must be reachable by scrolling and really be
    // painted there, which the set of drawn nodes shows.
    f.tree.ScrollIntoView();
    QSet<Node *> drawn;
    f.tree.OnAfterCellDraw = [&](TZelCustomTreeList *, Node *node, Column *, QPainter *, const TZelRect &) {
        drawn.insert(node);
    };
    Render(f.tree);
    EXPECT_TRUE(drawn.contains(last));
    f.tree.CollapseAll();
    EXPECT_EQ(f.tree.GetVisibleCount(), 1);
    f.tree.ExpandToLevel(depth);
    EXPECT_EQ(f.tree.GetVisibleCount(), depth);
    f.tree.Clear();
    EXPECT_EQ(f.tree.GetCount(), 0);
}

TEST(ZelTrees, RemovingTheLastMatchResetsTheSearch)
{
    TTreeFixture f;
    f.Roots(2);
    // Sets the search position by hand, as if a match had been found there; no search is run in
    // this test.
    f.tree.SearchNode = f.tree.GetNode(1);
    f.tree.SearchColumn = 2;
    f.tree.DeleteNode(1);
    // Node and column are reset together, so the next search starts from the top and no pointer to
    // the freed node remains.
    EXPECT_EQ(f.tree.SearchNode, nullptr);
    EXPECT_EQ(f.tree.SearchColumn, -1);
}
