#pragma once
// Fills a document the way an editor does, record by record, for the tests and benchmarks of
// large documents.
#include "document/ZelDocCore.h"
#include "document/ZelDocHistory.h"

#include <QString>
#include <functional>

// Adds rows records of the section "Row" and gives each field the text cell(row, column), in one
// batch with the history held.
inline void ZelFillTable(TZelDocCore &doc, int rows, const std::function<QString(int, int)> &cell)
{
    TZelDocUpdateScope batch(doc);
    TZelHistoryLock lock(doc.History());
    for (int r = 0; r < rows; ++r) {
        doc.AddRecord(QStringLiteral("Row"));
        TZelVirtualRecord *record = doc.Records().last();
        for (int c = 0; c < record->Fields.size(); ++c)
            doc.ReflowField(record->Fields[c], cell(r, c));
    }
}
