/*
 * Drives a filter tree through its public calls, its event handlers and real mouse and key events.
 * The tree starts with two paging rows; conditions hang below them as top rows, each holding its
 * extra conditions one level down. Owners register the references first, and adding, sorting,
 * menus, the chooser and loading all look rows up in them. A filter leaves the tree as XML, in
 * Base64 for the settings or as clipboard data, and comes back by the same path, where bad input
 * must leave the rows as they were. The first fixture uses a tree alone with a fake UI; the second
 * opens the project manager on a database and checks what survives from one window to the next.
 */
#include "workspace/filter/ZelFilterTree.h"

#include "data/ZelDataFixture.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "support/ZelFakeUi.h"
#include "workspace/prjmgr/ZelProjectManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {

// The mask registered for the date fields. It is compared with what GetValueFormat returns and
// with the start of the mask in the opened editor, so it must stay equal to the third column of
// the table in Register.
const QString kDateMask = QStringLiteral("00.00.0000 00:00:00");

// The references the owners register: the eleven main parameters and a small dictionary,
// one id of which is in lower case.
void Register(TZelFilterTreeList &tree)
{
    // The order is part of the tests: rows sort by it and IndexOfMainParam counts in it from zero,
    // so DT_CREATE is 6. The three masks and three EMP_FULL ids also give the hit counts in the
    // chooser's search test.
    static const char *const mainFields[][3] = {
        {"OBJ_ID", "Обозначение", ""},        {"OBJ_NAME", "Наименование", ""},
        {"STAT_ID", "Статус", ""},            {"OKPD_II_ID", "ОКПД2", ""},
        {"OKEI_ID", "Ед. изм.", ""},          {"EMP_FULL_CREATE", "Создал", ""},
        {"DT_CREATE", "Дата создания", "00.00.0000 00:00:00"},
        {"EMP_FULL_UPDATE", "Изменил", ""},   {"DT_UPDATE", "Дата изменения", "00.00.0000 00:00:00"},
        {"EMP_FULL_EDIT", "Редактирует", ""}, {"DT_EDIT", "Дата блокировки", "00.00.0000 00:00:00"},
    };
    // Ids and masks are plain ASCII, while the captions are Cyrillic and must be read as UTF-8.
    // The last argument puts the reference among the main parameters, which the tests address as
    // item type 1.
    for (const auto &f : mainFields)
        tree.AddReference(QString::fromLatin1(f[0]), QString::fromUtf8(f[1]), QString::fromLatin1(f[2]), true);
    // With false the reference joins the attributes, item type 2. Their places are ЛИТЕРА 0, МАРКА
    // 1 and mass 2, which sets their sorting order as well.
    tree.AddReference(QStringLiteral("ЛИТЕРА"), QStringLiteral("Литера"), QString(), false);
    tree.AddReference(QStringLiteral("МАРКА"), QStringLiteral("Марка материала"), QString(), false);
    tree.AddReference(QStringLiteral("mass"), QStringLiteral("Масса, кг"), QString(), false);
}

// Flattens one menu level into its captions with "-" for a separator, so that a single comparison
// checks the entries, their order and the separators between them.
QStringList Texts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Searches one level by exact caption and gives null when nothing matches. To reach an entry of a
// submenu, find the submenu's own entry first and search its menu().
QAction *Find(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Latin-1 loses nothing here, since Base64 text is ASCII; the Cyrillic is already inside the UTF-8
// bytes that were encoded.
QString Base64(const QString &xml) { return QString::fromLatin1(xml.toUtf8().toBase64()); }

// A "Tree" element with the given nodes and anything after them.
QString TreeXml(const QString &nodes, const QString &more = QString())
{
    // The second argument lands after the closing Nodes tag but still inside Tree, which is where
    // the chooser's Form element is put.
    return QStringLiteral("<Tree><Columns><Column Tag=\"0\" Width=\"200\"/></Columns><Nodes>") + nodes
           + QStringLiteral("</Nodes>") + more + QStringLiteral("</Tree>");
}

// The attributes go in as raw text, so the caller quotes them. They are substituted last, so a
// percent sign inside them is not taken for a place marker.
QString NodeXml(int index, int parent, const QString &attributes, bool checked = false)
{
    return QStringLiteral("<Node Index=\"%1\" ParentIndex=\"%2\" Checked=\"%3\" Expanded=\"1\" %4/>")
        .arg(index)
        .arg(parent)
        .arg(checked ? 1 : 0)
        .arg(attributes);
}

// The two paging rows as a file holds them: row 0 at the top and row 1 as its child. Rows appended
// to this text therefore start at index 2.
const QString kPaging = NodeXml(0, -1, QString()) + NodeXml(1, 0, QString());

// Gives each test a tree of its own with the references registered, plus short ways to add, find
// and read rows. Nothing carries over between tests, since GoogleTest builds a new fixture object
// for each one.
class FilterTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { Register(tree); }

    // Adds a top row, as the parent is null. The arguments are reordered on the way: AddCondition
    // takes the value and condition before the name and id, all four of them strings, so a mix-up
    // would still compile.
    TZelBaseNode *Add(int itemType, const QString &id, const QString &name, const QString &value = QString(),
                      const QString &condition = rsconditionlike)
    {
        return tree.AddCondition(nullptr, itemType, value, condition, name, id);
    }
    // Looks the column up by tag: 0 is the parameter with its tick box, 1 the condition, 2 the
    // value.
    TZelHeaderColumnItem *Column(int tag) { return tree.GetColumns().FindByTag(tag); }
    // Index counts rows as they are sorted now. The paging rows take 0 and 1, so the first
    // condition is at 2, whichever was added first.
    TZelFilterItem &At(int index) { return *tree.ItemAt(index); }
    // Asks the handler directly, without opening an editor. The answer starts as edtpNone, so a
    // handler that leaves it alone counts as "not editable".
    TZelEditType EditType(TZelBaseNode *node, int tag)
    {
        TZelEditType kind = edtpNone;
        tree.OnGetEditType(&tree, node, Column(tag), kind);
        return kind;
    }
    // Renders the rows as ids, a child row indented by two spaces. The paging rows have no id, so
    // such a list starts with an empty string and then two bare spaces.
    QStringList Ids()
    {
        QStringList ids;
        for (const TZelFilterItem &item : tree.Items())
            ids << (item.Parent < 0 ? item.ATTR_ID : QStringLiteral("  ") + item.ATTR_ID);
        return ids;
    }

    // Declared before the tree on purpose: members are built in this order and destroyed in
    // reverse, so the fake UI is in force for the tree's whole life.
    TZelFakeUiScope ui;
    TZelFilterTreeList tree;
};

} // namespace

