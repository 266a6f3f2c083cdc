// Inserting and deleting records with their extensions, blanks and insertion from a document.
#include "ZelDocFixture.h"

#include <gtest/gtest.h>

namespace {

// The framework builds a new object for each test, so every test starts with a document on the
// stock blank, without body records and with nothing left over from another test.
class DocStructure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blank is filled before it is assigned, since the document builds its first page from
        // it.
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
    }
    // Names of the body records in document order. Extensions count as records of their own; page
    // headers do not appear, which keeps the expected lists short.
    QStringList sections() const
    {
        QStringList names;
        for (const TZelVirtualRecord *r : doc.Records())
            names << r->Section->Name();
        return names;
    }
    void setText(int record, const QString &field, const QString &text)
    {
        // The index counts body records and must exist, as must the field name in that record's
        // section. A long text can flow on into further records and pages.
        doc.ReflowField(doc.FindField(doc.Records()[record], field), text);
    }
    QString text(const TZelDocCore &d, int record, const QString &field) const
    {
        return d.FieldText(d.FindField(d.Records()[record], field));
    }

    // Members are built in this order and destroyed in reverse, so the environment outlives the
    // blank and the document.
    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
};

const QString op = QStringLiteral("Op");
const QString master = QStringLiteral("Master");
const QString ext = QStringLiteral("Ext");

} // namespace

TEST_F(DocStructure, MasterComesWithItsExtensionInOneStep)
{
    doc.AddRecord(op);
    // Clearing the history leaves only the Master's insertion to be counted.
    doc.History().Clear();
    doc.AddRecord(master);
    EXPECT_EQ(sections(), (QStringList{op, master, ext}));
    EXPECT_EQ(doc.History().StepCount(), 1);
    // Inserting at the extension's index goes behind it.
    doc.InsertRecord(op, 2);
    EXPECT_EQ(sections(), (QStringList{op, master, ext, op}));
    // The first undo removes the Op at the end, the second removes Master and Ext together,
    // because the pair was one step.
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(sections(), QStringList{op});
    doc.Redo();
    EXPECT_EQ(sections(), (QStringList{op, master, ext}));
    // A section name the blank does not have is refused and leaves the records as they were.
    EXPECT_FALSE(doc.AddRecord(QStringLiteral("Missing")));
    EXPECT_EQ(doc.Records().size(), 3);
}

TEST_F(DocStructure, AnIndexOutsideTheRecordsInsertsNothing)
{
    doc.AddRecord(op);
    doc.History().Clear();
    // With one record the valid places are 0 and 1, so 2 is the first index past the end.
    for (int index : {-1, 2, 100}) {
        EXPECT_FALSE(doc.InsertRecord(master, index)) << index;
        EXPECT_FALSE(doc.InsertRecord(op, index)) << index;
        EXPECT_EQ(sections(), QStringList{op}) << index;
    }
    EXPECT_EQ(doc.History().StepCount(), 0);
    // Both ends are fine, and the pair always comes whole.
    EXPECT_TRUE(doc.InsertRecord(master, 0));
    // The pair put in front made three records of one, so 3 is now the place after the last.
    EXPECT_TRUE(doc.InsertRecord(master, 3));
    EXPECT_EQ(sections(), (QStringList{master, ext, op, master, ext}));
}

TEST_F(DocStructure, DeletingEitherOfAPairDeletesBoth)
{
    struct Case
    {
        int index;
        QStringList left;
    };
    // The list is Op, Master, Ext, Op: index 1 is the Master and 2 its extension, and both leave
    // the two Ops. Index 0 is a plain Op and goes alone.
    const Case cases[] = {{1, {op, op}}, {2, {op, op}}, {0, {master, ext, op}}};
    for (const Case &c : cases) {
        doc.DeleteAllRecords();
        doc.AddRecord(op);
        doc.AddRecord(master);
        doc.AddRecord(op);
        doc.DeleteRecord(c.index);
        EXPECT_EQ(sections(), c.left) << c.index;
    }
    // An extension without its master in front is deleted alone.
    doc.DeleteAllRecords();
    doc.AddRecord(op);
    // InsertRecordAt puts the extension in by itself, which gives an Ext with an Op in front of it
    // instead of a Master.
    doc.InsertRecordAt(ext, 1);
    doc.AddRecord(op);
    doc.DeleteRecord(1);
    EXPECT_EQ(sections(), (QStringList{op, op}));
    // An index past the end deletes nothing.
    doc.DeleteRecord(7);
    EXPECT_EQ(doc.Records().size(), 2);
}

