// TZelDocCore: field text, its flow over continuation records, stretching, and field formats.
#include "document/ZelDocCore.h"

#include "document/ZelDocHistory.h"
#include "document/ZelDocMetrics.h"
#include "document/ZelFormula.h"
#include "foundation/ZelDateTime.h"
#include "foundation/ZelMath.h"
#include "foundation/ZelNumUtils.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace {

// The line break of the stored texts: blank lines are joined with it, and reflow splits at the
// same pair of characters.
const QString crlf = QStringLiteral("\r\n");

// The first CR LF at or after from, or -1; a search for the CR alone is the fast one.
qsizetype crlfAt(const QString &text, qsizetype from)
{
    // A CR that no LF follows is passed over and the search goes on behind it. The size test
    // covers a CR as the last character. An LF on its own is not a break here and stays in the
    // line.
    for (qsizetype at = text.indexOf(u'\r', from); at >= 0; at = text.indexOf(u'\r', at + 1))
        if (at + 1 < text.size() && text.at(at + 1) == u'\n')
            return at;
    return -1;
}

// True for a list field in a smPageBodyList section. The lines of such a field do not stay in one
// record: reflow gives each record of the continuation chain one line.
bool isFlowField(const TZelVirtualField *field)
{
    return field->BlankField->Style() == fsList && field->Record->Section->Mode() == smPageBodyList;
}

// A date pattern of the stored blanks: d dd ddd dddd, m mm mmm mmmm (minutes right after an
// hour), yy yyyy, h hh, n nn, s ss, z zzz, "/" and ":" as written, quoted text as it stands.
QString formatDateTime(const QString &pattern, const QDateTime &value)
{
    // Day and month names come from the C locale, so the output is the same whatever language the
    // system is set to.
    const QLocale locale = QLocale::c();
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'"' || c == u'\'') {
            // Text in quotes is copied without its quotes. If the closing quote is missing,
            // everything up to the end of the pattern is taken, and stop + 1 then ends the loop.
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Runs are counted without regard to case, so "dD" is a run of two, but the default branch
        // copies the pattern itself and keeps its case.
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == lower)
            ++run;
        const QDate d = value.date();
        const QTime t = value.time();
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        switch (lower.unicode()) {
        case 'd':
            out += run == 1 ? QString::number(d.day())
                 : run == 2 ? two(d.day())
                 : run == 3 ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                            : locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            break;
        case 'm':
            if (afterHour && run <= 2)
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            else
                out += run == 1 ? QString::number(d.month())
                     : run == 2 ? two(d.month())
                     : run == 3 ? locale.monthName(d.month(), QLocale::ShortFormat)
                                : locale.monthName(d.month(), QLocale::LongFormat);
            break;
        case 'y':
            // One or two letters give the last two digits, padded, so 2005 becomes "05"; a longer
            // run gives the year in full.
            out += run <= 2 ? two(d.year() % 100) : QString::number(d.year());
            break;
        case 'h':
            out += run == 1 ? QString::number(t.hour()) : two(t.hour());
            break;
        case 'n':
            out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += run == 1 ? QString::number(t.second()) : two(t.second());
            break;
        case 'z':
            // With 7 milliseconds, "z" or "zz" gives "7" and "zzz" gives "007".
            out += run < 3 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            break;
        default:
            out += pattern.mid(i, run);
            break;
        }
        if (lower != u' ')
            afterHour = lower == u'h';
        i += run;
    }
    return out;
}

} // namespace

// The font that line heights and wrap widths are measured with. A continuation is measured with
// the font of its head, since that is where the format is kept.
QFont TZelDocCore::MeasureFont(const TZelVirtualField *field) const
{
    const TZelFieldFont &f = HeadField(const_cast<TZelVirtualField *>(field))->Font;
    // The cached font is compared by its scaled size, not the stored one, so a change of scale
    // makes a new font. The lower bound of 1 is there because setPointSize takes only sizes above
    // zero.
    const int size = std::max(1, ScaledFontSize(f.Size));
    // Most fields of a document share one font: the last one made is kept.
    if (m_measureFont && m_measureFont->Name == f.Name && m_measureFont->Size == size && m_measureFont->Style == f.Style)
        return m_measureFont->Font;
    QFont font(f.Name);
    font.setPointSize(size);
    SetFontStyles(font, f.Style);
    m_measureFont = {f.Name, size, f.Style, font};
    return font;
}

// The pixel width that lines are wrapped to: the field box less margin and padding, and nine
// tenths of what remains. An inner width of 200 pixels gives 180. It can be zero or less in a
// narrow field, which wrapListLines checks for.
int TZelDocCore::WrapWidth(const TZelVirtualField *field) const
{
    const TZelRect box{0, 0, ToPixels(field->BlankField->Width()), ToPixels(field->Height)};
    return RoundHalfEven(0.9 * InsetPadding(field, InsetMargin(field, box)).Width());
}