TEST_F(FilterTreeTest, NewTreeShowsOnlyTheTwoUntickedPagingRows)
{
    // A separate tree without Register, so what is checked here comes from the constructor alone.
    TZelFilterTreeList fresh;
    ASSERT_EQ(fresh.GetCount(), 2);
    EXPECT_EQ(fresh.CellText(fresh.GetNode(0), fresh.GetColumns().FindByTag(0)), QStringLiteral("Загрузить записей"));
    EXPECT_EQ(fresh.CellText(fresh.GetNode(1), fresh.GetColumns().FindByTag(0)), QStringLiteral("Начиная с записи"));
    EXPECT_EQ(fresh.GetNode(1)->Parent(), fresh.GetNode(0));
    EXPECT_TRUE(fresh.GetNode(0)->Expanded());
    for (const TZelFilterItem &item : fresh.Items()) {
        EXPECT_FALSE(item.Checked);
        EXPECT_EQ(item.ItemType, 0);
        EXPECT_TRUE(item.Value.isEmpty());
        EXPECT_TRUE(item.Condition.isEmpty());
    }
    ASSERT_EQ(fresh.GetColumns().Count(), 3);
    const char *names[] = {"PARAM", "CONDITION", "VALUE"};
    const int widths[] = {200, 100, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh.GetColumns().GetItem(i)->Name(), QLatin1String(names[i]));
        EXPECT_EQ(fresh.GetColumns().GetItem(i)->Width(), widths[i]);
        EXPECT_EQ(fresh.GetColumns().GetItem(i)->Tag(), i);
    }
    EXPECT_EQ(fresh.RootColumnTag(), 0);
    // The two names belong together: the MIME type carries the format name in lower case with a
    // hyphen for the underscore. The paste test writes that MIME type as a literal, so a rename
    // must reach it too.
    EXPECT_EQ(fresh.GetClipboardFormatName(), QStringLiteral("CF_ZELFILTERTREE"));
    EXPECT_EQ(fresh.GetClipboardFormat(), QStringLiteral("application/x-zel-cf-zelfiltertree"));
}

TEST_F(FilterTreeTest, ReferencesAreFoundExactlyAndRowsInAnyLetterCase)
{
    // A reference lookup compares ids letter for letter and gives -1 on a miss, unlike the row
    // lookup further down, which ignores case.
    EXPECT_EQ(tree.IndexOfMainParam(QStringLiteral("DT_CREATE")), 6);
    EXPECT_EQ(tree.IndexOfMainParam(QStringLiteral("dt_create")), -1);
    EXPECT_EQ(tree.IndexOfAttribute(QStringLiteral("mass")), 2);
    EXPECT_EQ(tree.IndexOfAttribute(QStringLiteral("MASS")), -1);
    EXPECT_EQ(tree.GetValueFormat(1, QStringLiteral("DT_EDIT")), kDateMask);
    EXPECT_FALSE(tree.HasValueFormat(1, QStringLiteral("OBJ_ID")));
    EXPECT_FALSE(tree.HasValueFormat(2, QStringLiteral("DT_EDIT"))) << "the kind counts";
    EXPECT_TRUE(TZelCustomFilterTreeList::IsKnownCondition(QStringLiteral("Больше или равно")));
    EXPECT_FALSE(TZelCustomFilterTreeList::IsKnownCondition(QStringLiteral("больше")));

    Add(2, QStringLiteral("mass"), QStringLiteral("Масса, кг"));
    EXPECT_EQ(At(2).ATTR_ID, QStringLiteral("mass")) << "an attribute id keeps its own letter case";
    // The row is at 2, right after the paging rows. The item type must still match, so the same id
    // asked for as type 1 is not found.
    EXPECT_EQ(tree.FindConditionRow(2, QStringLiteral("MASS")), 2);
    EXPECT_EQ(tree.FindConditionRow(1, QStringLiteral("mass")), -1);
    QStringList missing;
    EXPECT_EQ(tree.ListMissingAttributes(missing), 2);
    EXPECT_EQ(missing, (QStringList{QStringLiteral("ЛИТЕРА"), QStringLiteral("МАРКА")}));
    // The list still holds the two attribute ids from the call above. The expected 11 counts main
    // parameters alone, so what an earlier call left must not be added to the result.
    EXPECT_EQ(tree.ListMissingMainParams(missing), 11);
}

TEST_F(FilterTreeTest, ConditionsAreSortedMainParametersFirstInReferenceOrder)
{
    // Rows are added out of order on purpose, an attribute with a child first, so that the
    // expected order can come only from sorting.
    TZelBaseNode *brand = Add(2, QStringLiteral("МАРКА"), QStringLiteral("Марка материала"));
    tree.AddCondition(brand, 2, QStringLiteral("45"), rsconditionlike, rselse, QStringLiteral("МАРКА"));
    Add(1, QStringLiteral("DT_CREATE"), QStringLiteral("Дата создания"));
    Add(2, QStringLiteral("ЛИТЕРА"), QStringLiteral("Литера"));
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    // Traced by reference places: OBJ_NAME is 1 and DT_CREATE 6 among the main parameters, then
    // ЛИТЕРА 0 and МАРКА 1 among the attributes. The child of МАРКА moves along and stays directly
    // below its parent.
    EXPECT_EQ(Ids(), (QStringList{QString(), QStringLiteral("  "), QStringLiteral("OBJ_NAME"), QStringLiteral("DT_CREATE"),
                                  QStringLiteral("ЛИТЕРА"), QStringLiteral("МАРКА"), QStringLiteral("  МАРКА")}));
    EXPECT_EQ(tree.FocusedNode(), name) << "the new row is focused wherever it was sorted to";
    EXPECT_FALSE(At(2).Checked) << "a new condition takes no part until ticked";
}

TEST_F(FilterTreeTest, AddConditionRowHangsASiblingUnderTheParameter)
{
    // The condition differs from the usual rsconditionlike, so the check below can tell a
    // condition copied from the parameter row from a mere default.
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"), QString(), rsconditionequal);
    tree.SetFocusedNode(name);
    TZelBaseNode *first = tree.AddConditionRow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Parent(), name);
    EXPECT_EQ(tree.FocusedNode(), first);
    TZelBaseNode *second = tree.AddConditionRow(); // on a condition row: under the same parameter
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Parent(), name);
    const TZelFilterItem &item = *tree.Item(second);
    EXPECT_EQ(item.Name, QStringLiteral("Или"));
    EXPECT_EQ(item.Condition, rsconditionequal);
    EXPECT_EQ(item.ATTR_ID, QStringLiteral("OBJ_NAME"));
    EXPECT_EQ(item.ItemType, 1);
    EXPECT_FALSE(item.Checked) << "the parameter row is unticked";

    // A new condition row takes over the tick of its parameter: unticked above, ticked from here
    // on.
    tree.SetRootCheckState(name, true);
    EXPECT_TRUE(tree.Item(tree.AddConditionRow())->Checked);
    tree.SetFocusedNode(tree.GetNode(1));
    EXPECT_EQ(tree.AddConditionRow(), nullptr) << "the paging rows take no conditions";
}

TEST_F(FilterTreeTest, TicksGoUpWhenSetAndDownWhenCleared)
{
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    tree.SetFocusedNode(name);
    TZelBaseNode *a = tree.AddConditionRow();
    TZelBaseNode *b = tree.AddConditionRow();
    // Ticking a child must tick its parent, or the condition would sit under a parameter that
    // takes no part. The sibling is left alone.
    tree.SetRootCheckState(b, true);
    EXPECT_TRUE(tree.Item(name)->Checked);
    EXPECT_FALSE(tree.Item(a)->Checked);
    // Both children are ticked before the parent is cleared, so the next checks show that clearing
    // reaches the two of them and not just the last one set.
    tree.SetRootCheckState(a, true);
    tree.SetRootCheckState(name, false);
    EXPECT_FALSE(tree.Item(a)->Checked);
    EXPECT_FALSE(tree.Item(b)->Checked);

    // The paging pair follows the same rule, because the start record is a child of the load
    // count.
    tree.SetRootCheckState(tree.GetNode(1), true);
    EXPECT_TRUE(At(0).Checked) << "ticking the start record ticks the load count";
    tree.SetRootCheckState(tree.GetNode(0), false);
    EXPECT_FALSE(At(1).Checked);

    // Only the tree column holds a tick box.
    TZelTLCheckType type = ctNone;
    tree.OnGetCheckType(&tree, name, Column(2), type);
    EXPECT_EQ(type, ctNone);
    tree.OnGetCheckType(&tree, tree.GetNode(0), Column(0), type);
    EXPECT_EQ(type, ctCheckBox);
}

