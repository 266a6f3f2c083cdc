#pragma once
// The formula functions that read the document a field belongs to: record and page numbers,
// values of other fields, column totals and the variables the document's owner answers.
#include "document/ZelFormula.h"

#include <QSet>

class TZelDocCore;
struct TZelVirtualField;
struct TZelVirtualRecord;

class TZelDocFormula : public TZelCustomFormulaCalc
{
public:
    // The document is not owned.
    explicit TZelDocFormula(TZelDocCore *document) : Document(document) {}

    // The value of the field's formula, computed with the field as context; the empty text for
    // null. A field reached again while its own value is being computed (fields whose formulas
    // read each other), or a chain of values nested deeper than MaxNesting, gives the empty text.
    QString Evaluate(TZelVirtualField *field);

    QString Call(void *context, const QString &name, const QStringList &args) override;

    TZelDocCore *Document = nullptr;
    static constexpr int MaxNesting = 64;

private:
    // The value of a field as other formulas read it: its text, or its own formula's value.
    QString valueOf(TZelVirtualField *field);
    int indexOf(const TZelVirtualRecord *record) const;
    int searchBack(int from, const QStringList &sections) const;
    QString calcColumn(TZelVirtualField *field, const QStringList &args);
    QString firstPageValue(TZelVirtualField *field, const QStringList &args);

    QSet<const TZelVirtualField *> m_inProgress;
};