// Splits the lines of the head that are wider than WrapWidth. The lines must already be cut at
// their CR LF, and the chain must not be filled yet, because only the head's own list is read and
// replaced.
void TZelDocCore::wrapListLines(TZelVirtualField *head)
{
    if (head->Lines.isEmpty())
        return;
    // With no room for text there is nothing sensible to wrap to, so the lines stay as they are.
    const int limit = WrapWidth(head);
    if (limit <= 0)
        return;
    TZelWrapMeasure measure(ZelTextMetrics(), MeasureFont(head));
    // Kept from field to field: a load wraps thousands in a row.
    thread_local std::vector<qsizetype> cuts;
    QList<TZelVirtualLine> result;
    for (qsizetype i = 0; i < head->Lines.size(); ++i) {
        const TZelVirtualLine &line = head->Lines.at(i);
        ZelWrapCuts(line.Text, limit, measure, cuts);
        // As long as no line needed a cut, result stays empty and head->Lines is not rewritten at
        // all. After the first cut, lines that fit must be copied too, or they would be missing
        // from the result.
        if (cuts.empty() && result.isEmpty())
            continue;
        // The lines before the first cut line are taken over as they are.
        if (result.isEmpty()) {
            result.reserve(head->Lines.size() + qsizetype(cuts.size()));
            result.append(head->Lines.mid(0, i));
        }
        qsizetype from = 0;
        // Cuts are positions in the line. For 12 characters with cuts at 5 and 9 the pieces are 0
        // to 5, 5 to 9 and 9 to 12. The first two get UseCF false, which marks them as wrapped
        // rather than ended by a break.
        for (const qsizetype cut : cuts) {
            result.append({line.Text.mid(from, cut - from), false});
            from = cut;
        }
        // The last piece inherits the flag of the original line, so a real break stays where it
        // was.
        result.append({from == 0 ? line.Text : line.Text.mid(from), line.UseCF});
    }
    if (!result.isEmpty())
        head->Lines = std::move(result);
    // The room kept for the next field stays small.
    if (cuts.capacity() > (size_t(1) << 16))
        std::vector<qsizetype>().swap(cuts);
}

// Call this after the lines have been replaced: the new text is read from the field, the old one
// has to come from the caller. Nothing is recorded if history is locked, the field is not
// editable, or the text came out the same.
void TZelDocCore::recordTextAction(TZelVirtualField *field, const QString &oldText)
{
    if (m_history->Locked() || !field->BlankField->Editable())
        return;
    const QString newText = FieldText(field);
    if (newText == oldText)
        return;
    TZelHistoryValues values;
    values.OldText = oldText;
    values.NewText = newText;
    m_history->RecordFieldAction(haFieldText, HeadField(field), std::move(values));
}

// The entry for replacing a field's text. It wraps reflow in an undo step, checks the limits
// beforehand, keeps the total of text bytes up to date, and outside a batch runs the pending
// updates. A continuation may be passed, since the work is done on its head.
void TZelDocCore::ReflowField(TZelVirtualField *field, const QString &text)
{
    if (!field)
        return;
    ++m_changeCount;
    // A step of its own is opened only outside a batch and with history unlocked. While it is open
    // m_updateCount is 1, so code called from here sees a batch in progress.
    const bool opened = m_updateCount == 0 && !m_history->Locked();
    if (opened) {
        ++m_updateCount;
        m_history->BeginStep();
    }
    auto close = [&] {
        if (opened) {
            --m_updateCount;
            m_history->EndStep();
        }
    };
    TZelVirtualField *head = HeadField(field);
    // Counts the head and its continuations together, because a flowing text is spread over the
    // chain and reflow may lengthen or shorten it.
    auto chainBytes = [&] {
        qint64 bytes = 0;
        for (const TZelVirtualField *f = head; f; f = f->Next)
            bytes += ZelLineBytes(f->Lines);
        return bytes;
    };
    const int stepsBefore = m_history->StepCount();
    const TZelDocSize countsBefore = opened && limitsApply() ? counts() : TZelDocSize();
    // The old size is needed for the limit check and for the running total; if neither is in use,
    // the walk along the chain is saved.
    const qint64 before = limitsApply() || m_textBytesKnown ? chainBytes() : 0;
    try {
        if (limitsApply())
            checkTextRoom(head, text, before);
        reflow(field, text);
    } catch (...) {
        // Without this the count would stay raised after a refusal, and later changes would be
        // taken for part of a batch that never ends.
        close();
        throw;
    }
    // Only the difference is added: a chain that goes from 300 to 120 bytes lowers the total by
    // 180. A total that is not known is left alone.
    if (m_textBytesKnown)
        m_textBytes += chainBytes() - before;
    // Must come before the test of m_updateCount, which would otherwise still see the step opened
    // above and skip the updates.
    close();
    if (m_updateCount == 0) {
        ChangeModified(true);
        ApplyPendingUpdates();
        // The limits are compared again after the updates, against the step count and the counts
        // taken before the change. That is done only for a step opened here, since countsBefore is
        // filled in only then.
        if (opened)
            refuseBeyondLimits(stepsBefore, countsBefore);
    }
}

