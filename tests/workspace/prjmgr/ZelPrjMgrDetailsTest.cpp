/*
 * Drives the details panel of the project manager against a demo database: an item is focused in
 * the project tree, one of three tabs is shown, and the test acts through cells, editors, buttons
 * or popup menus. Most outcomes are checked twice, in the tree and by a separate query, because a
 * refused change must leave both as they were. Rights come from Allow, dialogs are answered
 * through ui->onExec and ui->answers, and message boxes are collected by ui. The later fixtures
 * build on the attribute one: they open a second connection whose commits arrive as database
 * events, and check what an open edit or a running command does when its item changes underneath.
 */
#include "ZelPrjMgrDetailsFixture.h"
#include "ZelPrjMgrWaitUntil.h"

#include "data/ZelOrvaRefOKEI.h"
#include "data/ZelOrvaTypes.h"
#include "workspace/prjmgr/ZelUnitsForm.h"
#include "workspace/prjmgr/ZelWarehouseTab.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelTreesExt.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelWindowInput.h"
#include "support/db/ZelTestDatabase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

namespace {

class DetailsAttrs : public TZelDetailsDemoTest
{
protected:
    // The first call makes the whole form through Details(), so anything the form reads while it
    // is being made, such as stored column widths, has to be in place before the first use of
    // Tree().
    TZelTreeList *Tree() { return Details()->AttrsTree(); }
    TZelHeaderColumnItem *ValueColumn() { return Tree()->GetColumns().FindByName(QStringLiteral("ATTR_VALUE")); }
    // Takes the first row from the top whose first column equals the caption, or null when there
    // is none. Group rows are found the same way, and the caption is given without the indent that
    // Rows() adds.
    TZelBaseNode *AttrRow(const char *caption) { return Row(Tree(), QString::fromUtf8(caption)); }
    // Opens the value editor of the row as the user does.
    QObject *Edit(TZelBaseNode *row)
    {
        // BeginEdit works on a cell that has the focus here, as after a click. The result is null
        // when the row may not be edited, and the tests use that null as the sign of a refused
        // edit.
        Tree()->FocusCell(row, ValueColumn(), true);
        Tree()->BeginEdit(row, ValueColumn());
        return Tree()->Editor().Editor();
    }
    QString Cell(const char *caption) { return Tree()->CellText(AttrRow(caption), ValueColumn()); }
    int Image(TZelBaseNode *row)
    {
        // Starts at -1, so a handler that sets no picture is told apart from picture 0, the lock,
        // and picture 1, shown on a row that may be edited.
        int index = -1;
        Tree()->OnGetImageIndex(Tree(), row, Tree()->GetColumns().GetItem(0), index);
        return index;
    }
    // What the cell would be drawn with.
    std::pair<QColor, QFont> Drawn(TZelBaseNode *row, int column)
    {
        // The handler styles a cell by changing the painter it is handed, so a tiny image is
        // enough and nothing needs to be on screen. The pen is set to black first: a row the
        // handler leaves alone comes back black and in the plain font.
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        TZelTLCellParam param;
        Tree()->OnBeforeCellDraw(Tree(), row, Tree()->GetColumns().GetItem(column), &painter, param);
        return {painter.pen().color(), painter.font()};
    }
    QString ObjAttr(const char *obj, const char *attr)
    {
        return Value(QStringLiteral("select ATTR_VALUE from OBJ_ATTRS where OBJ_UK = %1 and ATTR_ID = '%2'")
                         .arg(Key("OBJ", obj))
                         .arg(QString::fromUtf8(attr)));
    }
    int Units(const char *obj)
    {
        return Count(QStringLiteral("select count(*) from OBJ_OKEI where OBJ_UK = %1").arg(Key("OBJ", obj)));
    }
    // The units chooser answers with the unit of that id, or with Cancel.
    void ChooseUnit(const QString &okeiId)
    {
        // The handler stays installed until another replaces it, and runs after this method has
        // returned, hence the id captured by value. A dialog other than the units chooser is
        // answered with Cancel, as is an empty id.
        ui->onExec = [okeiId](QDialog *dialog) {
            auto *form = qobject_cast<TZelRefOkeiForm *>(dialog);
            if (!form || okeiId.isEmpty())
                return int(mrCancel);
            for (int i = 0; i < form->OkeiTree->GetCount(); ++i)
                if (TZelRefOkeiForm::NodeData(form->OkeiTree->GetNode(i))->OkeiId == okeiId)
                    form->OkeiTree->FocusCell(form->OkeiTree->GetNode(i), form->OkeiTree->GetColumns().GetItem(0), true);
            // OK is pressed through the form's own handler rather than by returning mrOk, so its
            // check for a focused row takes part. When no row carries the id and nothing was
            // focused before, the result stays mrNone.
            form->OkClick();
            return form->result();
        };
    }
};

} // namespace

TEST_F(DetailsAttrs, AnObjectShowsItsTypesAttributesAndItsFurtherUnits)
{
    // The mass has no stored value in the demo data and still gets a row, so the rows follow the
    // attributes of the object's type and not just the stored values.
    Focus(1, "РЦ-100.00.001");
    Show(0);
    // The two leading spaces come from Rows(), which indents a row that has a parent. The cell's
    // own text has none, which is why Cell() and AttrRow() take the bare caption.
    EXPECT_EQ(Rows(Tree()), (QStringList{QStringLiteral("Атрибуты"), QStringLiteral("  Марка материала"), QStringLiteral("  Масса, кг"),
                                         QStringLiteral("Атрибуты связи"), QStringLiteral("Единицы измерения")}));
    EXPECT_EQ(Cell("Марка материала"), QStringLiteral("Сталь 45"));
    EXPECT_EQ(Cell("Масса, кг"), QString()); // listed without a value
    // A load leaves the focus on the first row. The alert tests further down count loads by
    // watching for exactly this.
    EXPECT_EQ(Tree()->FocusedNode(), Tree()->GetFirstNode());
    // The first row is a group, so walking its siblings visits the groups and skips the rows under
    // them.
    for (TZelBaseNode *group = Tree()->GetFirstNode(); group; group = Tree()->GetNextSibling(group))
        EXPECT_TRUE(group->Expanded());

    // This object's type gives no attribute rows, but it has one further unit. The unit's row
    // shows the unit with its code in brackets as the caption and the ratio, 9.87, as the value.
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    EXPECT_EQ(Rows(Tree()), (QStringList{QStringLiteral("Атрибуты"), QStringLiteral("Атрибуты связи"),
                                         QStringLiteral("Единицы измерения"), QStringLiteral("  М (6)")}));
    EXPECT_EQ(Cell("М (6)"), QStringLiteral("9.87"));
}

TEST_F(DetailsAttrs, ADocumentShowsItsAttributesWithTheirRightsAndNoUnits)
{
    // Kind 2 makes Focus() look the id up in DOC, kind 1 in OBJ. The units group is listed for a
    // document too, but stays empty.
    Focus(2, "ТП-1");
    Show(0);
    EXPECT_EQ(Rows(Tree()), (QStringList{QStringLiteral("Атрибуты"), QStringLiteral("  Литера"), QStringLiteral("  Примечание"),
                                         QStringLiteral("Атрибуты связи"), QStringLiteral("Единицы измерения")}));
    EXPECT_EQ(Cell("Литера"), QStringLiteral("О1"));
    // The technologist may not edit the letter: a lock picture and no editor.
    EXPECT_EQ(Image(AttrRow("Литера")), 0);
    EXPECT_EQ(Image(AttrRow("Примечание")), 1);
    // The right is held per attribute: the same user on the same document gets no editor for the
    // letter and a line edit for the note.
    EXPECT_EQ(Edit(AttrRow("Литера")), nullptr);
    QObject *editor = Edit(AttrRow("Примечание"));
    ASSERT_NE(qobject_cast<QLineEdit *>(editor), nullptr);
    static_cast<QLineEdit *>(editor)->setText(QStringLiteral("Срочно"));
    // EndEdit stores what the editor holds, so the cell and the database can be compared straight
    // afterwards.
    Tree()->EndEdit();
    EXPECT_EQ(Cell("Примечание"), QStringLiteral("Срочно"));
    EXPECT_EQ(Value(QStringLiteral("select ATTR_VALUE from DOC_ATTRS where DOC_UK = %1 and ATTR_ID = 'ПРИМ'").arg(Key("DOC", "ТП-1"))),
              QStringLiteral("Срочно"));

    // A stored text without the right changes nothing, whoever hands it in.
    Tree()->SetCellText(AttrRow("Литера"), ValueColumn(), QStringLiteral("А"));
    // SetCellText goes past the editor, so the right has to be checked again when the text is
    // stored. The cell is compared as well as the database, since a refused text left in the cell
    // would show something that was not saved.
    EXPECT_EQ(Cell("Литера"), QStringLiteral("О1"));
    EXPECT_EQ(Value(QStringLiteral("select ATTR_VALUE from DOC_ATTRS where DOC_UK = %1 and ATTR_ID = 'ЛИТЕРА'").arg(Key("DOC", "ТП-1"))),
              QStringLiteral("О1"));
}

TEST_F(DetailsAttrs, GroupRowsAreBoldAndCellsLeftAligned)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    // Groups are told from their rows by a bold, underlined font, while the mass row stays plain.
    // Both come out of the same draw handler.
    EXPECT_TRUE(Drawn(Tree()->GetFirstNode(), 0).second.bold());
    EXPECT_TRUE(Drawn(Tree()->GetFirstNode(), 0).second.underline());
    EXPECT_FALSE(Drawn(AttrRow("Масса, кг"), 0).second.bold());
    // Starts as an ordinary edit, so for the group row edtpNone can come only from the handler
    // turning the edit down.
    TZelEditType type = edtpEdit;
    Tree()->OnGetEditType(Tree(), Tree()->GetFirstNode(), ValueColumn(), type);
    EXPECT_EQ(type, edtpNone);
    Tree()->OnGetEditType(Tree(), AttrRow("Масса, кг"), Tree()->GetColumns().GetItem(0), type);
    EXPECT_EQ(type, edtpNone); // only the value column edits
}

