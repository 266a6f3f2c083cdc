// Finding and replacing text in the fields of a document.
#include "document/ZelDocFind.h"

#include "document/ZelDoc.h"
#include "document/ZelDocFindForm.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>

namespace {

// The fold of every code unit of the Basic Multilingual Plane, made once: its upper case, or
// the unit itself where that would take a surrogate pair; surrogates stand for themselves.
struct TFoldTable
{
    char16_t Fold[0x10000];
    // The units other than itself that fold to a unit, for the few that have any.
    QHash<char16_t, QVarLengthArray<char16_t, 3>> Others;

    TFoldTable()
    {
        for (char32_t c = 0; c < 0x10000; ++c) {
            char16_t fold = char16_t(c);
            if (!QChar::isSurrogate(c)) {
                const char32_t upper = QChar::toUpper(c);
                if (!QChar::requiresSurrogates(upper))
                    fold = char16_t(upper);
            }
            Fold[c] = fold;
            if (fold != c)
                Others[fold].append(char16_t(c));
        }
    }
};

const TFoldTable &foldTable()
{
    static const std::unique_ptr<const TFoldTable> table = std::make_unique<const TFoldTable>();
    return *table;
}

// The folded unit at i of text, as folding the whole text gives it: a surrogate pair folds as
// its code point, and a unit of a pair whose upper case leaves the plane or stays stands.
char16_t foldedAt(const char16_t *fold, QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (!QChar::isSurrogate(c))
        return fold[c];
    char16_t high, low;
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
            return c;
        high = c;
        low = text[i + 1].unicode();
    } else {
        if (i == 0 || !text[i - 1].isHighSurrogate())
            return c;
        high = text[i - 1].unicode();
        low = c;
    }
    const char32_t code = QChar::surrogateToUcs4(high, low);
    const char32_t upper = QChar::toUpper(code);
    if (upper == code || !QChar::requiresSurrogates(upper))
        return c;
    return QChar::isHighSurrogate(c) ? QChar::highSurrogate(upper) : QChar::lowSurrogate(upper);
}

// ZelFoldCase of text written into out.
void foldInto(QStringView text, QChar *out)
{
    const char16_t *fold = foldTable().Fold;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QChar(foldedAt(fold, text, i));
}

// The full text of the field's group, as FieldText gives it, into buffer, whose memory is
// reused from field to field and may stay longer than the text; gives the text's length.
qsizetype groupTextInto(const TZelVirtualField *head, QString &buffer)
{
    const bool flow = head->BlankField->Style() == fsList && head->Record->Section->Mode() == smPageBodyList;
    qsizetype used = 0;
    for (const TZelVirtualField *f = head; f; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &line : f->Lines) {
            const qsizetype need = used + line.Text.size() + 2;
            if (buffer.size() < need)
                buffer.resize(std::max(need, 2 * buffer.size()));
            QChar *out = buffer.data() + used;
            std::copy(line.Text.cbegin(), line.Text.cend(), out);
            used += line.Text.size();
            if (line.UseCF) {
                out[line.Text.size()] = u'\r';
                out[line.Text.size() + 1] = u'\n';
                used += 2;
            }
        }
    return used;
}

// Finds the folded needle in texts as they stand: the candidates are the places of the units
// that fold to the needle's first one, which the platform scans for fast, and only there is
// the text folded, unit by unit against the needle.
class TFieldMatcher
{
public:
    TFieldMatcher(const QString &text, bool matchCase)
        : m_needle(matchCase ? text : ZelFoldCase(text)), m_matchCase(matchCase), m_fold(foldTable().Fold)
    {
        if (m_matchCase || m_needle.isEmpty() || m_needle.front().isSurrogate())
            return;
        const char16_t first = m_needle.front().unicode();
        if (m_fold[first] == first)
            m_starts.append(first);
        for (char16_t other : foldTable().Others.value(first))
            m_starts.append(other);
    }
    bool Matches(const TZelVirtualField *field)
    {
        if (!field || m_needle.isEmpty())
            return false;
        const qsizetype size = groupTextInto(TZelDocCore::HeadField(const_cast<TZelVirtualField *>(field)), m_buffer);
        const QStringView text(m_buffer.constData(), size);
        if (m_matchCase)
            return text.indexOf(m_needle) >= 0;
        if (m_needle.front().isSurrogate())
            return foldedContains(text);
        return folded(text);
    }

private:
    bool matchesAt(QStringView text, qsizetype at) const
    {
        for (qsizetype k = 1; k < m_needle.size(); ++k)
            if (foldedAt(m_fold, text, at + k) != m_needle[k].unicode())
                return false;
        return true;
    }
    bool folded(QStringView text) const
    {
        const qsizetype last = text.size() - m_needle.size();
        if (last < 0 || m_starts.isEmpty())
            return false;
        // The next place of each unit that folds to the first one; the nearest is tried.
        QVarLengthArray<qsizetype, 4> next;
        for (char16_t unit : m_starts)
            next.append(text.indexOf(QChar(unit)));
        for (;;) {
            qsizetype at = -1;
            qsizetype which = -1;
            for (qsizetype u = 0; u < next.size(); ++u)
                if (next[u] >= 0 && (at < 0 || next[u] < at)) {
                    at = next[u];
                    which = u;
                }
            if (at < 0 || at > last)
                return false;
            if (matchesAt(text, at))
                return true;
            next[which] = text.indexOf(QChar(m_starts[which]), at + 1);
        }
    }
    // A needle that starts inside a pair: every place is tried.
    bool foldedContains(QStringView text) const
    {
        const qsizetype last = text.size() - m_needle.size();
        for (qsizetype at = 0; at <= last; ++at)
            if (foldedAt(m_fold, text, at) == m_needle.front().unicode() && matchesAt(text, at))
                return true;
        return false;
    }