// Replaces the lines of the chain in a way that depends on the field: hidden fields and non-list
// styles keep the text as one line, list fields are split and wrapped, and then either flow over
// continuation records, stretch their record, or just stay. The caller looks after step, limits
// and byte total.
void TZelDocCore::reflow(TZelVirtualField *field, const QString &text)
{
    TZelVirtualField *head = HeadField(field);
    const TZelFieldItem *blankField = head->BlankField;
    TZelVirtualRecord *record = head->Record;
    const TZelSectionMode mode = record->Section->Mode();
    // Only a text action that is recorded needs the text from before.
    const bool recording = !m_history->Locked() && field->BlankField->Editable();
    // Has to be read here, before the lines are cleared below.
    const QString oldText = recording ? FieldText(head) : QString();

    // Paging starts one page before the record's own, if there is one, so that page is laid out
    // again as well. If a repagination is already pending it is left to that one, and only the
    // height flag is added.
    auto repaginateStretch = [&] {
        if (!(m_pending & upRepaginate)) {
            TZelVirtualPage *previous = PreviousPage(record->Page);
            Repaginate(previous ? previous : record->Page);
        }
        m_pending |= upHeight;
    };

    // A hidden field takes the raw text as one line, breaks included. It takes no room, so there
    // is no wrapping, stretching or paging.
    if (!blankField->Visible()) {
        head->Lines.clear();
        if (!text.isEmpty())
            head->Lines.append({text, false});
        recordTextAction(field, oldText);
    } else {
        const bool flow = isFlowField(head);
        // The lines as they were, for a refusal of continuations (shared, not copied).
        std::vector<std::pair<TZelVirtualField *, QList<TZelVirtualLine>>> kept;
        if (flow && limitsApply())
            for (TZelVirtualField *f = head; f; f = f->Next)
                kept.emplace_back(f, f->Lines);
        head->Lines.clear();
        // Continuations are emptied first, so that those the new text does not reach stay empty;
        // removeSurplusContinuations goes by that.
        if (flow)
            for (TZelVirtualField *f = head->Next; f; f = f->Next)
                f->Lines.clear();
        // A flowing field goes this way with empty text too, because its continuation records
        // still have to be removed.
        if (!text.isEmpty() || flow) {
            if (blankField->Style() == fsList) {
                // One line at every CR LF; a trailing CR LF adds no empty line.
                for (qsizetype from = 0;;) {
                    // Take "a", CR LF, "b", CR LF: the break at 1 gives "a" and from 3, the break
                    // at 4 gives "b" and from 6, which is the size of the text, so nothing more is
                    // added. Two breaks in a row do give an empty line between them.
                    const qsizetype at = crlfAt(text, from);
                    if (at < 0) {
                        if (from < text.size())
                            head->Lines.append({from == 0 ? text : text.mid(from), true});
                        break;
                    }
                    head->Lines.append({text.mid(from, at - from), true});
                    from = at + 2;
                }
                wrapListLines(head);
                if (flow) {
                    // Wrapping was done on the head, so it holds the whole text for a moment. This
                    // copy is the source for the chain, while the head is cut down to its first
                    // line below.
                    const QList<TZelVirtualLine> lines = head->Lines;
                    if (limitsApply()) {
                        // The continuations to make are refused before any is made; the lines
                        // taken already come back.
                        qsizetype have = 0;
                        // Counts the records the chain already has. With 5 lines and 2 records,
                        // room is asked for 3 more records and for 3 times the number of fields in
                        // a record.
                        for (const TZelVirtualField *f = head; f; f = f->Next)
                            ++have;
                        try {
                            ensureRoom(lines.size() - have, (lines.size() - have) * record->Fields.size());
                        } catch (...) {
                            for (auto &[f, saved] : kept)
                                f->Lines = saved;
                            throw;
                        }
                    }
                    // For empty text mid gives an empty list, so the head ends up without lines.
                    head->Lines = lines.mid(0, 1);
                    TZelVirtualField *current = head;
                    // New continuation records all follow the group's last record on its page:
                    // they are put there at once, not one by one into the middle of the list.
                    TZelVirtualPage *addedPage = nullptr;
                    TZelVirtualRecord *addedAfter = nullptr;
                    QList<TZelVirtualRecord *> added;
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        // Line i goes to the i-th field of the chain. Existing continuations are
                        // filled first, and a record is made only where the chain ends; linking it
                        // is what is expected to give current its Next.
                        if (!current->Next) {
                            TZelVirtualRecord *previous = current->Record;
                            TZelVirtualRecord *continuation = NewRecord(previous->Section);
                            LinkContinuation(continuation, previous);
                            // A record that is on no page yet has its continuations linked but put
                            // into no page list.
                            if (TZelVirtualPage *page = previous->Page) {
                                if (added.isEmpty()) {
                                    addedPage = page;
                                    addedAfter = previous;
                                }
                                added.append(continuation);
                                // Set by hand, because the joint insertion below only puts the
                                // pointers into the page's list.
                                continuation->Page = page;
                            }
                        }
                        current = current->Next;
                        if (!current)
                            break;
                        current->Lines = {lines.at(i)};
                    }
                    if (!added.isEmpty()) {
                        // Parts[1] is the body of the page, the part where flowing sections have
                        // their records.
                        QList<TZelVirtualRecord *> &body = addedPage->Parts[1];
                        const qsizetype at = body.indexOf(addedAfter) + 1;
                        // Behind the last record (as a load adds them) the list just grows.
                        if (at == body.size()) {
                            body.append(added);
                        } else {
                            QList<TZelVirtualRecord *> merged;
                            merged.reserve(body.size() + added.size());
                            merged << body.mid(0, at) << added << body.mid(at);
                            body = std::move(merged);
                        }
                        markDirty(addedPage, added.front());
                    }
                    // Only now are the lines in their final places, so an empty record at the end
                    // of the chain is really not needed by this field.
                    removeSurplusContinuations(head);
                    // Recorded after the sketch moves that the removal may have caused, so undo,
                    // which goes in reverse, meets the text action before those moves.
                    recordTextAction(field, oldText);
                    if (!(m_pending & upRepaginate))
                        Repaginate(record->Page);
                    m_pending |= upHeight;
                } else if (mode == smPageBodyStretch) {
                    stretchRecord(record);
                    recordTextAction(field, oldText);
                    repaginateStretch();
                } else {
                    recordTextAction(field, oldText);
                }
            } else {
                // Styles other than fsList keep the text as a single line with its breaks inside;
                // nothing is wrapped.
                head->Lines.append({text, false});
                recordTextAction(field, oldText);
            }
        } else if (mode == smPageBodyStretch && blankField->Style() == fsList) {
            // With no lines left this field asks for no extra height, so the record falls back to
            // its blank size or to what its other fields need.
            stretchRecord(record);
            // Emptying a stretching field is a change like any other: undo brings the text back.
            recordTextAction(field, oldText);
            repaginateStretch();
        } else {
            recordTextAction(field, oldText);
        }
    }
}