TEST_F(FilterTreeTest, AClickOnTheTickBoxTicksTheRowAndItsParameter)
{
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    tree.SetFocusedNode(name);
    TZelBaseNode *more = tree.AddConditionRow();
    // The tree needs a size and must be shown before its cells can be measured and hit with the
    // mouse.
    tree.resize(600, 300);
    tree.show();
    // Clicks by position, not by call: it measures the tick box in the tree column, takes its
    // centre and sends press and release to the viewport, so the hit test is covered together with
    // the tick rule.
    auto click = [this](TZelBaseNode *node) {
        const TZelRect box = tree.MeasureCell(node, Column(0), tree.GetCellRect(node, Column(0))).CheckRect;
        const QPointF at((box.Left + box.Right) / 2.0, (box.Top + box.Bottom) / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The button set after the event is empty on release, as Qt reports it: the left
            // button is the one that changed but is no longer held down.
            QMouseEvent event(type, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tree.viewport(), &event);
        }
    };
    click(more);
    EXPECT_TRUE(tree.Item(more)->Checked);
    EXPECT_TRUE(tree.Item(name)->Checked);
    // The parameter was ticked by the click on its child, so this click clears it, and the child
    // with it.
    click(name);
    EXPECT_FALSE(tree.Item(name)->Checked);
    EXPECT_FALSE(tree.Item(more)->Checked);
}

TEST_F(FilterTreeTest, PagingValuesTakeOnlyCountsOfZeroOrMore)
{
    struct Case { const char *typed; const char *stored; };
    // The cases run on one cell, so a refused text shows as the value left by the case before.
    // "abc" and "-3" leave 25, "0" and the empty text are stored, then 99999999999, too large for
    // a 32-bit int, and "7a" leave the cell empty. "-0" counts as zero and is kept as typed.
    const Case cases[] = {{"25", "25"}, {"abc", "25"}, {"-3", "25"}, {"0", "0"}, {"", ""},
                          {"99999999999", ""}, {"7a", ""}, {"-0", "-0"}};
    for (const Case &c : cases) {
        tree.SetCellText(tree.GetNode(0), Column(2), QString::fromLatin1(c.typed));
        EXPECT_EQ(At(0).Value, QLatin1String(c.stored)) << c.typed;
    }
    // On the paging rows the caption and the condition cannot be edited; the value of the child
    // row can.
    EXPECT_EQ(EditType(tree.GetNode(0), 0), edtpNone);
    EXPECT_EQ(EditType(tree.GetNode(1), 1), edtpNone);
    EXPECT_EQ(EditType(tree.GetNode(1), 2), edtpEdit);
}

TEST_F(FilterTreeTest, EditorsFollowTheRowAndColumn)
{
    TZelBaseNode *created = Add(1, QStringLiteral("DT_CREATE"), QStringLiteral("Дата создания"));
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    tree.SetFocusedNode(name);
    TZelBaseNode *more = tree.AddConditionRow();
    // A parameter row's caption is fixed, while in a condition row the same column holds the
    // connector and opens a list. A value opens as a mask edit if its reference has a format,
    // otherwise as a plain edit.
    EXPECT_EQ(EditType(created, 0), edtpNone);
    EXPECT_EQ(EditType(created, 1), edtpCustom);
    EXPECT_EQ(EditType(created, 2), edtpMask);
    EXPECT_EQ(EditType(name, 2), edtpEdit);
    EXPECT_EQ(EditType(more, 0), edtpCustom);

    tree.resize(600, 300);
    tree.show();
    // The date's value opens as a mask edit; left as it opened, it stores no value.
    tree.FocusCell(created, Column(2), true);
    tree.BeginEdit(created, Column(2));
    auto *mask = qobject_cast<QLineEdit *>(tree.Editor().Editor());
    ASSERT_NE(mask, nullptr);
    // Only the start is compared, since Qt lets a mask end in a semicolon and a blank character.
    EXPECT_TRUE(mask->inputMask().startsWith(kDateMask)) << mask->inputMask().toStdString();
    // Closing without typing is an edge case of masks: QLineEdit still returns the separators, the
    // dots and colons, as text. That remainder must not be stored as a value.
    tree.EndEdit();
    EXPECT_TRUE(tree.Item(created)->Value.isEmpty());
    tree.BeginEdit(created, Column(2));
    qobject_cast<QLineEdit *>(tree.Editor().Editor())->setText(QStringLiteral("01.02.2025 10:30:00"));
    tree.EndEdit();
    EXPECT_EQ(tree.Item(created)->Value, QStringLiteral("01.02.2025 10:30:00"));

    // The condition list holds the seven captions, opens on the cell's, Enter commits.
    tree.FocusCell(created, Column(1), true);
    tree.BeginEdit(created, Column(1));
    auto *list = qobject_cast<QComboBox *>(tree.Editor().Editor());
    ASSERT_NE(list, nullptr);
    // The list's order matters, because the steps below choose by index: 0 is rsconditionlike, 2
    // is rsconditionless and 6 is rsconditionnotequal.
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->itemText(0), rsconditionlike);
    EXPECT_EQ(list->itemText(6), rsconditionnotequal);
    EXPECT_EQ(list->currentText(), rsconditionlike);
    list->setCurrentIndex(2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes to the combo box itself, as it would when typed, so the editor has to catch
    // Enter there, store the text and close.
    QApplication::sendEvent(list, &enter);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(tree.Item(created)->Condition, rsconditionless);

    // Esc on the connector list keeps the text.
    tree.FocusCell(more, Column(0), true);
    tree.BeginEdit(more, Column(0));
    list = qobject_cast<QComboBox *>(tree.Editor().Editor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), rselse);
    // The selection is moved before Esc is sent, and the row must still read as it did when the
    // list opened.
    list->setCurrentIndex(0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &escape);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(tree.Item(more)->Name, rselse);
    // Texts other than the lists' are not stored.
    tree.SetCellText(more, Column(0), QStringLiteral("Может быть"));
    // SetCellText goes past the editor, so the setter itself has to check the text against the
    // known conditions. A refused text leaves the cell unchanged and raises nothing here.
    tree.SetCellText(more, Column(1), QStringLiteral("Похоже"));
    EXPECT_EQ(tree.Item(more)->Name, rselse);
    EXPECT_EQ(tree.Item(more)->Condition, rsconditionlike);
    tree.SetCellText(more, Column(0), rsand);
    EXPECT_EQ(tree.Item(more)->Name, rsand);
}