TEST_F(DocStructure, DeletingAFlowingRecordAndUndoingBringsItBackWhole)
{
    {
        TZelDocUpdateScope batch(doc);
        for (int i = 0; i < 23; ++i)
            doc.AddRecord(op);
    }
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("line %1").arg(i);
    setText(22, QStringLiteral("Text"), lines.join(QStringLiteral("\r\n")));
    // The text takes one row a line: 2 lines fit below the first 22 records, 26 fill the second
    // page and 2 are left for the third, 30 in all.
    ASSERT_EQ(doc.Pages().size(), 3); // 22 + 2 | 26 | 2
    // The sketch hangs on a record further down the chain, not on the one being deleted, so the
    // deletion has to follow the whole flow to remove it.
    TZelVirtualSketch *sketch = doc.NewSketch(doc.Records()[22]->Next->Next->Next);
    doc.SetSketchBounds(sketch, 5, 20, 20, 5);
    doc.History().Clear();
    // Taken after the sketch is placed, so the undo must restore the sketch along with the text
    // and the page breaks.
    const QByteArray before = DocSnapshot(doc);
    doc.DeleteRecord(22);
    EXPECT_EQ(doc.Pages().size(), 1);
    EXPECT_TRUE(doc.Sketches().isEmpty());
    doc.Undo();
    EXPECT_EQ(DocSnapshot(doc), before);
    EXPECT_EQ(doc.Pages().size(), 3);
}

TEST_F(DocStructure, SelectionGuidesInsertionAndDeletion)
{
    doc.AddRecord(op);
    doc.AddRecord(master);
    doc.AddRecord(op);
    // Nothing selected: before goes first, after goes last.
    doc.InsertRecordBeforeSelected(QStringLiteral("Note"));
    doc.InsertRecordAfterSelected(QStringLiteral("Note"));
    EXPECT_EQ(sections(), (QStringList{QStringLiteral("Note"), op, master, ext, op, QStringLiteral("Note")}));
    // The master selected: after goes behind its extension, before in front of the master.
    doc.SelectedRecords = {doc.Records()[2]};
    doc.InsertRecordAfterSelected(op);
    EXPECT_EQ(doc.Records()[4]->Section->Name(), op);
    // Index 3 is the Ext. Inserting before it must not split the pair, so the Note takes index 2
    // and Master and Ext move to 3 and 4.
    doc.SelectedRecords = {doc.Records()[3]};
    doc.InsertRecordBeforeSelected(QStringLiteral("Note"));
    EXPECT_EQ(doc.Records()[2]->Section->Name(), QStringLiteral("Note"));

    // A selected header field is emptied, the selected extension takes its master along.
    TZelVirtualField *title = doc.Pages()[0]->Parts[0][0]->Fields[0];
    doc.ReflowField(title, QStringLiteral("Title"));
    doc.SelectedFields = {title};
    doc.SelectedRecords = {doc.Records()[4]};
    doc.DeleteSelected();
    EXPECT_EQ(doc.FieldText(title), QString());
    // The header record stays on the page; only the text of its field is gone.
    EXPECT_EQ(doc.Pages()[0]->Parts[0].size(), 1);
    EXPECT_EQ(sections(), (QStringList{QStringLiteral("Note"), op, QStringLiteral("Note"), op, op,
                                       QStringLiteral("Note")}));
}

TEST_F(DocStructure, ADeletionMarksTheDocumentModifiedOnlyWhenItTookSomethingAway)
{
    doc.AddRecord(op);
    TZelVirtualField *title = doc.Pages()[0]->Parts[0][0]->Fields[0];
    // The order matters, because the cases share one document: the body record case uses up the
    // only record, and the last case relies on that.
    const struct
    {
        const char *selection;
        bool modified;
    } cases[] = {
        {"nothing", false},
        {"an empty header field", false},
        {"a header field with text", true},
        {"a body record", true},
        {"nothing, after all records went", false},
    };
    for (const auto &c : cases) {
        const QLatin1String what(c.selection);
        // A selection left from the previous case could refer to a record already deleted.
        doc.ClearSelection();
        if (what == QLatin1String("an empty header field") || what == QLatin1String("a header field with text")) {
            doc.ReflowField(title, what == QLatin1String("an empty header field") ? QString() : QStringLiteral("Title"));
            doc.SelectedFields = {title};
        } else if (what == QLatin1String("a body record")) {
            doc.SelectedRecords = {doc.Records().first()};
        }
        // Reset after the preparation, so that only the deletion itself can set the flag again.
        doc.ChangeModified(false);
        const qsizetype records = doc.Records().size();
        doc.DeleteSelected();
        EXPECT_EQ(doc.Modified(), c.modified) << c.selection;
        EXPECT_EQ(doc.Records().size(), records - (what == QLatin1String("a body record") ? 1 : 0)) << c.selection;
    }
    // The header text was taken away by the third case and nothing has put it back since.
    EXPECT_EQ(doc.FieldText(title), QString());
    doc.ChangeModified(false);
    doc.DeleteAllRecords();
    EXPECT_FALSE(doc.Modified()) << "no records to delete";
}