// Frees records from the end of the chain backwards. It stops at the first one where some list
// field still has lines, and never frees the first record. If the new text fills 3 of 5 records,
// the fifth and fourth go, unless another list field has a line in the fourth.
void TZelDocCore::removeSurplusContinuations(TZelVirtualField *head)
{
    TZelVirtualRecord *current = head->Record;
    while (current->Next)
        current = current->Next;
    const bool record = !m_history->Locked();
    QList<TZelVirtualSketch *> moved;
    while (current->Prev) {
        // The whole record is looked at, not just the field being reflowed, because several list
        // fields can share one chain of records.
        const bool carries = std::any_of(current->Fields.begin(), current->Fields.end(), [](const TZelVirtualField *f) {
            return f->BlankField->Style() == fsList && !f->Lines.isEmpty();
        });
        // Records further up are not looked at, so an empty one before a filled one stays and the
        // chain has no gap.
        if (carries)
            break;
        TZelVirtualRecord *previous = current->Prev;
        // Each move is recorded as it happens, so that undo, taking them back in reverse,
        // finds every sketch where the move left it.
        for (TZelVirtualSketch *sketch : QList<TZelVirtualSketch *>(current->Sketches)) {
            // One sketch can climb through several records, but it is listed once and therefore
            // fitted once.
            if (!moved.contains(sketch))
                moved.append(sketch);
            // The old place has to be asked for before the sketch is taken out of its record.
            const TZelSketchPlace from = m_history->PlaceOf(sketch);
            current->Sketches.removeOne(sketch);
            previous->Sketches.append(sketch);
            sketch->Record = previous;
            if (record) {
                TZelHistoryValues values;
                values.OldPlace = from;
                // The move changes the record, not the rectangle, so both rectangles are the same;
                // a change made by fitting is recorded separately below.
                values.OldRect = values.NewRect = SketchBounds(sketch);
                m_history->RecordSketchAction(haSketchMoved, sketch, std::move(values));
            }
        }
        // The sketches have been handed to the previous record by now, and previous was read
        // beforehand, so nothing is taken from the freed record afterwards.
        FreeRecord(current);
        current = previous;
    }
    // While history is replayed the sketches are not fitted again: the change of rectangle was
    // recorded as an action of its own.
    if (m_replaying)
        return;
    for (TZelVirtualSketch *sketch : std::as_const(moved)) {
        const TZelRect before = SketchBounds(sketch);
        FitSketch(sketch);
        if (record && SketchBounds(sketch) != before) {
            TZelHistoryValues values;
            values.OldRect = before;
            values.NewRect = SketchBounds(sketch);
            m_history->RecordSketchAction(haSketchRect, sketch, std::move(values));
        }
    }
}

