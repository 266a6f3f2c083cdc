#pragma once
// The document as an Excel workbook (.xlsx): one sheet with the document's designation, name and
// revision on top, then one row per record under the captions of the fields.
#include <QString>
#include <QVariant>

#include <vector>

class TZelDocCore;
struct TZelTabData;

struct TZelWorkbookTable
{
    std::vector<std::pair<QString, QString>> Head; // caption, value
    QStringList Columns;                             // the fields' captions, in blank order
    std::vector<std::vector<QVariant>> Rows;         // texts, or doubles for numbers
};

// The caption a field's column is headed with: the first line of its hint, else its name.
QString ZelWorkbookColumnCaption(const QString &hint, const QString &name);
// A field text that is a plain decimal number ("12", "-0.5", "3,25") as its value; other texts
// (leading zeros, signs, exponents, dates) stay texts.
bool ZelWorkbookNumber(const QString &text, double &value);
// The table of the tab's document: the body records, one row each; fields of the same caption
// share a column.
TZelWorkbookTable ZelWorkbookTable(const TZelTabData &tab);
// Writes the table as a workbook; the file is replaced only once it is whole. Raises with the
// file's name when it cannot be written.
void ZelWriteWorkbook(const TZelWorkbookTable &table, const QString &fileName);