TEST_F(DocStructure, AssignBlankNormalisesFontAngles)
{
    struct Case
    {
        int angle;
        int header;
    };
    const Case cases[] = {{4500, 900}, {-900, 900}, {450, 0}, {5400, 2700}, {1800, 1800}, {7200, 0}};
    for (const Case &c : cases) {
        TZelBlank angled;
        FillDocBlank(angled);
        for (const char *name : {"DocHead", "Op"}) {
            // The search goes through all sections by name, because DocHead is a header and
            // FindBodyByName is for body sections.
            TZelSectionItem *section = nullptr;
            for (int i = 0; i < angled.Sections().Count(); ++i)
                if (angled.Sections().Items(i)->Name() == QLatin1String(name))
                    section = angled.Sections().Items(i);
            TZelFieldItem *field = section->Fields().Items(0);
            TZelFieldFont font = field->Font();
            font.Orientation = c.angle;
            field->SetFont(font);
        }
        doc.AssignBlank(&angled);
        // The first section of the stock blank is expected to be the header, where a turned font
        // is kept. The body field was given the same angle and must come out as 0 in every case.
        EXPECT_EQ(doc.Blank().Sections().Items(0)->Fields().Items(0)->Font().Orientation, c.header) << c.angle;
        EXPECT_EQ(doc.Blank().Sections().FindBodyByName(op)->Fields().Items(0)->Font().Orientation, 0);
        EXPECT_EQ(doc.Pages().size(), 1);
        EXPECT_TRUE(doc.Modified());
    }
}

TEST_F(DocStructure, ChangeBlankMapsByNamesAndCannotBeUndone)
{
    doc.AddRecord(op);
    doc.AddRecord(QStringLiteral("Note"));
    doc.AddRecord(op);
    setText(0, QStringLiteral("Num"), QStringLiteral("1"));
    setText(2, QStringLiteral("Text"), QStringLiteral("second\r\nop"));
    doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Heading"));
    // A size set on the document itself, to see that overrides move to the new blank along with
    // the text.
    doc.SetFieldFontSize(doc.FindField(doc.Records()[0], QStringLiteral("Num")), 20);

    TZelBlank next;
    FillDocBlank(next, QStringLiteral("NEXT"));
    // Without a Note section in the new blank the Note record has nothing to map to and is
    // dropped, while both Op records find their section by name.
    next.Sections().Delete(next.Sections().IndexOf(next.Sections().FindBodyByName(QStringLiteral("Note"))));
    doc.ChangeBlank(&next);
    EXPECT_EQ(doc.Blank().ID(), QStringLiteral("NEXT"));
    EXPECT_EQ(sections(), (QStringList{op, op}));
    EXPECT_EQ(text(doc, 0, QStringLiteral("Num")), QStringLiteral("1"));
    // The Text field comes back with a line end after its last line, which the text put in did not
    // have; the Num field above comes back as it was.
    EXPECT_EQ(text(doc, 1, QStringLiteral("Text")), QStringLiteral("second\r\nop\r\n"));
    EXPECT_EQ(doc.FindField(doc.Records()[0], QStringLiteral("Num"))->Font.Size, 20);
    EXPECT_EQ(doc.FieldText(doc.Pages()[0]->Parts[0][0]->Fields[0]), QStringLiteral("Heading"));
    // The history is emptied, so no earlier step can be undone on the new blank.
    EXPECT_EQ(doc.History().StepCount(), 0);
    EXPECT_TRUE(doc.Modified());
}

