// TZelDocCore: content records, batching, the modified flag and the lookups.
#include "document/ZelDocCore.h"

#include "document/ZelDocHistory.h"
#include "foundation/ZelException.h"

#include <algorithm>

namespace {

template <class T>
void removeFromBack(QList<T *> &list, const T *item)
{
    const qsizetype at = list.lastIndexOf(const_cast<T *>(item));
    if (at >= 0)
        list.removeAt(at);
}

} // namespace

TZelDocUpdateScope::TZelDocUpdateScope(TZelDocCore &doc) : m_doc(doc)
{
    m_doc.BeginUpdate();
}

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
    ++m_updateCount;
    OnChange = nullptr;
    Reset();
    SetScale(nullptr);
    // Reset leaves no page; what is left is freed without any bookkeeping.
    for (TZelVirtualSketch *sketch : std::as_const(m_sketches))
        delete sketch;
    m_sketches.clear();
}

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
    if (m_updateCount == 0) {
        m_history->EndStep();
        ApplyPendingUpdates();
    }
}

void TZelDocCore::ApplyPendingUpdates()
{
    ++m_changeCount;
    if (m_updateCount > 0)
        return;
    if (m_pending & upRepaginate) {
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
    if (!value) {
        TZelHistoryLock lock(*m_history);
        m_history->Clear();
    }
}

void TZelDocCore::Clear()
{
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
        m_pending |= upNoFirstPage | upHeight | upWidth;
        Clear();
        m_blank->Clear();
    }
    m_history->Clear();
}

void TZelDocCore::AddPage()
{
    auto *page = new TZelVirtualPage;
    const TZelSections &sections = m_blank->Sections();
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
    if (!m_history->Locked()) {
        // The header and footer of a page that pagination takes away come back with it on undo.
        QList<TZelVirtualField *> fields;
        for (int part : {0, 2})
            for (const TZelVirtualRecord *record : std::as_const(page->Parts[part]))
                fields << record->Fields;
        m_history->RecordFieldSnapshotAtFront(fields);
    }
    for (QList<TZelVirtualRecord *> &part : page->Parts)
        while (!part.isEmpty())
            FreeRecord(part.last());
    m_pages.removeLast();
    delete page;
}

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

void TZelDocCore::FreeRecord(TZelVirtualRecord *record)
{
    if (!record)
        return;
    ++m_changeCount;
    markDirty(record->Page, record);
    while (!record->Sketches.isEmpty()) {
        TZelVirtualSketch *sketch = record->Sketches.last();
        DeleteSketch(sketch);
    }
    for (TZelVirtualField *field : std::as_const(record->Fields)) {
        if (!SelectedFields.isEmpty())
            SelectedFields.removeAll(field);
        if (ActiveField == field)
            ActiveField = nullptr;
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
    if (!record->Prev && IsBodyRecord(record))
        removeFromBack(m_records, record);
    if (record->Prev)
        record->Prev->Next = nullptr;
    if (record->Next)
        record->Next->Prev = nullptr;
    delete record;
}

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
    if (IsBodyRecord(record))
        return {-1, -1, RecordIndex(record)};
    const int part = PartOf(record) == 0 ? 0 : 2;
    return {PageIndex(record->Page), part, record->Page ? int(record->Page->Parts[part].indexOf(record)) : -1};
}

TZelSketchPlace TZelDocCore::SketchPosition(const TZelVirtualSketch *sketch) const
{
    if (!sketch || !IsBodyRecord(sketch->Record) || !sketch->Record->Page)
        return {};
    const TZelVirtualRecord *record = sketch->Record;
    return {PageIndex(record->Page), 1, int(record->Page->Parts[1].indexOf(record)),
            int(record->Sketches.indexOf(sketch))};
}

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
    return record ? RecordIndex(HeadRecord(record)) : -1;
}

QString TZelDocCore::FieldText(const TZelVirtualField *field) const
{
    if (!field)
        return {};
    const TZelVirtualField *head = HeadField(const_cast<TZelVirtualField *>(field));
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