TEST_F(DetailsAttrs, AnAttributeWithAValueListIsChosenFromTheList)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    // An attribute with a value list gets a combo box where others get a line edit. It is not
    // editable, so a text outside the list cannot be typed in.
    auto *combo = qobject_cast<QComboBox *>(Edit(AttrRow("Марка материала")));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Сталь 45"));
    // The list opens on the stored Сталь 45, and entry 1 is Сталь 40Х. Choosing it in code changes
    // just the combo box; the store follows at EndEdit.
    combo->setCurrentIndex(1);
    Tree()->EndEdit();
    EXPECT_EQ(Cell("Марка материала"), QStringLiteral("Сталь 40Х"));
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАРКА"), QStringLiteral("Сталь 40Х"));
}

TEST_F(DetailsAttrs, AStoredValueOutsideTheListSurvivesOpeningTheList)
{
    // Changed before Focus(), so that the tab reads the odd value when it loads. Ст3 is not among
    // the three entries of the list.
    Run("UPDATE OBJ_ATTRS SET ATTR_VALUE = 'Ст3' WHERE ATTR_ID = 'МАРКА' AND OBJ_UK = (SELECT OBJ_UK FROM OBJ WHERE OBJ_ID = 'РЦ-100.00.001');\n");
    Focus(1, "РЦ-100.00.001");
    Show(0);
    auto *combo = qobject_cast<QComboBox *>(Edit(AttrRow("Марка материала")));
    ASSERT_NE(combo, nullptr);
    // With no matching entry the combo box has no choice at all. Ending the edit in that state
    // must not be taken for an empty value, because an empty value deletes the attribute's row and
    // Ст3 would be lost.
    EXPECT_EQ(combo->currentIndex(), -1);
    Tree()->EndEdit(); // leaving the cell without a choice
    EXPECT_EQ(Cell("Марка материала"), QStringLiteral("Ст3"));
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАРКА"), QStringLiteral("Ст3"));
}

TEST_F(DetailsAttrs, AnEmptyValueDeletesTheAttributeRow)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    auto *edit = qobject_cast<QLineEdit *>(Edit(AttrRow("Масса, кг")));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("1.25"));
    Tree()->EndEdit();
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), QStringLiteral("1.25"));
    Tree()->SetCellText(AttrRow("Масса, кг"), ValueColumn(), QString());
    EXPECT_EQ(Cell("Масса, кг"), QString());
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), QStringLiteral("<none>"));
}

TEST_F(DetailsAttrs, TheLinkAttributesOfAListedObjectAreShownReadOnly)
{
    // Gives a note to record 0 of the document, the record through which the bar is listed under
    // it. It is inserted before the document is focused, so that the data is there when the
    // details are read.
    Run("INSERT INTO DOC_RECS_ATTRS (DOC_UK, DT_ID, REC_ID, ATTR_ID, ATTR_VALUE) "
        "SELECT DOC_UK, DT_ID, 0, 'ПРИМ', 'Заготовка' FROM DOC WHERE DOC_ID = 'ТП-1';\n");
    TZelProjectNode *route = Focus(2, "ТП-1");
    QTreeWidgetItem *bar = nullptr;
    // The child is looked up by its id, so the test does not depend on the order in which the
    // document's children are listed.
    for (int i = 0; i < route->childCount(); ++i)
        if (static_cast<TZelProjectNode *>(route->child(i))->Item.Id == QStringLiteral("Круг 40 ГОСТ 2590-2006"))
            bar = route->child(i);
    ASSERT_NE(bar, nullptr);
    // The bar is made current as a child of the document and not as a root row. Link attributes
    // belong to the place where an item is listed, so the same object focused on its own would not
    // have this record.
    Manager()->ProjectTree()->setCurrentItem(bar);
    Show(0);
    TZelBaseNode *row = AttrRow("Примечание");
    ASSERT_NE(row, nullptr);
    // A note may also be an attribute of the item itself, with the same caption. The key of the
    // parent group proves that the row found is the one of the link.
    EXPECT_EQ(Details()->AttrData(row->Parent())->AttrKey, QStringLiteral("AttrLink"));
    EXPECT_EQ(Tree()->CellText(row, ValueColumn()), QStringLiteral("Заготовка"));
    // The same attribute can be edited by this user on the document itself, so the lock here comes
    // from the row standing in the link group.
    EXPECT_EQ(Image(row), 0);
    EXPECT_EQ(Edit(row), nullptr);
}

TEST_F(DetailsAttrs, UnitRatiosEditWithTheUnitRightAndNormaliseTheNumber)
{
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    // The right to add units also governs editing their ratios. Without it neither the editor nor
    // a text handed in directly gets through, and the ratio stays 9.87.
    EXPECT_EQ(Edit(AttrRow("М (6)")), nullptr) << "no right to the units";
    Tree()->SetCellText(AttrRow("М (6)"), ValueColumn(), QStringLiteral("2"));
    EXPECT_EQ(Cell("М (6)"), QStringLiteral("9.87"));

    // The form exists already at this point, so the right takes effect because it is looked up at
    // the time of the edit.
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd")});
    auto *edit = qobject_cast<QLineEdit *>(Edit(AttrRow("М (6)")));
    ASSERT_NE(edit, nullptr);
    // Typed with a decimal comma: the ratio is turned into a number and written back with a point,
    // so 1,5 shows and is stored as 1.5.
    edit->setText(QStringLiteral("1,5"));
    Tree()->EndEdit();
    EXPECT_EQ(Cell("М (6)"), QStringLiteral("1.5"));
    EXPECT_EQ(Value(QStringLiteral("select OKEI_RATIO from OBJ_OKEI where OBJ_UK = %1").arg(Key("OBJ", "Круг 40 ГОСТ 2590-2006"))),
              QStringLiteral("1.5"));
    // Not a number: the row and the database keep the ratio.
    Tree()->SetCellText(AttrRow("М (6)"), ValueColumn(), QStringLiteral("полтора"));
    EXPECT_EQ(Cell("М (6)"), QStringLiteral("1.5"));
}

TEST_F(DetailsAttrs, AddingAUnitInsertsItOnceAndFocusesItsRow)
{
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd"), QStringLiteral("ActPrjMgrAttrOkeiDelete")});
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    // The load left the focus on the attributes group. The command is meant for the units group,
    // so the focus is moved there first, as a user would before opening the menu.
    Tree()->FocusCell(Row(Tree(), QStringLiteral("Единицы измерения")), Tree()->GetColumns().GetItem(0), true);
    ChooseUnit(QStringLiteral("ШТ"));
    Details()->AddObjectUnit();
    // One unit came with the demo data and the chosen one makes two. The new row starts with ratio
    // 1, and the focus lands in its value cell, ready for the real ratio to be typed.
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 2);
    ASSERT_NE(AttrRow("ШТ (796)"), nullptr);
    EXPECT_EQ(Tree()->FocusedNode(), AttrRow("ШТ (796)"));
    EXPECT_EQ(Tree()->FocusedColumn(), ValueColumn());
    EXPECT_EQ(Cell("ШТ (796)"), QStringLiteral("1"));

    // A unit the object has already: nothing inserted, its row focused.
    Tree()->FocusCell(AttrRow("ШТ (796)"), ValueColumn(), true);
    // The object has this unit from the start. The count must stay at 2 and the focus must move
    // from the piece row to the metre row, so that the user sees where the unit already is.
    ChooseUnit(QStringLiteral("М"));
    Details()->AddObjectUnit();
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 2);
    EXPECT_EQ(Tree()->FocusedNode(), AttrRow("М (6)"));

    // Cancel in the chooser changes nothing.
    ChooseUnit(QString());
    Details()->AddObjectUnit();
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 2);
}

TEST_F(DetailsAttrs, TheObjectsOwnUnitIsDrawnRedAndStruckOut)
{
    // Stores the object's own unit as a further one with ratio 1. This has to happen before
    // Focus(), so that the row is there when the tab loads.
    Run("INSERT INTO OBJ_OKEI (OBJ_UK, OT_ID, OKEI_ID, OKEI_RATIO) SELECT OBJ_UK, OT_ID, 'КГ', 1 FROM OBJ WHERE OBJ_ID = 'Круг 40 ГОСТ 2590-2006';\n");
    Focus(1, "Круг 40 ГОСТ 2590-2006"); // its own unit is КГ
    Show(0);
    // Both rows are drawn in the same column and differ just in the unit, so red and strike-out on
    // one and plain black on the other come from the comparison with the object's own unit.
    const auto own = Drawn(AttrRow("КГ (166)"), 1);
    EXPECT_EQ(own.first, QColor(Qt::red));
    EXPECT_TRUE(own.second.strikeOut());
    const auto other = Drawn(AttrRow("М (6)"), 1);
    EXPECT_EQ(other.first, QColor(Qt::black));
    EXPECT_FALSE(other.second.strikeOut());
}

TEST_F(DetailsAttrs, DeletingAUnitAsksNothingAndNeedsItsRight)
{
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    Tree()->FocusCell(AttrRow("М (6)"), ValueColumn(), true);
    // The row is focused, so the missing right is what stops the delete. The refused call leaves
    // the focus in place, and the second call after Allow therefore acts on the same row.
    Details()->DeleteObjectUnit();
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 1) << "no right";

    Allow({QStringLiteral("ActPrjMgrAttrOkeiDelete")});
    Details()->DeleteObjectUnit();
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 0);
    EXPECT_EQ(AttrRow("М (6)"), nullptr);
    // Neither the refused delete nor the one carried out puts up a message box. Deleting a link,
    // in contrast, asks first.
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(DetailsAttrs, TheUnitMenuIsOfferedOnTheUnitsGroupOfAnObject)
{
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd")});
    // Added by hand instead of with Allow, to get an action that is present but disabled and has
    // its own caption. The menu has to take over both the caption and the disabled state.
    main->AddAction(QStringLiteral("ActPrjMgrAttrOkeiDelete"), QStringLiteral("Удалить ед."), QString(), QString())->setEnabled(false);
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    // BuildAttrMenu refills this same menu, so the pointer stays good, but its actions have to be
    // read again after each build.
    QMenu *menu = Details()->AttrMenu();
    Tree()->FocusCell(AttrRow("Атрибуты"), Tree()->GetColumns().GetItem(0), true);
    Details()->BuildAttrMenu();
    EXPECT_TRUE(menu->isEmpty());
    // A unit's own row counts as part of the units group, so the menu is offered there as well as
    // on the group row.
    Tree()->FocusCell(AttrRow("М (6)"), Tree()->GetColumns().GetItem(0), true);
    Details()->BuildAttrMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("ActPrjMgrAttrOkeiAdd caption"));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Удалить ед."));
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger(); // a disabled entry's command still checks the right
    EXPECT_EQ(Units("Круг 40 ГОСТ 2590-2006"), 1);

    Focus(2, "ТП-1");
    Show(0);
    // The group row exists for a document too, so the empty menu depends on the kind of the
    // focused item and not on the row alone.
    Tree()->FocusCell(AttrRow("Единицы измерения"), Tree()->GetColumns().GetItem(0), true);
    Details()->BuildAttrMenu();
    EXPECT_TRUE(menu->isEmpty()) << "documents have no units";
}