TEST_F(FilterTreeTest, DeleteSparesThePagingRowsAndClearEmptiesThem)
{
    // Builds five rows: the two paging rows, the name with one condition under it, and OBJ_ID.
    // Deleting the name takes its condition along, which leaves three.
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    tree.SetFocusedNode(name);
    tree.AddConditionRow();
    Add(1, QStringLiteral("OBJ_ID"), QStringLiteral("Обозначение"));
    for (int paging : {0, 1}) {
        tree.SetFocusedNode(tree.GetNode(paging));
        tree.DeleteFocused();
        EXPECT_EQ(tree.GetCount(), 5);
    }
    tree.SetFocusedNode(name);
    tree.DeleteFocused();
    EXPECT_EQ(Ids(), (QStringList{QString(), QStringLiteral("  "), QStringLiteral("OBJ_ID")}));

    // Ticking the start record ticks the load count as well, so both rows have a tick and a value
    // for ClearFilter to remove.
    tree.SetRootCheckState(tree.GetNode(1), true);
    tree.SetCellText(tree.GetNode(0), Column(2), QStringLiteral("10"));
    tree.SetCellText(tree.GetNode(1), Column(2), QStringLiteral("3"));
    // Clearing deletes the condition rows but keeps the paging rows, which lose their tick and
    // value.
    tree.ClearFilter();
    ASSERT_EQ(tree.GetCount(), 2);
    for (int i : {0, 1}) {
        EXPECT_FALSE(At(i).Checked);
        EXPECT_TRUE(At(i).Value.isEmpty());
    }
}

TEST_F(FilterTreeTest, MenuOffersWhatTheFocusedRowAndTheReferencesAllow)
{
    // The menu offers a paste entry when the clipboard holds a filter, so what an earlier test
    // copied would change the expected lists.
    QApplication::clipboard()->clear();
    tree.SetFocusedNode(tree.GetNode(0));
    tree.BuildMenu();
    EXPECT_EQ(Texts(tree.Menu()), (QStringList{rsmainparams, rsattrs, rscopy, rsclear}));
    QMenu *mainMenu = Find(tree.Menu(), rsmainparams)->menu();
    ASSERT_NE(mainMenu, nullptr);
    // Thirteen entries: the one that opens the chooser, a separator and the eleven main
    // parameters. After DT_CREATE gets its row the submenu is one shorter, 12.
    ASSERT_EQ(mainMenu->actions().size(), 13);
    EXPECT_EQ(Texts(mainMenu).mid(0, 3), (QStringList{rschoosefromdictionary, QStringLiteral("-"), QStringLiteral("Обозначение")}));
    EXPECT_EQ(Find(tree.Menu(), rscopy)->menu()->actions().size(), 4);

    // Choosing a parameter's item adds its condition at once.
    Find(mainMenu, QStringLiteral("Дата создания"))->trigger();
    EXPECT_EQ(At(2).ATTR_ID, QStringLiteral("DT_CREATE"));
    EXPECT_EQ(At(2).Condition, rsconditionlike);
    tree.BuildMenu();
    // Choosing the parameter also moved the focus to its new row. That is why the rebuilt menu now
    // offers adding a condition and deleting, which the paging row did not.
    EXPECT_EQ(Texts(tree.Menu()), (QStringList{rsaddcondition, QStringLiteral("-"), rsmainparams, rsattrs, rscopy,
                                               rsclear, QStringLiteral("-"), rsdelete}));
    EXPECT_EQ(Find(tree.Menu(), rsmainparams)->menu()->actions().size(), 12);

    // Gives a row to the parameters still without one, skipping DT_CREATE, which already has its
    // row. With nothing left to add the submenu goes away altogether.
    for (const auto &ref : tree.MainParams())
        if (tree.FindConditionRow(1, ref->ID) < 0)
            Add(1, ref->ID, ref->Name);
    tree.BuildMenu();
    EXPECT_EQ(Find(tree.Menu(), rsmainparams), nullptr) << "every main parameter has its row";
    EXPECT_NE(Find(tree.Menu(), rsattrs), nullptr);

    // "Выбрать из справочника" with nothing left opens nothing.
    int shown = 0;
    // The fake UI calls this in place of running a modal dialog, so the counter shows whether a
    // dialog would have opened.
    ui->onExec = [&](QDialog *) { ++shown; return 0; };
    tree.ChooseReference(TZelCustomFilterTreeList::MainParamsTag);
    // The attributes are still free at this point, so a number that is no tag must not end up
    // offering them.
    tree.ChooseReference(7);
    EXPECT_EQ(shown, 0);
}

TEST_F(FilterTreeTest, ChooserAddsTheFocusedReferenceOnlyOnOk)
{
    // With ЛИТЕРА in use the chooser has МАРКА at row 0 and mass at row 1.
    Add(2, QStringLiteral("ЛИТЕРА"), QStringLiteral("Литера"));
    TZelFilterChooseForm *chooser = tree.ChooseForm();
    int shown = 0;
    // Plays the user while the dialog would be open; the value it returns is taken as the dialog's
    // result. It refers to local variables, so it is of use only within this test.
    ui->onExec = [&](QDialog *) {
        ++shown;
        EXPECT_EQ(chooser->windowTitle(), rsattrs);
        EXPECT_EQ(chooser->Tree()->GetCount(), 2) << "only the attributes without a row";
        chooser->OkClick(); // nothing focused: stays open
        EXPECT_EQ(chooser->ModalResult(), mrNone);
        chooser->Tree()->SetFocusedNode(chooser->Tree()->GetNode(1));
        chooser->OkClick();
        return chooser->ModalResult();
    };
    tree.ChooseReference(TZelCustomFilterTreeList::AttributesTag);
    // Proves that the callback ran exactly once. Without this its checks could be skipped and the
    // test would still pass.
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(tree.FindConditionRow(2, QStringLiteral("mass")), 3) << "sorted after ЛИТЕРА";

    // Here a row is focused and then Cancel is pressed, so a focused reference alone must not be
    // enough to add a row. The count stays at 4: two paging rows, ЛИТЕРА and mass.
    ui->onExec = [&](QDialog *) {
        chooser->Tree()->SetFocusedNode(chooser->Tree()->GetNode(0));
        chooser->CancelButton()->click();
        return chooser->ModalResult();
    };
    tree.ChooseReference(TZelCustomFilterTreeList::AttributesTag);
    EXPECT_EQ(tree.GetCount(), 4);
}

