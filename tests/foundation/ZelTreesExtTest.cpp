/*
 * Drives text search in tree lists, both through the list's own Find and through the separate find
 * component with its dialog. Fill builds a two-column tree, a test triggers a search, and Focus
 * reduces the resulting position to a string such as "кот/1". Dialogs do not block: the fake UI
 * scope hands them to onExec, which fills them in and returns the modal result. The built-in
 * search takes its text from ZelTreeSearchText(), which is shared between trees, so the test that
 * sets it clears it at the end.
 */
#include "foundation/ZelTreesExt.h"

#include "foundation/ZelForms.h"
#include "foundation/ZelTrees.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Two columns; the cell text is the node's text followed by the column's tag.
void Fill(TZelTreeList &tree, const QStringList &texts)
{
    tree.GetColumns().SetColumns({{"A", "A", 100, 0}, {"B", "B", 100, 1}});
    // Both cells of a node contain its text, so one node yields two matches: "кот" reads "кот0" in
    // the first column and "кот1" in the second. The column must not be null here.
    tree.OnGetText = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *column, QString &text) {
        text += QString::number(column->Tag());
    };
    for (const QString &text : texts)
        tree.AddNode()->SetText(text);
}

// A focused node is expected to have a focused column as well, since the column is read without a
// check.
QString Focus(const TZelCustomTreeList &tree)
{
    return tree.FocusedNode() ? tree.FocusedNode()->Text() + "/" + QString::number(tree.FocusedColumn()->Tag())
                              : QStringLiteral("none");
}

void Key(QObject *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZelTreesExt, BuiltInFindAsksTheSharedTextThenSearches)
{
    TZelFakeUiScope ui;
    int shown = 0;
    QString offered;
    ui->onExec = [&](QDialog *dialog) {
        ++shown;
        auto *form = qobject_cast<TZelFindForm *>(dialog);
        offered = form->FindText();
        form->SetFindText("бета");
        form->SetModalResult(mrOk);
        return mrOk;
    };
    TZelTreeList empty;
    empty.Find();
    EXPECT_EQ(shown, 0); // an empty tree list opens no window

    TZelTreeList tree;
    Fill(tree, {"альфа", "Бета", "гамма"});
    ZelTreeSearchText() = "старый";
    // The search window opens on the release of Ctrl+F, so no press is sent.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier);
    QApplication::sendEvent(&tree, &release);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(offered, "старый");
    EXPECT_EQ(ZelTreeSearchText(), "бета");
    // The lower-case "бета" matches "Бета0", so the search ignores case.
    EXPECT_EQ(Focus(tree), "Бета/0");

    ui->onExec = [&](QDialog *) { ++shown; return mrCancel; };
    tree.Find(); // cancelled: the text and the last match stay
    EXPECT_EQ(ZelTreeSearchText(), "бета");
    EXPECT_EQ(tree.SearchColumn, 0);
    ZelTreeSearchText().clear();
}

TEST(ZelTreesExt, FindDialogClosesWithOkOnlyWithAText)
{
    TZelTreeListFindForm form;
    EXPECT_EQ(form.windowTitle(), "Поиск");
    EXPECT_EQ(form.size(), QSize(350, 56));
    form.Button()->click();
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.Edit()->setText("x");
    Key(form.Edit(), Qt::Key_Return);
    EXPECT_EQ(form.ModalResult(), mrOk);
    // Escape works from the button too and replaces the mrOk left by Enter.
    Key(form.Button(), Qt::Key_Escape);
    EXPECT_EQ(form.ModalResult(), mrCancel);
}