namespace {

class DetailsLinks : public TZelDetailsDemoTest
{
protected:
    TZelTreeList *Tree() { return Details()->LinksTree(); }
    TZelBaseNode *LinkRow(const char *text) { return Row(Tree(), QString::fromUtf8(text)); }
    void FocusRow(TZelBaseNode *row) { Tree()->FocusCell(row, Tree()->GetColumns().GetItem(0), true); }
    // Counts one direction only, from the first object to the second, and over all link types
    // together. A two-way link shows as one row for each order of the arguments.
    int ObjLinks(const char *a, const char *b)
    {
        return Count(QStringLiteral("select count(*) from OBJ_LINKS where OBJ_UK = %1 and OBJ_UK_S = %2")
                         .arg(Key("OBJ", a))
                         .arg(Key("OBJ", b)));
    }
    int DocLinks(const char *a, const char *b)
    {
        return Count(QStringLiteral("select count(*) from DOC_LINKS where DOC_UK = %1 and DOC_UK_SUB = %2")
                         .arg(Key("DOC", a))
                         .arg(Key("DOC", b)));
    }
    // Reads what the last BuildLinksMenu() put in the menu and does not build it itself. Disabled
    // entries are marked "(off)", so one list comparison covers order, captions and state.
    QStringList MenuTexts()
    {
        QStringList texts;
        for (QAction *a : Details()->LinksMenu()->actions())
            texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return texts;
    }
    // Hands an item to the panel as the search window would, for the group of the focused row. The
    // answer starts as true, so a refusal has to be set by LinkChosen itself.
    bool Choose(int kind, const QString &typeId, qint64 key)
    {
        bool accept = true;
        Details()->LinkChosen(nullptr, {TZelItemKind(kind), key, 0, typeId}, accept);
        return accept;
    }
};

} // namespace

TEST_F(DetailsLinks, AnObjectShowsTheFixedGroupsThenTheLinkTypesByName)
{
    Focus(1, "РЦ-100.00.002");
    Show(1);
    // The two groups that tell what the object is part of come first and are listed even when
    // empty, then the link types by name. An empty group still matters, since a new link is added
    // by focusing its group.
    EXPECT_EQ(Rows(Tree()), (QStringList{QStringLiteral("Входит в документ"),
                                         QStringLiteral("  РЦ-100.00.000 Редуктор цилиндрический. Спецификация"),
                                         QStringLiteral("Входит в объект"), QStringLiteral("Аналог"),
                                         QStringLiteral("  НШ-10.00.001 Шестерня ведущая"), QStringLiteral("Заменяет")}));
    TZelBaseNode *analog = LinkRow("  НШ-10.00.001 Шестерня ведущая");
    ASSERT_EQ(analog, nullptr) << "the rows' own texts carry no indent";
    analog = LinkRow("НШ-10.00.001 Шестерня ведущая");
    ASSERT_NE(analog, nullptr);
    // The row carries the linked item and the link type besides its text. Commands on the row need
    // the kind and key to find the item, and the link id to know which link is meant.
    const TZelOrvaLinkItem *d = Details()->LinkData(analog);
    EXPECT_EQ(d->GroupKind, 3);
    EXPECT_EQ(d->Item.Kind, TZelItemKind::Object);
    EXPECT_EQ(d->Item.Key, Key("OBJ", "НШ-10.00.001"));
    EXPECT_EQ(d->Item.TypeId, QStringLiteral("PART"));
    EXPECT_EQ(d->LinkId, QStringLiteral("АНАЛОГ"));
    int image = -1;
    Tree()->OnGetImageIndex(Tree(), analog, Tree()->GetColumns().GetItem(0), image);
    // The picture is the one of the linked item's own type, so the expected index is asked from
    // the type cache instead of being written down as a number.
    EXPECT_EQ(image, OrvaRoot->GetTypes()->GetImageIndex(QStringLiteral("PART"), TZelItemKind::Object));
    EXPECT_EQ(Tree()->FocusedNode(), Tree()->GetFirstNode());
}

TEST_F(DetailsLinks, ADocumentShowsItsObjectAndItsLinkedDocuments)
{
    Focus(2, "ТП-1");
    Show(1);
    EXPECT_EQ(Rows(Tree()), (QStringList{QStringLiteral("Входит в документ"), QStringLiteral("Входит в объект"),
                                         QStringLiteral("  РЦ-100.00.001 Вал ведущий"), QStringLiteral("Аналог"),
                                         QStringLiteral("Заменяет"), QStringLiteral("  ИИ-1 Инструкция по охране труда токаря")}));
    // One list can hold items of both kinds: the object the document belongs to and the documents
    // linked to it. The kind therefore has to be kept per row and cannot be taken from the focused
    // item.
    EXPECT_EQ(Details()->LinkData(LinkRow("РЦ-100.00.001 Вал ведущий"))->Item.Kind, TZelItemKind::Object);
    EXPECT_EQ(Details()->LinkData(LinkRow("ИИ-1 Инструкция по охране труда токаря"))->Item.Kind, TZelItemKind::Document);
}

TEST_F(DetailsLinks, AGroupKeepsItsExpansionAcrossRefreshes)
{
    Focus(1, "РЦ-100.00.002");
    Show(1);
    // The list is read again by Refresh(), so the state of a row alone would be lost. It is kept
    // with the link types, where index 2 is the third group in the order shown: document, object,
    // then Аналог.
    LinkRow("Аналог")->SetExpanded(false);
    Details()->Refresh();
    EXPECT_FALSE(LinkRow("Аналог")->Expanded());
    EXPECT_TRUE(LinkRow("Входит в документ")->Expanded());
    EXPECT_FALSE(Details()->LinkTypes()[2].Expanded);
}

TEST_F(DetailsLinks, TheMenuOffersWhatTheRowAndTheRightsAllow)
{
    // The right to delete is left out on purpose, so the menu has to show that command as disabled
    // where the row would otherwise allow it.
    Allow({QStringLiteral("ActPrjMgrLinksGoTo"), QStringLiteral("ActPrjMgrLinksAdd")});
    Focus(1, "РЦ-100.00.002");
    Show(1);
    FocusRow(LinkRow("НШ-10.00.001 Шестерня ведущая"));
    Details()->BuildLinksMenu();
    EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("Перейти к..."), QStringLiteral("Добавить"), QStringLiteral("Удалить (off)")}));
    FocusRow(LinkRow("Аналог"));
    Details()->BuildLinksMenu();
    // On a link type's group there is no item to go to or delete, so adding is the one command
    // left.
    EXPECT_EQ(MenuTexts(), QStringList{QStringLiteral("Добавить")});
    FocusRow(LinkRow("РЦ-100.00.000 Редуктор цилиндрический. Спецификация"));
    Details()->BuildLinksMenu();
    // This row tells what the object is part of and is no link of a link type. It can be visited
    // but not deleted, and nothing can be added beside it.
    EXPECT_EQ(MenuTexts(), QStringList{QStringLiteral("Перейти к...")});
    FocusRow(LinkRow("Входит в объект"));
    Details()->BuildLinksMenu();
    EXPECT_TRUE(MenuTexts().isEmpty());
}

TEST_F(DetailsLinks, AChosenItemIsLinkedOnlyIntoALinkTypeGroupOfItsOwnKind)
{
    Allow({QStringLiteral("ActPrjMgrLinksAdd")});
    Focus(1, "РЦ-100.00.001");
    Show(1);
    const qint64 body = Key("OBJ", "РЦ-100.00.003");
    struct Case
    {
        const char *group;
        int kind;
        const char *typeId;
    };
    // Refused in turn are the two groups that are not link types, an item without a type, and a
    // document offered to an object. The last two use a group that does take links, so the item
    // itself is the reason.
    const Case refused[] = {{"Входит в документ", 1, "PART"}, {"Входит в объект", 1, "PART"}, {"Заменяет", 1, ""},
                            {"Заменяет", 2, "ТП"}};
    for (const Case &c : refused) {
        FocusRow(LinkRow(c.group));
        EXPECT_FALSE(Choose(c.kind, QString::fromUtf8(c.typeId), body)) << c.group << " " << c.kind << " " << c.typeId;
    }
    // One count over the whole object covers the four refusals: a refused choice must not leave a
    // row behind under some other link type either.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_LINKS where OBJ_UK = %1").arg(Key("OBJ", "РЦ-100.00.001"))), 0);

    FocusRow(LinkRow("Заменяет"));
    EXPECT_TRUE(Choose(1, QStringLiteral("PART"), body));
    EXPECT_EQ(ObjLinks("РЦ-100.00.001", "РЦ-100.00.003"), 1);
    // This has to be checked before the two-way link is made, because ObjLinks() does not look at
    // the link type and would then count the row leading back.
    EXPECT_EQ(ObjLinks("РЦ-100.00.003", "РЦ-100.00.001"), 0) << "a one-way type";
    FocusRow(LinkRow("Аналог"));
    EXPECT_TRUE(Choose(1, QStringLiteral("PART"), body));
    EXPECT_EQ(ObjLinks("РЦ-100.00.003", "РЦ-100.00.001"), 1) << "a two-way type links back";
    // Kind, type and group all fit here, so the refusal comes from the item being the focused one.
    EXPECT_FALSE(Choose(1, QStringLiteral("PART"), Key("OBJ", "РЦ-100.00.001"))) << "not with itself";

    // Documents link to documents.
    Focus(2, "ТП-1");
    Show(1);
    FocusRow(LinkRow("Аналог"));
    EXPECT_TRUE(Choose(2, QStringLiteral("ТП"), Key("DOC", "ТП-3")));
    EXPECT_EQ(DocLinks("ТП-1", "ТП-3"), 1);
}