TEST_F(FilterTreeTest, ChooserKeysRefreshConfirmAndCancel)
{
    TZelFilterChooseForm *chooser = tree.ChooseForm();
    // The list is filled by hand because no dialog is opened in this test. It takes plain
    // pointers, while the references stay owned by the tree.
    for (const auto &ref : tree.Attributes())
        chooser->List() << ref.get();
    chooser->RefreshList();
    auto press = [](QWidget *target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    chooser->FilterEdit()->setText(QStringLiteral("МАР"));
    // Uses click() so that the box's own handler runs; the text had to be set before it, as the
    // refresh reads the text at that moment.
    chooser->FilterCheck()->click(); // ticking the box refreshes
    EXPECT_EQ(chooser->Tree()->GetCount(), 1);
    chooser->FilterEdit()->setText(QStringLiteral("л"));
    press(chooser->FilterEdit(), Qt::Key_Return); // Enter in the edit refreshes
    EXPECT_EQ(chooser->Tree()->GetCount(), 2) << "Литера and Марка материала";
    EXPECT_EQ(chooser->ModalResult(), mrNone);

    press(chooser->Tree(), Qt::Key_Return); // nothing focused: no OK
    EXPECT_EQ(chooser->ModalResult(), mrNone);
    chooser->Tree()->SetFocusedNode(chooser->Tree()->GetNode(1));
    // Key_Enter is the key of the number pad and Key_Return the main one; the pair of presses in
    // the tree covers both. Node 1 is МАРКА, because the search "л" left ЛИТЕРА above it.
    press(chooser->Tree(), Qt::Key_Enter);
    EXPECT_EQ(chooser->ModalResult(), mrOk);
    EXPECT_EQ(chooser->GetFocusedReference()->ID, QStringLiteral("МАРКА"));
    // Esc works from the edit too and replaces the mrOk set just before.
    press(chooser->FilterEdit(), Qt::Key_Escape);
    EXPECT_EQ(chooser->ModalResult(), mrCancel);
}

TEST_F(FilterTreeTest, ChooserSearchIgnoresLetterCaseOnlyWhenTicked)
{
    TZelFilterChooseForm *chooser = tree.ChooseForm();
    for (const auto &ref : tree.MainParams())
        chooser->List() << ref.get();
    // The unticked box switches the search off altogether: the text is there, yet all eleven rows
    // are shown.
    chooser->FilterEdit()->setText(QStringLiteral("дата"));
    chooser->RefreshList();
    EXPECT_EQ(chooser->Tree()->GetCount(), 11) << "the box unticked shows everything";
    chooser->FilterCheck()->setChecked(true);
    struct Case { const char *text; int rows; };
    // The search ignores case and looks in the caption, the id and the mask. "дата" finds three
    // captions, "ДАТА ИЗМ" one, "emp_full" three ids and "00:00" the masks of the three date
    // fields. An empty text keeps the eleven rows.
    const Case cases[] = {{"дата", 3}, {"ДАТА ИЗМ", 1}, {"emp_full", 3}, {"00:00", 3}, {"", 11}, {"нет такого", 0}};
    for (const Case &c : cases) {
        chooser->FilterEdit()->setText(QString::fromUtf8(c.text));
        chooser->RefreshList();
        EXPECT_EQ(chooser->Tree()->GetCount(), c.rows) << c.text;
    }
    chooser->FilterEdit()->setText(QStringLiteral("ОБОЗНАЧ"));
    chooser->RefreshList();
    ASSERT_EQ(chooser->Tree()->GetCount(), 1);
    chooser->Tree()->SetFocusedNode(chooser->Tree()->GetNode(0));
    EXPECT_EQ(chooser->GetFocusedReference()->ID, QStringLiteral("OBJ_ID"));
    EXPECT_EQ(chooser->Tree()->CellText(chooser->Tree()->GetNode(0), chooser->Tree()->GetColumns().FindByTag(1)),
              QStringLiteral("Обозначение"));
}

TEST_F(FilterTreeTest, XmlRoundTripKeepsRowsTicksAndTheChooser)
{
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"), QStringLiteral("вал"));
    tree.SetFocusedNode(name);
    TZelBaseNode *more = tree.AddConditionRow();
    // The emoji lies outside the 16-bit range and the rest is Cyrillic, so a slip in the encoding
    // on the way to XML and back would change the value.
    tree.SetCellText(more, Column(2), QStringLiteral("ось 😀"));
    tree.SetCellText(more, Column(0), rsand);
    tree.SetRootCheckState(more, true);
    // A condition other than the usual one, so that a load which fell back to rsconditionlike
    // would be noticed.
    Add(2, QStringLiteral("mass"), QStringLiteral("Масса, кг"), QStringLiteral("7"), rsconditionmoreequal);
    tree.SetRootCheckState(tree.GetNode(1), true);
    tree.SetCellText(tree.GetNode(0), Column(2), QStringLiteral("50"));
    tree.GetColumns().GetItem(2)->SetWidth(333);
    tree.ChooseForm()->setGeometry(40, 50, 300, 200);
    tree.ChooseForm()->FilterCheck()->setChecked(true);
    tree.ChooseForm()->FilterEdit()->setText(QStringLiteral("мас"));

    const QString saved = tree.SaveToBase64();
    const QByteArray xml = QByteArray::fromBase64(saved.toLatin1());
    // Pins names, order and form of the attributes, not just their presence: setGeometry takes
    // left, top, width and height, while the file writes height, left, top and width. Changing the
    // writer breaks this text.
    EXPECT_TRUE(xml.contains("<Form FullScreen=\"0\" Height=\"200\" Left=\"40\" Top=\"50\" Width=\"300\" Checked=\"1\" "
                             "Filter=\"мас\"")) << xml.constData();
    EXPECT_TRUE(xml.contains("<Node Index=\"3\" ParentIndex=\"2\" Checked=\"1\" Expanded=\"0\" ItemType=\"1\" "
                             "ATTR_ID=\"OBJ_NAME\" Name=\"И\" Condition=\"Содержит\""))
        << xml.constData();

    TZelFilterTreeList other;
    // The references must be registered before loading, because rows whose id is not registered
    // are dropped.
    Register(other);
    other.LoadFromBase64(saved);
    EXPECT_EQ(other.Items(), tree.Items());
    EXPECT_EQ(other.GetColumns().GetItem(2)->Width(), 333);
    EXPECT_EQ(other.ChooseForm()->geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(other.ChooseForm()->FilterCheck()->isChecked());
    EXPECT_EQ(other.ChooseForm()->FilterEdit()->text(), QStringLiteral("мас"));
    // Saving the loaded tree gives the same text, so repeated saving and loading does not let the
    // filter drift.
    EXPECT_EQ(other.SaveToBase64(), saved);
}

TEST_F(FilterTreeTest, LoadNormalisesWhatTheTreeCannotHold)
{
    // Row 2 goes as a second child of the load count, row 3 as an unregistered attribute together
    // with its child 4. Row 7 names another parameter than its parent, rows 8 and 10 have no valid
    // type, and row 9 has the id in the wrong case. Rows 0, 1, 5, 6 and 11 stay. The indexes have
    // no gaps, since a gap would refuse the whole filter.
    const QString nodes =
        NodeXml(0, -1, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\" Name=\"x\" Condition=\"Равно\" Value=\"abc\""), true)
        + NodeXml(1, 0, QStringLiteral("Value=\"-4\""))
        + NodeXml(2, 0, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\"")) // a second child of the count row
        + NodeXml(3, -1, QStringLiteral("ItemType=\"2\" ATTR_ID=\"УДАЛЁН\" Name=\"Удалён\""))
        + NodeXml(4, 3, QStringLiteral("ItemType=\"2\" ATTR_ID=\"УДАЛЁН\" Name=\"Или\""), true)
        + NodeXml(5, -1, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_NAME\" Name=\"Обман\" Condition=\"Похоже\""))
        + NodeXml(6, 5, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_NAME\" Name=\"Либо\" Condition=\"Больше\""))
        + NodeXml(7, 5, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\" Name=\"И\""))
        + NodeXml(8, -1, QStringLiteral("ItemType=\"7\" ATTR_ID=\"OBJ_ID\""))
        + NodeXml(9, -1, QStringLiteral("ItemType=\"2\" ATTR_ID=\"MASS\""))
        + NodeXml(10, -1, QStringLiteral("ItemType=\"x\" ATTR_ID=\"mass\""))
        + NodeXml(11, -1, QStringLiteral("ItemType=\"2\" ATTR_ID=\"mass\" Name=\"Масса, кг\" Condition=\"Равно\""));
    tree.LoadFromBase64(Base64(TreeXml(nodes)));
    const QList<TZelFilterItem> items = tree.Items();
    ASSERT_EQ(items.size(), 5) << Ids().join(',').toStdString();
    // The paging rows get back their own caption, type, empty id and empty condition whatever the
    // text says. The tick is taken over, and the value only if it is a count of zero or more.
    EXPECT_EQ(items[0].Name, QStringLiteral("Загрузить записей"));
    EXPECT_EQ(items[0].ItemType, 0);
    EXPECT_TRUE(items[0].ATTR_ID.isEmpty());
    EXPECT_TRUE(items[0].Condition.isEmpty());
    EXPECT_TRUE(items[0].Value.isEmpty());
    EXPECT_TRUE(items[0].Checked);
    EXPECT_TRUE(items[1].Value.isEmpty());
    EXPECT_EQ(items[1].Parent, 0);
    // The name row: its caption is its parameter's, an unknown condition becomes "Содержит".
    EXPECT_EQ(items[2].ATTR_ID, QStringLiteral("OBJ_NAME"));
    EXPECT_EQ(items[2].Name, QStringLiteral("Наименование"));
    EXPECT_EQ(items[2].Condition, rsconditionlike);
    // Parents are renumbered to the rows that stay: row 5 became item 2, so its child, row 6, now
    // points to 2.
    EXPECT_EQ(items[3].Parent, 2);
    // An unknown connector falls back to rselse, while the known condition of the same row is
    // kept.
    EXPECT_EQ(items[3].Name, rselse);
    EXPECT_EQ(items[3].Condition, rsconditionmore);
    // Attribute ids are compared as stored: "MASS" is no registered attribute, "mass" is.
    EXPECT_EQ(items[4].ATTR_ID, QStringLiteral("mass"));
    EXPECT_EQ(items[4].Parent, -1);
}

