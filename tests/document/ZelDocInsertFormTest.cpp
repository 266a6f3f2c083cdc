// The insert dialog: the plan it shows for a pair of documents, its tick rules, its options and
// the insertion it leads to.
#include "ZelDocFixture.h"

#include "document/ZelDoc.h"
#include "document/ZelDocInsertForm.h"
#include "foundation/ZelTrees.h"
#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Body section names that the blanks filled by FillDocBlank must contain: SetUp looks them up and
// uses the results without a null check. AddRecord gets the same names, so blank and records stay
// in step.
const QString op = QStringLiteral("Op");
const QString master = QStringLiteral("Master");
const QString note = QStringLiteral("Note");

// The source has Op, Master + Ext, Note, Op; the target's blank (the same ID in other letters)
// lacks Note and has Op's Text not editable.
class DocInsertForm : public ::testing::Test
{
protected:
    // The document's record indexes differ from the plan's rows. Adding Master also brings its Ext
    // record, so source holds Op 0, Master 1, Ext 2, Note 3, Op 4, while the dialog folds Ext into
    // Master and has rows Op 0, Master 1, Note 2, Op 3.
    void SetUp() override
    {
        FillDocBlank(sourceBlank);
        FillDocBlank(targetBlank, QStringLiteral("doc"));
        {
            // The inner braces end the update scope before the blank is assigned to a document, so
            // both edits are finished by then.
            TZelUpdateScope batch(targetBlank);
            targetBlank.Sections().Delete(targetBlank.Sections().FindBodyByName(note)->Index());
            targetBlank.Sections().FindBodyByName(op)->Fields().FindByName(QStringLiteral("Text"))->SetEditable(false);
        }
        sourceBlank.Sections().FindBodyByName(op)->Fields().FindByName(QStringLiteral("Num"))->SetHint(
            QStringLiteral("Номер"));
        sourceBlank.Sections().FindBodyByName(op)->SetCaption(QStringLiteral("Операция"));
        source.AssignBlank(&sourceBlank);
        target.AssignBlank(&targetBlank);
        for (const QString &s : {op, master, note, op})
            source.AddRecord(s);
        set(0, "Num", "1");
        set(0, "Text", "первая\r\nвторая");
        set(1, "Name", "M");
        set(2, "More", "E");
        set(4, "Num", "4");
    }
    // Takes a document record index, not a plan row: the extension's More is set on record 2 and
    // the last Op's Num on record 4. Values go through UTF-8 because some are Cyrillic.
    void set(int record, const char *field, const char *text)
    {
        source.ReflowField(source.FindField(source.Records()[record], QString::fromLatin1(field)),
                           QString::fromUtf8(text));
    }
    TZelTLCheckType checkType(TZelBaseNode *node)
    {
        // Starts at ctNone, so a handler that leaves the argument untouched reads as a row without
        // a box.
        TZelTLCheckType type = ctNone;
        TZelTreeList *tree = form.RecordTree();
        tree->OnGetCheckType(tree, node, tree->GetColumns().GetItem(0), type);
        return type;
    }
    // Calls the tree's handler directly, as a click on the box would, so the tick rules run
    // without a shown window or mouse events.
    void tick(TZelTreeList *tree, TZelBaseNode *node, bool checked)
    {
        tree->OnSetCheckState(tree, node, tree->GetColumns().GetItem(0), checked);
    }
    bool ticked(TZelTreeList *tree, TZelBaseNode *node)
    {
        bool checked = false;
        tree->OnGetCheckState(tree, node, tree->GetColumns().GetItem(0), checked);
        return checked;
    }
    // Runs the draw handler on a throwaway image and reads back what it left in the painter. Font
    // and pen are set to known values first, so a difference comes from the handler. The image is
    // declared before the painter because it must outlive it.
    QFont drawFont(TZelBaseNode *node, QColor *pen = nullptr)
    {
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter canvas(&image);
        canvas.setFont(QFont());
        canvas.setPen(Qt::black);
        TZelTLCellParam param;
        TZelTreeList *tree = form.RecordTree();
        tree->OnBeforeCellDraw(tree, node, tree->GetColumns().GetItem(1), &canvas, param);
        if (pen)
            *pen = canvas.pen().color();
        return canvas.font();
    }

    // Members are destroyed in reverse order: the form goes first, then the documents whose
    // pointers it was given, then the blanks assigned to those documents, and the environment
    // last.
    TZelDocTestEnv env;
    TZelBlank sourceBlank;
    TZelBlank targetBlank;
    TZelDocCore source;
    TZelDocCore target;
    TZelDocInsertForm form;
};

} // namespace

