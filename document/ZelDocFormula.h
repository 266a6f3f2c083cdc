#pragma once
// The formula functions that read the document a field belongs to: record and page numbers,
// values of other fields, column totals and the variables the document's owner answers.
#include "document/ZelFormula.h"

#include <QSet>

#include <vector>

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

    // Running totals of one column from one start, kept until the document changes. Entry k
    // is the total over the records First to First + k - 1. They stop at the first record whose
    // column holds a formula: its value may depend on where it is asked from.
    struct TColumnState
    {
        double Accumulator = 0;
        bool Taken = false;
        // A division by zero: the total has no value.
        bool Failed = false;
    };
    struct TColumnTotals
    {
        int First = 0;
        QString Field;
        QString Operation;
        std::vector<TColumnState> States;
        bool Open = true;
    };
    static bool applyColumnValue(TColumnState &state, const QString &operation, const QString &value);
    TColumnTotals &columnTotals(int first, const QString &fieldName, const QString &operation);

    QSet<const TZelVirtualField *> m_inProgress;
    std::vector<TColumnTotals> m_columnTotals;
    quint64 m_totalsChange = 0;
};