TEST_F(DocStructure, InsertFromDocumentAtTheChosenPlace)
{
    TZelDocCore source;
    source.AssignBlank(&blank);
    source.AddRecord(op);
    source.AddRecord(master);
    source.ReflowField(source.FindField(source.Records()[0], QStringLiteral("Num")), QStringLiteral("from"));
    // The Master brought its extension, so index 2 of the source is the Ext, the record that has
    // the More field.
    source.ReflowField(source.FindField(source.Records()[2], QStringLiteral("More")), QStringLiteral("ext"));
    doc.AddRecord(QStringLiteral("Note"));

    struct Case
    {
        int position;
        QStringList result;
    };
    const QString note = QStringLiteral("Note");
    // Positions 1 and 2 are expected to put the records in front of the single Note, position 3
    // behind it.
    const Case cases[] = {{2, {op, master, ext, note}}, {3, {note, op, master, ext}}, {1, {op, master, ext, note}}};
    for (const Case &c : cases) {
        doc.DeleteAllRecords();
        doc.AddRecord(note);
        doc.History().Clear();
        // The callback stands in for the dialog: it ticks everything, chooses the place and
        // returns true to accept.
        doc.OnInsertDialog = [&](TZelDocCore *, TZelDocInsertPlan &plan, const QString &caption) {
            EXPECT_EQ(caption, QStringLiteral("Вставка"));
            plan.CheckAll(true);
            plan.Position = c.position;
            return true;
        };
        doc.InsertFromDocument(&source, QStringLiteral("Вставка"), false);
        EXPECT_EQ(sections(), c.result) << c.position;
        // The inserted group starts at its Op, at 0 or 1 depending on the place, and the Ext is
        // always two records further on.
        const int at = int(c.result.indexOf(op));
        EXPECT_EQ(text(doc, at, QStringLiteral("Num")), QStringLiteral("from"));
        EXPECT_EQ(text(doc, at + 2, QStringLiteral("More")), QStringLiteral("ext"));
        EXPECT_EQ(doc.History().StepCount(), 1);
    }
    // A cancelled dialog inserts nothing; so does a missing one.
    doc.OnInsertDialog = [](TZelDocCore *, TZelDocInsertPlan &, const QString &) { return false; };
    doc.InsertFromDocument(&source, QString(), false);
    doc.OnInsertDialog = nullptr;
    doc.InsertFromDocument(&source, QString(), false);
    // Still the Note and the three records from the last accepted case.
    EXPECT_EQ(doc.Records().size(), 4);
}

TEST_F(DocStructure, ChangeBlankThroughATransformScheme)
{
    doc.AddRecord(op);
    doc.AddRecord(QStringLiteral("Note"));
    setText(0, QStringLiteral("Num"), QStringLiteral("7"));
    setText(0, QStringLiteral("Text"), QStringLiteral("moved"));

    TZelBlank next;
    FillDocBlank(next, QStringLiteral("V2"));
    // The new blank keeps its own Op and Note sections, so a record that ends up in Step can only
    // have got there through the scheme, not by its name.
    TZelSectionItem *step = AddDocSection(next, QStringLiteral("Step"), smPageBodyFixed, 1000);
    AddDocField(step, QStringLiteral("No"), 1000, fsString);
    AddDocField(step, QStringLiteral("Body"), 5000, fsString);

    // Field targets are given both bare, as No, and with their section, as Step/Body, and both
    // must be resolved. The scheme spells the target blank v2 while its ID is V2, so letter case
    // must not decide.
    QByteArray xml = R"(<TransformScheme><Blank>
        <From><ID Value="doc"/></From><To><ID Value="v2"/></To>
        <Sections><Section From="Op" To="Step">
          <Field From="Op/Num" To="No"/><Field From="Op/Text" To="Step/Body"/>
        </Section></Sections></Blank></TransformScheme>)";
    // The buffer reads from the array without copying it, so the array has to stay alive and
    // unchanged until the scheme is loaded.
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    TZelBlankTransforms schemes;
    // Nothing else adds the scheme to the list, so passing the list to the constructor is what
    // lets FindScheme return it later.
    auto *scheme = new TZelBlankTransformScheme(&schemes);
    scheme->LoadFromStream(buffer);
    doc.OnGetTransformScheme = [&](const QString &from, const QString &to, TZelBlankTransformScheme *&found) {
        // The result goes back through the reference to the pointer.
        found = schemes.FindScheme(from, to);
    };
    doc.ChangeBlank(&next);
    // Op goes to Step through the scheme; Note has no map and stays behind.
    EXPECT_EQ(sections(), QStringList{QStringLiteral("Step")});
    EXPECT_EQ(text(doc, 0, QStringLiteral("No")), QStringLiteral("7"));
    EXPECT_EQ(text(doc, 0, QStringLiteral("Body")), QStringLiteral("moved\r\n"));
}