TEST_F(FilterTreeTest, HostileFiltersAreRefusedWholeAndChangeNothing)
{
    // One ticked row with a value gives the comparison below something to lose.
    TZelBaseNode *name = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"), QStringLiteral("вал"));
    tree.SetRootCheckState(name, true);
    const QList<TZelFilterItem> before = tree.Items();
    // Adds 10000 valid rows to the two paging rows, so their number is the sole ground for
    // refusing this text.
    QString manyRows = kPaging;
    for (int i = 2; i < 10002; ++i)
        manyRows += NodeXml(i, -1, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\""));
    struct Case { const char *what; QString text; };
    // Together the cases state the layout rules: the index equals the row's place, a top row has
    // parent -1, there is one level of children, and a child follows its own parent with no other
    // top row between. In the fifth case row 4 names row 2, but row 3 has already begun a new
    // group.
    const Case cases[] = {
        {"a row not where its index says", Base64(TreeXml(kPaging + NodeXml(3, -1, QString())))},
        {"a parent beyond the rows", Base64(TreeXml(kPaging + NodeXml(2, 99, QString())))},
        {"a parent of -2", Base64(TreeXml(kPaging + NodeXml(2, -2, QString())))},
        {"a row two levels deep", Base64(TreeXml(kPaging + NodeXml(2, 1, QString())))},
        {"a parent closed by a later top row",
         Base64(TreeXml(kPaging + NodeXml(2, -1, QString()) + NodeXml(3, -1, QString()) + NodeXml(4, 2, QString())))},
        {"a first row under a parent", Base64(TreeXml(NodeXml(0, 0, QString())))},
        {"two node lists", Base64(QStringLiteral("<Tree><Nodes>") + kPaging + QStringLiteral("</Nodes><Nodes>")
                                  + NodeXml(2, -1, QString()) + QStringLiteral("</Nodes></Tree>"))},
        {"too many rows", Base64(TreeXml(manyRows))},
        {"an oversized value",
         Base64(TreeXml(kPaging + NodeXml(2, -1, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\" Value=\"%1\"")
                                                     .arg(QString(20000, QLatin1Char('x'))))))},
        {"no XML at all", Base64(QStringLiteral("<Tree><Nodes>"))},
    };
    for (const Case &c : cases) {
        // A throw alone is not enough. The rows must compare equal afterwards, ticks and values
        // included, so the text has to be checked before the tree is changed.
        EXPECT_THROW(tree.LoadFromBase64(c.text), TZelException) << c.what;
        EXPECT_EQ(tree.Items(), before) << c.what;
    }
    // A root element of another name is no filter: nothing happens.
    tree.LoadFromBase64(Base64(QStringLiteral("<Other/>")));
    EXPECT_EQ(tree.Items(), before);
    // A column width no screen holds is not taken.
    tree.LoadFromBase64(Base64(QStringLiteral("<Tree><Columns><Column Tag=\"1\" Width=\"2000000000\"/></Columns></Tree>")));
    EXPECT_EQ(tree.GetColumns().FindByTag(1)->Width(), 100);
}

TEST_F(FilterTreeTest, LoadedChooserStaysOnTheScreen)
{
    // Expected values are worked out from the real screen, so the test does not depend on the size
    // of the display it runs on.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case { const char *what; QString form; QRect expected; bool maximised; };
    // A negative left or top becomes 0. A window starting beyond the right and bottom edges goes
    // to the corner 0,0, not back to the edge. Too large a size is cut to the screen's while
    // Left=10 is kept. The flag is also understood as the word True, not just as a digit.
    const Case cases[] = {
        {"left of the screen", QStringLiteral("Left=\"-200\" Top=\"30\" Width=\"300\" Height=\"200\""), QRect(0, 30, 300, 200), false},
        {"beyond the right", QStringLiteral("Left=\"%1\" Top=\"%2\" Width=\"300\" Height=\"200\"").arg(screen.width() + 5).arg(screen.height() + 5),
         QRect(0, 0, 300, 200), false},
        {"wider and higher than the screen", QStringLiteral("Left=\"10\" Top=\"-1\" Width=\"%1\" Height=\"%2\"").arg(screen.width() * 2).arg(screen.height() * 3),
         QRect(10, 0, screen.width(), screen.height()), false},
        {"maximised by the word", QStringLiteral("Left=\"5\" Top=\"6\" Width=\"300\" Height=\"200\" FullScreen=\"True\""), QRect(5, 6, 300, 200), true},
    };
    for (const Case &c : cases) {
        tree.LoadFromBase64(Base64(TreeXml(kPaging, QStringLiteral("<Form %1/>").arg(c.form))));
        TZelFilterChooseForm *chooser = tree.ChooseForm();
        EXPECT_EQ(bool(chooser->windowState() & Qt::WindowMaximized), c.maximised) << c.what;
        // While maximised, geometry() would give the enlarged bounds; the loaded ones are in
        // normalGeometry().
        const QRect bounds = c.maximised ? chooser->normalGeometry() : chooser->geometry();
        EXPECT_EQ(bounds, c.expected) << c.what;
    }
    // Missing sizes keep the size it has.
    const QSize size = tree.ChooseForm()->normalGeometry().size();
    tree.LoadFromBase64(Base64(TreeXml(kPaging, QStringLiteral("<Form/>"))));
    // A missing position counts as 0,0. Comparing geometry() also shows that a missing FullScreen
    // brings the window back from maximised.
    EXPECT_EQ(tree.ChooseForm()->geometry(), QRect(QPoint(0, 0), size));
    EXPECT_FALSE(tree.ChooseForm()->FilterCheck()->isChecked());
}

