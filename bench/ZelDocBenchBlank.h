#pragma once
// The long-list blank the document benchmarks share: a header, a footer and a body list
// section "Op" of a number and a wrapped text field.
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "document/ZelDocHistory.h"

#include "ZelBenchMain.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace ZelDocBench {

inline TZelSectionItem *addSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

inline void fillBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("BENCH"));
    addSection(blank, QStringLiteral("Head"), smDocHeader, 3000)->Fields().Add()->SetWidth(10000);
    addSection(blank, QStringLiteral("Foot"), smPageFooter, 2000)->Fields().Add()->SetWidth(10000);
    TZelSectionItem *op = addSection(blank, QStringLiteral("Op"), smPageBodyList, 650);
    TZelFieldItem *num = op->Fields().Add();
    num->SetName(QStringLiteral("Num"));
    num->SetWidth(1500);
    num->SetHeight(650);
    TZelFieldItem *text = op->Fields().Add();
    text->SetName(QStringLiteral("Text"));
    text->SetLeft(1500);
    text->SetWidth(10000);
    text->SetHeight(650);
    text->SetStyle(fsList);
}

// A table of rows whose last column totals the quantities of every row above: a header, a
// footer and a fixed body section "Row" of an editable quantity and a computed total.
inline void fillTotalsBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("TOTALS"));
    addSection(blank, QStringLiteral("Head"), smDocHeader, 3000)->Fields().Add()->SetWidth(10000);
    addSection(blank, QStringLiteral("Foot"), smPageFooter, 2000)->Fields().Add()->SetWidth(10000);
    TZelSectionItem *row = addSection(blank, QStringLiteral("Row"), smPageBodyFixed, 500);
    TZelFieldItem *qty = row->Fields().Add();
    qty->SetName(QStringLiteral("Qty"));
    qty->SetWidth(3000);
    qty->SetHeight(500);
    TZelFieldItem *total = row->Fields().Add();
    total->SetName(QStringLiteral("Total"));
    total->SetLeft(3000);
    total->SetWidth(4000);
    total->SetHeight(500);
    total->SetEditable(false);
    total->SetFormula(QStringLiteral(R"(CALCCOLUMN("";"Qty";"SUM";"0.00"))"));
}

inline QString recordText(int i)
{
    return QStringLiteral("Операция %1: точить поверхность по чертежу, снять фаски и проверить размеры").arg(i);
}

// records list rows numbered from 1, in one batch that leaves no history; text gives a row's
// wrapped field.
inline void addRecords(TZelDocCore &doc, int records, const std::function<QString(int)> &text)
{
    TZelDocUpdateScope batch(doc);
    TZelHistoryLock lock(doc.History());
    for (int i = 0; i < records; ++i) {
        doc.AddRecord(QStringLiteral("Op"));
        TZelVirtualRecord *record = doc.Records().last();
        doc.ReflowField(record->Fields[0], QString::number(i + 1));
        doc.ReflowField(record->Fields[1], text(i));
    }
}

// One control per length over the long-list blank, built once: building 40,000 records is not
// what is measured. text gives a record's wrapped field; built runs once on a new control.
inline TZelDoc &longDocument(int records, const std::function<QString(int)> &text,
                             const std::function<void(TZelDoc &)> &built = {})
{
    static TZelBlank blank;
    static std::map<int, std::unique_ptr<TZelDoc>> documents;
    if (documents.empty())
        ZelBenchReleases().push_back([] { documents.clear(); });
    auto &doc = documents[records];
    if (doc)
        return *doc;
    if (blank.Sections().Count() == 0)
        fillBlank(blank);
    doc = std::make_unique<TZelDoc>();
    doc->resize(900, 700);
    doc->AssignBlank(&blank);
    doc->ReadOnly = false;
    addRecords(*doc, records, text);
    if (built)
        built(*doc);
    return *doc;
}

} // namespace ZelDocBench