TEST_F(DocInsertForm, TheTreeShowsEveryRecordWithItsEditableFields)
{
    // A scheme passed for blanks whose IDs differ only in letter case is not used.
    TZelBlankTransforms schemes;
    auto *scheme = new TZelBlankTransformScheme(&schemes);
    ASSERT_TRUE(form.Fill(&source, &target, scheme));
    // A missing source is refused. The dialog is then filled again, and nodes are fetched after
    // that last Fill so that none comes from an earlier tree.
    EXPECT_FALSE(form.Fill(nullptr, &target, nullptr));
    ASSERT_TRUE(form.Fill(&source, &target, scheme));
    TZelTreeList *tree = form.RecordTree();
    // Op, Master (with Ext's field under it), Note, Op.
    ASSERT_EQ(tree->GetFirstNode()->GetChildCount(), 2);
    // Field numbers run on through the extension: Name is field 0 and More is field 1 of row 1,
    // although More lives in a separate record of the document.
    EXPECT_EQ(form.RecordNode(1)->GetChildCount(), 2) << "Name and the extension's More";
    EXPECT_EQ(form.RecordNode(2)->GetChildCount(), 0) << "no counterpart, no fields";
    // Five source records give four rows, so row 3 is the last one and asking for row 4 yields
    // null.
    EXPECT_EQ(form.RecordNode(4), nullptr);
    EXPECT_TRUE(form.RecordNode(3));

    struct Case
    {
        const char *name;
        TZelBaseNode *node;
        TZelTLCheckType check;
        QString type;
        QString value;
    };
    // Columns 1 and 2 are compared as text. Op's row joins its field values with " || ", so Num
    // "1" and the two-line Text give "1 || первая", then "вторая", each line closed by a break. A
    // field without a hint has an empty type, and QString() equals any empty string.
    const Case cases[] = {
        {"record", form.RecordNode(0), ctCheckBox, QStringLiteral("Операция"),
         QStringLiteral("1 || первая\r\nвторая\r\n")},
        {"field", form.FieldNode(0, 0), ctCheckBox, QStringLiteral("Номер"), QStringLiteral("1")},
        {"field not editable in the target", form.FieldNode(0, 1), ctNone, QString(),
         QStringLiteral("первая\r\nвторая\r\n")},
        {"record without counterpart", form.RecordNode(2), ctNone, sourceBlank.Sections().FindBodyByName(note)->Caption(),
         QString()},
        {"extension's field", form.FieldNode(1, 1), ctCheckBox, QString(), QStringLiteral("E")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.node);
        EXPECT_EQ(checkType(c.node), c.check);
        EXPECT_EQ(form.RecordCellText(c.node, 1), c.type);
        EXPECT_EQ(form.RecordCellText(c.node, 2), c.value);
    }
    form.RecordNode(0)->SetExpanded(true);
    EXPECT_EQ(form.RecordCellText(form.RecordNode(0), 2), QString()) << "an expanded record shows its fields";

    QColor pen;
    // Note has no section in the target blank, so its row is drawn grey and italic. Bold follows
    // the tick, hence the same row is drawn before and after ticking.
    EXPECT_TRUE(drawFont(form.RecordNode(2), &pen).italic());
    EXPECT_EQ(pen, QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(drawFont(form.RecordNode(0)).bold());
    tick(tree, form.RecordNode(0), true);
    EXPECT_TRUE(drawFont(form.RecordNode(0)).bold());
}

TEST_F(DocInsertForm, TicksPassBetweenRecordsAndFields)
{
    form.Fill(&source, &target, nullptr);
    TZelTreeList *tree = form.RecordTree();
    struct Step
    {
        TZelBaseNode *node;
        bool checked;
        bool record, name, more;
    };
    // Master with its fields Name and More.
    const Step steps[] = {
        {form.FieldNode(1, 0), true, true, true, false},   // a field ticks its record
        {form.FieldNode(1, 0), false, true, false, false}, // unticking it leaves the record
        {form.RecordNode(1), true, true, true, true},      // a record passes its tick down
        {form.RecordNode(1), false, false, false, false},
    };
    for (const Step &s : steps) {
        tick(tree, s.node, s.checked);
        EXPECT_EQ(ticked(tree, form.RecordNode(1)), s.record);
        EXPECT_EQ(ticked(tree, form.FieldNode(1, 0)), s.name);
        EXPECT_EQ(ticked(tree, form.FieldNode(1, 1)), s.more);
    }

    form.CheckAll();
    // Row 2 is left out because Note has no counterpart in the target.
    for (int r : {0, 1, 3})
        EXPECT_TRUE(form.Plan()->Records[r].Checked) << r;
    EXPECT_TRUE(form.Plan()->Records[3].Fields[0].Checked);
    form.UncheckAll();
    EXPECT_FALSE(form.Plan()->Records[0].Checked);
    EXPECT_FALSE(form.Plan()->Records[1].Fields[1].Checked);

    // The template is the focused field's record: the other Op takes its ticks field by field.
    tick(tree, form.FieldNode(0, 0), true);
    // CheckByTemplate takes its template from the focused node, so focus must be set first. Row 0
    // has Num ticked and Text not, and row 3 ends up the same. The UncheckAll above makes sure
    // these ticks come from the template.
    tree->SetFocusedNode(form.FieldNode(0, 0));
    form.CheckByTemplate();
    EXPECT_TRUE(form.Plan()->Records[3].Checked);
    EXPECT_TRUE(form.Plan()->Records[3].Fields[0].Checked);
    EXPECT_FALSE(form.Plan()->Records[3].Fields[1].Checked);
    EXPECT_FALSE(form.Plan()->Records[1].Checked) << "another section keeps its ticks";
    EXPECT_EQ(form.RecordMenu()->actions().size(), 3);
    EXPECT_EQ(form.RecordMenu()->actions()[1]->text(), QStringLiteral("Выделить по шаблону"));
}

TEST_F(DocInsertForm, OptionsKeepOnePositionAtMost)
{
    form.Fill(&source, &target, nullptr);
    TZelTreeList *options = form.OptionTree();
    // Position 4 is the default after Fill. Option rows 1 to 4 are positions and share one value,
    // so ticking row 2 takes the tick from row 4; unticking the current one leaves 0.
    EXPECT_EQ(form.InsertPosition(), 4);
    EXPECT_FALSE(form.CopyHeader());
    EXPECT_FALSE(form.CopyFooter());
    EXPECT_TRUE(form.CopyFont());
    tick(options, form.OptionNode(2), true);
    EXPECT_EQ(form.InsertPosition(), 2);
    EXPECT_FALSE(ticked(options, form.OptionNode(4)));
    tick(options, form.OptionNode(2), false);
    EXPECT_EQ(form.InsertPosition(), 0) << "no position ticked";
    // Rows from 5 on are independent check boxes: ticking 5 and unticking 7 change the header and
    // font options without touching each other.
    tick(options, form.OptionNode(5), true);
    tick(options, form.OptionNode(7), false);
    EXPECT_TRUE(form.CopyHeader());
    EXPECT_FALSE(form.CopyFont());
    TZelTLCheckType type = ctNone;
    options->OnGetCheckType(options, form.OptionNode(0), nullptr, type);
    EXPECT_EQ(type, ctNone) << "groups have no box";
    options->OnGetCheckType(options, form.OptionNode(1), nullptr, type);
    EXPECT_EQ(type, ctRadioButton);
    options->OnGetCheckType(options, form.OptionNode(6), nullptr, type);
    EXPECT_EQ(type, ctCheckBox);
}

TEST_F(DocInsertForm, TheControlInsertsWhatTheWindowChose)
{
    TZelFakeUiScope ui;
    TZelDoc doc;
    doc.AssignBlank(&targetBlank);
    doc.ReadOnly = false;
    doc.AddRecord(master);
    doc.EditField(nullptr);
    doc.History().Clear();
    QString caption;
    // Runs in place of the modal loop: it works the window while InsertFromDocument waits, and its
    // return value is the dialog's result.
    ui->onExec = [&](QDialog *dialog) {
        auto *window = qobject_cast<TZelDocInsertForm *>(dialog);
        // EXPECT with an explicit return is needed here, because ASSERT macros return void and
        // this lambda returns int. The 0 equals QDialog::Rejected.
        EXPECT_TRUE(window);
        if (!window)
            return 0;
        caption = window->windowTitle();
        EXPECT_EQ(window->size(), QSize(800, 500));
        TZelTreeList *tree = window->RecordTree();
        // Ticking row 3 takes the second Op with its Num. Ticking field 1 of row 1 takes Master
        // with More but without Name. Option 1 replaces the default position 4.
        tree->OnSetCheckState(tree, window->RecordNode(3), nullptr, true);
        tree->OnSetCheckState(tree, window->FieldNode(1, 1), nullptr, true);
        window->OptionTree()->OnSetCheckState(window->OptionTree(), window->OptionNode(1), nullptr, true);
        window->OkButton()->click();
        return window->result();
    };
    doc.InsertFromDocument(&source, QStringLiteral("Вставка из документа"), false);
    EXPECT_EQ(caption, QStringLiteral("Вставка из документа"));
    QStringList sections;
    for (const TZelVirtualRecord *r : doc.Records())
        sections << r->Section->Name();
    // The inserted Master, Ext and Op stand ahead of the Master and Ext already there. They keep
    // the source's order, although Op was ticked before Master.
    EXPECT_EQ(sections, (QStringList{master, QStringLiteral("Ext"), op, master, QStringLiteral("Ext")}));
    EXPECT_EQ(doc.FieldText(doc.FindField(doc.Records()[1], QStringLiteral("More"))), QStringLiteral("E"));
    EXPECT_EQ(doc.FieldText(doc.FindField(doc.Records()[0], QStringLiteral("Name"))), QString())
        << "the unticked field stays empty";
    EXPECT_EQ(doc.FieldText(doc.FindField(doc.Records()[2], QStringLiteral("Num"))), QStringLiteral("4"));

    // Cancel inserts nothing.
    ui->onExec = [](QDialog *dialog) {
        // The cast needs no check, since the first call already established the dialog's type.
        static_cast<TZelDocInsertForm *>(dialog)->CancelButton()->click();
        return dialog->result();
    };
    doc.InsertFromDocument(&source, QString(), false);
    // Still the five records left by the first insertion.
    EXPECT_EQ(doc.Records().size(), 5);
}

TEST(DocInsertPlan, TicksPassOnlyThroughRowsWithATarget)
{
    // Works on the plan alone, without a form. Rows not given HasTarget have none: field 1 of
    // record 0, and record 1 itself although its field has one.
    TZelDocInsertPlan plan;
    plan.Records.resize(2);
    plan.Records[0].HasTarget = true;
    plan.Records[0].Fields.resize(2);
    plan.Records[0].Fields[0].HasTarget = true;
    plan.Records[1].Fields.resize(1);
    plan.Records[1].Fields[0].HasTarget = true;

    plan.SetFieldChecked(0, 1, true);
    EXPECT_FALSE(plan.Records[0].Checked) << "a field without a target ticks nothing else";
    plan.SetRecordChecked(1, true);
    EXPECT_TRUE(plan.Records[1].Checked);
    EXPECT_FALSE(plan.Records[1].Fields[0].Checked) << "a record without a target passes nothing down";
    plan.SetRecordChecked(0, false);
    // Unticking the record leaves this field off too, though it has no target and was ticked
    // directly above.
    EXPECT_FALSE(plan.Records[0].Fields[1].Checked);
    // Out of range: nothing happens.
    plan.SetRecordChecked(5, true);
    plan.SetFieldChecked(0, 9, true);
    plan.CheckByTemplate(-1);
    EXPECT_FALSE(plan.Records[0].Checked);

    // Ticking 3 replaces the default 4, so unticking 4 afterwards refers to a position no longer
    // chosen and must not reset the value to 0.
    EXPECT_EQ(plan.Position, 4);
    plan.SetOptionChecked(3, true);
    plan.SetOptionChecked(4, false);
    EXPECT_EQ(plan.Position, 3) << "unticking another position keeps the ticked one";
    EXPECT_TRUE(plan.OptionChecked(3));
    EXPECT_FALSE(plan.OptionChecked(4));
    EXPECT_FALSE(plan.OptionChecked(0));
}

TEST_F(DocInsertForm, ClickingACheckBoxTicksTheRow)
{
    form.Fill(&source, &target, nullptr);
    form.show();
    // Lets the pending show and layout events run before cell rectangles are measured.
    QApplication::processEvents();
    TZelTreeList *tree = form.RecordTree();
    TZelBaseNode *node = form.RecordNode(1);
    TZelHeaderColumnItem *column = tree->GetColumns().GetItem(0);
    const TZelTLCellLayout layout = tree->MeasureCell(node, column, tree->GetCellRect(node, column));
    // Stops the test if the row has no check box, as there would be no box to aim at.
    ASSERT_EQ(layout.CheckType, ctCheckBox);
    // Centre of the box in viewport coordinates, the ones the events below need: edges 4 and 20
    // would give 12. Dividing by 2.0 keeps a half pixel.
    const QPointF at((layout.CheckRect.Left + layout.CheckRect.Right) / 2.0,
                     (layout.CheckRect.Top + layout.CheckRect.Bottom) / 2.0);
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        // On release the left button is the cause of the event but no longer held, so the held
        // buttons are NoButton. sendEvent delivers at once and does not take ownership, so events
        // on the stack are fine.
        QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &release);
    };
    click();
    // The second click depends on the state, since an unconditional one would untick a row that
    // the first had already ticked.
    if (!form.Plan()->Records[1].Checked)
        click(); // the first click may only focus the cell
    EXPECT_TRUE(form.Plan()->Records[1].Checked);
    EXPECT_TRUE(form.Plan()->Records[1].Fields[1].Checked) << "the extension's field with it";
}
