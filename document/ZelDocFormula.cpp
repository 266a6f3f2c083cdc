// The document's formula functions.
#include "document/ZelDocFormula.h"

#include "document/ZelDocCore.h"
#include "foundation/ZelException.h"
#include "foundation/ZelNumUtils.h"

#include <algorithm>
#include <cmath>

namespace {

QString argAt(const QStringList &args, int index)
{
    // value() gives an empty string past the end, so a missing argument reads as an empty one.
    return args.value(index);
}

bool isBodySection(const TZelVirtualRecord *record)
{
    return record && IsBodyMode(record->Section->Mode());
}

// The names must already be in upper case, as upperAll makes them; only the section's name is
// converted here.
bool namedIn(const TZelVirtualRecord *record, const QStringList &upperNames)
{
    return upperNames.contains(record->Section->Name().toUpper());
}

QStringList upperAll(const QStringList &names)
{
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : names)
        result.append(name.toUpper());
    return result;
}

// Removes the field from the set of values in progress when its evaluation ends, however it ends.
class TZelInProgress
{
public:
    TZelInProgress(QSet<const TZelVirtualField *> &set, const TZelVirtualField *field) : m_set(set), m_field(field)
    {
        m_set.insert(field);
    }
    ~TZelInProgress() { m_set.remove(m_field); }
    // A copy would take the field out of the set while its evaluation still runs.
    TZelInProgress(const TZelInProgress &) = delete;
    TZelInProgress &operator=(const TZelInProgress &) = delete;

private:
    QSet<const TZelVirtualField *> &m_set;
    const TZelVirtualField *m_field;
};

} // namespace

QString TZelDocFormula::Evaluate(TZelVirtualField *field)
{
    if (!field || !Document)
        return {};
    // Formulas reach each other through valueOf, so two fields can ask for one another: if A reads
    // B and B reads A, the inner request for A gives an empty text and the recursion ends.
    // MaxNesting bounds long chains without a cycle in the same way.
    if (m_inProgress.contains(field) || m_inProgress.size() >= MaxNesting)
        return {};
    TZelInProgress guard(m_inProgress, field);
    return Calculate(field, field->BlankField->ParsedFormula());
}

// An editable field, or one without a formula, gives its text as it stands; otherwise the formula
// is evaluated anew, which may come back to this method through Call. Callers have checked
// Document.
QString TZelDocFormula::valueOf(TZelVirtualField *field)
{
    if (!field)
        return {};
    const TZelFieldItem *blankField = field->BlankField;
    if (blankField->Editable() || blankField->Formula().isEmpty())
        return Document->FieldText(field);
    return Evaluate(field);
}

int TZelDocFormula::indexOf(const TZelVirtualRecord *record) const
{
    return Document->RecordIndex(record);
}

// Gives the nearest record before from, itself excluded, whose section has one of the names in any
// letter case, or -1. A from of -1, a record without an index, also gives -1.
int TZelDocFormula::searchBack(int from, const QStringList &sections) const
{
    if (from < 0 || sections.isEmpty())
        return -1;
    const QStringList names = upperAll(sections);
    const QList<TZelVirtualRecord *> &records = Document->Records();
    for (int p = from - 1; p >= 0; --p)
        if (namedIn(records.at(p), names))
            return p;
    return -1;
}