// Works out the record's height from its texts. It starts from the blank sizes each time, so
// repeated calls do not add up and a record can become lower again. Heights set on these fields by
// other means do not survive it.
void TZelDocCore::stretchRecord(TZelVirtualRecord *record)
{
    const TZelSectionItem *section = record->Section;
    record->Height = section->Height();
    record->FixedHeight = section->FixedHeight();
    // All fields are reset before any is measured, because growing one field moves and stretches
    // others.
    for (TZelVirtualField *field : std::as_const(record->Fields)) {
        field->Height = field->BlankField->Height();
        field->Top = field->BlankField->AbsoluteTop();
    }
    const TZelTextMetrics &metrics = ZelTextMetrics();
    for (TZelVirtualField *field : std::as_const(record->Fields)) {
        const TZelFieldItem *blankField = field->BlankField;
        if (!blankField->Visible() || field->Lines.isEmpty())
            continue;
        // Read anew for each field, as a neighbour earlier in the list may already have made this
        // one taller; it then grows only if that is still not enough.
        const int pixels = ToPixels(field->Height);
        // A field that has no height on screen gives no proportion to grow by.
        if (pixels <= 0)
            continue;
        const TZelMargin &margin = blankField->Margin();
        const TZelPadding &padding = blankField->Padding();
        // Line height times number of lines, plus top and bottom margin and padding, in pixels.
        // The lines must already be wrapped, or too few would be counted.
        const int need = metrics.LineHeight(MeasureFont(field)) * int(field->Lines.size())
                         + LineWidthToPixels(margin.Top()) + ToPixels(padding.Top())
                         + LineWidthToPixels(margin.Bottom()) + ToPixels(padding.Bottom());
        if (pixels >= need)
            continue;
        // The height grows in the proportion of pixels needed to pixels present. At height 100
        // shown as 40 pixels, a need of 60 gives 150 and a delta of 50.
        const int newHeight = ZelBoundPixels(double(field->Height) * need / pixels);
        const int delta = newHeight - field->Height;
        // The old bottom edge is fixed before the loop, which changes this field as well.
        const int bottom = field->Top + field->Height;
        for (TZelVirtualField *other : std::as_const(record->Fields)) {
            if (!other->BlankField->Visible())
                continue;
            // With a bottom of 100 and a delta of 50, a field starting at 120 moves to 170, and
            // one from 0 to 100 grows to 150. One from 0 to 50 ends above the edge and stays. The
            // field being stretched is itself grown by the second branch.
            if (other->Top >= bottom)
                other->Top += delta;
            else if (other->Top + other->Height >= bottom)
                other->Height += delta;
        }
    }
    // The record is never lower than its section, and hidden fields do not count.
    int height = section->Height();
    for (const TZelVirtualField *field : std::as_const(record->Fields))
        if (field->BlankField->Visible())
            height = std::max(height, field->Top + field->Height);
    record->Height = height;
    record->FixedHeight = height;
    markDirty(record->Page, record);
}

// The text to show for a field. An editable field gives its own text; others give the value of
// their formula or, without one, the fixed lines of the blank.
QString TZelDocCore::GetFieldText(TZelVirtualField *field, bool separatorAsBreak)
{
    if (!field)
        return {};
    const TZelFieldItem *blankField = field->BlankField;
    QString text;
    if (!blankField->Editable())
        text = blankField->Formula().isEmpty() ? blankField->Lines().join(crlf) : FormulaValue(field);
    else
        text = FieldText(field);
    if (!text.isEmpty())
        text = NormalizeSpaces(text);
    // Done after NormalizeSpaces, so that call does not see the breaks put in here. A separator of
    // 0 means that none is set.
    if (separatorAsBreak && blankField->TextSeparator() != 0)
        text.replace(QChar(blankField->TextSeparator()), crlf);
    return text;
}

// Finds the field of the same name on the first page, in the same part as the given one. Only the
// first record of that part is searched. Body fields give null, as do a null field and a document
// without pages.
TZelVirtualField *TZelDocCore::FirstPageField(const TZelVirtualField *field) const
{
    if (!field || m_pages.isEmpty())
        return nullptr;
    const int part = PartOf(field->Record);
    if (part == 1)
        return nullptr;
    const QList<TZelVirtualRecord *> &records = m_pages.first()->Parts[part];
    return records.isEmpty() ? nullptr : FindField(records.first(), field->BlankField->Name());
}

QString TZelDocCore::FormatFieldValue(const TZelFieldItem *blankField, const QString &text)
{
    const TZelFieldStyle style = blankField->Style();
    // Only date and number fields with a format are changed; for others the text is returned as it
    // is.
    if (blankField->TextFormat().isEmpty() || (style != fsDate && style != fsNum))
        return text;
    QString number = text;
    const bool readable = NormalizeNumber(number);
    if (style == fsDate) {
        // A date that is no number shows as typed, not as the zero day.
        if (!readable || text.trimmed().isEmpty())
            return text;
        return formatDateTime(blankField->TextFormat(), ZelDateTimeToQDateTime(StrToFloatDef(number, 0)));
    }
    // Unlike a date, a number that cannot be read counts as 0 and is shown as the format writes
    // zero.
    const double value = readable ? StrToFloatDef(number, 0) : 0;
    QString result;
    // If the format cannot be applied, the text is shown as it was typed.
    if (!ZelFormulaFormatFloat(blankField->TextFormat(), value, result))
        return text;
    return result;
}

