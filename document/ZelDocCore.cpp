// TZelDocCore: content records, batching, the modified flag and the lookups.
#include "document/ZelDocCore.h"

#include "document/ZelDocHistory.h"
#include "foundation/ZelException.h"

#include <algorithm>

namespace {

// The UTF-8 bytes of a text, counted without converting it: a lone surrogate converts to a
// replacement character of three.
qint64 utf8BytesOf(QStringView text)
{
    // Works on UTF-16 units: a valid surrogate pair is consumed as two units for four bytes. For
    // "aЯ€" the sum is 1 + 2 + 3 = 6. The test of i + 1 against size keeps a high surrogate at the
    // very end from reading past the text.
    qint64 bytes = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

qint64 pictureBytes(const TZelVirtualData *picture)
{
    return picture ? picture->Data.size() : 0;
}

// Inserts from the right, so the positions still to come do not shift. 1234567 has 7 digits: a
// space at 4 gives "1234 567", then one at 1 gives "1 234 567". With 3 digits the loop does not
// start.
QString grouped(qint64 value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

// Removes at most one entry, the last one equal to item. An item that is not in the list is no
// error, and item is only compared, never dereferenced.
template <class T>
void removeFromBack(QList<T *> &list, const T *item)
{
    const qsizetype at = list.lastIndexOf(const_cast<T *>(item));
    if (at >= 0)
        list.removeAt(at);
}

} // namespace

qint64 ZelUtf8Bytes(QStringView text)
{
    return utf8BytesOf(text);
}

// A line break counts as the two bytes of the "\r\n" that FieldText writes for it. Lines "ab" with
// a break and "c" without give 2 + 2 + 1 = 5.
qint64 ZelLineBytes(const QList<TZelVirtualLine> &lines)
{
    qint64 bytes = 0;
    for (const TZelVirtualLine &line : lines)
        bytes += ZelUtf8Bytes(line.Text) + (line.UseCF ? 2 : 0);
    return bytes;
}

// Names the first limit that is exceeded, in the order tested here; an amount equal to its limit
// passes. Amounts left at zero are not refused, and callers use that to have only some of them
// tested.
QString ZelDocLimitRefusal(const TZelDocSize &size)
{
    const QString prefix = QStringLiteral("Документ слишком велик: ");
    constexpr qint64 megabyte = qint64(1) << 20;
    if (size.Pages > TZelDocLimits::MaxPages)
        return prefix + QStringLiteral("в нём может быть не больше %1 страниц!").arg(grouped(TZelDocLimits::MaxPages));
    if (size.Records > TZelDocLimits::MaxRecords)
        return prefix + QStringLiteral("в нём может быть не больше %1 записей!").arg(grouped(TZelDocLimits::MaxRecords));
    if (size.Fields > TZelDocLimits::MaxFields)
        return prefix + QStringLiteral("в нём может быть не больше %1 полей!").arg(grouped(TZelDocLimits::MaxFields));
    if (size.FieldTextBytes > TZelDocLimits::MaxValueBytes)
        return prefix + QStringLiteral("текст одного поля может занимать не больше %1 МБ!")
                            .arg(TZelDocLimits::MaxValueBytes / megabyte);
    if (size.RecordTextBytes > TZelDocLimits::MaxValueBytes)
        return prefix + QStringLiteral("тексты одной записи могут занимать не больше %1 МБ!")
                            .arg(TZelDocLimits::MaxValueBytes / megabyte);
    if (size.TextBytes > TZelDocLimits::MaxTextBytes)
        return prefix + QStringLiteral("тексты его полей могут занимать не больше %1 МБ!")
                            .arg(TZelDocLimits::MaxTextBytes / megabyte);
    if (size.PictureBytes > TZelDocLimits::MaxPictureBytes)
        return prefix + QStringLiteral("его рисунки могут занимать не больше %1 МБ!")
                            .arg(TZelDocLimits::MaxPictureBytes / megabyte);
    return {};
}

TZelDocUpdateScope::TZelDocUpdateScope(TZelDocCore &doc) : m_doc(doc)
{
    m_doc.BeginUpdate();
}

// Also runs when an exception leaves the scope, so the count, the undo step and the pending
// updates are closed in that case too.
TZelDocUpdateScope::~TZelDocUpdateScope()
{
    m_doc.EndUpdate();
}

TZelDocCore::TZelDocCore()
    : m_blank(std::make_unique<TZelBlank>()), m_history(std::make_unique<TZelDocHistory>(*this)),
      m_ownScale(std::make_unique<TZelScale>()), m_scaleWatch(std::make_unique<QObject>())
{
    m_updateCount = 1;
    m_updateCount = 0;
    ApplyPendingUpdates();
}

TZelDocCore::~TZelDocCore()
{
    // One extra count keeps the batches inside Reset from reaching zero. No undo step is opened
    // and ApplyPendingUpdates returns early, so nothing is repaginated or announced while the
    // object is being destroyed.
    ++m_updateCount;
    OnChange = nullptr;
    Reset();
    SetScale(nullptr);
    // Reset leaves no page; what is left is freed without any bookkeeping.
    for (TZelVirtualSketch *sketch : std::as_const(m_sketches))
        delete sketch;
    m_sketches.clear();
}

// Batches nest, and only the outermost opens an undo step. The editor is closed before that, so
// whatever closing it writes does not fall into the step about to begin.
void TZelDocCore::BeginUpdate()
{
    ++m_changeCount;
    if (EditorOpen())
        CloseEditor();
    if (m_updateCount == 0)
        m_history->BeginStep();
    ++m_updateCount;
}

void TZelDocCore::EndUpdate()
{
    ++m_changeCount;
    if (m_updateCount > 0)
        --m_updateCount;
    // The step is closed before the pending updates run, so an OnChange handler finds no step of
    // this batch still open.
    if (m_updateCount == 0) {
        m_history->EndStep();
        ApplyPendingUpdates();
    }
}

// Inside a batch it returns at once and the pending bits stay collected for the outermost
// EndUpdate. Repagination goes first because the height and width are measured on the pages it
// makes.
void TZelDocCore::ApplyPendingUpdates()
{
    ++m_changeCount;
    if (m_updateCount > 0)
        return;
    if (m_pending & upRepaginate) {
        // Cleared before the call, so that an update applied from within the repagination does not
        // start another one.
        m_pending &= ~upRepaginate;
        repaginateFrom(-1);
    }
    if (m_pending & upHeight) {
        m_verticalExtent = m_pages.isEmpty() ? 0 : DocumentHeight();
        ScrollExtentsChanged();
    }
    if (m_pending & upWidth) {
        m_horizontalExtent = m_pages.isEmpty() ? 0 : DocumentWidth();
        ScrollExtentsChanged();
    }
    const unsigned editor = m_pending & (upEditorZoom | upEditorScroll | upEditorPlace | upEditorText);
    if (editor && EditorOpen())
        ApplyEditorUpdates(editor);
    if (OnChange)
        OnChange(this);
    m_pending = 0;
    Invalidate();
}

void TZelDocCore::ChangeModified(bool value)
{
    if (value == m_modified)
        return;
    m_modified = value;
    // Dropping the flag also empties the history, so no undo can lead back behind the unmodified
    // state. Setting the value the document already has returns above and keeps the history.
    if (!value) {
        TZelHistoryLock lock(*m_history);
        m_history->Clear();
    }
}

void TZelDocCore::Clear()
{
    // Freed whole: the text and picture totals are counted again when next needed.
    m_textBytesKnown = false;
    // A negative bound means not counted yet and makes EnsurePictureRoom count in full.
    m_pictureBound = -1;
    // Declared outside the inner block so that it outlasts the batch: the repagination run when
    // the batch closes goes unrecorded as well, and the history is emptied after the last step has
    // ended.
    TZelHistoryLock lock(*m_history);
    {
        TZelDocUpdateScope batch(*this);
        m_pending |= upHeight | upRepaginate;
        DeleteAllRecords();
        while (!m_pages.isEmpty())
            DeleteLastPage();
        if (!(m_pending & upNoFirstPage))
            AddPage();
        ChangeModified(true);
    }
    m_history->Clear();
}

void TZelDocCore::Reset()
{
    TZelHistoryLock lock(*m_history);
    {
        TZelDocUpdateScope batch(*this);
        // upNoFirstPage must be set before Clear, which tests it to decide whether to add a page.
        // The outer batch keeps the bits alive and holds back the repagination until the blank is
        // empty too.
        m_pending |= upNoFirstPage | upHeight | upWidth;
        Clear();
        // Comes after the records are gone: they point into the blank's sections, and FreeRecord
        // still reads the section's mode.
        m_blank->Clear();
    }
    m_history->Clear();
}

void TZelDocCore::AddPage()
{
    auto *page = new TZelVirtualPage;
    const TZelSections &sections = m_blank->Sections();
    // Read before the page is appended. The first page takes the document header and has no
    // fallback to the page header, whereas its footer falls back to the common one. A blank with
    // only smPageHeader thus gives a first page without a header and a second page with one.
    const bool first = m_pages.isEmpty();
    auto place = [&](const TZelSectionItem *section, int part) {
        if (!section)
            return;
        TZelVirtualRecord *record = NewRecord(section);
        record->Page = page;
        page->Parts[part].append(record);
        FillRecordFromBlank(record);
    };
    place(sections.FindByMode(first ? smDocHeader : smPageHeader), 0);
    const TZelSectionItem *footer = first ? sections.FindByMode(smPageFooterFirst) : nullptr;
    place(footer ? footer : sections.FindByMode(smPageFooter), 2);
    page->Index = int(m_pages.size());
    m_pages.append(page);
}

void TZelDocCore::DeleteLastPage()
{
    if (m_pages.isEmpty())
        return;
    TZelVirtualPage *page = m_pages.last();
    // The snapshot has to be taken while the fields still exist, so it comes before the records
    // are freed.
    if (!m_history->Locked()) {
        // The header and footer of a page that pagination takes away come back with it on undo.
        QList<TZelVirtualField *> fields;
        for (int part : {0, 2})
            for (const TZelVirtualRecord *record : std::as_const(page->Parts[part]))
                fields << record->Fields;
        m_history->RecordFieldSnapshotAtFront(fields);
    }
    // The loop ends because FreeRecord takes each record out of its page part. Body records still
    // on the page are freed too, so records that are to survive must be moved off it first.
    for (QList<TZelVirtualRecord *> &part : page->Parts)
        while (!part.isEmpty())
            FreeRecord(part.last());
    m_pages.removeLast();
    delete page;
}

// Returns a record that stands on no page and in no list; the caller places it. Section and
// BlankField point into the blank, which therefore has to outlive the record.
TZelVirtualRecord *TZelDocCore::NewRecord(const TZelSectionItem *section)
{
    if (m_makeBound) {
        // Refused before anything is made: what was made so far stays whole.
        if (m_makeBound->Records < 1 || m_makeBound->Fields < section->Fields().Count())
            throw TZelException(QStringLiteral("Invalid document format!"));
        --m_makeBound->Records;
        m_makeBound->Fields -= section->Fields().Count();
    }
    ++m_changeCount;
    ++m_liveRecords;
    m_liveFields += section->Fields().Count();
    auto *record = new TZelVirtualRecord;
    record->Section = section;
    record->FixedHeight = section->FixedHeight();
    record->Height = section->Height();
    const TZelFields &fields = section->Fields();
    record->Fields.reserve(fields.Count());
    for (int i = 0; i < fields.Count(); ++i) {
        const TZelFieldItem *blankField = fields.Items(i);
        auto *field = new TZelVirtualField;
        field->BlankField = blankField;
        field->Record = record;
        field->Font = blankField->Font();
        field->Top = blankField->AbsoluteTop();
        field->Height = blankField->Height();
        field->Color = blankField->Color();
        field->Align = blankField->Align();
        field->Layout = blankField->Layout();
        record->Fields.append(field);
    }
    return record;
}

// Undoes the bookkeeping of NewRecord and then removes the record from everything that points to
// it: page part, body list, selection, active field and the neighbours in its chain. These are
// plain pointers, so one left behind would dangle after the delete.
void TZelDocCore::FreeRecord(TZelVirtualRecord *record)
{
    if (!record)
        return;
    ++m_changeCount;
    --m_liveRecords;
    m_liveFields -= record->Fields.size();
    // A load bounds what it holds: a record it frees (the first page of the blank) is room again.
    if (m_makeBound) {
        ++m_makeBound->Records;
        m_makeBound->Fields += record->Fields.size();
    }
    // The running total is corrected only while it is known; otherwise textBytes counts it afresh.
    // It has to happen before the fields and their lines are deleted.
    if (m_textBytesKnown)
        for (const TZelVirtualField *field : std::as_const(record->Fields))
            m_textBytes -= ZelLineBytes(field->Lines);
    markDirty(record->Page, record);
    // Relies on DeleteSketch taking the sketch out of this list; otherwise the loop would not end.
    while (!record->Sketches.isEmpty()) {
        TZelVirtualSketch *sketch = record->Sketches.last();
        DeleteSketch(sketch);
    }
    for (TZelVirtualField *field : std::as_const(record->Fields)) {
        if (!SelectedFields.isEmpty())
            SelectedFields.removeAll(field);
        if (ActiveField == field)
            ActiveField = nullptr;
        // The chain is cut here, not closed: the fields before and after are not joined to each
        // other.
        if (field->Prev)
            field->Prev->Next = nullptr;
        if (field->Next)
            field->Next->Prev = nullptr;
        delete field;
    }
    record->Fields.clear();
    if (!SelectedRecords.isEmpty())
        SelectedRecords.removeAll(record);
    // Records are mostly freed from the back (emptying, freeing the document): search there first.
    if (record->Page)
        removeFromBack(record->Page->Parts[PartOf(record)], record);
    // Heads are listed in m_records, continuations are not. A continuation whose head was freed
    // first has no Prev either; the search then finds nothing and changes nothing.
    if (!record->Prev && IsBodyRecord(record))
        removeFromBack(m_records, record);
    if (record->Prev)
        record->Prev->Next = nullptr;
    if (record->Next)
        record->Next->Prev = nullptr;
    delete record;
}

// Appends record to the end of a chain. Fields are paired by name and take their formatting from
// the field before them, so a change made there carries on. A field without a partner stays
// unlinked and keeps its own values. A Next that previous already has is overwritten.
void TZelDocCore::LinkContinuation(TZelVirtualRecord *record, TZelVirtualRecord *previous)
{
    if (!record || !previous)
        return;
    ++m_changeCount;
    record->Prev = previous;
    previous->Next = record;
    record->Section = previous->Section;
    for (TZelVirtualField *field : std::as_const(record->Fields)) {
        TZelVirtualField *before = FindField(previous, field->BlankField->Name());
        if (!before)
            continue;
        field->Prev = before;
        before->Next = field;
        field->Font = before->Font;
        field->Top = before->Top;
        field->Height = before->Height;
        field->Color = before->Color;
        field->Align = before->Align;
        field->Layout = before->Layout;
    }
}

// Makes target a separate copy, or empties it for a null source. An object already in target is
// assigned to and not replaced, so its address stays the same.
void TZelDocCore::CopyPictureData(const TZelVirtualData *source, std::unique_ptr<TZelVirtualData> &target)
{
    if (!source) {
        target.reset();
        return;
    }
    if (!target)
        target = std::make_unique<TZelVirtualData>();
    *target = *source;
}

std::unique_ptr<TZelVirtualData> TZelDocCore::PictureCopy(const TZelVirtualData *source)
{
    std::unique_ptr<TZelVirtualData> copy;
    CopyPictureData(source, copy);
    return copy;
}

// The first match wins when names repeat. An empty name finds nothing, so unnamed fields are not
// paired with each other in LinkContinuation.
TZelVirtualField *TZelDocCore::FindField(const TZelVirtualRecord *record, const QString &name) const
{
    if (!record || name.isEmpty())
        return nullptr;
    for (TZelVirtualField *field : record->Fields)
        if (ZelSameTextLatin(field->BlankField->Name(), name))
            return field;
    return nullptr;
}

TZelVirtualField *TZelDocCore::HeadField(TZelVirtualField *field)
{
    while (field && field->Prev)
        field = field->Prev;
    return field;
}

TZelVirtualRecord *TZelDocCore::HeadRecord(TZelVirtualRecord *record)
{
    while (record && record->Prev)
        record = record->Prev;
    return record;
}

// Takes two kinds of address. With page and part both non-negative it is a place on a page: (0, 2,
// 0) is the first footer record of the first page. With either one negative, position counts in
// the body list: (-1, -1, 4) is the fifth body record. A position out of range gives null.
TZelVirtualRecord *TZelDocCore::RecordAt(int page, int part, int position) const
{
    if (page >= 0 && part >= 0) {
        if (page >= m_pages.size() || part > 2 || position < 0)
            return nullptr;
        return m_pages.at(page)->Parts[part].value(position);
    }
    return m_records.value(position);
}

TZelVirtualSketch *TZelDocCore::SketchAt(int page, int part, int position, int index) const
{
    const TZelVirtualRecord *record = RecordAt(page, part, position);
    return record ? record->Sketches.value(index) : nullptr;
}

int TZelDocCore::PartOf(const TZelVirtualRecord *record)
{
    return TZelSections::ModeToPart(record->Section->Mode());
}

bool TZelDocCore::IsBodyRecord(const TZelVirtualRecord *record)
{
    return record && IsBodyMode(record->Section->Mode());
}

TZelFieldPlace TZelDocCore::FieldPosition(const TZelVirtualField *field) const
{
    if (!field)
        return {};
    const TZelVirtualRecord *record = field->Record;
    // Body records are addressed by their index in the document, which does not depend on where
    // the pages break; headers and footers by page, part and position. RecordAt reads both forms.
    if (IsBodyRecord(record))
        return {-1, -1, RecordIndex(record)};
    const int part = PartOf(record) == 0 ? 0 : 2;
    return {PageIndex(record->Page), part, record->Page ? int(record->Page->Parts[part].indexOf(record)) : -1};
}

// Unlike a field, a sketch is addressed by the page its record stands on. Sketches outside the
// body, or on a record without a page, get the default place.
TZelSketchPlace TZelDocCore::SketchPosition(const TZelVirtualSketch *sketch) const
{
    if (!sketch || !IsBodyRecord(sketch->Record) || !sketch->Record->Page)
        return {};
    const TZelVirtualRecord *record = sketch->Record;
    return {PageIndex(record->Page), 1, int(record->Page->Parts[1].indexOf(record)),
            int(record->Sketches.indexOf(sketch))};
}

// On false both results are left as the caller set them.
bool TZelDocCore::RecordPlace(int index, int &page, int &position) const
{
    const TZelVirtualRecord *record = m_records.value(index);
    if (!record || !record->Page)
        return false;
    page = PageIndex(record->Page);
    position = int(record->Page->Parts[1].indexOf(record));
    return true;
}

int TZelDocCore::RecordIndexAt(int page, int part, int position) const
{
    if (part != 1)
        return -1;
    TZelVirtualRecord *record = RecordAt(page, 1, position);
    // A continuation answers with the index of its head, because the body list holds the chain
    // under that one record.
    return record ? RecordIndex(HeadRecord(record)) : -1;
}

QString TZelDocCore::FieldText(const TZelVirtualField *field) const
{
    if (!field)
        return {};
    const TZelVirtualField *head = HeadField(const_cast<TZelVirtualField *>(field));
    // Only a list field in a list section is joined along its chain; for the others the head's own
    // lines are the whole text. Whichever part of the chain is passed in, reading starts at the
    // head. A head line "a" with a break and a continuation line "b" give "a\r\nb".
    const bool flow =
        head->BlankField->Style() == fsList && head->Record->Section->Mode() == smPageBodyList;
    QString text;
    for (const TZelVirtualField *f = head; f; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &line : f->Lines) {
            text += line.Text;
            if (line.UseCF)
                text += QLatin1String("\r\n");
        }
    return text;
}

// Judged on the head, so a continuation has the same right as the field it continues. A field that
// is not editable is refused without asking the handler and without a message, even with
// showError. An empty error from the handler means permission.
bool TZelDocCore::CheckFieldRight(TZelVirtualField *field, bool showError)
{
    TZelVirtualField *head = HeadField(field);
    if (!head || !head->BlankField->Editable())
        return false;
    if (!OnRightField)
        return true;
    QString error;
    OnRightField(this, head->Record->Section->Name(), head->BlankField->Name(), error);
    if (error.isEmpty())
        return true;
    if (showError)
        DoError(error);
    return false;
}

// Compares numbers only, headers, footers and continuations included, and so relies on no record
// being selected twice.
bool TZelDocCore::AllRecordsSelected() const
{
    if (SelectedRecords.isEmpty())
        return false;
    qsizetype count = 0;
    for (const TZelVirtualPage *page : m_pages)
        for (const QList<TZelVirtualRecord *> &part : page->Parts)
            count += part.size();
    return SelectedRecords.size() == count;
}

void TZelDocCore::DoError(const QString &error)
{
    if (OnErrorEvent)
        OnErrorEvent(this, error);
}

TZelBlankTransformScheme *TZelDocCore::DoGetTransformScheme(const QString &from, const QString &to)
{
    TZelBlankTransformScheme *scheme = nullptr;
    if (OnGetTransformScheme)
        OnGetTransformScheme(from, to, scheme);
    return scheme;
}

void TZelDocCore::DoSelectedChanged()
{
    if (OnSelectedChanged)
        OnSelectedChanged(this);
}

void TZelDocCore::ClearSelection()
{
    // An empty selection stays silent, so handlers are told only when something was really
    // deselected.
    if (SelectedFields.isEmpty() && SelectedRecords.isEmpty() && SelectedSketches.isEmpty())
        return;
    SelectedFields.clear();
    SelectedRecords.clear();
    SelectedSketches.clear();
    DoSelectedChanged();
}

void TZelDocCore::Undo()
{
    ++m_changeCount;
    m_history->Undo();
}

void TZelDocCore::Redo()
{
    ++m_changeCount;
    m_history->Redo();
}

// Walks the whole document. With 3 bytes in a head field and 4 in its continuation, each alone in
// its record, FieldTextBytes is 7, RecordTextBytes is 4 and TextBytes is 7. A field's picture is
// counted at the head of the chain only.
TZelDocSize TZelDocCore::Size() const
{
    TZelDocSize size;
    size.Pages = m_pages.size();
    for (const TZelVirtualPage *page : m_pages)
        for (const QList<TZelVirtualRecord *> &part : page->Parts)
            for (const TZelVirtualRecord *record : part) {
                ++size.Records;
                size.Fields += record->Fields.size();
                qint64 recordText = 0;
                for (const TZelVirtualField *field : record->Fields) {
                    const qint64 own = ZelLineBytes(field->Lines);
                    recordText += own;
                    if (!field->Prev) {
                        qint64 joined = own;
                        for (const TZelVirtualField *f = field->Next; f; f = f->Next)
                            joined += ZelLineBytes(f->Lines);
                        size.FieldTextBytes = std::max(size.FieldTextBytes, joined);
                        size.PictureBytes += pictureBytes(field->Picture.get());
                    }
                }
                size.TextBytes += recordText;
                size.RecordTextBytes = std::max(size.RecordTextBytes, recordText);
                for (const TZelVirtualSketch *sketch : record->Sketches)
                    size.PictureBytes += pictureBytes(sketch->Picture.get());
            }
    // The walk has just counted the text, so the total that textBytes hands out is renewed on the
    // way.
    m_textBytes = size.TextBytes;
    m_textBytesKnown = true;
    return size;
}

void TZelDocCore::CheckLimits() const
{
    if (const QString refusal = ZelDocLimitRefusal(Size()); !refusal.isEmpty())
        throw TZelDocLimitRefused(refusal);
}

qint64 TZelDocCore::textBytes() const
{
    if (!m_textBytesKnown) {
        qint64 bytes = 0;
        for (const TZelVirtualPage *page : m_pages)
            for (const QList<TZelVirtualRecord *> &part : page->Parts)
                for (const TZelVirtualRecord *record : part)
                    for (const TZelVirtualField *field : record->Fields)
                        bytes += ZelLineBytes(field->Lines);
        m_textBytes = bytes;
        m_textBytesKnown = true;
    }
    return m_textBytes;
}

// Asks before anything is made. With a limit of 100 records and 98 present, 2 more pass and 3 are
// refused.
void TZelDocCore::ensureRoom(qint64 records, qint64 fields) const
{
    if (!limitsApply() || (records <= 0 && fields <= 0))
        return;
    TZelDocSize size = counts();
    // Pages are not what is being asked for, so a document already past the page limit is not
    // refused here.
    size.Pages = 0;
    size.Records += records;
    size.Fields += fields;
    if (const QString refusal = ZelDocLimitRefusal(size); !refusal.isEmpty())
        throw TZelDocLimitRefused(refusal);
}

// Takes the head of a chain and the bytes its text holds now. It does not ask limitsApply itself,
// so that is up to the caller.
void TZelDocCore::checkTextRoom(const TZelVirtualField *head, const QString &text, qint64 before) const
{
    // What the lines will hold at most: the text, and the line break a list gives its last line.
    const qint64 incoming = ZelUtf8Bytes(text) + 2;
    // A text no longer than before grows nothing: a document loaded past a limit can shrink.
    if (incoming - 2 <= before)
        return;
    TZelDocSize size;
    size.FieldTextBytes = incoming - 2;
    size.RecordTextBytes = incoming - 2;
    for (const TZelVirtualField *other : head->Record->Fields)
        if (other != head)
            size.RecordTextBytes += ZelLineBytes(other->Lines);
    // The old text leaves the total as the new one enters: with 1000 bytes in all, 300 of them in
    // this field, a new text of 500 is tested as 1200.
    size.TextBytes = textBytes() - before + incoming - 2;
    if (const QString refusal = ZelDocLimitRefusal(size); !refusal.isEmpty())
        throw TZelDocLimitRefused(refusal);
}

// Must be called before the pictures are added, with all the bytes they bring. With a limit of 100
// and a bound of 60, a request for 30 passes at once and the bound becomes 90. A further 20 would
// make 110, so the pictures are counted in full, which takes in whatever was removed meanwhile.
void TZelDocCore::EnsurePictureRoom(qint64 bytes) const
{
    if (!limitsApply() || bytes <= 0)
        return;
    // What was counted last, with what was let in since, is never below what the pictures hold:
    // within the limit with it, they are within it.
    if (m_pictureBound >= 0 && m_pictureBound + bytes <= TZelDocLimits::MaxPictureBytes) {
        m_pictureBound += bytes;
        return;
    }
    TZelDocSize size;
    size.PictureBytes = bytes;
    // Body records are reached through the chains and not through the pages, so one that stands on
    // no page yet is counted too. The loop over the pages below takes parts 0 and 2 only, so no
    // body record is counted twice.
    for (const TZelVirtualRecord *record : m_records)
        for (const TZelVirtualRecord *r = record; r; r = r->Next) {
            for (const TZelVirtualField *field : r->Fields)
                if (!field->Prev)
                    size.PictureBytes += pictureBytes(field->Picture.get());
            for (const TZelVirtualSketch *sketch : r->Sketches)
                size.PictureBytes += pictureBytes(sketch->Picture.get());
        }
    for (const TZelVirtualPage *page : m_pages)
        for (int part : {0, 2})
            for (const TZelVirtualRecord *record : page->Parts[part])
                for (const TZelVirtualField *field : record->Fields)
                    size.PictureBytes += pictureBytes(field->Picture.get());
    if (const QString refusal = ZelDocLimitRefusal(size); !refusal.isEmpty())
        throw TZelDocLimitRefused(refusal);
    // Reached only when the request was granted; a refusal leaves the earlier bound in place.
    m_pictureBound = size.PictureBytes;
}

// Costs no walk, because NewRecord and FreeRecord keep the two counters. The byte amounts are not
// filled in, so a refusal based on this covers pages, records and fields only.
TZelDocSize TZelDocCore::counts() const
{
    TZelDocSize size;
    size.Pages = m_pages.size();
    size.Records = m_liveRecords;
    size.Fields = m_liveFields;
    return size;
}

void TZelDocCore::refuseBeyondLimits(int stepsBefore, const TZelDocSize &before)
{
    if (!limitsApply())
        return;
    // Only what grew past a limit is refused: a document loaded past one can still shrink.
    TZelDocSize size = counts();
    // A count that did not grow is set to zero and so passes. With a limit of 100 records and 150
    // loaded, an edit that leaves 140 goes through, while one that leaves 151 is refused.
    size.Pages = size.Pages > before.Pages ? size.Pages : 0;
    size.Records = size.Records > before.Records ? size.Records : 0;
    size.Fields = size.Fields > before.Fields ? size.Fields : 0;
    const QString refusal = ZelDocLimitRefusal(size);
    if (refusal.isEmpty())
        return;
    // Only a step this edit recorded is undone: one recorded before it stays as it was.
    if (m_history->StepCount() > stepsBefore && m_history->Current() == m_history->StepCount() - 1) {
        m_history->Undo();
        // Deleted after the undo, so that a redo cannot bring the refused edit back.
        m_history->DeleteStep(m_history->StepCount() - 1);
    }
    throw TZelDocLimitRefused(refusal);
}

void TZelDocCore::EditWithinLimits(const std::function<void()> &edit)
{
    // Inside a batch or with the history locked there is no step of its own to take back, so the
    // edit just runs and an exception passes to the caller.
    if (m_updateCount > 0 || m_history->Locked()) {
        edit();
        return;
    }
    const int stepsBefore = m_history->StepCount();
    const int currentBefore = m_history->Current();
    const TZelDocSize before = limitsApply() ? counts() : TZelDocSize();
    try {
        // The scope stands inside the try block so that unwinding closes it before the handler
        // runs; only then is the step complete and can be undone.
        TZelDocUpdateScope scope(*this);
        edit();
    } catch (const TZelDocLimitRefused &) {
        // The batch closed as one step: undone, it leaves the document as before the edit.
        if (m_history->Current() > currentBefore && m_history->Current() == m_history->StepCount() - 1) {
            m_history->Undo();
            m_history->DeleteStep(m_history->StepCount() - 1);
        }
        throw;
    }
    // Checked after the batch has closed, because the repagination run at its end decides how many
    // pages there are.
    refuseBeyondLimits(stepsBefore, before);
}