TEST_F(FilterTreeTest, ClipboardCarriesTheFilterBetweenTwoTrees)
{
    // The manager's filter and the search window's: one format for both.
    TZelFilterTreeList search;
    // Both trees know the same references; otherwise the pasted rows would be dropped as unknown.
    Register(search);
    TZelBaseNode *created = Add(1, QStringLiteral("DT_CREATE"), QStringLiteral("Дата создания"), QStringLiteral("01.01.2025 00:00:00"),
                                rsconditionmoreequal);
    tree.SetRootCheckState(created, true);
    Add(2, QStringLiteral("МАРКА"), QStringLiteral("Марка материала"), QStringLiteral("сталь"));
    tree.CopyToClipboard();
    // The menu has to be built after the copy, because building it is what looks at the clipboard
    // and adds the paste entry.
    search.BuildMenu();
    QAction *paste = Find(search.Menu(), rspastefilter);
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(search.Items(), tree.Items());

    // And back, after a change there.
    search.SetFocusedNode(search.GetNode(2));
    search.DeleteFocused();
    search.CopyToClipboard();
    tree.BuildMenu();
    Find(tree.Menu(), rspastefilter)->trigger();
    EXPECT_EQ(tree.Items(), search.Items());
    EXPECT_EQ(tree.GetCount(), 3);

    // A plain tree-list copy offers no paste.
    TZelTreeList plain;
    // Copying from the plain list replaces the clipboard's content with data in another format, so
    // the paste entry has to go.
    plain.CopyToClipboard();
    tree.BuildMenu();
    EXPECT_EQ(Find(tree.Menu(), rspastefilter), nullptr);
}

TEST_F(FilterTreeTest, AHostilePasteIsShownAndChangesNothing)
{
    Add(1, QStringLiteral("OBJ_ID"), QStringLiteral("Обозначение"));
    const QList<TZelFilterItem> before = tree.Items();
    // Puts raw bytes under the filter's MIME type, past the copying code. The clipboard takes
    // ownership of the QMimeData, so it is not deleted here.
    auto put = [](const QByteArray &bytes) {
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-zel-cf-zelfiltertree"), bytes);
        QApplication::clipboard()->setMimeData(mime);
    };
    // The wrapper element is right and the fault lies deeper: row 2 names parent 7, which does not
    // exist.
    put("<CF_ZELFILTERTREE>" + TreeXml(kPaging + NodeXml(2, 7, QString())).toUtf8() + "</CF_ZELFILTERTREE>");
    tree.BuildMenu();
    Find(tree.Menu(), rspastefilter)->trigger();
    // Must stop the test if no message was shown, since the next line reads the first one.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, rsexinvalidfileformat);
    EXPECT_EQ(tree.Items(), before);

    // Another root element, no tree in it, text that is no XML, or a text beyond the bound:
    // refused with the same message, nothing changed.
    const QByteArray refused[] = {
        "<CF_ZELTREE>" + TreeXml(kPaging).toUtf8() + "</CF_ZELTREE>",
        "<CF_ZELFILTERTREE><Other/></CF_ZELFILTERTREE>",
        "<CF_ZELFILTERTREE><Tree>",
        QByteArray(ZelFilterTextLimit + 1, ' '),
    };
    for (const QByteArray &bytes : refused) {
        // Messages pile up in the fake UI, so they are emptied to count the ones of this case
        // alone.
        ui->boxes.clear();
        put(bytes);
        // The paste entry is offered for these bytes too: the menu goes by the format, and the
        // content is judged when the entry is triggered.
        tree.BuildMenu();
        Find(tree.Menu(), rspastefilter)->trigger();
        ASSERT_EQ(ui->boxes.size(), 1) << bytes.left(40).constData();
        EXPECT_EQ(ui->boxes[0].text, rsexinvalidfileformat);
        EXPECT_EQ(tree.Items(), before);
    }
}

TEST_F(FilterTreeTest, TickedRowsAreColouredByKindUntickedGreyAndItalic)
{
    TZelBaseNode *main = Add(1, QStringLiteral("OBJ_ID"), QStringLiteral("Обозначение"));
    TZelBaseNode *attr = Add(2, QStringLiteral("mass"), QStringLiteral("Масса, кг"));
    tree.SetRootCheckState(main, true);
    tree.SetRootCheckState(attr, true);
    tree.SetRootCheckState(tree.GetNode(0), true);
    // Left unticked as the one grey case. Adding it re-sorts the rows, and the node pointers taken
    // above are still used afterwards.
    TZelBaseNode *off = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    struct Case { TZelBaseNode *node; QColor colour; bool italic; };
    // A colour that the rules do not produce. If the ticked paging row still has it after the
    // call, the handler left the pen alone.
    const QColor standard(1, 2, 3);
    const Case cases[] = {{main, QColor(0, 0, 128), false}, {attr, QColor(0, 128, 0), false},
                          {tree.GetNode(0), standard, false}, {off, QColor(128, 128, 128), true}};
    for (const Case &c : cases) {
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setPen(standard);
        QFont font = painter.font();
        // Starts from the opposite of what is expected, so the handler has to set italic on and
        // off, not just one way.
        font.setItalic(!c.italic);
        painter.setFont(font);
        TZelTLCellParam param;
        // The handler is called directly on a tiny image; what counts is the pen and font it
        // leaves on the painter, not what is drawn.
        tree.OnBeforeCellDraw(&tree, c.node, Column(1), &painter, param);
        EXPECT_EQ(painter.pen().color(), c.colour) << tree.Item(c.node)->Name.toStdString();
        EXPECT_EQ(painter.font().italic(), c.italic);
    }
}