TEST(ZelTreesExt, ComponentSearchesTheWindowsTreeAndRestartsOnAnotherTree)
{
    TZelFakeUiScope ui;
    TZelTreeList first, second;
    Fill(first, {"кот", "котёл"});
    Fill(second, {"котлета"});
    TZelCustomTreeList *current = nullptr;
    TZelTreeListFind find;
    find.OnGetTreeList = [&](TZelTreeListFind *, TZelCustomTreeList *&tree) { tree = current; };
    find.FindText = "КОТ";
    find.FindNext(); // no tree list: nothing
    EXPECT_EQ(find.TreeList(), nullptr);
    current = &first;
    find.FindNext();
    EXPECT_EQ(Focus(first), "кот/0");
    // The search resumes at the next column of the same node, so "кот1" comes before "котёл0".
    find.FindNext();
    EXPECT_EQ(Focus(first), "кот/1");
    // The first tree still has matches left, but a different tree makes the search start at the
    // top of the new one.
    current = &second;
    find.FindNext();
    EXPECT_EQ(find.TreeList(), &second);
    EXPECT_EQ(Focus(second), "котлета/0");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST(ZelTreesExt, ComponentSurvivesTheRemovalOfItsLastMatch)
{
    TZelFakeUiScope ui;
    TZelTreeList tree;
    Fill(tree, {"a", "b", "a"});
    TZelTreeListFind find;
    find.OnGetTreeList = [&](TZelTreeListFind *, TZelCustomTreeList *&t) { t = &tree; };
    find.FindText = "b";
    find.FindNext();
    ASSERT_EQ(find.SearchNode, tree.GetNode(1));
    tree.DeleteNode(1);
    find.FindText = "a";
    find.FindNext(); // starts over from the top
    EXPECT_EQ(Focus(tree), "a/0");
    // Both remaining nodes would read "a/0", so the index is what tells the first one from the one
    // that followed the deleted row.
    EXPECT_EQ(tree.IndexOfNode(find.SearchNode), 0);
}

TEST(ZelTreesExt, ComponentWithoutATextAsksForOneInItsDialog)
{
    TZelFakeUiScope ui;
    TZelTreeList tree;
    Fill(tree, {"один", "два"});
    ui->onExec = [](QDialog *dialog) {
        auto *form = qobject_cast<TZelTreeListFindForm *>(dialog);
        form->Edit()->setText("ДВ");
        form->Button()->click();
        return mrOk;
    };
    TZelTreeListFind find;
    find.OnGetTreeList = [&](TZelTreeListFind *, TZelCustomTreeList *&t) { t = &tree; };
    find.FindNext();
    EXPECT_EQ(find.FindText, "ДВ");
    EXPECT_EQ(find.TreeList(), &tree);
    EXPECT_EQ(Focus(tree), "два/0");
}

// A node freed after a match and a new node at the same address must not be taken for the
// match: the search starts again from the top instead of going on after the new node.
TEST(ZelTreesExt, ComponentIsNotFooledByANewNodeAtTheFreedAddress)
{
    TZelFakeUiScope ui;
    TZelTreeList tree;
    Fill(tree, {"кот", "кошка", "котёл"});
    TZelTreeListFind find;
    find.OnGetTreeList = [&](TZelTreeListFind *, TZelCustomTreeList *&t) { t = &tree; };
    find.FindText = "кош";
    find.FindNext();
    ASSERT_EQ(Focus(tree), "кошка/0");
    // Kept as an address to compare with; the node itself is freed in the first pass of the loop.
    TZelBaseNode *old = tree.GetNode(1);
    TZelBaseNode *fresh = nullptr;
    // The allocator hands the freed block out again; try a few times to get exactly that.
    for (int attempt = 0; attempt < 20 && fresh != old; ++attempt) {
        // The first pass frees the old match and later passes free the previous replacement, so
        // the tree holds three nodes after each pass.
        tree.DeleteNode(tree.IndexOfNode(fresh ? fresh : old));
        fresh = tree.AddNode();
        fresh->SetText("мышь");
    }
    if (fresh != old)
        GTEST_SKIP() << "the allocator never reused the freed node's address";
    ASSERT_EQ(tree.IndexOfNode(fresh), 2); // appended after "котёл"
    // This puts a match above the new node. A search from the top finds it at index 0, while one
    // going on after index 2 would reach the end and ask the question.
    tree.GetNode(0)->SetText("кошка");
    ui->answers = {QMessageBox::No};
    find.FindNext();
    EXPECT_EQ(Focus(tree), "кошка/0") << "went on after the new node";
    EXPECT_TRUE(ui->boxes.isEmpty());
}