// The context is the field whose formula is being calculated, as Evaluate passes it. Names not
// handled here, and calls without a field or document, go to the base class.
QString TZelDocFormula::Call(void *context, const QString &name, const QStringList &args)
{
    auto *field = static_cast<TZelVirtualField *>(context);
    if (!field || !Document)
        return TZelCustomFormulaCalc::Call(context, name, args);
    TZelVirtualRecord *record = field->Record;
    const QList<TZelVirtualRecord *> &records = Document->Records();
    const bool head = record->Prev == nullptr;
    const bool bodyHead = head && isBodySection(record);
    // A lambda, so that the record is looked up only for the functions that need its index.
    auto index = [&] { return indexOf(record); };

    if (name == QLatin1String("ABSINDEX")) {
        const int idx = index();
        return idx < 0 ? QString() : QString::number(idx);
    }
    if (name == QLatin1String("ABSINDEXFROM") || name == QLatin1String("ABSINDEXPREV")) {
        const int found = searchBack(index(), args);
        if (found < 0)
            return {};
        // For a record found at index 4, ABSINDEXFROM gives 5 and ABSINDEXPREV gives 4.
        return QString::number(name == QLatin1String("ABSINDEXFROM") ? found + 1 : found);
    }
    if (name == QLatin1String("CALCCOLUMN"))
        return calcColumn(field, args);
    if (name == QLatin1String("ID") || name == QLatin1String("VERSION") || name == QLatin1String("FILENAME")
        || name == QLatin1String("NAME"))
        return Document->DoFormulaEvent(name, args);
    if (name == QLatin1String("PAGENUM")) {
        const int page = Document->PageIndex(record->Page);
        return QString::number(page < 0 ? 0 : page + 1);
    }
    if (name == QLatin1String("PAGESCNT"))
        return QString::number(Document->Pages().size());
    if (name == QLatin1String("FIRSTPAGEVALUE"))
        return firstPageValue(field, args);
    if (name == QLatin1String("NUMREC"))
        return QString::number(bodyHead ? index() + 1 : 0);
    if (name == QLatin1String("NUMRECFROM")) {
        if (!bodyHead)
            return QStringLiteral("1");
        const QStringList names = upperAll(args);
        // Starts at 1 for the record itself. With sections H, D, D, D and the argument H, the last
        // D counts the two before it, stops at H and gives 3. The section is compared before the
        // stop, so a stopping record of the same section is counted too; without a matching name
        // the walk runs to the start.
        int count = 1;
        for (int p = index() - 1; p >= 0; --p) {
            const TZelVirtualRecord *other = records.at(p);
            if (other->Section == record->Section)
                ++count;
            if (namedIn(other, names))
                break;
        }
        return QString::number(count);
    }
    if (name == QLatin1String("NUMRECNAME")) {
        if (!bodyHead)
            return QStringLiteral("1");
        int count = 0;
        const int idx = index();
        for (int p = 0; p <= idx; ++p)
            if (records.at(p)->Section == record->Section)
                ++count;
        return QString::number(count);
    }
    if (name == QLatin1String("NUMSTR")) {
        if (!isBodySection(record) || !record->Page)
            return QStringLiteral("0");
        // The running sum includes the record itself: FatIndex values of 1, 2 and 1 on a page give
        // 1, 3 and 4.
        const QList<TZelVirtualRecord *> &body = record->Page->Parts[1];
        int sum = 0;
        for (const TZelVirtualRecord *r : body) {
            sum += r->Section->FatIndex();
            if (r == record)
                return QString::number(sum);
        }
        return QStringLiteral("0");
    }
    if (name == QLatin1String("ISMAINREC"))
        return head ? QStringLiteral("True") : QStringLiteral("False");
    if (name == QLatin1String("VALUE")) {
        // The name is looked up in the record of the group's heading field, which can differ from
        // the record this field stands in.
        TZelVirtualField *h = TZelDocCore::HeadField(field);
        return valueOf(Document->FindField(h->Record, argAt(args, 0)));
    }
    if (name == QLatin1String("VALUEFROM")) {
        const QString position = argAt(args, 1);
        if (!::IsInteger(position))
            return {};
        bool ok = false;
        // The position is a zero-based index into Records; ok also turns down digits too large for
        // an int.
        const int p = position.toInt(&ok);
        if (!ok || p < 0 || p >= records.size())
            return {};
        return valueOf(Document->FindField(records.at(p), argAt(args, 0)));
    }
    if (name == QLatin1String("VALUEPREV")) {
        const QStringList sections = args.mid(1);
        const int idx = index();
        if (idx < 0 || sections.isEmpty())
            return {};
        const QStringList names = upperAll(sections);
        for (int p = idx - 1; p >= 0; --p) {
            if (!namedIn(records.at(p), names))
                continue;
            const QString value = valueOf(Document->FindField(records.at(p), argAt(args, 0)));
            // An empty value does not end the search: the next earlier record of the named
            // sections is tried.
            if (!value.isEmpty())
                return value;
        }
        return {};
    }
    return TZelCustomFormulaCalc::Call(context, name, args);
}

// One step of a column total; False when nothing was taken from the value.
bool TZelDocFormula::applyColumnValue(TColumnState &state, const QString &operation, const QString &value)
{
    if (value.isEmpty() || !(::IsInteger(value) || ::IsNumber(value)))
        return false;
    const double x = StrToFloatDef(value, 0);
    if (operation == QLatin1String("SUM")) {
        state.Accumulator += x;
    } else if (operation == QLatin1String("SUB")) {
        state.Accumulator -= x;
    } else if (operation == QLatin1String("MUL")) {
        // The first value taken replaces the accumulator instead of being combined with it: 2, 3,
        // 4 give 24 for MUL, and 24, 3, 2 give 4 for DIV. SUB has no such case and subtracts the
        // first value too.
        state.Accumulator = state.Taken ? state.Accumulator * x : x;
    } else if (operation == QLatin1String("DIV")) {
        // A total divided by zero has no value to show.
        if (state.Taken && x == 0) {
            state.Failed = true;
            return true;
        }
        state.Accumulator = state.Taken ? state.Accumulator / x : x;
    } else {
        return false;
    }
    state.Taken = true;
    return true;
}