    QString m_needle;
    bool m_matchCase;
    const char16_t *m_fold;
    QVarLengthArray<char16_t, 4> m_starts;
    QString m_buffer;
};

// Asks for what the walk reaches a few records later: the records of a long document, their
// fields, lines and texts lie apart on the heap, and waiting for each in turn costs more than
// the search. Each step reads what an earlier one asked for.
inline void prefetch(const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    Q_UNUSED(p);
#endif
}

void prefetchAhead(const QList<TZelVirtualRecord *> &order, qsizetype i)
{
    constexpr qsizetype step = 4;
    const qsizetype n = order.size();
    if (i + 4 * step < n)
        prefetch(order.at(i + 4 * step));
    if (i + 3 * step < n)
        prefetch(order.at(i + 3 * step)->Fields.constData());
    if (i + 2 * step < n)
        for (const TZelVirtualField *f : order.at(i + 2 * step)->Fields)
            prefetch(f);
    if (i + step < n)
        for (const TZelVirtualField *f : order.at(i + step)->Fields)
            prefetch(f->Lines.constData());
    if (i + 1 < n)
        for (const TZelVirtualField *f : order.at(i + 1)->Fields)
            for (const TZelVirtualLine &line : f->Lines) {
                prefetch(line.Text.constData());
                prefetch(line.Text.constData() + 32);
            }
}

} // namespace

QString ZelFoldCase(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    foldInto(text, folded.data());
    return folded;
}

bool ZelFieldSearchable(const TZelVirtualField *field)
{
    return field && !field->Prev && field->BlankField->Visible() && field->BlankField->Editable();
}

bool ZelFieldMatches(const TZelDocCore &doc, const TZelVirtualField *field, const QString &text, bool matchCase)
{
    Q_UNUSED(doc);
    return TFieldMatcher(text, matchCase).Matches(field);
}

TZelVirtualField *ZelFindField(const TZelDocCore &doc, const TZelVirtualField *from, const QString &text,
                               bool matchCase, bool bodyOnly)
{
    if (text.isEmpty())
        return nullptr;
    TFieldMatcher matcher(text, matchCase);
    const QList<TZelVirtualPage *> &pages = doc.Pages();
    int page = 0;
    int part = bodyOnly ? 1 : 0;
    int record = 0;
    int startField = 0;
    if (from && from->Record && from->Record->Page) {
        const TZelVirtualRecord *r = from->Record;
        page = doc.PageIndex(r->Page);
        part = TZelDocCore::PartOf(r);
        record = int(r->Page->Parts[part].indexOf(r));
        startField = int(r->Fields.indexOf(from)) + 1;
        if (page < 0 || record < 0)
            return nullptr;
    }
    // The records in search order, from the start; only the first starts after a field.
    QList<TZelVirtualRecord *> order;
    for (; page < pages.size(); ++page, part = bodyOnly ? 1 : 0, record = 0) {
        for (; part <= 2; ++part, record = 0) {
            if (bodyOnly && part != 1)
                continue;
            const QList<TZelVirtualRecord *> &records = pages.at(page)->Parts[part];
            if (order.isEmpty())
                order.reserve(records.size() * (pages.size() - page));
            for (; record < records.size(); ++record)
                order.append(records.at(record));
        }
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        prefetchAhead(order, i);
        const QList<TZelVirtualField *> &fields = order.at(i)->Fields;
        for (qsizetype f = i == 0 && from && order.at(0) == from->Record ? startField : 0; f < fields.size(); ++f) {
            TZelVirtualField *candidate = fields.at(f);
            if (ZelFieldSearchable(candidate) && matcher.Matches(candidate))
                return candidate;
        }
    }
    return nullptr;
}