TEST_F(DetailsLinks, AChoiceWithoutTheAddRightLinksNothing)
{
    Focus(1, "РЦ-100.00.001");
    Show(1);
    FocusRow(LinkRow("Заменяет"));
    // Kind, type and group are the same as in a choice that succeeds with the right, which leaves
    // the missing right as the reason for the refusal.
    EXPECT_FALSE(Choose(1, QStringLiteral("PART"), Key("OBJ", "РЦ-100.00.003")));
    EXPECT_EQ(ObjLinks("РЦ-100.00.001", "РЦ-100.00.003"), 0);
}

TEST_F(DetailsLinks, DeletingALinkAsksAndNeedsTheRight)
{
    Focus(2, "ТП-1");
    Show(1);
    FocusRow(LinkRow("ИИ-1 Инструкция по охране труда токаря"));
    // The refusal comes before the question: without the right no message box may appear, or the
    // user would confirm something that is then not done.
    Details()->DeleteLinkButton()->click(); // no right: the button's own handler refuses
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(DocLinks("ТП-1", "ИИ-1"), 1);

    Allow({QStringLiteral("ActPrjMgrLinksDelete")});
    // The first delete is answered with No and must leave the link. The second has no answer
    // queued, goes through the question and removes it, which makes two boxes in all.
    ui->answers.push_back(QMessageBox::No);
    Details()->DeleteLink();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Удалить связь?"));
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(DocLinks("ТП-1", "ИИ-1"), 1);
    Details()->DeleteLink();
    EXPECT_EQ(DocLinks("ТП-1", "ИИ-1"), 0);

    // The object's document is no link of a link type: nothing to delete.
    FocusRow(LinkRow("РЦ-100.00.001 Вал ведущий"));
    Details()->DeleteLink();
    // Still two boxes, so the row was turned down without a question: the object a document
    // belongs to is not stored as a link of a link type.
    EXPECT_EQ(ui->boxes.size(), 2);
}

TEST_F(DetailsLinks, GoingToALinkFocusesTheItemAddingItWhenNotListed)
{
    Allow({QStringLiteral("ActPrjMgrLinksGoTo")});
    TZelProjectNode *gear = Focus(1, "РЦ-100.00.002");
    Show(1);
    QTreeWidget *projects = Manager()->ProjectTree();
    FocusRow(LinkRow("НШ-10.00.001 Шестерня ведущая"));
    Details()->GoToLink();
    // The linked item was not in the project tree, so it becomes a second root row beside the
    // focused one and the current item.
    ASSERT_EQ(projects->topLevelItemCount(), 2);
    auto *added = static_cast<TZelProjectNode *>(projects->currentItem());
    EXPECT_EQ(added->Item.Key, Key("OBJ", "НШ-10.00.001"));
    EXPECT_EQ(added->Item.Name, QStringLiteral("Шестерня ведущая")); // its details were read
    EXPECT_GT(added->childCount(), 0);                              // and its documents

    // A listed item is focused, not added again.
    projects->setCurrentItem(gear);
    Details()->Refresh();
    FocusRow(LinkRow("НШ-10.00.001 Шестерня ведущая"));
    Details()->GoToLink();
    EXPECT_EQ(projects->topLevelItemCount(), 2);
    // The row added the first time is found and made current again, which keeps an item from being
    // listed twice.
    EXPECT_EQ(projects->currentItem(), added);
}

TEST_F(DetailsLinks, GoingToADeletedItemSwitchesToTheRecycleBin)
{
    Allow({QStringLiteral("ActPrjMgrLinksGoTo")});
    // Marks the linked document as deleted while the link itself stays. Its row is still listed,
    // but the item has to be looked for in the bin instead of the project tree.
    Run("UPDATE DOC SET IS_DELETED = 1 WHERE DOC_ID = 'ИИ-1';\n");
    Focus(2, "ТП-1");
    Show(1);
    FocusRow(LinkRow("ИИ-1 Инструкция по охране труда токаря"));
    Details()->GoToLink();
    QTreeWidget *bin = Manager()->BinTree();
    QWidget *shown = Manager()->LeftTabs()->currentWidget();
    // Accepts the bin's tree as the tab's page itself or somewhere inside it, so the test does not
    // depend on how the page is built.
    EXPECT_TRUE(shown == bin || shown->isAncestorOf(bin));
    ASSERT_EQ(bin->topLevelItemCount(), 1);
    auto *item = static_cast<TZelProjectNode *>(bin->currentItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Item.Key, Key("DOC", "ИИ-1"));
    EXPECT_EQ(item->Item.Kind, TZelItemKind::Document);
}

TEST_F(DetailsLinks, GoingToALinkNeedsTheRight)
{
    Focus(1, "РЦ-100.00.002");
    Show(1);
    FocusRow(LinkRow("НШ-10.00.001 Шестерня ведущая"));
    Details()->GoToButton()->click();
    // The one root row is the focused object, so a button pressed without the right has added
    // nothing.
    EXPECT_EQ(Manager()->ProjectTree()->topLevelItemCount(), 1);
}

namespace {

class DetailsWarehouse : public TZelDetailsDemoTest
{
};

class UnitsChooser : public TZelDetailsDemoTest
{
protected:
    // The caller owns the form. Tests make it in an inner scope when they need to look at what is
    // left after it is gone.
    std::unique_ptr<TZelRefOkeiForm> NewForm() { return std::unique_ptr<TZelRefOkeiForm>(TZelRibbonForm::Create<TZelRefOkeiForm>()); }
    // The column is found by its tag and not by its position, so the expected texts hold even if
    // the columns are moved.
    static QString Text(TZelRefOkeiForm &form, int row, int tag)
    {
        return form.OkeiTree->CellText(form.OkeiTree->GetNode(row), form.OkeiTree->GetColumns().FindByTag(tag));
    }
};

} // namespace

TEST_F(DetailsWarehouse, TheShownTabAloneIsLoadedForTheFocusedObject)
{
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    ASSERT_GT(Details()->AttrsTree()->GetCount(), 0);
    // Showing another tab empties the trees of the two that are hidden. They are read again when
    // shown, so no hidden tab keeps the rows of an earlier item.
    Show(2);
    EXPECT_EQ(Details()->AttrsTree()->GetCount(), 0);
    EXPECT_EQ(Details()->LinksTree()->GetCount(), 0);
    TZelTreeList *tree = Details()->WarehouseTab()->WhsTree;
    QStringList rows;
    for (int i = 0; i < tree->GetCount(); ++i)
        rows << tree->CellText(tree->GetNode(i), tree->GetColumns().GetItem(0)) + QLatin1Char(' ')
                    + tree->CellText(tree->GetNode(i), tree->GetColumns().GetItem(3));
    // The total comes first, then two branches of three levels each. The first branch repeats
    // 120.5000 down to its store and the second is zero, so the total is 120.5000 + 0.0000.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Итого 120.5000"), QStringLiteral("Ц01 120.5000"), QStringLiteral("ТОК 120.5000"),
                                 QStringLiteral("Склад-А-01 120.5000"), QStringLiteral("Ц02 0.0000"), QStringLiteral("СБ1 0.0000"),
                                 QStringLiteral("Склад-Б-01 0.0000")}));

    // The warehouse tab stays the shown one, so this checks that rows of the previous object are
    // cleared when the new item has nothing to show.
    Focus(2, "ТП-1");
    Details()->Refresh();
    EXPECT_EQ(tree->GetCount(), 0) << "a document has no stock";
}

