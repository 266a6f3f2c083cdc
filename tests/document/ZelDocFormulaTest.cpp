// The formula functions that read the document: a fixture of operations and steps.
#include "ZelDocFixture.h"

#include "document/ZelDocFormula.h"
#include "foundation/ZelException.h"

#include <gtest/gtest.h>

namespace {

// Body records: 0 Op, 1 Step, 2 Step, 3 Op, 4 Step, 5 Step, 6 Step; Qty of the steps 2, 3, 5,
// abc, 7; the operations' Qty empty.
class DocFormula : public ::testing::Test
{
protected:
    // Builds the blank alone; each test assigns it to the document and adds the records it needs.
    // Both header sections carry a field named Sheet, which lets a later page look up its namesake
    // on the first one.
    void SetUp() override
    {
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("F"));
        AddDocField(AddDocSection(blank, QStringLiteral("DocHead"), smDocHeader, 3000), QStringLiteral("Sheet"),
                    5000, fsString);
        AddDocField(AddDocSection(blank, QStringLiteral("PageHead"), smPageHeader, 1000), QStringLiteral("Sheet"),
                    5000, fsString);
        TZelSectionItem *op = AddDocSection(blank, QStringLiteral("Op"), smPageBodyFixed, 1000);
        AddDocField(op, QStringLiteral("Qty"), 2000, fsString);
        TZelSectionItem *step = AddDocSection(blank, QStringLiteral("Step"), smPageBodyFixed, 1000);
        // Makes a Step weigh two lines in NUMSTR, where an Op weighs one.
        step->SetFatIndex(2);
        AddDocField(step, QStringLiteral("Qty"), 2000, fsString);
        AddDocField(AddDocSection(blank, QStringLiteral("Text"), smPageBodyList, 1000), QStringLiteral("Lines"), 2000,
                    fsList);
        TZelSectionItem *calc = AddDocSection(blank, QStringLiteral("Calc"), smPageBodyFixed, 1000);
        TZelFieldItem *a = AddDocField(calc, QStringLiteral("A"), 2000, fsString);
        a->SetEditable(false);
        // A and B read each other on purpose, to form a cycle. C and D below form a chain that
        // ends in a plain quantity, so a guard against cycles that also cut honest chains would
        // show up.
        a->SetFormula(QStringLiteral(R"(VALUE("B"))"));
        TZelFieldItem *b = AddDocField(calc, QStringLiteral("B"), 2000, fsString);
        b->SetEditable(false);
        b->SetFormula(QStringLiteral(R"(SUM(VALUE("A");"1"))"));
        TZelFieldItem *c = AddDocField(calc, QStringLiteral("C"), 2000, fsString);
        c->SetEditable(false);
        c->SetFormula(QStringLiteral(R"(SUM(VALUE("D");"1"))"));
        TZelFieldItem *d = AddDocField(calc, QStringLiteral("D"), 2000, fsString);
        d->SetEditable(false);
        d->SetFormula(QStringLiteral(R"(SUM(VALUEFROM("Qty";"1");"10"))"));
        AddDocField(AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 2000), QStringLiteral("Sign"), 5000,
                    fsString);
    }
    // Leaves the seven records described above the class. Each record is appended at index i,
    // which is why qtyOf(i) finds it straight away; the quantity is then written through
    // ReflowField, as an edit would be.
    void fillFixture()
    {
        doc.AssignBlank(&blank);
        const char *sections[] = {"Op", "Step", "Step", "Op", "Step", "Step", "Step"};
        const char *qty[] = {"", "2", "3", "", "5", "abc", "7"};
        for (int i = 0; i < 7; ++i) {
            doc.AddRecord(QString::fromLatin1(sections[i]));
            doc.ReflowField(qtyOf(i), QString::fromLatin1(qty[i]));
        }
    }
    TZelVirtualField *qtyOf(int record) { return doc.FindField(doc.Records().at(record), QStringLiteral("Qty")); }
    // Parses the formula and calculates it as seen from the given field, whose record sets the
    // place that words such as NUMREC or "previous" refer to. The field's own formula, if it has
    // one, plays no part; Evaluate is the call that uses it. The tree has to stay alive until
    // Calculate returns.
    QString eval(TZelVirtualField *context, const QString &formula)
    {
        auto tree = TZelCustomFormulaCalc::Parse(formula);
        return calc.Calculate(context, tree.get());
    }
    QString eval(int record, const char *formula) { return eval(qtyOf(record), QString::fromUtf8(formula)); }

    // The order of these members matters. The measures are in place before the blank and the
    // document exist and are restored after both are gone; the document goes before the blank it
    // points to, and the calculator before its document.
    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
    TZelDocFormula calc{&doc};
};

