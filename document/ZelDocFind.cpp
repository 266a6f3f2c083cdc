// Finding and replacing text in the fields of a document.
#include "document/ZelDocFind.h"

#include "document/ZelDoc.h"
#include "document/ZelDocFindForm.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

#include <algorithm>

namespace {

// ZelFoldCase of text written into out, whose memory is reused: find folds every field it
// passes, and a new string for each would cost more than the search.
void foldInto(QStringView text, QChar *out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            const char32_t upper = QChar::toUpper(code);
            if (upper != code && QChar::requiresSurrogates(upper)) {
                out[i] = QChar(QChar::highSurrogate(upper));
                out[i + 1] = QChar(QChar::lowSurrogate(upper));
            } else {
                out[i] = text[i];
                out[i + 1] = text[i + 1];
            }
            ++i;
            continue;
        }
        const char32_t upper = QChar::toUpper(char32_t(c));
        out[i] = QChar(QChar::requiresSurrogates(upper) ? c : char16_t(upper));
    }
}

qsizetype groupTextIntoParted(const TZelVirtualField *head, bool flow, QString &buffer)
{
    QString text;
    for (const TZelVirtualField *f = head; f; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &line : f->Lines) {
            text += line.Text;
            if (line.UseCF)
                text += QLatin1String("\r\n");
        }
    if (buffer.size() < text.size())
        buffer.resize(text.size());
    foldInto(text, buffer.data());
    return text.size();
}

// The full text of the field's group (as FieldText gives it), folded unless matchCase, into
// buffer, which may stay longer than the text; gives the text's length.
qsizetype groupTextInto(const TZelVirtualField *head, bool matchCase, QString &buffer)
{
    const bool flow = head->BlankField->Style() == fsList && head->Record->Section->Mode() == smPageBodyList;
    qsizetype used = 0;
    for (const TZelVirtualField *f = head; f; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &line : f->Lines) {
            const qsizetype need = used + line.Text.size() + 2;
            if (buffer.size() < need)
                buffer.resize(std::max(need, 2 * buffer.size()));
            QChar *out = buffer.data() + used;
            if (matchCase)
                std::copy(line.Text.cbegin(), line.Text.cend(), out);
            else
                foldInto(line.Text, out);
            used += line.Text.size();
            if (line.UseCF) {
                out[line.Text.size()] = u'\r';
                out[line.Text.size() + 1] = u'\n';
                used += 2;
            } else if (!matchCase && !line.Text.isEmpty() && line.Text.back().isHighSurrogate()) {
                // A surrogate pair parted between two lines folds as the whole text folds it.
                return groupTextIntoParted(head, flow, buffer);
            }
        }
    return used;
}

class TFieldMatcher
{
public:
    TFieldMatcher(const QString &text, bool matchCase)
        : m_needle(matchCase ? text : ZelFoldCase(text)), m_matchCase(matchCase)
    {
    }
    bool Matches(const TZelVirtualField *field)
    {
        if (!field || m_needle.isEmpty())
            return false;
        const qsizetype size =
            groupTextInto(TZelDocCore::HeadField(const_cast<TZelVirtualField *>(field)), m_matchCase, m_buffer);
        return contains(QStringView(m_buffer.constData(), size));
    }

private:
    // Candidates are found by the needle's first unit, which the platform scans for fast.
    bool contains(QStringView haystack) const
    {
        const qsizetype m = m_needle.size();
        const qsizetype last = haystack.size() - m;
        const QChar first = m_needle.front();
        for (qsizetype at = 0; at <= last; ++at) {
            at = haystack.indexOf(first, at);
            if (at < 0 || at > last)
                return false;
            if (std::equal(m_needle.cbegin() + 1, m_needle.cend(), haystack.cbegin() + at + 1))
                return true;
        }
        return false;
    }

    QString m_needle;
    bool m_matchCase;
    QString m_buffer;
};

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
    int field = 0;
    if (from && from->Record && from->Record->Page) {
        const TZelVirtualRecord *r = from->Record;
        page = doc.PageIndex(r->Page);
        part = TZelDocCore::PartOf(r);
        record = int(r->Page->Parts[part].indexOf(r));
        field = int(r->Fields.indexOf(from)) + 1;
        if (page < 0 || record < 0)
            return nullptr;
    }
    for (; page < pages.size(); ++page, part = bodyOnly ? 1 : 0, record = 0, field = 0) {
        for (; part <= 2; ++part, record = 0, field = 0) {
            if (bodyOnly && part != 1)
                continue;
            const QList<TZelVirtualRecord *> &records = pages.at(page)->Parts[part];
            for (; record < records.size(); ++record, field = 0) {
                const QList<TZelVirtualField *> &fields = records.at(record)->Fields;
                for (; field < fields.size(); ++field) {
                    TZelVirtualField *candidate = fields.at(field);
                    if (ZelFieldSearchable(candidate) && matcher.Matches(candidate))
                        return candidate;
                }
            }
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
