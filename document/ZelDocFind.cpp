// Finding and replacing text in the fields of a document.
#include "document/ZelDocFind.h"

#include "document/ZelDoc.h"
#include "document/ZelDocFindForm.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

QString ZelFoldCase(const QString &text)
{
    QString folded = text;
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = folded.at(i);
        if (c.isHighSurrogate() && i + 1 < n && folded.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, folded.at(i + 1));
            const char32_t upper = QChar::toUpper(code);
            if (upper != code && QChar::requiresSurrogates(upper)) {
                folded[i] = QChar(QChar::highSurrogate(upper));
                folded[i + 1] = QChar(QChar::lowSurrogate(upper));
            }
            ++i;
            continue;
        }
        const char32_t upper = QChar::toUpper(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(upper))
            folded[i] = QChar(char16_t(upper));
    }
    return folded;
}

bool ZelFieldSearchable(const TZelVirtualField *field)
{
    return field && !field->Prev && field->BlankField->Visible() && field->BlankField->Editable();
}

bool ZelFieldMatches(const TZelDocCore &doc, const TZelVirtualField *field, const QString &text, bool matchCase)
{
    if (!field || text.isEmpty())
        return false;
    const QString haystack = doc.FieldText(field);
    if (matchCase)
        return haystack.contains(text);
    return ZelFoldCase(haystack).contains(ZelFoldCase(text));
}

TZelVirtualField *ZelFindField(const TZelDocCore &doc, const TZelVirtualField *from, const QString &text,
                               bool matchCase, bool bodyOnly)
{
    if (text.isEmpty())
        return nullptr;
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
                    if (ZelFieldSearchable(candidate) && ZelFieldMatches(doc, candidate, text, matchCase))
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