// One row of the table below: the body record the formula is seen from, the formula, and the
// expected text.
struct FormulaCase
{
    int record;
    const char *formula;
    const char *value;
};

} // namespace

TEST_F(DocFormula, FunctionsReadTheRecordsOfTheDocument)
{
    fillFixture();
    // Indexes count from 0, NUMREC from 1. Seen from record 5, the nearest Op above is 3:
    // ABSINDEXPREV gives 3, ABSINDEXFROM the record after it, 4, and NUMRECFROM the distance, 2.
    // CALCCOLUMN stops before its own record and skips text that is no number, so from record 6 it
    // sees 2, 3 and 5. SUM gives 10 and MUL 30; DIV starts from the first value, 2 / 3 / 5 =
    // 0.133, but SUB starts from zero, giving -10 and not -6. An unknown operation or an empty
    // range gives 0.
    const FormulaCase cases[] = {
        {5, "ABSINDEX", "5"},
        {5, "NUMREC", "6"},
        {5, "NUMRECNAME", "4"},
        {5, R"(ABSINDEXFROM("Op"))", "4"},
        {5, R"(ABSINDEXFROM("op"))", "4"},
        {5, R"(ABSINDEXPREV("Op"))", "3"},
        {5, R"(NUMRECFROM("Op"))", "2"},
        {0, R"(ABSINDEXFROM("Op"))", ""},
        {5, "ABSINDEXFROM", ""},
        {6, R"(CALCCOLUMN(ABSINDEXFROM("Op");"Qty";"SUM";"0.00"))", "5.00"},
        {6, R"(CALCCOLUMN(ABSINDEXFROM("Op");"Qty";"mul";"0.00"))", "5.00"},
        {6, R"(CALCCOLUMN("";"Qty";"SUM";"0.00"))", "10.00"},
        {6, R"(CALCCOLUMN("";"Qty";"SUB";""))", "-10"},
        {6, R"(CALCCOLUMN("";"Qty";"MUL";"0"))", "30"},
        {6, R"(CALCCOLUMN("";"Qty";"DIV";"0.000"))", "0.133"},
        {6, R"(CALCCOLUMN("";"Qty";"AVG";"0"))", "0"},
        {6, R"(CALCCOLUMN("6";"Qty";"SUM";"0"))", "0"},
        {5, R"(VALUEPREV("Qty";"Step"))", "5"},
        {4, R"(VALUEPREV("Qty";"Step"))", "3"},
        {4, R"(VALUEPREV("Qty";"Op"))", ""},
        {4, R"(VALUEPREV("Qty";"Op";"Step"))", "3"},
        {4, R"(VALUEPREV("Qty"))", ""},
        {0, R"(VALUEFROM("Qty";"1"))", "2"},
        {6, R"(VALUEFROM("Qty";"1"))", "2"},
        {0, R"(VALUEFROM("Qty";"7"))", ""},
        {0, R"(VALUEFROM("Qty";"-1"))", ""},
        {0, R"(VALUEFROM("Qty";"abc"))", ""},
        {0, R"(VALUEFROM("Missing";"1"))", ""},
        {2, R"(VALUE("Qty"))", "3"},
        {2, R"(VALUE("qty"))", "3"},
        {2, R"(VALUE("None"))", ""},
        {3, "ISMAINREC", "True"},
        {3, "PAGESCNT", "1"},
        {3, "PAGENUM", "1"},
        {3, "ID", ""},
    };
    // The record and formula are printed with a mismatch, and the loop goes on to the remaining
    // rows.
    for (const FormulaCase &c : cases)
        EXPECT_EQ(eval(c.record, c.formula), QString::fromUtf8(c.value)) << c.record << " " << c.formula;
}