// Puts the blank's lines into each field of the record. History is locked meanwhile, so
// ReflowField opens no undo step and the filling cannot be undone as an edit. Outside a batch the
// pending updates still run after each field.
void TZelDocCore::FillRecordFromBlank(TZelVirtualRecord *record)
{
    if (!record)
        return;
    TZelHistoryLock lock(*m_history);
    for (TZelVirtualField *field : std::as_const(record->Fields))
        ReflowField(field, field->BlankField->Lines().join(crlf));
}

// Asks the handler for a value. With no handler set, or one that leaves value alone, the result is
// an empty string.
QString TZelDocCore::DoFormulaEvent(const QString &name, const QStringList &params)
{
    QString value;
    if (OnFormulaEvent)
        OnFormulaEvent(this, name, params, value);
    return value;
}

// --- Format getters ---

TZelAlignment TZelDocCore::GetFieldAlign(TZelVirtualField *field) const
{
    // Formats are kept on the head, so a continuation answers with the format of its chain. The
    // getters below work the same way, each with its own default for a null field.
    field = HeadField(field);
    return field ? field->Align : TZelAlignment::Left;
}

int TZelDocCore::GetFieldFontColor(TZelVirtualField *field) const
{
    field = HeadField(field);
    if (field)
        return field->Font.Color;
    const QColor c = QApplication::palette().color(QPalette::WindowText);
    // The colour is packed with red in the lowest byte, then green, then blue: pure red is 255 and
    // pure blue is 16711680.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

TZelLayout TZelDocCore::GetFieldLayout(TZelVirtualField *field) const
{
    field = HeadField(field);
    return field ? field->Layout : TZelLayout::Top;
}

QString TZelDocCore::GetFieldFontName(TZelVirtualField *field) const
{
    field = HeadField(field);
    return field ? field->Font.Name : QApplication::font().family();
}

int TZelDocCore::GetFieldFontSize(TZelVirtualField *field) const
{
    field = HeadField(field);
    // For an application font whose size was set in pixels, Qt reports a point size of -1, and
    // that is passed on.
    return field ? field->Font.Size : QApplication::font().pointSize();
}

int TZelDocCore::GetFieldFontStyle(TZelVirtualField *field) const
{
    field = HeadField(field);
    return field ? int(field->Font.Style.toInt()) : 0;
}

// --- Format setters ---

namespace {

// One undo step around a change made outside a batch, without closing the open editor as a
// batch would: a font change and the reflow it causes are undone together.
class TStepScope
{
public:
    TStepScope(int &updateCount, TZelDocHistory &history)
        : m_updateCount(updateCount), m_history(history), m_opened(updateCount == 0 && !history.Locked())
    {
        // With the count raised, a ReflowField inside the scope opens no step of its own and
        // leaves its updates to the caller, so these must be run after the scope has closed.
        if (m_opened) {
            ++m_updateCount;
            m_history.BeginStep();
        }
    }
    // Runs on an exception too, so a reflow that is refused leaves neither a raised count nor an
    // open step.
    ~TStepScope()
    {
        if (m_opened) {
            --m_updateCount;
            m_history.EndStep();
        }
    }
    TStepScope(const TStepScope &) = delete;
    TStepScope &operator=(const TStepScope &) = delete;

private:
    int &m_updateCount;
    TZelDocHistory &m_history;
    bool m_opened;
};

} // namespace

// Ends a font change. The open editor is asked to follow only if it belongs to the changed field;
// then the pending updates run.
void TZelDocCore::afterFormatChange(TZelVirtualField *head, bool editorPlace)
{
    if (editorPlace && head == ActiveField)
        m_pending |= upEditorPlace;
    ApplyPendingUpdates();
}

void TZelDocCore::SetFieldAlign(TZelVirtualField *field, TZelAlignment value)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || head->Align == value)
        return;
    TZelHistoryValues values;
    values.OldInt = int(head->Align);
    values.NewInt = int(value);
    head->Align = value;
    m_history->RecordFieldAction(haAlign, head, std::move(values));
    // For the active field the updates are left pending. applySelection runs them itself when the
    // editor is open; a direct caller has to see to it. The layout setter does the same.
    if (head != ActiveField)
        ApplyPendingUpdates();
}

void TZelDocCore::SetFieldLayout(TZelVirtualField *field, TZelLayout value)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || head->Layout == value)
        return;
    TZelHistoryValues values;
    values.OldInt = int(head->Layout);
    values.NewInt = int(value);
    head->Layout = value;
    m_history->RecordFieldAction(haLayout, head, std::move(values));
    if (head != ActiveField)
        ApplyPendingUpdates();
}