// On the highlight every row is written in the highlighted text colour, unticked rows included.
TEST_F(FilterTreeTest, SelectedRowsTakeTheHighlightedTextColour)
{
    TZelBaseNode *main = Add(1, QStringLiteral("OBJ_ID"), QStringLiteral("Обозначение"));
    tree.SetRootCheckState(main, true);
    TZelBaseNode *off = Add(1, QStringLiteral("OBJ_NAME"), QStringLiteral("Наименование"));
    tree.resize(500, 300);
    tree.show();
    const QColor highlighted = tree.palette().color(QPalette::Active, QPalette::HighlightedText);
    // Covers one unticked and one ticked row, which would be grey and dark blue if they were not
    // selected.
    for (TZelBaseNode *node : {off, main}) {
        tree.SetFocusedNode(node);
        // Lets the pending events of showing and focusing run before the viewport is grabbed.
        QApplication::processEvents();
        const QImage shown = tree.viewport()->grab().toImage();
        TZelHeaderColumnItem *column = tree.FocusedColumn();
        ASSERT_NE(column, nullptr);
        const TZelTLCellLayout layout = tree.MeasureCell(node, column, tree.GetCellRect(node, column));
        // Fully covered pixels of the letters carry the pen's colour itself.
        int written = 0, grey = 0;
        for (int y = layout.TextRect.Top; y < layout.TextRect.Bottom; ++y)
            for (int x = layout.TextRect.Left; x < layout.TextRect.Right; ++x) {
                const QColor c = shown.pixelColor(x, y);
                written += c.rgb() == highlighted.rgb();
                // Adds up the differences of the three channels. A sum below 30 counts as the same
                // colour, so slightly blended edge pixels of grey or dark blue letters are caught
                // too.
                auto near = [&c](int r, int g, int b) {
                    return std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) < 30;
                };
                grey += near(128, 128, 128) || near(0, 0, 128);
            }
        // The limit asks for real strokes, not a stray pixel; the second check then rules out that
        // part of the text kept its unselected colour.
        EXPECT_GT(written, 10) << tree.Item(node)->Name.toStdString();
        EXPECT_EQ(grey, 0) << tree.Item(node)->Name.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The project manager's filter on a real database

namespace {

// Opens project managers on a test database with a small attribute dictionary. The settings belong
// to the kernel of the base fixture, so two managers opened in one test share them.
class FilterTreeManager : public TZelDataKernelTest
{
protected:
    void SetUp() override
    {
        // Comes first because Run needs the database that the base class opens.
        TZelDataKernelTest::SetUp();
        // Inserted in the reverse order of their names, and one id is in mixed case, so that the
        // first test can see the sorting and the untouched ids.
        Run("INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('ПРИМ', 'Примечание');\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('Марка', 'Марка материала');\n"
            "INSERT INTO ATTRS (ATTR_ID, ATTR_NAME) VALUES ('ЛИТЕРА', 'Литера');\n");
        // The main form and its two join actions are set up before a manager is opened; the tests
        // then look up the join buttons under the same names.
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        for (const char *action : {"ActPrjMgrFilterJoinAsAnd", "ActPrjMgrFilterJoinAsOr"})
            main->AddAction(QLatin1String(action), QLatin1String(action), QString(), QString());
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the form goes while the base fixture is still up.
        main.reset();
        TZelDataKernelTest::TearDown();
    }
    std::unique_ptr<TZelProjectManagerForm> Open()
    {
        auto form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn());
        // An expectation and not an assertion, because a function that returns a value cannot use
        // ASSERT. A test that needs the manager built checks it again itself.
        EXPECT_TRUE(form->Manager->Built());
        return form;
    }
    QToolButton *Button(TZelProjectManagerForm &form, const char *name)
    {
        return form.Manager->findChild<QToolButton *>(QLatin1String(name));
    }
    // Reads the stored text directly, with an empty string as the default, so empty also means
    // that nothing was saved.
    QString Saved() const { return kernel->Config()->ReadString(QStringLiteral("PrjMgr"), QStringLiteral("FilterTree"), QString()); }

    std::unique_ptr<TZelRibbonMainForm> main;
};

} // namespace

TEST_F(FilterTreeManager, AFirstStartHasThePagingRowsAndTheAndJoin)
{
    auto form = Open();
    TZelFilterTreeList *tree = form->Manager->FilterTree();
    EXPECT_EQ(tree->GetCount(), 2);
    EXPECT_EQ(tree->MainParams().size(), 11u);
    // Stops here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(tree->Attributes().size(), 3u);
    // In the order of their names, ids as the dictionary holds them.
    EXPECT_EQ(tree->Attributes()[0]->Name, QStringLiteral("Литера"));
    EXPECT_EQ(tree->Attributes()[1]->ID, QStringLiteral("Марка"));
    EXPECT_EQ(tree->Attributes()[2]->ID, QStringLiteral("ПРИМ"));
    EXPECT_EQ(tree->GetValueFormat(1, QStringLiteral("DT_UPDATE")), kDateMask);
    EXPECT_EQ(form->Manager->Projects()->JoinText, QStringLiteral(" and "));
    EXPECT_TRUE(Button(*form, "ActPrjMgrFilterJoinAsAnd")->isChecked());
}

TEST_F(FilterTreeManager, TheSavedFilterAndJoinComeBackInTheNextManager)
{
    // Declared outside the block, as it must outlive the first window. That window is destroyed at
    // the closing brace, so what the second one shows can come only from the settings.
    QList<TZelFilterItem> kept;
    {
        auto form = Open();
        TZelFilterTreeList *tree = form->Manager->FilterTree();
        TZelBaseNode *name = tree->AddCondition(nullptr, 1, QStringLiteral("вал"), rsconditionlike,
                                                QStringLiteral("Наименование"), QStringLiteral("OBJ_NAME"));
        tree->SetRootCheckState(name, true);
        tree->AddCondition(nullptr, 2, QStringLiteral("сталь"), rsconditionequal, QStringLiteral("Марка материала"),
                           QStringLiteral("Марка"));
        // This attribute gets a child row as well, so that removing it from the dictionary later
        // has to drop a parent together with its child.
        TZelBaseNode *note = tree->AddCondition(nullptr, 2, QStringLiteral("срочно"), rsconditionlike,
                                                QStringLiteral("Примечание"), QStringLiteral("ПРИМ"));
        tree->SetFocusedNode(note);
        tree->AddConditionRow();
        tree->SetRootCheckState(tree->GetNode(1), true);
        tree->SetCellText(tree->GetNode(1), tree->GetColumns().FindByTag(2), QStringLiteral("11"));
        Button(*form, "ActPrjMgrFilterJoinAsOr")->click();
        ASSERT_EQ(form->Manager->Projects()->JoinText, QStringLiteral(" or "));
        // Rows 0 and 1 are paging, 2 is OBJ_NAME, 3 is Марка, 4 the note and 5 its condition, so
        // the first four are what should return.
        kept = tree->Items().mid(0, 4); // all but the note and its condition
        form->Manager->SaveLayout();
    }
    EXPECT_FALSE(Saved().isEmpty());
    // The default passed is true, so reading false proves that the setting was written.
    EXPECT_FALSE(kernel->Config()->ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("ActPrjMgrFilterJoinAsAnd"), true));

    // The note left the dictionary meanwhile: its rows do not come back.
    Run("DELETE FROM ATTRS WHERE ATTR_ID = 'ПРИМ';\n");
    auto form = Open();
    EXPECT_EQ(form->Manager->FilterTree()->Items(), kept);
    EXPECT_EQ(form->Manager->Projects()->JoinText, QStringLiteral(" or "));
    EXPECT_TRUE(Button(*form, "ActPrjMgrFilterJoinAsOr")->isChecked());
    EXPECT_FALSE(Button(*form, "ActPrjMgrFilterJoinAsAnd")->isChecked());
}

TEST_F(FilterTreeManager, ABrokenSavedFilterNeverKeepsTheWindowShut)
{
    // Fails at three different stages: XML that parses but names a parent that does not exist,
    // text that is not Base64, and XML cut off in the middle.
    const QString broken[] = {
        Base64(TreeXml(kPaging + NodeXml(2, 5, QStringLiteral("ItemType=\"1\" ATTR_ID=\"OBJ_ID\"")))),
        QStringLiteral("not base64 at all %%%"),
        Base64(QStringLiteral("<Tree><Nodes><Node")),
    };
    for (const QString &text : broken) {
        kernel->Config()->WriteString(QStringLiteral("PrjMgr"), QStringLiteral("FilterTree"), text);
        auto form = Open();
        // Repeats the check from Open as an assertion, so the test ends here instead of reading
        // the tree of a manager that was not built.
        ASSERT_TRUE(form->Manager->Built());
        TZelFilterTreeList *tree = form->Manager->FilterTree();
        EXPECT_EQ(tree->GetCount(), 2) << text.toStdString();
        EXPECT_EQ(tree->CellText(tree->GetNode(0), tree->GetColumns().FindByTag(0)), QStringLiteral("Загрузить записей"));
        // The references must be there even though the filter was refused, so the user can build a
        // new one at once.
        EXPECT_EQ(tree->Attributes().size(), 3u);
    }
}