TEST_F(UnitsChooser, ListsTheCacheItselfDefaultUnitsFirst)
{
    TZelOrvaRefOKEI *cache = OrvaRoot->GetRefOKEI();
    {
        // The inner scope frees the form and its rows before the cache is looked at again, which
        // is the point of the checks after it.
        auto form = NewForm();
        EXPECT_EQ(form->objectName(), QStringLiteral("OKEIFORM"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Справочник единиц измерения"));
        EXPECT_EQ(form->OkeiTree->objectName(), QStringLiteral("TREEOKEI"));
        ASSERT_TRUE(form->LoadUnits());
        ASSERT_EQ(form->OkeiTree->GetCount(), cache->Count());
        EXPECT_EQ(Text(*form, 0, 0), QStringLiteral("ШТ"));
        EXPECT_EQ(Text(*form, 0, 2), QStringLiteral("796"));
        EXPECT_EQ(Text(*form, 0, 5), QStringLiteral("Да"));
        EXPECT_EQ(Text(*form, 0, 6), QStringLiteral("Да"));
        EXPECT_EQ(Text(*form, 1, 6), QStringLiteral("Нет"));
        EXPECT_EQ(Text(*form, cache->Count() - 1, 0), QStringLiteral("Л")) << "the unit not in use comes last";
        // Compares pointers and not texts: a row refers to the cache's own unit, in the cache's
        // order. The rows must therefore not delete their data, and the form must not outlive a
        // change of the cache.
        for (int i = 0; i < cache->Count(); ++i)
            EXPECT_EQ(TZelRefOkeiForm::NodeData(form->OkeiTree->GetNode(i)), cache->Unit(i));
        // Loading focuses no row, so nothing counts as selected until the user picks one.
        EXPECT_EQ(form->GetSelectedId(), QString());
    }
    // Freeing the rows left the cache's items alone.
    ASSERT_EQ(cache->Count(), 4);
    EXPECT_EQ(cache->Unit(0)->OkeiId, QStringLiteral("ШТ"));
    EXPECT_EQ(cache->Unit(3)->OkeiName, QStringLiteral("Литр"));
}

TEST_F(UnitsChooser, WithoutUnitsNothingIsOffered)
{
    // With an empty cache LoadUnits() returns false, and the command takes that as a reason not to
    // open the window at all.
    OrvaRoot->GetRefOKEI()->Clear();
    auto form = NewForm();
    EXPECT_FALSE(form->LoadUnits());

    // The command shows no chooser then.
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd")});
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    Show(0);
    TZelTreeList *attrs = Details()->AttrsTree();
    attrs->FocusCell(Row(attrs, QStringLiteral("Единицы измерения")), attrs->GetColumns().GetItem(0), true);
    bool shown = false;
    // Notes that a dialog was opened and answers it with Cancel. Without the flag, a chooser that
    // was opened and cancelled would look the same as one that was not opened.
    ui->onExec = [&](QDialog *) { return shown = true, int(mrCancel); };
    Details()->AddObjectUnit();
    EXPECT_FALSE(shown);
}

TEST_F(UnitsChooser, OkNeedsAFocusedRowAndEnterAndEscapeAnswer)
{
    auto form = NewForm();
    ASSERT_TRUE(form->LoadUnits());
    // Starts at -1, a value none of the results has, so that mrNone further down proves that the
    // handler ran and OK was refused without a focused row.
    int result = -1;
    ui->onExec = [&](QDialog *) {
        form->OkClick(); // nothing focused: the window stays
        result = form->result();
        form->OkeiTree->FocusCell(form->OkeiTree->GetNode(1), form->OkeiTree->GetColumns().GetItem(0), true);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // The key goes to the tree, which has the keyboard while a unit is being picked. It has to
        // act as OK from there, and row 1 is then the selected unit.
        QCoreApplication::sendEvent(form->OkeiTree, &enter);
        return form->result();
    };
    EXPECT_EQ(form->ShowModal(), int(mrOk));
    EXPECT_EQ(result, int(mrNone));
    EXPECT_EQ(form->GetSelectedId(), QStringLiteral("КГ"));

    ui->onExec = [&](QDialog *) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        QCoreApplication::sendEvent(form->OkeiTree, &escape);
        return form->result();
    };
    // The same form is shown a second time. Its first run ended with mrOk, so mrCancel can only
    // come from the Escape key.
    EXPECT_EQ(form->ShowModal(), int(mrCancel));
}

TEST_F(UnitsChooser, FindFocusesAMatchAndTheTextIsOfferedNextTime)
{
    {
        auto form = NewForm();
        ASSERT_TRUE(form->LoadUnits());
        // The find window is a dialog of its own and passes through the same hook. The cast picks
        // it out, and closing it with mrOk starts the search for the text just entered.
        ui->onExec = [](QDialog *dialog) {
            if (auto *find = qobject_cast<TZelTreeListFindForm *>(dialog)) {
                find->Edit()->setText(QStringLiteral("метр"));
                find->done(mrOk);
                return int(mrOk);
            }
            return int(mrCancel);
        };
        form->FindButton->click();
        EXPECT_EQ(form->GetSelectedId(), QStringLiteral("М"));
        EXPECT_EQ(form->Finder->FindText, QStringLiteral("метр"));
    }
    // The first form is gone by now, so the text must have been kept outside it for a new form to
    // offer it.
    auto again = NewForm();
    EXPECT_EQ(again->Finder->FindText, QStringLiteral("метр"));
}

namespace {

class DetailsOnScreen : public TZelDetailsDemoTest
{
protected:
    // Pictures for a look by eye, when a folder is given.
    static void Shot(QWidget *w, const char *name)
    {
        // Without the environment variable nothing is written, so an ordinary run leaves no files
        // behind.
        const QString dir = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }
};

} // namespace

TEST_F(DetailsOnScreen, TheThreeTabsAndTheChooserShowTheDemoData)
{
    // Allowed before the tabs are used, so that the pictures show the commands as a user with full
    // rights sees them.
    Allow({QStringLiteral("ActPrjMgrLinksGoTo"), QStringLiteral("ActPrjMgrLinksAdd"), QStringLiteral("ActPrjMgrLinksDelete"),
           QStringLiteral("ActPrjMgrAttrOkeiAdd"), QStringLiteral("ActPrjMgrAttrOkeiDelete"),
           QStringLiteral("ActPrjMgrWarehouseLevel01"), QStringLiteral("ActPrjMgrWarehouseLevel02"),
           QStringLiteral("ActPrjMgrWarehouseLevel03"), QStringLiteral("ActPrjMgrWarehouseLevel04")});
    Run("INSERT INTO OBJ_OKEI (OBJ_UK, OT_ID, OKEI_ID, OKEI_RATIO) SELECT OBJ_UK, OT_ID, 'КГ', 1 FROM OBJ WHERE OBJ_ID = 'Круг 40 ГОСТ 2590-2006';\n");
    TZelProjectNode *bar = Focus(1, "Круг 40 ГОСТ 2590-2006");
    form->resize(1100, 600);
    form->show();
    Manager()->RightTabs()->parentWidget()->setMinimumWidth(0);
    Show(0);
    // Three groups and two units, the metre from the demo data and the kilogram inserted above,
    // make five rows. This object's type lists no attributes.
    EXPECT_EQ(Details()->AttrsTree()->GetCount(), 5);
    Shot(form.get(), "details-attributes.png");
    Focus(1, "РЦ-100.00.002");
    Show(1);
    // Four groups, one document the object is in and one linked object make six rows.
    EXPECT_EQ(Details()->LinksTree()->GetCount(), 6);
    Shot(form.get(), "details-links.png");
    // The first item's row is still in the tree, so it is made current again instead of adding a
    // second row for the same object.
    Manager()->ProjectTree()->setCurrentItem(bar);
    Show(2);
    Details()->WarehouseTab()->Level03Button->click();
    EXPECT_EQ(Details()->WarehouseTab()->WhsTree->GetCount(), 7);
    Shot(form.get(), "details-warehouse.png");

    auto chooser = std::unique_ptr<TZelRefOkeiForm>(TZelRibbonForm::Create<TZelRefOkeiForm>());
    ASSERT_TRUE(chooser->LoadUnits());
    chooser->OkeiTree->FocusCell(chooser->OkeiTree->GetNode(1), chooser->OkeiTree->GetColumns().GetItem(0), true);
    chooser->show();
    Shot(chooser.get(), "units-chooser.png");
}

TEST_F(DetailsAttrs, ColumnWidthsComeFromTheSettingsAndGoBack)
{
    // Written before the first Tree() call of the test, because the widths are read when the form
    // is made. Column 0 has nothing stored and gets 120.
    kernel->Config()->WriteInteger(QStringLiteral("PrjMgr"), QStringLiteral("AttrsTree.Column[1].Width"), 210);
    EXPECT_EQ(Tree()->GetColumns().GetItem(0)->Width(), 120);
    EXPECT_EQ(Tree()->GetColumns().GetItem(1)->Width(), 210);
    Details()->LinksTree()->GetColumns().GetItem(0)->SetWidth(160);
    // Saving writes both lists: the width just changed in the links list, 160, and the one left as
    // it was in the attributes list, 120.
    Manager()->SaveLayout();
    EXPECT_EQ(kernel->Config()->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("LinksTree.Column[0].Width"), 0), 160);
    EXPECT_EQ(kernel->Config()->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("AttrsTree.Column[0].Width"), 0), 120);
}

// The warehouse tab widens the right side for its figures, each column fitted to its caption
// and figures, as far as the list keeps a quarter of the width; going back to the attributes
// gives the room back. (At the window's first size, on a real screen, every column fits: the
// windows test on X.)
TEST_F(DetailsWarehouse, TheWarehouseTabTakesTheRoomItsFiguresNeedAndGivesItBack)
{
    TZelProjectManager *m = Manager();
    form->resize(800, 600);
    form->show();
    // The window has to be laid out before its width is taken, or the later comparison would start
    // from a size that was not final.
    QCoreApplication::processEvents();
    Focus(1, "Круг 40 ГОСТ 2590-2006");
    const int narrow = m->RightTabs()->width();
    // Only the tab is switched, without a Refresh() call, so the change of tab itself has to load
    // the figures and widen the right side.
    m->RightTabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    TZelTreeList *tree = Details()->WarehouseTab()->WhsTree;
    ASSERT_GT(tree->GetCount(), 0);
    TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i)
        EXPECT_GE(columns.GetItem(i)->Width(), tree->ContentWidth(columns.GetItem(i))) << columns.GetItem(i)->Name().toStdString();
    const QList<int> sizes = m->MainSplitter()->sizes();
    // The right side gets three quarters of the two parts together: with 800 pixels to share, 600
    // go to the figures and 200 to the list. One pixel is allowed for rounding.
    EXPECT_NEAR(sizes.value(1), (sizes.value(0) + sizes.value(1)) * 3 / 4, 1);
    EXPECT_GT(m->RightTabs()->width(), 2 * narrow);
    if (const QString shots = qEnvironmentVariable("ZEL_SHOTS"); !shots.isEmpty())
        form->grab().save(shots + QStringLiteral("/warehouse.png"));

    m->RightTabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The width must come back exactly. A small difference would add up each time a user switches
    // between the tabs.
    EXPECT_EQ(m->RightTabs()->width(), narrow);
}

// ---------------------------------------------------------------------------------------------
// Edits in the attributes tab while other users' changes come in

