// The demo blanks: however many records a technologist adds, no record covers another, every
// field lies inside its record and its page, and the sheet numbers count the pages.
#include "data/ZelOrvaDemoBlanks.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One blank to test: the name shown in failure messages, the function that builds it, the body
// record to add and the field of that record that takes the text.
struct DemoBlank
{
    const char *Name;
    std::function<void(TZelBlank &)> Fill;
    const char *Body;
    const char *LongField;
};

// Body and LongField are looked up by name in the blank that Fill builds, so they must match it.
// The print test takes entry 0 as the route card, so the order matters too.
const DemoBlank Blanks[] = {
    {"route card", ZelFillRouteCardBlank, "Operation", "NAME"},
    {"title sheet", ZelFillTitleSheetBlank, "Text", "TEXT"},
};

// Edges may touch: a field exactly as wide as its record counts as inside.
bool inside(const TZelRect &inner, const TZelRect &outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

QString describe(const TZelRect &r)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

void fill(TZelDoc &doc, const DemoBlank &demo, int records)
{
    TZelBlank blank;
    demo.Fill(blank);
    doc.AssignBlank(&blank);
    // The scope closes when the function returns, so callers look at the pages after the whole
    // batch and not during it.
    TZelDocUpdateScope batch(doc);
    for (int i = 0; i < records; ++i) {
        // The new record is found by position: with 4 records before the call it is at index 4.
        // The count therefore has to be taken before AddRecord.
        const int before = int(doc.Records().size());
        doc.AddRecord(QString::fromLatin1(demo.Body));
        TZelVirtualRecord *record = doc.Records().at(before);
        // Every seventh record carries a text that runs on over continuation records.
        const QString text = i % 7 == 3 ? QStringLiteral("Точить поверхность начисто, выдерживая размер и "
                                                         "шероховатость по чертежу; снять фаски, притупить кромки, "
                                                         "промыть деталь и предъявить контролёру ОТК")
                                        : QStringLiteral("Операция %1").arg(i + 1);
        // The first long text comes at i = 3, so documents of 0 and 1 records have none and one of
        // 5 records has one. ReflowField is what spreads a text over continuation records.
        doc.ReflowField(doc.FindField(record, QString::fromLatin1(demo.LongField)), text);
    }
}

} // namespace

TEST(DemoBlanks, NoRecordOrFieldOverlapsAnotherHoweverManyRecordsAreAdded)
{
    for (const DemoBlank &demo : Blanks) {
        // Zero records matter as well: the empty document must still have a page with its top and
        // bottom blocks.
        for (const int records : {0, 1, 5, 16, 17, 18, 40, 120}) {
            SCOPED_TRACE(::testing::Message() << demo.Name << ", " << records << " records");
            TZelDoc doc;
            doc.resize(1200, 900);
            fill(doc, demo, records);
            ASSERT_GE(doc.PageCount(), 1);
            int bodyRecords = 0;
            for (int pageIndex = 0; pageIndex < doc.PageCount(); ++pageIndex) {
                const TZelVirtualPage *page = doc.Pages().at(pageIndex);
                const TZelRect pageRect = doc.PageRect(pageIndex);
                // Every page has its top and bottom block, and the body never reaches into either.
                ASSERT_EQ(page->Parts[0].size(), 1) << pageIndex;
                ASSERT_EQ(page->Parts[2].size(), 1) << pageIndex;
                // The value is carried on from one part to the next, so one comparison finds
                // overlaps inside a part and between parts. A body record that reaches below the
                // upper edge of the bottom block fails when that block is checked. Equal edges
                // pass.
                int previousBottom = pageRect.Top;
                for (int part = 0; part < 3; ++part) {
                    for (const TZelVirtualRecord *record : page->Parts[part]) {
                        const TZelRect rect = doc.RecordRect(record);
                        EXPECT_GE(rect.Top, previousBottom) << "page " << pageIndex << " part " << part << ' '
                                                            << describe(rect).toStdString();
                        EXPECT_TRUE(inside(rect, pageRect)) << "page " << pageIndex << " part " << part << ' '
                                                             << describe(rect).toStdString();
                        previousBottom = rect.Bottom;
                        for (const TZelVirtualField *field : record->Fields) {
                            // The field's rectangle is worked out from its record's rectangle, so
                            // both can be compared directly.
                            const TZelRect fieldRect = doc.FieldRect(field, rect);
                            EXPECT_TRUE(inside(fieldRect, rect))
                                << field->BlankField->Name().toStdString() << ' ' << describe(fieldRect).toStdString();
                        }
                    }
                }
                // Part 0 is the top block, 1 the body and 2 the bottom block, and just the body is
                // added up.
                bodyRecords += int(page->Parts[1].size());
            }
            // Long texts run on over continuation records, which the pages hold besides the records.
            EXPECT_EQ(int(doc.Records().size()), records);
            // With 5 records, Records() stays at 5 while the body may hold more entries, because
            // the text at i = 3 can run on. Hence a lower bound and not an equal count.
            EXPECT_GE(bodyRecords, records);
        }
    }
}

TEST(DemoBlanks, EveryPageSaysWhichSheetOfHowManyItIs)
{
    for (const DemoBlank &demo : Blanks) {
        SCOPED_TRACE(demo.Name);
        TZelDoc doc;
        fill(doc, demo, 60);
        const int pages = doc.PageCount();
        // Three pages give a first, a middle and a last sheet to compare.
        ASSERT_GE(pages, 3);
        // Pages are counted from 0 and sheets from 1: with three pages, page 0 reads "Лист 1 из
        // 3". The field is in the bottom block, part 2. Since the total is part of the text,
        // sheets made early must also show the final page count.
        for (int page = 0; page < pages; ++page)
            EXPECT_EQ(doc.GetFieldValue(page, 2, 0, QStringLiteral("SHEET")),
                      QStringLiteral("Лист %1 из %2").arg(page + 1).arg(pages));
    }
}

TEST(DemoBlanks, ARouteCardWithFiveOperationsPrintsOnOneLandscapePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TZelDoc doc;
    fill(doc, Blanks[0], 5);
    // The print call below covers page 1 alone, so the card has to fit on it.
    ASSERT_EQ(doc.PageCount(), 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("card.pdf")));
    doc.PrintPages(printer, 1, 1);
    // The test sets no orientation and a QPrinter starts in portrait, so landscape must come from
    // the printing itself.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // QFileInfo gives size 0 for a missing file, so this covers both a file that was not written
    // and an empty one.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("card.pdf"))).size(), 0);
}