TEST_F(DocFormula, ColumnTotalsFailOutsideTheRecordsAndBeforeTheFirst)
{
    fillFixture();
    // A field of the top part of the first page, so it belongs to no body record and the column
    // has no row to stop at.
    TZelVirtualField *top = doc.Pages()[0]->Parts[0][0]->Fields[0];
    EXPECT_THROW(eval(top, QStringLiteral(R"(CALCCOLUMN("";"Qty";"SUM";""))")), TZelException);
    // A start that is no number raises an error here, whereas VALUEFROM answers the same kind of
    // argument with empty text.
    EXPECT_THROW(eval(3, R"(CALCCOLUMN("x";"Qty";"SUM";""))"), TZelException);
    // Written as try and catch because the message is checked too; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        eval(3, R"(CALCCOLUMN("-1";"Qty";"SUM";""))");
        ADD_FAILURE() << "a negative start raised nothing";
    } catch (const TZelException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("out of bounds"))) << e.Message().toStdString();
    }
}

TEST_F(DocFormula, ColumnDividedByZeroGivesTheEmptyText)
{
    fillFixture();
    doc.ReflowField(qtyOf(2), QStringLiteral("0"));
    // The column is 2, 0, 5: dividing by the second value empties the whole result, and the 5
    // after it does not bring it back.
    EXPECT_EQ(eval(6, R"(CALCCOLUMN("";"Qty";"DIV";"0.00"))"), QString());
    // A zero as the first value is the start, not a divisor.
    doc.ReflowField(qtyOf(1), QStringLiteral("0"));
    // Seen from record 4 the column is now 0, 4, and 0 / 4 is 0. The same calculator answered
    // before these edits, so a total it kept from then must not be used again.
    doc.ReflowField(qtyOf(2), QStringLiteral("4"));
    EXPECT_EQ(eval(4, R"(CALCCOLUMN("";"Qty";"DIV";"0"))"), QStringLiteral("0"));
}

TEST_F(DocFormula, NumberOfLinesAddsTheFatIndexOfTheRecordsAbove)
{
    doc.AssignBlank(&blank);
    for (const char *section : {"Op", "Step", "Op"})
        doc.AddRecord(QString::fromLatin1(section));
    // The lines add up, the record's own included: Op 1, then 1 + 2 = 3 for the Step, then 3 + 1 =
    // 4 for the second Op.
    EXPECT_EQ(eval(0, "NUMSTR"), QStringLiteral("1"));
    EXPECT_EQ(eval(1, "NUMSTR"), QStringLiteral("3"));
    EXPECT_EQ(eval(2, "NUMSTR"), QStringLiteral("4"));
    TZelVirtualField *top = doc.Pages()[0]->Parts[0][0]->Fields[0];
    // Outside the body there is nothing to add up, and the answer is 0, not empty text or an
    // error.
    EXPECT_EQ(eval(top, QStringLiteral("NUMSTR")), QStringLiteral("0"));
}

