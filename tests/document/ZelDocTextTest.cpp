// Field text: lines, wrap, flow over continuation records, stretching and formats.
#include "ZelDocFixture.h"

#include <gtest/gtest.h>

namespace {

class DocText : public ::testing::Test
{
protected:
    // env is declared before blank and doc, so it is in place before either is built and outlives
    // both. AssignBlank gets a filled blank, and from then on the document has a first page to
    // look at.
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
    }
    // Returns the head of the new group. The pointer stays usable through later reflows of its
    // text, because growing and shrinking add and remove the records behind the head.
    TZelVirtualRecord *add(const QString &section)
    {
        doc.AddRecord(section);
        return doc.Records().last();
    }
    // Counts from the record given to the end of its Next chain, so it is the size of the group
    // only when called with the head. Null gives 0.
    static int groupSize(const TZelVirtualRecord *record)
    {
        int n = 0;
        for (; record; record = record->Next)
            ++n;
        return n;
    }

    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
};

// FieldText ends a hard line with this, the last one too, so expected texts carry one more break
// than the text put in.
const QString crlf = QStringLiteral("\r\n");

} // namespace

TEST_F(DocText, ListTextFlowsOverContinuationRecordsAndShrinksBack)
{
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    // The fields of a group are chained through Next just as its records are. Three hard lines
    // give three records holding one line each; Records() still counts one because it lists heads,
    // while Parts[1], the body of the page, holds all three.
    doc.ReflowField(text, QStringLiteral("one\r\ntwo\r\nthree"));
    EXPECT_EQ(groupSize(record), 3);
    EXPECT_EQ(doc.Records().size(), 1);
    EXPECT_EQ(doc.Pages()[0]->Parts[1].size(), 3);
    // Asked for the last field of the chain, FieldText still returns the whole text from the head
    // on.
    EXPECT_EQ(doc.FieldText(text->Next->Next), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    for (const TZelVirtualField *f = text; f; f = f->Next)
        EXPECT_EQ(f->Lines.size(), 1);

    // A sketch on the last continuation goes back to the head when that record goes away.
    TZelVirtualSketch *sketch = doc.NewSketch(record->Next->Next);
    doc.SetSketchBounds(sketch, 5, 20, 20, 5);
    // Two records of the group go away here, so pointers to them must not be used afterwards;
    // record and text belong to the head and stay valid.
    doc.ReflowField(text, QStringLiteral("one"));
    EXPECT_EQ(groupSize(record), 1);
    ASSERT_EQ(record->Sketches.size(), 1);
    EXPECT_EQ(sketch->Record, record);
    EXPECT_EQ(doc.FieldText(text), QStringLiteral("one\r\n"));
    // One step: the text and the move of the sketch; undo restores both.
    doc.Undo();
    // The continuation is reached through record again, not through a pointer kept from before the
    // reflow.
    EXPECT_EQ(groupSize(record), 3);
    EXPECT_EQ(sketch->Record, record->Next->Next);
}

TEST_F(DocText, ContinuationRecordsFollowTheirGroupBetweenOtherRecords)
{
    TZelVirtualRecord *before = add(QStringLiteral("Op"));
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualRecord *after = add(QStringLiteral("Op"));
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    // Reads the body part page by page, which gives the order in which the records stand on paper,
    // heads and continuations alike.
    auto bodyOrder = [&] {
        QList<const TZelVirtualRecord *> order;
        for (const TZelVirtualPage *page : doc.Pages())
            for (const TZelVirtualRecord *r : page->Parts[1])
                order << r;
        return order;
    };
    auto groupOf = [](const TZelVirtualRecord *head) {
        QList<const TZelVirtualRecord *> group;
        for (; head; head = head->Next)
            group << head;
        return group;
    };
    // Grown from nothing, then from two lines on: the group stays whole between its neighbours,
    // in the order of its lines, over page breaks too.
    for (const int count : {3, 2, 40, 70}) {
        // The counts make the same group grow from 1 to 3, shrink to 2, then grow to 40 and 70.
        // Growing from 2 has to insert behind an existing continuation, not behind the head.
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("line %1").arg(i);
        doc.ReflowField(text, lines.join(crlf));
        // Stops the test on a wrong size, since the loop below indexes lines by position in the
        // chain and would run past the list if the group were longer.
        ASSERT_EQ(groupSize(record), count);
        EXPECT_EQ(bodyOrder(), QList<const TZelVirtualRecord *>{before} + groupOf(record) + QList<const TZelVirtualRecord *>{after})
            << count;
        int i = 0;
        for (const TZelVirtualField *f = text; f; f = f->Next, ++i)
            EXPECT_EQ(f->Lines.value(0).Text, lines.at(i));
    }
    // Shows that the last rounds really crossed page breaks; on one page the order check would
    // prove much less.
    EXPECT_GT(doc.Pages().size(), 2);
}

TEST_F(DocText, CharactersOutsideTheBasicPlaneSurviveWrapSaveAndReload)
{
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    QString value = QStringLiteral("x");
    // U+1F600 takes two UTF-16 units, so value has 31 characters but 61 QChars. A wrap that
    // counted QChars could cut between the halves of a pair.
    for (int i = 0; i < 30; ++i)
        value += QString::fromUcs4(U"\U0001F600", 1);
    doc.ReflowField(text, value);
    // 28 characters fit: "x" and 27 of them, then the last three.
    ASSERT_EQ(groupSize(record), 2);
    // Counted in code points: 1 + 27 = 28. Text.size() would give 1 + 2 * 27 = 55 here.
    EXPECT_EQ(text->Lines[0].Text.toUcs4().size(), 28);
    EXPECT_EQ(doc.FieldText(text), value + crlf);

    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    TZelDocCore back;
    back.LoadFromXml(xml, pugi::xml_node());
    EXPECT_EQ(back.FieldText(back.FindField(back.Records()[0], QStringLiteral("Text"))), value + crlf);
}

TEST_F(DocText, WrapCutsAtTheWidthOfTheField)
{
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    // 189 pixels wide, 170 to wrap in, 6 pixels a character: 28 characters fit.
    EXPECT_EQ(doc.WrapWidth(text), 170);
    // 170 / 6 leaves room for 28 whole characters, so 40 split into 28 and 12. UseCF is false on a
    // piece cut by the wrap and true where the text has a hard end, which is how FieldText knows
    // to join the two without a break.
    doc.ReflowField(text, QString(40, u'x'));
    ASSERT_EQ(groupSize(record), 2);
    EXPECT_EQ(text->Lines[0].Text.size(), 28);
    EXPECT_FALSE(text->Lines[0].UseCF);
    EXPECT_TRUE(text->Next->Lines[0].UseCF);
    EXPECT_EQ(doc.FieldText(text), QString(40, u'x') + crlf);

    // 29 characters, one too many. The cut goes back to the last space, and the space stays at the
    // end of the first piece (25 characters), so joining the pieces gives the text back unchanged.
    doc.ReflowField(text, QStringLiteral("aaaa bbbb cccc dddd eeee ffff"));
    ASSERT_EQ(groupSize(record), 2);
    EXPECT_EQ(text->Lines[0].Text, QStringLiteral("aaaa bbbb cccc dddd eeee "));
}

TEST_F(DocText, LinesOfEachStyle)
{
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualField *num = doc.FindField(record, QStringLiteral("Num"));
    // Num does not split its text: the break stays inside the single line, and UseCF is false
    // because no line end follows it.
    doc.ReflowField(num, QStringLiteral("a\r\nb"));
    ASSERT_EQ(num->Lines.size(), 1);
    EXPECT_EQ(num->Lines[0].Text, QStringLiteral("a\r\nb"));
    EXPECT_FALSE(num->Lines[0].UseCF);
    TZelVirtualField *text = doc.FindField(record, QStringLiteral("Text"));
    doc.ReflowField(text, QStringLiteral("single"));
    EXPECT_EQ(doc.FieldText(text), QStringLiteral("single\r\n"));
    // A closing break ends the line before it and does not open an empty second one, so no
    // continuation record appears.
    doc.ReflowField(text, QStringLiteral("a\r\n"));
    EXPECT_EQ(groupSize(record), 1);
}

TEST_F(DocText, StretchGrowsTheFieldAndItsRecord)
{
    TZelVirtualRecord *record = add(QStringLiteral("Note"));
    TZelVirtualField *body = record->Fields[0];
    // 1000 is 38 pixels; five lines of 12 pixels need 60.
    doc.ReflowField(body, QStringLiteral("1\r\n2\r\n3\r\n4\r\n5"));
    EXPECT_EQ(body->Height, 1579);
    EXPECT_EQ(record->Height, 1579);
    EXPECT_EQ(record->FixedHeight, 1579);
    // With the text gone the record returns to the 1000 units of the blank, so stretching is
    // worked out anew on a reflow and does not pile up.
    doc.ReflowField(body, QString());
    EXPECT_EQ(record->Height, 1000);
}

TEST_F(DocText, StretchSkipsAFieldWithoutHeight)
{
    TZelBlank flat;
    FillDocBlank(flat);
    // Only the field loses its height; the section keeps its 1000 units, and the record must stay
    // at them after a two-line text.
    flat.Sections().FindBodyByName(QStringLiteral("Note"))->Fields().Items(0)->SetHeight(0);
    doc.AssignBlank(&flat);
    TZelVirtualRecord *record = add(QStringLiteral("Note"));
    doc.ReflowField(record->Fields[0], QStringLiteral("1\r\n2"));
    EXPECT_EQ(record->Height, 1000);
}

TEST_F(DocText, FontNameMustBeInstalledOnlyForTheInteractiveSetter)
{
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    TZelVirtualField *num = record->Fields[0];
    doc.ChangeModified(false);
    // A name that is not installed is refused in silence: the old font stays and no undo step is
    // left behind.
    doc.SetFieldFontName(num, QStringLiteral("No Such Font"));
    EXPECT_EQ(num->Font.Name, QStringLiteral("Arial"));
    EXPECT_EQ(doc.History().StepCount(), 0);
    doc.SetFieldFontName(num, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(num->Font.Name, QStringLiteral("DejaVu Sans"));
    // The last argument switches the check off, so a document may name a font that this machine
    // lacks.
    doc.SetFieldFontName(num, QStringLiteral("No Such Font"), false);
    EXPECT_EQ(num->Font.Name, QStringLiteral("No Such Font"));
}

TEST_F(DocText, FieldValuesAndFormats)
{
    TZelBlank formats;
    FillDocBlank(formats);
    TZelSectionItem *op = formats.Sections().FindBodyByName(QStringLiteral("Op"));
    TZelFieldItem *fixed = AddDocField(op, QStringLiteral("Fixed"), 1000, fsString);
    fixed->SetEditable(false);
    // A field that is not editable shows the lines of the blank joined by a space, without the
    // outer blanks. The text put in by ReflowField below must not show up.
    fixed->SetLines({QStringLiteral("  from"), QStringLiteral("blank ")});
    TZelFieldItem *sep = AddDocField(op, QStringLiteral("Sep"), 1000, fsString);
    // The separator stands for a line break in the text shown: "a|b" comes out as two lines.
    sep->SetTextSeparator('|');
    doc.AssignBlank(&formats);
    TZelVirtualRecord *record = add(QStringLiteral("Op"));
    doc.ReflowField(doc.FindField(record, QStringLiteral("Fixed")), QStringLiteral("typed"));
    EXPECT_EQ(doc.GetFieldText(doc.FindField(record, QStringLiteral("Fixed")), false), QStringLiteral("from blank"));
    doc.ReflowField(doc.FindField(record, QStringLiteral("Sep")), QStringLiteral("a|b"));
    EXPECT_EQ(doc.GetFieldText(doc.FindField(record, QStringLiteral("Sep")), true), QStringLiteral("a\r\nb"));

    TZelFieldItem number(nullptr);
    number.SetStyle(fsNum);
    number.SetTextFormat(QStringLiteral("0.00"));
    TZelFieldItem date(nullptr);
    date.SetStyle(fsDate);
    date.SetTextFormat(QStringLiteral("dd.mm.yyyy"));
    struct Case
    {
        const TZelFieldItem *field;
        QString text;
        QString shown;
    };
    // A number may have a comma as its decimal sign, and text that is no number becomes zero,
    // unlike a date. A date is a count of days from 30.12.1899, which makes 45000 the 15th of
    // March 2023.
    const Case cases[] = {
        {&number, QStringLiteral("1,5"), QStringLiteral("1.50")},
        {&number, QStringLiteral("1.2.3"), QStringLiteral("0.00")},
        {&date, QStringLiteral("45000"), QStringLiteral("15.03.2023")},
        // Not a number: shown as typed, never as the zero day.
        {&date, QStringLiteral("завтра"), QStringLiteral("завтра")},
        {&date, QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TZelDocCore::FormatFieldValue(c.field, c.text), c.shown) << c.text.toStdString();
}

TEST_F(DocText, NonEditableFieldWithAFormulaOffersItsValue)
{
    struct FormulaDoc : TZelDocCore
    {
        // Returns a value that names its field, so the test sees which field was asked. The two
        // leading spaces show that GetFieldText trims the result.
        QString FormulaValue(TZelVirtualField *field) override
        {
            return QStringLiteral("  value of ") + field->BlankField->Name();
        }
    } formulaDoc;
    TZelBlank withFormula;
    FillDocBlank(withFormula);
    TZelFieldItem *field = withFormula.Sections().FindByMode(smPageFooter)->Fields().Items(0);
    field->SetEditable(false);
    field->SetFormula(QStringLiteral("UPCASE(NAME)"));
    formulaDoc.AssignBlank(&withFormula);
    // Parts holds the header records at 0, the body at 1 and the footer at 2.
    TZelVirtualField *sign = formulaDoc.Pages()[0]->Parts[2][0]->Fields[0];
    EXPECT_EQ(formulaDoc.GetFieldText(sign, false), QStringLiteral("value of Sign"));
    // Header and footer texts change in one undo step like any other.
    TZelVirtualField *title = formulaDoc.Pages()[0]->Parts[0][0]->Fields[0];
    formulaDoc.ReflowField(title, QStringLiteral("new"));
    EXPECT_EQ(formulaDoc.History().StepCount(), 1);
    EXPECT_EQ(formulaDoc.FirstPageField(title), title);
    formulaDoc.Undo();
    EXPECT_EQ(formulaDoc.FieldText(title), QString());
}