// The reference holds only until the next call, which may clear or grow the list. Any change of
// the document's ChangeCount drops all the totals, since they rest on field texts.
TZelDocFormula::TColumnTotals &TZelDocFormula::columnTotals(int first, const QString &fieldName,
                                                          const QString &operation)
{
    if (m_totalsChange != Document->ChangeCount()) {
        m_columnTotals.clear();
        m_totalsChange = Document->ChangeCount();
    }
    for (TColumnTotals &totals : m_columnTotals)
        if (totals.First == first && totals.Field == fieldName && totals.Operation == operation)
            return totals;
    // Formulas name few columns; a flood of distinct ones starts afresh.
    if (m_columnTotals.size() >= 32)
        m_columnTotals.clear();
    // States[k] is the total after k records from first, so the list starts with the state before
    // any record.
    m_columnTotals.push_back({first, fieldName, operation, {TColumnState()}, true});
    return m_columnTotals.back();
}

// Combines the named column over the records from the start index up to, but not including, the
// field's own record. The arguments are start, field name, operation and number format; an empty
// start means 0.
QString TZelDocFormula::calcColumn(TZelVirtualField *field, const QStringList &args)
{
    const int idx = indexOf(field->Record);
    const int current = ZelFormulaStrToInt(idx < 0 ? QString() : QString::number(idx));
    const QString start = argAt(args, 0);
    const int first = start.isEmpty() ? 0 : ZelFormulaStrToInt(start);
    const QString operation = argAt(args, 2).toUpper();
    const QString fieldName = argAt(args, 1);
    const QList<TZelVirtualRecord *> &records = Document->Records();
    TColumnState state;
    int p = first;
    if (first >= 0 && first < current) {
        // The totals of the plain columns are kept; a formula column is computed from there on.
        TColumnTotals &totals = columnTotals(first, fieldName, operation);
        // Only records not yet totalled are added, so successive rows extend one list instead of
        // adding up the column again. With first 2 and current 5, a new list takes records 2, 3
        // and 4 and ends with four states.
        while (totals.Open && first + int(totals.States.size()) - 1 < current) {
            const int at = first + int(totals.States.size()) - 1;
            TColumnState next = totals.States.back();
            if (TZelVirtualField *column = Document->FindField(records.at(at), fieldName)) {
                const TZelFieldItem *blankField = column->BlankField;
                if (!blankField->Editable() && !blankField->Formula().isEmpty()) {
                    // A computed value is left to the loop below: evaluating it here could
                    // re-enter columnTotals and invalidate the reference in use.
                    totals.Open = false;
                    break;
                }
                if (!next.Failed)
                    applyColumnValue(next, operation, Document->FieldText(column));
            }
            // Pushed even when the record has no such field, its text is no number or the total
            // has failed; otherwise the index of a state would no longer match its record count.
            totals.States.push_back(next);
        }
        // The list may reach past this row, from a later one, or stop short at a formula column.
        // If record 4 of the range 2 to 4 is computed, known is 2 and the loop below resumes at 4.
        const int known = std::min(current - first, int(totals.States.size()) - 1);
        // Copied, because valueOf below may run another column total and change the list.
        state = totals.States.at(size_t(known));
        p = first + known;
    }
    for (; p < current && !state.Failed; ++p) {
        // Only a negative start gets here, as it skips the kept totals; records.at must not see
        // such an index.
        if (p < 0)
            throw TZelException(QStringLiteral("List index (%1) out of bounds").arg(p));
        TZelVirtualField *column = Document->FindField(records.at(p), fieldName);
        if (column)
            applyColumnValue(state, operation, valueOf(column));
    }
    if (state.Failed)
        return {};
    QString result;
    // An infinite or undefined total, such as an overflowing product, skips the format, and one
    // the format cannot show falls through to the plain number text.
    if (std::isfinite(state.Accumulator) && ZelFormulaFormatFloat(argAt(args, 3), state.Accumulator, result))
        return result;
    return ZelFormulaFloatToStr(state.Accumulator);
}

QString TZelDocFormula::firstPageValue(TZelVirtualField *field, const QStringList &args)
{
    const TZelVirtualRecord *record = field->Record;
    const int page = Document->PageIndex(record->Page);
    // On the first page, or without a page, only records of a body section get a value; on later
    // pages any record does.
    if (page <= 0 && !isBodySection(record))
        return {};
    if (args.isEmpty())
        return valueOf(Document->FirstPageField(field));
    // The long form takes part, position and field name; any other number of arguments gives an
    // empty text.
    if (args.size() != 3 || !::IsInteger(args.at(0)) || !::IsInteger(args.at(1)))
        return {};
    bool okPart = false;
    bool okPosition = false;
    const int part = args.at(0).toInt(&okPart);
    const int position = args.at(1).toInt(&okPosition);
    if (!okPart || !okPosition)
        return {};
    const TZelVirtualRecord *source = Document->PartRecordAt(Document->PageAt(0), part, position);
    if (!source)
        return {};
    return valueOf(TZelDocCore::HeadField(Document->FindField(source, args.at(2))));
}