TEST_F(DocFormula, ContinuationRecordIsNoMainRecord)
{
    doc.AssignBlank(&blank);
    doc.AddRecord(QStringLiteral("Op"));
    doc.AddRecord(QStringLiteral("Text"));
    TZelVirtualField *lines = doc.FindField(doc.Records().last(), QStringLiteral("Lines"));
    // The list record shows one line, so the second line moves to a continuation record, reached
    // through Next.
    doc.ReflowField(lines, QStringLiteral("one\r\ntwo"));
    // Stops the test here if no continuation was made, since the pointer is used in each check
    // that follows.
    ASSERT_TRUE(lines->Next);
    TZelVirtualField *continuation = lines->Next;
    EXPECT_EQ(eval(continuation, QStringLiteral("ISMAINREC")), QStringLiteral("False"));
    // A continuation has no place of its own in the numbering: NUMREC falls to 0 and ABSINDEX to
    // empty text, while NUMRECNAME still counts the one Text record it belongs to.
    EXPECT_EQ(eval(continuation, QStringLiteral("NUMREC")), QStringLiteral("0"));
    EXPECT_EQ(eval(continuation, QStringLiteral("NUMRECNAME")), QStringLiteral("1"));
    EXPECT_EQ(eval(continuation, QStringLiteral("ABSINDEX")), QString());
    EXPECT_EQ(eval(lines, QStringLiteral("ISMAINREC")), QStringLiteral("True"));
    // Read from the continuation, VALUE still gives the text of the whole chain, here with a line
    // break after the last line as well.
    EXPECT_EQ(eval(continuation, QStringLiteral(R"(VALUE("Lines"))")), QStringLiteral("one\r\ntwo\r\n"));
}

TEST_F(DocFormula, PagesAndFirstPageValues)
{
    doc.AssignBlank(&blank);
    // 24 body records fill the first page; 30 reach a second one.
    for (int i = 0; i < 30; ++i)
        doc.AddRecord(QStringLiteral("Op"));
    // The second page is indexed right below, so a wrong page count has to end the test at this
    // point.
    ASSERT_EQ(doc.Pages().size(), 2);
    TZelVirtualField *firstTop = doc.Pages()[0]->Parts[0][0]->Fields[0];
    TZelVirtualField *secondTop = doc.Pages()[1]->Parts[0][0]->Fields[0];
    TZelVirtualField *secondBottom = doc.Pages()[1]->Parts[2][0]->Fields[0];
    doc.ReflowField(firstTop, QStringLiteral("sheet one"));
    // Without arguments the field's own name is looked up on the first page; it is found because
    // both headers name their field Sheet. Asked from the first page itself, the answer is empty.
    EXPECT_EQ(eval(secondTop, QStringLiteral("FIRSTPAGEVALUE")), QStringLiteral("sheet one"));
    EXPECT_EQ(eval(firstTop, QStringLiteral("FIRSTPAGEVALUE")), QString());
    // The first two arguments match Parts[0][0], the third names a field there. A part that does
    // not exist, a number that cannot be read or a missing name gives empty text instead of an
    // error.
    EXPECT_EQ(eval(secondTop, QStringLiteral(R"(FIRSTPAGEVALUE("0";"0";"Sheet"))")), QStringLiteral("sheet one"));
    EXPECT_EQ(eval(secondTop, QStringLiteral(R"(FIRSTPAGEVALUE("1";"0";"Qty"))")), QString());
    EXPECT_EQ(eval(secondTop, QStringLiteral(R"(FIRSTPAGEVALUE("5";"0";"Sheet"))")), QString());
    EXPECT_EQ(eval(secondTop, QStringLiteral(R"(FIRSTPAGEVALUE("x";"0";"Sheet"))")), QString());
    EXPECT_EQ(eval(secondTop, QStringLiteral(R"(FIRSTPAGEVALUE("0";"0"))")), QString());
    // The page number follows the field asked from, while the page count is the same from both
    // pages.
    EXPECT_EQ(eval(secondBottom, QStringLiteral("PAGENUM")), QStringLiteral("2"));
    EXPECT_EQ(eval(secondBottom, QStringLiteral("PAGESCNT")), QStringLiteral("2"));
    EXPECT_EQ(eval(firstTop, QStringLiteral("PAGESCNT")), QStringLiteral("2"));
}