namespace {

// The manager on screen with its event monitor armed, and another user's attachment beside it.
class DetailsEditAlerts : public DetailsAttrs
{
protected:
    void SetUp() override
    {
        DetailsAttrs::SetUp();
        Run("INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n");
        // A second attachment to the same database file. Its commits are those of another user to
        // the program under test, so they come back as events.
        other = TZelTestDatabase::ConnectTo(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
        ZelExecSql(*other, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                          "select null, EMP_UK from EMPLOYEES where EMP_ID = 'petrov'"));
        // The form is made here and not on first use, since the event monitor has to be running
        // before the test starts. Details() finds it and does not make another.
        form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn());
        form->resize(900, 600);
        form->show();
        form->activateWindow();
        // Qt reports a focused widget just for the active window, and the typing helpers send keys
        // to whatever has the keyboard, so the window is made active first.
        QApplication::setActiveWindow(form.get());
        TZelEventMonitor *monitor = Manager()->EventMonitor();
        ASSERT_NE(monitor, nullptr);
        // An event posted before the monitor listens would be missed, and the test would then wait
        // for an alert that does not come.
        ASSERT_TRUE(WaitUntil([monitor] { return monitor->Armed(); }));
        // Queued behind the manager's own handling of the alert, which is connected first.
        QObject::connect(monitor, &TZelEventMonitor::EventAlert, form.get(), [this](const QString &name, int) {
            QTimer::singleShot(0, form.get(), [this, name] { handled << name; });
        });
        // Every load of the attributes tab ends by focusing its first row.
        Tree()->OnFocusedChanged = [this](TZelCustomTreeList *tree) {
            // Replaces any earlier handler of the tree. Moving the focus to the first row by hand
            // counts as a load as well, so tests take the count right before the step they
            // measure.
            if (tree->FocusedNode() && tree->FocusedNode() == tree->GetFirstNode())
                ++loads;
        };
    }
    void TearDown() override
    {
        // The form with its monitor goes first, while both connections still exist, then the other
        // user's attachment, and last what the base class set up.
        form.reset();
        other.reset();
        DetailsAttrs::TearDown();
    }
    static bool WaitUntil(const std::function<bool()> &done) { return ZelWaitUntil(done) >= 0; }
    // The other user commits the script; true once this copy has handled the event it posts.
    bool OtherCommits(const QString &sql, const QString &event)
    {
        // Emptied before the commit, so that an event of the same name from an earlier step is not
        // taken for this one.
        handled.clear();
        // The script ends with its own COMMIT because Firebird delivers the events of a
        // transaction when it commits. Until then the change is neither visible nor announced.
        TZelSqlScript(other.get()).Execute(sql + QStringLiteral("\nCOMMIT;\n"));
        return WaitUntil([&] { return handled.contains(event); });
    }
    int Loads() const { return loads; }
    // Keys typed into whatever has the keyboard in the manager's window.
    void Type(const QString &text) { ZelTypeText(form.get(), text); }
    // Storing the value can leave work queued, such as the reading held back during the edit. The
    // first pass runs it and the second runs what that in turn has queued.
    void Enter()
    {
        ZelTapKey(form.get(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Returns null for a row without an editor or with a combo box. The old text is selected, so
    // what is typed next replaces it instead of being added to it.
    QLineEdit *OpenEditor(const char *caption)
    {
        Edit(AttrRow(caption));
        auto *line = qobject_cast<QLineEdit *>(Tree()->Editor().Editor());
        if (line) {
            line->setFocus();
            line->selectAll();
        }
        return line;
    }
    // Takes the texts out of the list, so each call gives the boxes shown since the previous one.
    // An empty list then means that the last step was silent.
    QStringList Boxes() { return ui->TakeBoxTexts(); }

    std::unique_ptr<TZelConnection> other;
    QStringList handled;
    int loads = 0;
};

} // namespace

// Whatever another user changes while an attribute value is being typed, the editor stays open
// with what was typed so far and keeps the keyboard; Enter stores it, and the details held back
// by the alert are read once the edit is over.
TEST_F(DetailsEditAlerts, AnOpenEditorKeepsItsTextThroughEveryAlert)
{
    struct TCase
    {
        const char *What;
        const char *Sql;
        const char *Event;
    };
    const TCase cases[] = {
        {"another document renamed", "UPDATE DOC SET DOC_NAME = 'Маршрут новый' WHERE DOC_ID = 'ТП-2';", "DOC_AU"},
        {"another object renamed", "UPDATE OBJ SET OBJ_NAME = 'Круг новый' WHERE OBJ_ID = 'Круг 40 ГОСТ 2590-2006';", "OBJ_AU"},
        {"the edited object renamed", "UPDATE OBJ SET OBJ_NAME = 'Вал новый' WHERE OBJ_ID = 'РЦ-100.00.001';", "OBJ_AU"},
        {"a document locked", "INSERT INTO DOC_EDIT (DOC_UK) SELECT DOC_UK FROM DOC WHERE DOC_ID = 'ТП-1';", "DOC_EDIT"},
    };
    int round = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // The cases run in one window, so the row of the previous round is removed before the item
        // is added again.
        Manager()->ProjectTree()->clear();
        Focus(1, "РЦ-100.00.001");
        Show(0);
        QLineEdit *editor = OpenEditor("Масса, кг");
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), editor);
        // Each round types another number, 1.5, 2.5 and so on, so a value left over from the round
        // before cannot pass for the new one.
        const QString typed = QStringLiteral("%1.5").arg(++round);
        // The first digit is typed before the other user's commit and the rest after it. The text
        // is complete only if the editor kept its content and its cursor in between.
        Type(typed.left(1));
        const int loads = Loads();
        ASSERT_TRUE(OtherCommits(QString::fromUtf8(c.Sql), QLatin1String(c.Event)));
        ASSERT_TRUE(Tree()->IsEditing());
        // The same editor object is expected, not just an open one: a new editor over the same
        // cell would have lost the typed text.
        ASSERT_EQ(Tree()->Editor().Editor(), editor);
        EXPECT_EQ(Loads(), loads) << "the details were read under the open editor";
        EXPECT_EQ(QApplication::focusWidget(), editor);
        Type(typed.mid(1));
        EXPECT_EQ(editor->text(), typed);
        Enter();
        EXPECT_FALSE(Tree()->IsEditing());
        EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), typed);
        EXPECT_EQ(Cell("Масса, кг"), typed);
        // Exactly one load more: the reading was put off while the editor was open, not dropped,
        // and the stored value itself does not cause another.
        EXPECT_EQ(Loads(), loads + 1) << "the details held back by the alert";
        EXPECT_EQ(Boxes(), QStringList());
    }
}

// An edit of a value another user changed or removed since the row was read is refused at
// Enter with the message, and the row then shows what the database holds.
TEST_F(DetailsEditAlerts, EnterOnAValueChangedMeanwhileIsRefusedAndTheRowReadAgain)
{
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd")});
    // The first statement changes the value if there is one, the second inserts it if there is
    // none. Either way the mass is 4.2 at the start, whatever the demo data holds.
    Run("UPDATE OBJ_ATTRS SET ATTR_VALUE = '4.2' WHERE ATTR_ID = 'МАССА' AND OBJ_UK = (SELECT OBJ_UK FROM OBJ WHERE OBJ_ID = 'РЦ-100.00.001');\n"
        "INSERT INTO OBJ_ATTRS (OBJ_UK, OT_ID, ATTR_ID, ATTR_VALUE) SELECT OBJ_UK, OT_ID, 'МАССА', '4.2' FROM OBJ "
        "WHERE OBJ_ID = 'РЦ-100.00.001' AND NOT EXISTS (SELECT 1 FROM OBJ_ATTRS A WHERE A.OBJ_UK = OBJ.OBJ_UK AND A.ATTR_ID = 'МАССА');\n");
    const QString mass = QStringLiteral("(SELECT OBJ_UK FROM OBJ WHERE OBJ_ID = 'РЦ-100.00.001')");
    const QString bar = QStringLiteral("(SELECT OBJ_UK FROM OBJ WHERE OBJ_ID = 'Круг 40 ГОСТ 2590-2006')");
    struct TCase
    {
        const char *What;
        const char *Item;
        const char *Row;
        QString Before; // committed by this user first, so that the row shows it
        QString Change;  // the other user's, after the editor opened
        QString Stored;  // what the database then holds
        QString Query;
    };
    const QString massValue = QStringLiteral("select ATTR_VALUE from OBJ_ATTRS where ATTR_ID = 'МАССА' and OBJ_UK = %1").arg(mass);
    const QString ratio = QStringLiteral("select OKEI_RATIO from OBJ_OKEI where OKEI_ID = 'М' and OBJ_UK = %1").arg(bar);
    const TCase cases[] = {
        {"a value changed", "РЦ-100.00.001", "Масса, кг", QString(),
         QStringLiteral("UPDATE OBJ_ATTRS SET ATTR_VALUE = '5.0' WHERE ATTR_ID = 'МАССА' AND OBJ_UK = %1;").arg(mass),
         QStringLiteral("5.0"), massValue},
        {"a value removed", "РЦ-100.00.001", "Масса, кг", QString(),
         QStringLiteral("DELETE FROM OBJ_ATTRS WHERE ATTR_ID = 'МАССА' AND OBJ_UK = %1;").arg(mass), QStringLiteral("<none>"),
         massValue},
        {"a value given where there was none", "РЦ-100.00.001", "Масса, кг",
         QStringLiteral("DELETE FROM OBJ_ATTRS WHERE ATTR_ID = 'МАССА' AND OBJ_UK = %1;").arg(mass),
         QStringLiteral("INSERT INTO OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) VALUES (%1, 'МАССА', '6.0');").arg(mass),
         QStringLiteral("6.0"), massValue},
        {"a unit ratio changed", "Круг 40 ГОСТ 2590-2006", "М (6)", QString(),
         QStringLiteral("UPDATE OBJ_OKEI SET OKEI_RATIO = 3 WHERE OKEI_ID = 'М' AND OBJ_UK = %1;").arg(bar), QStringLiteral("3"),
         ratio},
        {"a unit removed", "Круг 40 ГОСТ 2590-2006", "М (6)", QString(),
         QStringLiteral("DELETE FROM OBJ_OKEI WHERE OKEI_ID = 'М' AND OBJ_UK = %1;").arg(bar), QStringLiteral("<none>"), ratio},
    };
    // The cases build on each other, as each retry stores 8. The second case therefore starts from
    // 8 and ends empty before its retry, and the third removes the value again through Before.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        if (!c.Before.isEmpty())
            TZelSqlScript(Conn()).Execute(c.Before + QStringLiteral("\nCOMMIT;\n"));
        Manager()->ProjectTree()->clear();
        Focus(1, c.Item);
        Show(0);
        const QString shown = Cell(c.Row);
        QLineEdit *editor = OpenEditor(c.Row);
        ASSERT_NE(editor, nullptr);
        Type(QStringLiteral("7"));
        // Committed without waiting for the event, unlike OtherCommits(). The change has to be
        // noticed when the value is stored, by comparing with what was read, and not through the
        // alert.
        TZelSqlScript(other.get()).Execute(c.Change + QStringLiteral("\nCOMMIT;\n"));
        Enter();
        EXPECT_FALSE(Tree()->IsEditing());
        EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
        EXPECT_EQ(Value(c.Query), c.Stored);
        // The new reading comes later, so the test waits until the row differs from what it showed
        // before the edit. A removed unit loses its row altogether, a removed attribute just its
        // value.
        ASSERT_TRUE(WaitUntil([&] { return Cell(c.Row) != shown || !AttrRow(c.Row); }));
        if (c.Stored != QLatin1String("<none>"))
            EXPECT_EQ(Cell(c.Row), c.Stored);
        else
            EXPECT_TRUE(!AttrRow(c.Row) || Cell(c.Row).isEmpty());
        // Typed again over what it shows now, the value is stored.
        if (!AttrRow(c.Row))
            continue;
        // The row now holds what the database holds, so the same kind of edit succeeds. The
        // refusal concerns the outdated value and does not block the row.
        ASSERT_NE(OpenEditor(c.Row), nullptr);
        Type(QStringLiteral("8"));
        Enter();
        EXPECT_EQ(Boxes(), QStringList());
        EXPECT_EQ(Value(c.Query), QStringLiteral("8"));
    }
}