void TZelDocCore::SetFieldFontColor(TZelVirtualField *field, int value)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || head->Font.Color == value)
        return;
    TZelHistoryValues values;
    values.OldInt = head->Font.Color;
    values.NewInt = value;
    head->Font.Color = value;
    m_history->RecordFieldAction(haFontColor, head, std::move(values));
    afterFormatChange(head, true);
}

void TZelDocCore::SetFieldFontName(TZelVirtualField *field, const QString &name, bool checkInstalled)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || head->Font.Name == name || name.isEmpty())
        return;
    // The check can be turned off, so that a name can be set which this system has no font for.
    if (checkInstalled && !ZelFontCatalog().IsInstalled(name))
        return;
    TZelHistoryValues values;
    // The old name must be saved before the assignment below, as the history action needs both.
    values.OldText = head->Font.Name;
    values.NewText = name;
    {
        TStepScope step(m_updateCount, *m_history);
        // The font is changed before the reflow, because wrapping and stretching measure with the
        // head's font. The text is put in again unchanged, just to have it wrapped anew. Sketch
        // moves this causes fall into the same undo step as the font.
        head->Font.Name = name;
        ReflowField(head, FieldText(head));
        m_history->RecordFieldAction(haFontName, head, std::move(values));
    }
    afterFormatChange(head, true);
}

void TZelDocCore::SetFieldFontSize(TZelVirtualField *field, int size)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || size <= 0 || head->Font.Size == size)
        return;
    TZelHistoryValues values;
    values.OldInt = head->Font.Size;
    values.NewInt = size;
    {
        // Same order as for the font name: set, reflow, record, and run the updates only after the
        // scope has closed.
        TStepScope step(m_updateCount, *m_history);
        head->Font.Size = size;
        ReflowField(head, FieldText(head));
        m_history->RecordFieldAction(haFontSize, head, std::move(values));
    }
    afterFormatChange(head, true);
}

void TZelDocCore::SetFieldFontStyle(TZelVirtualField *field, TZelFontStyles style)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || head->Font.Style == style)
        return;
    TZelHistoryValues values;
    values.OldInt = int(head->Font.Style.toInt());
    values.NewInt = int(style.toInt());
    {
        TStepScope step(m_updateCount, *m_history);
        head->Font.Style = style;
        ReflowField(head, FieldText(head));
        m_history->RecordFieldAction(haFontStyle, head, std::move(values));
    }
    afterFormatChange(head, true);
}