TEST_F(DocFormula, DocumentVariablesComeFromTheOwner)
{
    fillFixture();
    // Without a handler a document variable is empty text, not an error.
    EXPECT_EQ(eval(0, "ID"), QString());
    QStringList asked;
    QList<QStringList> given;
    // The handler records each question and answers VERSION with a fixed text and other names in
    // lower case, so an answer can be told from the name that was asked. It holds the local lists
    // by reference while the document outlives them, so formulas that reach it must be evaluated
    // inside this test.
    doc.OnFormulaEvent = [&](TZelDocCore *, const QString &name, const QStringList &params, QString &value) {
        asked << name;
        given << params;
        value = name == QLatin1String("VERSION") ? QStringLiteral("1.2") : name.toLower();
    };
    EXPECT_EQ(eval(0, "ID"), QStringLiteral("id"));
    EXPECT_EQ(eval(0, R"(NAME("полное"))"), QStringLiteral("name"));
    EXPECT_EQ(eval(0, R"(VERSION("v";"2"))"), QStringLiteral("1.2"));
    EXPECT_EQ(eval(0, "FILENAME"), QStringLiteral("filename"));
    // The first ID, asked before the handler was set, is not among these.
    EXPECT_EQ(asked, (QStringList{"ID", "NAME", "VERSION", "FILENAME"}));
    // The owner gets the formula's own arguments.
    EXPECT_EQ(given, (QList<QStringList>{{}, {QStringLiteral("полное")}, {"v", "2"}, {}}));
    // General functions still answer.
    EXPECT_EQ(eval(0, R"(SUM("1";"2"))"), QStringLiteral("3"));
}

TEST_F(DocFormula, FieldsThatReadEachOtherGiveTheEmptyText)
{
    doc.AssignBlank(&blank);
    doc.AddRecord(QStringLiteral("Op"));
    doc.AddRecord(QStringLiteral("Step"));
    doc.ReflowField(qtyOf(1), QStringLiteral("4"));
    doc.AddRecord(QStringLiteral("Calc"));
    TZelVirtualRecord *record = doc.Records().last();
    TZelVirtualField *a = doc.FindField(record, QStringLiteral("A"));
    TZelVirtualField *c = doc.FindField(record, QStringLiteral("C"));
    // A reads B, B reads A: A's value reached again inside its own evaluation is empty.
    EXPECT_EQ(calc.Evaluate(a), QStringLiteral("1"));
    // A chain without a cycle is evaluated through: C = D + 1 = (4 + 10) + 1.
    EXPECT_EQ(calc.Evaluate(c), QStringLiteral("15"));
    // No field, or a calculator without a document, gives empty text; the second holds even though
    // the field passed in is a valid one.
    EXPECT_EQ(calc.Evaluate(nullptr), QString());
    TZelDocFormula detached(nullptr);
    EXPECT_EQ(detached.Evaluate(a), QString());
}