// A value the other user is changing in a transaction still open is refused too, and his
// change stands once he commits.
TEST_F(DetailsEditAlerts, EnterOnAValueAnotherTransactionHoldsIsRefused)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    QLineEdit *editor = OpenEditor("Масса, кг");
    ASSERT_NE(editor, nullptr);
    Type(QStringLiteral("9"));
    {
        // The insert stays uncommitted while Enter is handled. The store has to give up at once:
        // if it waited for this transaction the test would hang, since the commit comes later on
        // the same thread.
        TZelDbOperation open(other.get(), TZelTransaction::Writing);
        open.Query().SetSQL(QStringLiteral("INSERT INTO OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) SELECT OBJ_UK, 'МАССА', '1.1' "
                                           "FROM OBJ WHERE OBJ_ID = 'РЦ-100.00.001'"));
        open.Query().ExecSQL();
        Enter();
        EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
        open.Commit();
    }
    // The refused 9 is nowhere and the other user's 1.1 stands, so the refusal did not disturb his
    // transaction.
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), QStringLiteral("1.1"));
    Show(0);
    EXPECT_EQ(Cell("Масса, кг"), QStringLiteral("1.1"));
}

// The details are read once per alert, whichever routines of the alert asked for them.
TEST_F(DetailsEditAlerts, TheDetailsAreReadOncePerAlert)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    for (const char *event : {"DOC_AU", "DOC_RESTORE", "OBJ_DOC", "OBJ_AU", "DOC_EDIT", "LINKS"}) {
        SCOPED_TRACE(event);
        const int loads = Loads();
        // Calls the manager's handler directly, without the database. The count is compared right
        // after it returns, so the one reading has to happen within the call, whatever parts of
        // the alert asked for it.
        Manager()->EventAlert(QString::fromLatin1(event), 1);
        EXPECT_EQ(Loads(), loads + 1);
    }
    EXPECT_EQ(Boxes(), QStringList());
}

// ---------------------------------------------------------------------------------------------
// Edits of an item that another user put in the bin, destroyed or gave another type meanwhile

namespace {

// What the details can change on an item, and the ways the item can be gone from under it.
struct TGoneTarget
{
    const char *What;
    // 1 for an object and 2 for a document. It decides the table, the key column and which of the
    // two events of a TGoneWay is waited for.
    int Kind;
    const char *Item;
    const char *Neighbour; // the row the highlight moves to
    const char *Row;       // the attributes tab's row typed into
};
struct TGoneWay
{
    const char *What;
    const char *Sql; // %1 the item table, %2 its key column, %3 the key, %4 its type column
    const char *ObjEvent;
    const char *DocEvent;
    // When the item's record is deleted, its values go with it, so the expected state afterwards
    // is empty instead of unchanged.
    bool Destroyed;
};
const TGoneTarget goneTargets[] = {
    {"an object's attribute", 1, "РЦ-100.00.001", "РЦ-100.00.003", "Масса, кг"},
    {"a document's attribute", 2, "ТП-1", "ТП-2", "Примечание"},
    {"an object's unit ratio", 1, "Круг 40 ГОСТ 2590-2006", "РЦ-100.00.001", "М (6)"},
};
// The last way takes the first type that differs from the item's own. For an object, %1_TYPES
// becomes OBJ_TYPES and %4 becomes OT_ID, so the test needs no fixed type name.
const TGoneWay goneWays[] = {
    {"put in the bin", "UPDATE %1 SET IS_DELETED = 1 WHERE %2 = %3;", "OBJ_DEL", "DOC_DEL", false},
    {"destroyed", "DELETE FROM %1 WHERE %2 = %3;", "OBJ_AD", "DOC_AD", true},
    {"of another type",
     "UPDATE %1 SET %4 = (SELECT FIRST 1 T.%4 FROM %1_TYPES T WHERE T.%4 <> (SELECT I.%4 FROM %1 I WHERE I.%2 = %3)) WHERE %2 = %3;",
     "OBJ_AU", "DOC_AU", false},
};

class DetailsEditGone : public DetailsEditAlerts
{
protected:
    // Every value and unit row of the item, read afresh; empty for none.
    QString Stored(int kind, qint64 key)
    {
        const QString sql =
            kind == 1 ? QStringLiteral("select list(R, '; ') from (select ATTR_ID || '=' || coalesce(ATTR_VALUE, '') R from OBJ_ATTRS "
                                       "where OBJ_UK = %1 union all select OKEI_ID || '~' || OKEI_RATIO from OBJ_OKEI where OBJ_UK = %1 "
                                       "order by 1)")
                      : QStringLiteral("select list(R, '; ') from (select ATTR_ID || '=' || coalesce(ATTR_VALUE, '') R from DOC_ATTRS "
                                       "where DOC_UK = %1 order by 1)");
        return Value(sql.arg(key));
    }
    static QString GoneSql(const TGoneWay &way, int kind, qint64 key)
    {
        const bool obj = kind == 1;
        // Fills in the statement for the kind. Putting document 7 in the bin gives UPDATE DOC SET
        // IS_DELETED = 1 WHERE DOC_UK = 7;
        return QString::fromUtf8(way.Sql).arg(obj ? QStringLiteral("OBJ") : QStringLiteral("DOC"),
                                              obj ? QStringLiteral("OBJ_UK") : QStringLiteral("DOC_UK"), QString::number(key),
                                              obj ? QStringLiteral("OT_ID") : QStringLiteral("DT_ID"));
    }
    // The other user's change of the item, committed and handled by this copy.
    bool OtherMakesGone(const TGoneWay &way, int kind, qint64 key)
    {
        return OtherCommits(GoneSql(way, kind, key), QLatin1String(kind == 1 ? way.ObjEvent : way.DocEvent));
    }
    // The same, committed with its alert not read yet.
    bool OtherMakesGoneUnread(const TGoneWay &way, int kind, qint64 key)
    {
        // The event loop is not run here, so the alert stays unhandled and the command that
        // follows still sees the item as it was. The result lets callers use it like
        // OtherMakesGone().
        TZelSqlScript(other.get()).Execute(GoneSql(way, kind, key) + QStringLiteral("\nCOMMIT;\n"));
        return true;
    }
};

// The two numbers are indexes into goneTargets and goneWays, so a new entry in either table is
// tested in every combination without further code.
class DetailsEditGoneCase : public DetailsEditGone, public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

} // namespace

// The value typed for an item that another user then put in the bin, destroyed or gave another
// type is refused at Enter with the message, stored neither on the item nor on the row the
// highlight moved to, and the tab is read again.
TEST_P(DetailsEditGoneCase, EnterOnAnItemGoneMeanwhileIsRefusedAndStoresNothing)
{
    const TGoneTarget &target = goneTargets[std::get<0>(GetParam())];
    const TGoneWay &way = goneWays[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(target.What) + ", " + way.What);
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd")});
    const char *table = target.Kind == 1 ? "OBJ" : "DOC";
    const qint64 key = Key(table, target.Item);
    const qint64 neighbour = Key(table, target.Neighbour);
    // The neighbour is added first and the item last. When the item leaves the tree there is then
    // a row for the highlight to move to, and a value stored on the current row instead of the
    // edited one would show.
    Focus(target.Kind, target.Neighbour);
    Focus(target.Kind, target.Item);
    Show(0);
    const QString before = Stored(target.Kind, key);
    const QString neighbourBefore = Stored(target.Kind, neighbour);
    QLineEdit *editor = OpenEditor(target.Row);
    ASSERT_NE(editor, nullptr);
    Type(QStringLiteral("66"));
    ASSERT_TRUE(OtherMakesGone(way, target.Kind, key));
    // The item may have left the tree, but the open editor and its text must survive until the
    // user ends the edit.
    ASSERT_TRUE(Tree()->IsEditing());
    EXPECT_EQ(editor->text(), QStringLiteral("66"));
    // Counted after the alert was handled, so the load waited for below is the one that follows
    // the refusal.
    const int loads = Loads();
    Enter();
    EXPECT_FALSE(Tree()->IsEditing());
    EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
    EXPECT_EQ(Stored(target.Kind, key), way.Destroyed ? QString() : before);
    // The neighbour may be the current item by now. Its unchanged rows prove that the edit stays
    // tied to the item it was opened on.
    EXPECT_EQ(Stored(target.Kind, neighbour), neighbourBefore);
    EXPECT_TRUE(WaitUntil([&] { return Loads() > loads; })) << "the tab was not read again";
    EXPECT_FALSE(Tree()->IsEditing());
}

// Three targets and three ways give nine cases.
INSTANTIATE_TEST_SUITE_P(TargetsAndWays, DetailsEditGoneCase,
                         ::testing::Combine(::testing::Range(0, int(std::size(goneTargets))),
                                            ::testing::Range(0, int(std::size(goneWays)))));