QString ZelReplaceAllIn(const QString &text, const QString &findText, const QString &replaceText)
{
    if (findText.isEmpty() || text.isEmpty())
        return text;
    // The fold keeps every length, so positions in the folded texts are positions in text.
    const QString needle = ZelFoldCase(findText);
    const QString folded = ZelFoldCase(text);
    QString result;
    result.reserve(text.size());
    qsizetype p = 0;
    for (;;) {
        const qsizetype at = folded.indexOf(needle, p);
        if (at < 0)
            break;
        result += QStringView(text).mid(p, at - p);
        result += replaceText;
        p = at + needle.size();
    }
    result += QStringView(text).mid(p);
    return result;
}

namespace {

bool replaceInRecord(TZelDocCore &doc, TZelVirtualRecord *record, const QString &findText, const QString &replaceText)
{
    bool replaced = false;
    for (TZelVirtualField *field : QList<TZelVirtualField *>(record->Fields)) {
        if (!doc.CheckFieldRight(field, false))
            continue;
        TZelVirtualField *head = TZelDocCore::HeadField(field);
        const QString text = doc.FieldText(head);
        if (text.isEmpty())
            continue;
        const QString changed = ZelReplaceAllIn(text, findText, replaceText);
        if (changed == text)
            continue;
        // The reflow records the text change in the history itself.
        doc.ReflowField(head, changed);
        replaced = true;
    }
    return replaced;
}

} // namespace

bool ZelReplaceInDocument(TZelDocCore &doc, const QString &findText, const QString &replaceText, bool bodyOnly)
{
    if (findText.isEmpty())
        return false;
    bool replaced = false;
    {
        TZelDocUpdateScope batch(doc);
        for (TZelVirtualRecord *record : QList<TZelVirtualRecord *>(doc.Records()))
            replaced |= replaceInRecord(doc, record, findText, replaceText);
        if (!bodyOnly)
            for (const TZelVirtualPage *page : QList<TZelVirtualPage *>(doc.Pages()))
                for (int part : {0, 2})
                    for (TZelVirtualRecord *record : QList<TZelVirtualRecord *>(page->Parts[part]))
                        replaced |= replaceInRecord(doc, record, findText, replaceText);
    }
    if (replaced && doc.UpdateCount() == 0) {
        doc.ChangeModified(true);
        doc.ApplyPendingUpdates();
    }
    return replaced;
}

// --- The control's find and replace commands ---

namespace {

void selectFound(TZelDoc &doc, TZelVirtualField *found)
{
    // Commits and closes the editor and clears the selection.
    doc.EditField(nullptr);
    doc.SelectedRecords.append(found->Record);
    doc.SelectedFields.append(found);
    doc.EnsureVisible();
}

} // namespace

TZelVirtualField *TZelDoc::FindFirst(const QString &text, bool matchCase, bool bodyOnly)
{
    return FindFrom(nullptr, text, matchCase, bodyOnly);
}

TZelVirtualField *TZelDoc::FindFrom(TZelVirtualField *field, const QString &text, bool matchCase, bool bodyOnly)
{
    TZelDocUpdateScope batch(*this);
    TZelVirtualField *found = ZelFindField(*this, field, text, matchCase, bodyOnly);
    if (found)
        selectFound(*this, found);
    return found;
}

void TZelDoc::FindNext()
{
    if (FindText.isEmpty()) {
        ShowFindDialog();
        return;
    }
    for (;;) {
        TZelVirtualField *start = nullptr;
        for (qsizetype i = SelectedFields.size() - 1; i >= 0 && !start; --i) {
            TZelVirtualField *field = SelectedFields.at(i);
            if (field->BlankField->Visible() && field->BlankField->Editable())
                start = HeadField(field);
        }
        TZelVirtualField *found = start ? FindFrom(start, FindText, false, SecondSectionOnly)
                                        : FindFirst(FindText, false, SecondSectionOnly);
        if (found)
            return;
        const QString question = QString(rssearchedstrnotfound_format).replace(QLatin1String("%s"), FindText)
                                 + QStringLiteral("\r\n") + rsqucontinuesearchingagain;
        if (!ZelAskYesNo(this, rsfind, question))
            return;
        EditField(nullptr);
    }
}

void TZelDoc::ShowFindDialog()
{
    {
        TZelDocFindDialog dialog(this, this);
        dialog.SetFindText(FindText);
        dialog.SetSecondSectionOnly(SecondSectionOnly);
        if (dialog.Execute()) {
            FindText = dialog.FindText();
            SecondSectionOnly = dialog.SecondSectionOnly();
            EditField(nullptr);
        }
    }
    // Also after a cancel: the text kept from before is searched on.
    if (!FindText.isEmpty())
        FindNext();
}

void TZelDoc::ShowReplaceDialog()
{
    TZelDocReplaceDialog dialog(this, this);
    dialog.SetFindText(FindText);
    if (!dialog.Execute())
        return;
    FindText = dialog.FindText();
    ReplaceText = dialog.ReplaceText();
    // The dialog's option applies to this run only.
    ZelReplaceInDocument(*this, FindText, ReplaceText, dialog.SecondSectionOnly());
}