// One calculator lives through every edit and may keep column totals between calls; after each
// step its answers must equal those of calculators made on the spot, which have nothing kept. The
// rows mix the inputs that could upset a running total: a decimal comma, text that is no number,
// an empty quantity, a negative one, and a row without the field.
TEST(DocFormulaTotals, KeptColumnTotalsEqualTotalsComputedAfreshAcrossEditsAndUndo)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    {
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("T"));
        TZelSectionItem *row = AddDocSection(blank, QStringLiteral("Row"), smPageBodyFixed, 1000);
        AddDocField(row, QStringLiteral("Qty"), 2000, fsString);
        // The four differ in start, operation, format and letter case, so totals kept for one of
        // them must not be handed to another.
        const std::pair<const char *, const char *> totals[] = {
            {"Sum", R"(CALCCOLUMN("";"Qty";"SUM";"0.00"))"},
            {"From", R"(CALCCOLUMN("2";"qty";"sub";""))"},
            {"Mul", R"(CALCCOLUMN("";"Qty";"MUL";""))"},
            {"Div", R"(CALCCOLUMN("1";"Qty";"DIV";"0.000"))"},
        };
        for (const auto &[name, formula] : totals) {
            TZelFieldItem *total = AddDocField(row, QString::fromLatin1(name), 2000, fsString);
            total->SetEditable(false);
            total->SetFormula(QString::fromUtf8(formula));
        }
        // A row whose quantity is a formula of its own place: the totals past it are computed.
        TZelSectionItem *numbered = AddDocSection(blank, QStringLiteral("Numbered"), smPageBodyFixed, 1000);
        TZelFieldItem *qty = AddDocField(numbered, QStringLiteral("Qty"), 2000, fsString);
        qty->SetEditable(false);
        // Its value changes when rows move, though nobody edits it: at index 5 it is 6, and after
        // an insertion above it is 7.
        qty->SetFormula(QStringLiteral("NUMREC"));
        AddDocSection(blank, QStringLiteral("Empty"), smPageBodyFixed, 1000);
    }
    TZelDocCore doc;
    doc.AssignBlank(&blank);
    const char *sections[] = {"Row", "Row", "Empty", "Row", "Row", "Numbered", "Row", "Row", "Row", "Row"};
    const char *quantities[] = {"2", "0,5", "", "abc", "4", "", "-3", "1.5", "", "8"};
    for (int i = 0; i < 10; ++i) {
        doc.AddRecord(QString::fromLatin1(sections[i]));
        // The Empty section has no Qty, so FindField returns null for its record.
        if (TZelVirtualField *qty = doc.FindField(doc.Records().last(), QStringLiteral("Qty")))
            doc.ReflowField(qty, QString::fromLatin1(quantities[i]));
    }
    // Made once, before the first check, so that whatever it keeps has to survive or be dropped
    // over all the steps below.
    TZelDocFormula kept(&doc);
    auto check = [&](const char *step) {
        int compared = 0;
        for (TZelVirtualRecord *record : doc.Records())
            for (TZelVirtualField *field : record->Fields)
                if (field->BlankField->Formula().startsWith(QLatin1String("CALCCOLUMN"))) {
                    // A new calculator for each field, so that not even the totals of the row
                    // above can be reused.
                    TZelDocFormula fresh(&doc);
                    EXPECT_EQ(kept.Evaluate(field), fresh.Evaluate(field))
                        << step << ": " << field->BlankField->Name().toStdString() << " of "
                        << doc.RecordIndex(record);
                    ++compared;
                }
        // Guards against a loop that compared nothing: eight Row records with four totals each
        // make 32 comparisons at the start.
        EXPECT_GT(compared, 20) << step;
    };
    // Looks the record up at each call, so after an insertion or deletion the same index may mean
    // another row.
    auto qtyAt = [&](int index) { return doc.FindField(doc.Records().at(index), QStringLiteral("Qty")); };
    check("built");
    // Rows 0 to 6 count: 2 + 0.5 + 4 + 6 - 3 = 9.50, where 6 is the number of the Numbered row and
    // "abc" is skipped.
    EXPECT_EQ(kept.Evaluate(doc.FindField(doc.Records().at(7), QStringLiteral("Sum"))), QStringLiteral("9.50"));
    doc.ReflowField(qtyAt(1), QStringLiteral("10"));
    check("edited");
    // The quantity of row 1 went from 0.5 to 10, so the same sum grows by 9.5.
    EXPECT_EQ(kept.Evaluate(doc.FindField(doc.Records().at(7), QStringLiteral("Sum"))), QStringLiteral("19.00"));
    // Totals that divide by this row turn empty, and products that include it turn to zero;
    // neither can be mended from a kept result.
    doc.ReflowField(qtyAt(4), QStringLiteral("0"));
    check("a zero to divide by");
    doc.InsertRecord(QStringLiteral("Row"), 1);
    doc.ReflowField(qtyAt(1), QStringLiteral("7"));
    check("inserted");
    // After the insertion, index 3 is the Empty row. No quantity is lost, but the rows below move
    // up, which shifts the fixed starts of two totals and the number in the Numbered row.
    doc.DeleteRecord(3);
    check("deleted");
    // Undo and redo change the records without going through the calls above, and the kept totals
    // must notice that as well.
    doc.Undo();
    check("undo");
    doc.Undo();
    check("undo again");
    doc.Redo();
    check("redo");
}