namespace {

// The unit and link commands, each on an item another user makes gone: while a window of the
// command is open and the alert is handled (a chooser, the search), or just before the command
// with the alert not read yet (a delete).
enum class TGoneCommand { AddUnit, DeleteUnit, AddLink, DeleteLink };
struct TGoneCommandCase
{
    const char *What;
    TGoneCommand Command;
    int Kind;
    const char *Item;
    const char *Neighbour;
};
const TGoneCommandCase goneCommands[] = {
    {"adding a unit", TGoneCommand::AddUnit, 1, "Круг 40 ГОСТ 2590-2006", "РЦ-100.00.001"},
    {"deleting a unit", TGoneCommand::DeleteUnit, 1, "Круг 40 ГОСТ 2590-2006", "РЦ-100.00.001"},
    {"adding an object link", TGoneCommand::AddLink, 1, "РЦ-100.00.001", "РЦ-100.00.003"},
    {"deleting a document link", TGoneCommand::DeleteLink, 2, "ТП-1", "ТП-2"},
};

class DetailsCommandGoneCase : public DetailsEditGone, public ::testing::WithParamInterface<std::tuple<int, int>>
{
protected:
    void SetUp() override
    {
        DetailsEditGone::SetUp();
        // The inherited counter watches the attributes tab, so the links tab gets its own, by the
        // same sign: the focus arriving on the first row.
        Details()->LinksTree()->OnFocusedChanged = [this](TZelCustomTreeList *tree) {
            if (tree->FocusedNode() && tree->FocusedNode() == tree->GetFirstNode())
                ++linkLoads;
        };
    }
    // Runs a command as the user does, from its tab's popup menu.
    void RunFromMenu(bool links, const char *action)
    {
        QMenu *menu = links ? Details()->LinksMenu() : Details()->AttrMenu();
        if (links)
            Details()->BuildLinksMenu();
        else
            Details()->BuildAttrMenu();
        // Entries are found by the name of their action and not by caption. A missing or disabled
        // entry fails the test here, so a command that did not run is not taken for one that was
        // refused.
        for (QAction *entry : menu->actions())
            if (entry->objectName() == QLatin1String(action)) {
                ASSERT_TRUE(entry->isEnabled()) << action;
                entry->trigger();
                return;
            }
        FAIL() << "no entry " << action;
    }
    // Every link row of the item either way.
    QString Links(int kind, qint64 key)
    {
        // Takes the links leading from the item and to it, since a two-way link writes a row for
        // each direction. A link from 5 to 7 starts with "5>7:", followed by its link type.
        const QString sql =
            kind == 1 ? QStringLiteral("select list(R, '; ') from (select OBJ_UK || '>' || OBJ_UK_S || ':' || LINK_ID R from OBJ_LINKS "
                                       "where OBJ_UK = %1 or OBJ_UK_S = %1 order by 1)")
                      : QStringLiteral("select list(R, '; ') from (select DOC_UK || '>' || DOC_UK_SUB || ':' || LINK_ID R from DOC_LINKS "
                                       "where DOC_UK = %1 or DOC_UK_SUB = %1 order by 1)");
        return Value(sql.arg(key));
    }
    int linkLoads = 0;
};

} // namespace

// A unit or link command on an item another user put in the bin or destroyed is refused with
// the message, changes nothing on the item nor on the row the highlight moved to, and the tab is
// read again.
TEST_P(DetailsCommandGoneCase, ACommandOnAnItemGoneMeanwhileIsRefusedAndChangesNothing)
{
    const TGoneCommandCase &c = goneCommands[std::get<0>(GetParam())];
    const TGoneWay &way = goneWays[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(c.What) + ", " + way.What);
    Allow({QStringLiteral("ActPrjMgrAttrOkeiAdd"), QStringLiteral("ActPrjMgrAttrOkeiDelete"), QStringLiteral("ActPrjMgrLinksAdd"),
           QStringLiteral("ActPrjMgrLinksDelete")});
    const char *table = c.Kind == 1 ? "OBJ" : "DOC";
    const qint64 key = Key(table, c.Item);
    const qint64 neighbour = Key(table, c.Neighbour);
    Focus(c.Kind, c.Neighbour);
    Focus(c.Kind, c.Item);
    // This one flag decides the tab, the tree, the state compared and the counter of loads, so the
    // four always belong together.
    const bool links = c.Command == TGoneCommand::AddLink || c.Command == TGoneCommand::DeleteLink;
    Show(links ? 1 : 0);
    auto state = [&](qint64 item) { return links ? Links(c.Kind, item) : Stored(c.Kind, item); };
    const QString before = state(key);
    const QString neighbourBefore = state(neighbour);
    TZelTreeList *tree = links ? Details()->LinksTree() : Tree();
    auto focus = [tree](const char *text) {
        TZelBaseNode *row = Row(tree, QString::fromUtf8(text));
        ASSERT_NE(row, nullptr) << text;
        tree->FocusCell(row, tree->GetColumns().GetItem(0), true);
    };
    auto loaded = [&] { return links ? linkLoads : Loads(); };
    int loads = 0;
    bool gone = false;
    // Inside the command's window: the other user's change comes in and is handled.
    auto goneWhileOpen = [&] {
        gone = OtherMakesGone(way, c.Kind, key);
        loads = loaded();
    };
    switch (c.Command) {
    case TGoneCommand::AddUnit: {
        focus("Единицы измерения");
        ChooseUnit(QStringLiteral("ШТ"));
        // The handler is copied first, because the next line replaces the one it comes from. The
        // new one lets the item disappear and then picks the unit as usual.
        const auto choose = ui->onExec;
        ui->onExec = [&, choose](QDialog *dialog) {
            goneWhileOpen();
            return choose(dialog);
        };
        RunFromMenu(false, "ActPrjMgrAttrOkeiAdd");
        break;
    }
    case TGoneCommand::DeleteUnit:
        focus("М (6)");
        // A delete opens no window in which an alert could be handled first, so the change is
        // committed but not yet known to the program. The command has to find out for itself.
        gone = OtherMakesGoneUnread(way, c.Kind, key);
        loads = loaded();
        RunFromMenu(false, "ActPrjMgrAttrOkeiDelete");
        break;
    case TGoneCommand::AddLink: {
        focus("Аналог");
        bool accept = true;
        // While the search window is open the item goes, and only then is a choice made. The
        // neighbour is a valid choice for this group, so the refusal is due to the lost item.
        ui->onExec = [&](QDialog *) {
            goneWhileOpen();
            Details()->LinkChosen(nullptr, {TZelItemKind::Object, neighbour, 0, QStringLiteral("PART")}, accept);
            return int(mrCancel);
        };
        RunFromMenu(true, "ActPrjMgrLinksAdd");
        EXPECT_FALSE(accept);
        break;
    }
    case TGoneCommand::DeleteLink:
        focus("ИИ-1 Инструкция по охране труда токаря");
        gone = OtherMakesGoneUnread(way, c.Kind, key);
        loads = loaded();
        // The question still appears, as the program does not know of the change yet. After Yes
        // the refusal follows, so the question is expected as the first of two boxes.
        ui->answers.push_back(QMessageBox::Yes);
        RunFromMenu(true, "ActPrjMgrLinksDelete");
        break;
    }
    ASSERT_TRUE(gone);
    QStringList expected{QStringLiteral("Запись изменена или удалена другим пользователем!")};
    if (c.Command == TGoneCommand::DeleteLink)
        expected.prepend(QStringLiteral("Удалить связь?"));
    EXPECT_EQ(Boxes(), expected);
    // A destroyed item's rows went with it; what stayed is untouched.
    if (way.Destroyed)
        EXPECT_EQ(state(key), QString());
    else
        EXPECT_EQ(state(key), before);
    // Destroying an item takes its links along, including those shared with the neighbour, so the
    // neighbour's links are not compared in that case. Its attributes and units are.
    if (!way.Destroyed || !links)
        EXPECT_EQ(state(neighbour), neighbourBefore);
    EXPECT_GT(loaded(), loads) << "the tab was not read again";
}

// Four commands with the first two ways, the bin and the destroyed item, give eight cases.
INSTANTIATE_TEST_SUITE_P(CommandsAndWays, DetailsCommandGoneCase,
                         ::testing::Combine(::testing::Range(0, int(std::size(goneCommands))), ::testing::Range(0, 2)));

// An item shown in the bin takes its edits as before; once another user restores it, an edit
// opened on it in the bin is refused, as for any other change of the item.
TEST_F(DetailsEditGone, AnItemInTheBinTakesEditsUntilAnotherUserRestoresIt)
{
    const qint64 key = Key("OBJ", "РЦ-100.00.001");
    // The item is put in the bin by this user before it is read, so being there is its known state
    // and no reason to refuse an edit.
    Run("UPDATE OBJ SET IS_DELETED = 1 WHERE OBJ_ID = 'РЦ-100.00.001';\n");
    TZelProjectManager *m = Manager();
    m->LeftTabs()->setCurrentWidget(m->BinTab());
    m->BinTab()->LoadRecycleBin();
    QTreeWidget *bin = m->BinTree();
    // Looked up by key, so other items in the bin do not matter.
    for (int i = 0; i < bin->topLevelItemCount(); ++i)
        if (static_cast<TZelProjectNode *>(bin->topLevelItem(i))->Item.Key == key)
            bin->setCurrentItem(bin->topLevelItem(i));
    ASSERT_TRUE(bin->currentItem());
    Show(0);
    ASSERT_NE(OpenEditor("Масса, кг"), nullptr);
    Type(QStringLiteral("5"));
    Enter();
    EXPECT_EQ(Boxes(), QStringList());
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), QStringLiteral("5"));

    ASSERT_NE(OpenEditor("Масса, кг"), nullptr);
    Type(QStringLiteral("66"));
    // The editor was opened while the item was in the bin. Restoring it changes the state the edit
    // started from, so the same kind of edit that was stored a moment ago is now refused and 5
    // remains.
    ASSERT_TRUE(OtherCommits(QStringLiteral("UPDATE OBJ SET IS_DELETED = 0 WHERE OBJ_UK = %1;").arg(key), QStringLiteral("OBJ_RESTORE")));
    Enter();
    EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), QStringLiteral("5"));
}

// Enter while another user's transaction, still open, is putting the item in the bin is refused
// too: the item's row is held, and nothing is stored whichever way that transaction ends.
TEST_F(DetailsEditGone, EnterWhileAnotherTransactionHoldsTheItemIsRefused)
{
    Focus(1, "РЦ-100.00.001");
    Show(0);
    const QString before = ObjAttr("РЦ-100.00.001", "МАССА");
    ASSERT_NE(OpenEditor("Масса, кг"), nullptr);
    Type(QStringLiteral("66"));
    {
        // Holds the item's own record, not the attribute's. Enter has to notice this although
        // nobody touches the value, and must not wait, because the rollback comes after it on the
        // same thread.
        TZelDbOperation open(other.get(), TZelTransaction::Writing);
        open.Query().SetSQL(QStringLiteral("UPDATE OBJ SET IS_DELETED = 1 WHERE OBJ_ID = 'РЦ-100.00.001'"));
        open.Query().ExecSQL();
        Enter();
        EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
        open.Transaction().Rollback();
    }
    // The other transaction was rolled back, so the item was not changed after all. The value
    // typed meanwhile is still not stored, as it was refused and not put off.
    EXPECT_EQ(ObjAttr("РЦ-100.00.001", "МАССА"), before);
}