// Works on the text of the whole chain, even if a continuation was passed. The change goes through
// ReflowField, so it is recorded as a text action and wrapped again, which matters since the other
// case can be wider.
void TZelDocCore::changeFieldCase(TZelVirtualField *field, bool upper)
{
    TZelVirtualField *head = HeadField(field);
    if (!head)
        return;
    const QString text = FieldText(head);
    ReflowField(head, upper ? text.toUpper() : text.toLower());
    if (field == ActiveField && field == head)
        m_pending |= upEditorPlace;
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::LowerCaseField(TZelVirtualField *field)
{
    changeFieldCase(field, false);
}

void TZelDocCore::UpperCaseField(TZelVirtualField *field)
{
    changeFieldCase(field, true);
}

// --- The selected fields ---

TZelVirtualField *TZelDocCore::ReferenceField()
{
    if (SelectedFields.isEmpty())
        return nullptr;
    if (EditorOpen())
        return ActiveField;
    for (TZelVirtualField *field : std::as_const(SelectedFields)) {
        TZelVirtualField *head = HeadField(field);
        if (CheckFieldRight(head, false))
            return head;
    }
    return nullptr;
}

// The fields a selection command applies to. batch tells the caller how to apply it: false with
// the editor open, where only the active field counts, and true for a selection without editor.
QList<TZelVirtualField *> TZelDocCore::TargetFields(bool &batch)
{
    batch = false;
    if (SelectedFields.isEmpty())
        return {};
    if (EditorOpen())
        return ActiveField ? QList<TZelVirtualField *>{ActiveField} : QList<TZelVirtualField *>{};
    batch = true;
    QList<TZelVirtualField *> result;
    for (TZelVirtualField *field : std::as_const(SelectedFields)) {
        TZelVirtualField *head = HeadField(field);
        // Several selected fields of one chain lead to the same head, which is taken only once;
        // otherwise a command would run on it repeatedly.
        if (!result.contains(head) && CheckFieldRight(head, false))
            result.append(head);
    }
    return result;
}

// The common path of the selection setters. Without an editor the changes run as one batch within
// the limits; with an open editor the active field is changed directly and editorFlags say what
// the editor has to refresh.
void TZelDocCore::applySelection(const std::function<void(TZelVirtualField *)> &apply, unsigned editorFlags)
{
    bool batch = false;
    // The targets are collected before anything is changed, so a reflow that removes or adds
    // records does not disturb the loop.
    const QList<TZelVirtualField *> fields = TargetFields(batch);
    if (batch) {
        EditWithinLimits([&] {
            for (qsizetype i = fields.size() - 1; i >= 0; --i)
                apply(fields.at(i));
        });
        return;
    }
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        apply(fields.at(i));
    m_pending |= editorFlags;
    ApplyPendingUpdates();
}

void TZelDocCore::SetSelectionAlign(TZelAlignment value)
{
    applySelection([&](TZelVirtualField *f) { SetFieldAlign(f, value); }, 0);
}

void TZelDocCore::SetSelectionLayout(TZelLayout value)
{
    applySelection([&](TZelVirtualField *f) { SetFieldLayout(f, value); }, 0);
}

void TZelDocCore::SetSelectionFontColor(int value)
{
    applySelection([&](TZelVirtualField *f) { SetFieldFontColor(f, value); }, upEditorPlace);
}

void TZelDocCore::SetSelectionFontName(const QString &name)
{
    applySelection([&](TZelVirtualField *f) { SetFieldFontName(f, name); }, upEditorPlace);
}

void TZelDocCore::SetSelectionFontSize(int size)
{
    applySelection([&](TZelVirtualField *f) { SetFieldFontSize(f, size); }, upEditorPlace);
}

void TZelDocCore::SetSelectionFontStyle(TZelFontStyles style)
{
    applySelection([&](TZelVirtualField *f) { SetFieldFontStyle(f, style); }, upEditorPlace);
}

void TZelDocCore::SetSelectionText(const QString &text)
{
    // An open editor needs its text refreshed here, not just its place, since the field's text is
    // replaced underneath it.
    applySelection([&](TZelVirtualField *f) { ReflowField(f, text); }, upEditorText);
}

void TZelDocCore::LowerCaseSelection()
{
    applySelection([&](TZelVirtualField *f) { LowerCaseField(f); }, upEditorPlace | upEditorText);
}

void TZelDocCore::UpperCaseSelection()
{
    applySelection([&](TZelVirtualField *f) { UpperCaseField(f); }, upEditorPlace | upEditorText);
}

void TZelDocCore::SetSelectionPicture(const QString &fileName, const QByteArray &content)
{
    // One scope around fields and sketches makes the whole change a single batch.
    TZelDocUpdateScope scope(*this);
    QList<TZelVirtualField *> done;
    for (TZelVirtualField *field : QList<TZelVirtualField *>(SelectedFields)) {
        TZelVirtualField *head = HeadField(field);
        if (done.contains(head) || !CheckFieldRight(head, false))
            continue;
        // Remembered before the picture is set, so a chain with several selected fields gets it
        // once. The loops here run over copies, as the calls may change the selection.
        done.append(head);
        SetFieldPicture(head, fileName, content);
    }
    const QList<TZelVirtualSketch *> sketches = SelectedSketches;
    for (qsizetype i = sketches.size() - 1; i >= 0; --i) {
        TZelVirtualSketch *sketch = sketches.at(i);
        // The copied list can outlive its sketches, so each pointer is looked up in m_sketches
        // before it is used.
        if (m_sketches.contains(sketch))
            ReplaceSketchPicture(sketch, fileName, content);
    }
}

void TZelDocCore::SetSelectionSketchLeft(double left)
{
    if (SelectedSketches.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    // The given length is divided by the size of a pixel in the current scale and rounded: with a
    // pixel size of 0.5, a left of 10 becomes 20. Note the argument order of SetSketchRect: left,
    // height, width, top.
    const int value = RoundHalfEven(left / ScaleInForce().Pixel());
    for (TZelVirtualSketch *s : QList<TZelVirtualSketch *>(SelectedSketches))
        SetSketchRect(s, value, s->Height, s->Width, s->Top);
}

void TZelDocCore::SetSelectionSketchTop(double top)
{
    if (SelectedSketches.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    const int value = RoundHalfEven(top / ScaleInForce().Pixel());
    for (TZelVirtualSketch *s : QList<TZelVirtualSketch *>(SelectedSketches))
        SetSketchRect(s, s->Left, s->Height, s->Width, value);
}

// Sets the same size for each selected sketch; left and top stay as they are. Both values are
// converted once, before the loop.
void TZelDocCore::SetSelectionSketchSize(double width, double height)
{
    if (SelectedSketches.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    const int w = RoundHalfEven(width / ScaleInForce().Pixel());
    const int h = RoundHalfEven(height / ScaleInForce().Pixel());
    for (TZelVirtualSketch *s : QList<TZelVirtualSketch *>(SelectedSketches))
        SetSketchRect(s, s->Left, h, w, s->Top);
}

void TZelDocCore::SetSelectionSketchTransparent(bool value)
{
    // Makes one batch of the changes to the selected sketches. The loop goes over a copy of the
    // selection, so it does not depend on the list staying the same.
    TZelDocUpdateScope scope(*this);
    for (TZelVirtualSketch *s : QList<TZelVirtualSketch *>(SelectedSketches))
        SetSketchTransparent(s, value);
}

void TZelDocCore::SetSelectionSketchTransparentColor(int value)
{
    TZelDocUpdateScope scope(*this);
    for (TZelVirtualSketch *s : QList<TZelVirtualSketch *>(SelectedSketches))
        SetSketchTransparentColor(s, value);
}
