// TZelDocCore: inserting and deleting records, copying documents, changing the blank.
#include "document/ZelDocCore.h"

#include "document/ZelDocHistory.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Inserts and deletes the body records of a document, copies content between documents and
// replaces the blank under existing content. A master record and the extension named by its
// section stand side by side in m_records, and the insert, delete and selection code looks for
// that neighbour so that the two are treated as a pair. Insertions end in InsertRecordAt and
// deletions of records in DeleteRecordGroup, mostly inside an update scope opened by the caller.
// Changing the blank combines the rest: a temporary document takes the new blank, pulls the
// content in through an insert plan and is then assigned back.
bool namesExtension(const TZelVirtualRecord *master, const TZelVirtualRecord *extension)
{
    return master && extension && !master->Section->ExtensionName().isEmpty()
           && ZelSameTextLatin(master->Section->ExtensionName(), extension->Section->Name());
}

// The result is 0, 900, 1800 or 2700. An angle that is no multiple of 900 falls to 0, so 450 gives
// 0. The test for 2700 has to come before the one for 900, which divides it too.
int normalisedAngle(int angle)
{
    if (angle % 3600 == 0)
        return 0;
    if (angle % 2700 == 0)
        return 2700;
    if (angle % 1800 != 0)
        return angle % 900 == 0 ? 900 : 0;
    return 1800;
}

} // namespace

bool TZelDocCore::InsertRecordAt(const QString &sectionName, int index)
{
    return InsertRecordAt(m_blank->Sections().FindBodyByName(sectionName), index);
}

bool TZelDocCore::InsertRecordAt(const TZelSectionItem *section, int index)
{
    // The repaginate bit is raised for the length of the insertion and dropped again only if this
    // call raised it, so a repagination the caller had already asked for stays pending.
    const bool wasPending = m_pending & upRepaginate;
    m_pending |= upRepaginate;
    bool made = false;
    // Runs on the normal and on the exception path, so a failed insertion does not leave the bit
    // set. Pending updates are applied here only outside an update; inside one they wait for the
    // outer scope.
    auto finish = [&] {
        if (!wasPending)
            m_pending &= ~upRepaginate;
        if (m_updateCount == 0)
            ApplyPendingUpdates();
    };
    try {
        if (section) {
            // Room is asked for before the record is made, so a refusal leaves the record list as
            // it was.
            ensureRoom(1, section->Fields().Count());
            // An index out of range is moved to the nearest end here: with 3 records, 99 becomes 3
            // and -5 becomes 0. insertRecord refuses such an index instead.
            index = std::clamp(index, 0, int(m_records.size()));
            TZelVirtualRecord *record = NewRecord(section);
            m_records.insert(index, record);
            m_history->RecordRecordAction(haRecordInserted, record);
            // The first record of an empty document needs a page, as m_pages.last() requires a
            // list that is not empty.
            if (m_pages.isEmpty())
                AddPage();
            TZelVirtualPage *page = m_pages.last();
            // The new record goes to the page of the record that follows it, directly in front of
            // that one in the body part, so the page order agrees with m_records. Without a
            // follower it ends the last page.
            if (index + 1 < m_records.size()) {
                TZelVirtualRecord *following = m_records.at(index + 1);
                page = following->Page;
                page->Parts[1].insert(page->Parts[1].indexOf(following), record);
            } else {
                page->Parts[1].append(record);
            }
            record->Page = page;
            markDirty(page, record);
            FillRecordFromBlank(record);
            // A caller that had already set the repaginate bit is spared a layout for each record.
            if (!wasPending)
                Repaginate(record->Page);
            m_pending |= upHeight;
            made = true;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return made;
}

int TZelDocCore::insertRecord(const QString &sectionName, int index)
{
    // Checked before anything changes: a master must never come without its extension.
    if (index < 0 || index > m_records.size())
        return -1;
    // A master and its extension are refused together, before either is made.
    if (const TZelSectionItem *section = m_blank->Sections().FindBodyByName(sectionName)) {
        const TZelSectionItem *extension = section->ExtensionName().isEmpty()
                                               ? nullptr
                                               : m_blank->Sections().FindBodyByName(section->ExtensionName());
        ensureRoom(extension ? 2 : 1, section->Fields().Count() + (extension ? extension->Fields().Count() : 0));
    }
    // Only the outermost call deals with the limits. The step count and the size have to be taken
    // before the first change, because refuseBeyondLimits receives them once the scope below has
    // closed.
    const bool top = m_updateCount == 0;
    const int stepsBefore = m_history->StepCount();
    const TZelDocSize before = top && limitsApply() ? counts() : TZelDocSize();
    TZelVirtualField *editable = nullptr;
    int used = -1;
    {
        TZelDocUpdateScope scope(*this);
        const TZelVirtualRecord *at = m_records.value(index);
        // A place held by an extension lies between it and its master, so the insertion moves one
        // further. With a master at 2 and its extension at 3, a request for 3 becomes 4.
        if (at && at->Section->Extension())
            ++index;
        if (!InsertRecordAt(sectionName, index))
            return -1;
        used = index;
        TZelVirtualRecord *record = m_records.value(index);
        const QString extension = record ? record->Section->ExtensionName() : QString();
        // The extension goes in directly behind the master, where the pair lookups expect it.
        if (!extension.isEmpty() && m_blank->Sections().FindBodyByName(extension))
            InsertRecordAt(extension, index + 1);
        ClearSelection();
        // Picks the first visible field the user may edit. The editor is opened on it only after
        // the scope has closed and the limits have been dealt with, and not during an outer
        // update.
        if (record)
            for (TZelVirtualField *field : std::as_const(record->Fields))
                if (field->BlankField->Visible() && CheckFieldRight(field, false)) {
                    editable = field;
                    break;
                }
        ChangeModified(true);
    }
    if (top)
        refuseBeyondLimits(stepsBefore, before);
    if (editable && m_updateCount == 0 && IsViewVisible())
        OpenEditor(editable);
    // The index really used, which is one above the request when an extension was stepped over;
    // insertPlanned counts on from it.
    return used;
}

bool TZelDocCore::InsertRecord(const QString &sectionName, int index)
{
    return insertRecord(sectionName, index) >= 0;
}

bool TZelDocCore::AddRecord(const QString &sectionName)
{
    return InsertRecord(sectionName, int(m_records.size()));
}

// Takes the first body record in the order of SelectedRecords, goes to the head of its chain, and
// steps back to the master when that head is an extension. An insertion at the result therefore
// does not split a pair. Null when no body record is selected.
TZelVirtualRecord *TZelDocCore::FrontSelectedRecord() const
{
    for (TZelVirtualRecord *selected : SelectedRecords) {
        if (!IsBodyRecord(selected))
            continue;
        TZelVirtualRecord *head = HeadRecord(selected);
        const int index = RecordIndex(head);
        TZelVirtualRecord *before = m_records.value(index - 1);
        if (head->Section->Extension() && namesExtension(before, head))
            return before;
        return head;
    }
    return nullptr;
}

// The counterpart of FrontSelectedRecord: it searches the selection from its end and steps forward
// to the extension of a master, so that the index after the result lies behind the whole pair.
TZelVirtualRecord *TZelDocCore::EndSelectedRecord() const
{
    for (qsizetype i = SelectedRecords.size() - 1; i >= 0; --i) {
        TZelVirtualRecord *selected = SelectedRecords.at(i);
        if (!IsBodyRecord(selected))
            continue;
        TZelVirtualRecord *head = HeadRecord(selected);
        TZelVirtualRecord *after = m_records.value(RecordIndex(head) + 1);
        if (namesExtension(head, after))
            return after;
        return head;
    }
    return nullptr;
}

bool TZelDocCore::InsertRecordAfterSelected(const QString &sectionName)
{
    const TZelVirtualRecord *end = EndSelectedRecord();
    return InsertRecord(sectionName, end ? RecordIndex(end) + 1 : int(m_records.size()));
}

bool TZelDocCore::InsertRecordBeforeSelected(const QString &sectionName)
{
    const TZelVirtualRecord *front = FrontSelectedRecord();
    int index = 0;
    // FrontSelectedRecord returns an extension only when no matching master stands before it. The
    // insertion then goes one place earlier, but not below 0. Without a selected body record it
    // goes to the start.
    if (front)
        index = std::max(0, RecordIndex(front) - (front->Section->Extension() ? 1 : 0));
    return InsertRecord(sectionName, index);
}

// Deletes one record with all its continuations on later pages. The partner of a master and
// extension pair is not included; DeleteRecord and CollectSelectedRecordPairs supply it. The order
// matters: the history snapshot first, then the editor, then the freeing, then the layout.
void TZelDocCore::DeleteRecordGroup(TZelVirtualRecord *record)
{
    record = HeadRecord(record);
    if (!record)
        return;
    TZelDocUpdateScope scope(*this);
    if (!m_history->Locked()) {
        // Undo brings the sketches back one by one in the reverse order: each keeps the paint
        // place it has once those recorded before it are gone, so that all end where they were.
        std::vector<int> gone;
        for (const TZelVirtualRecord *r = record; r; r = r->Next)
            for (qsizetype i = r->Sketches.size() - 1; i >= 0; --i) {
                const TZelVirtualSketch *sketch = r->Sketches.at(i);
                const int z = int(m_sketches.indexOf(sketch));
                // Counts the sketches already recorded that lay below this one. With places 2 and
                // 5 recorded in that order, 5 is stored as 4: undo puts it back at 4 first, and
                // the return of 2 then pushes it up to 5.
                const int below = int(std::count_if(gone.begin(), gone.end(), [z](int g) { return g < z; }));
                gone.push_back(z);
                m_history->RecordSketchAction(haSketchRemoved, sketch, {}, z - below);
            }
        for (TZelVirtualField *field : std::as_const(record->Fields)) {
            if (!field->BlankField->Editable())
                continue;
            // Old and new value are the same because nothing is changed here; the step only keeps
            // the content of a field that is about to go.
            auto same = [&](int type, int value, const QString &text = {}) {
                TZelHistoryValues values;
                values.OldInt = values.NewInt = value;
                values.OldText = values.NewText = text;
                if (type == haFieldPicture) {
                    CopyPictureData(field->Picture.get(), values.OldPicture);
                    CopyPictureData(field->Picture.get(), values.NewPicture);
                }
                m_history->RecordFieldAction(type, field, std::move(values));
            };
            same(haFieldPicture, 0);
            same(haFieldText, 0, FieldText(field));
            same(haAlign, int(field->Align));
            same(haFontColor, field->Font.Color);
            same(haFontName, 0, field->Font.Name);
            same(haFontSize, field->Font.Size);
            same(haFontStyle, int(field->Font.Style.toInt()));
            same(haLayout, int(field->Layout));
        }
        // Recorded last, so that an undo going backwards brings the record back before the field
        // values and sketches that belong to it.
        m_history->RecordRecordAction(haRecordDeleted, record);
    }
    // The editor has to close before its field is freed, so the whole chain is searched for the
    // active field. An editor on another record stays open and only has its place marked for an
    // update.
    if (EditorOpen()) {
        bool here = false;
        for (const TZelVirtualRecord *r = record; r; r = r->Next)
            here |= ActiveField && ActiveField->Record == r;
        if (here)
            CloseEditor();
        else
            m_pending |= upEditorPlace;
    }
    // Read now, because the record no longer exists when its page is laid out again.
    TZelVirtualPage *page = record->Page;
    {
        // The sketches are in the snapshot above; freeing must not record them a second time.
        TZelHistoryLock lock(*m_history);
        // Frees the chain from its last continuation back to the head, reading Prev before each
        // record goes.
        TZelVirtualRecord *last = record;
        while (last->Next)
            last = last->Next;
        while (last) {
            TZelVirtualRecord *previous = last->Prev;
            FreeRecord(last);
            last = previous;
        }
    }
    // Skipped when a repagination is already pending. DeleteAllRecords sets that bit first, so the
    // pages are not laid out again after each record.
    if (!(m_pending & upRepaginate) && page)
        Repaginate(page);
    m_pending |= upHeight;
    ChangeModified(true);
}

// Deletes the record at index together with its partner, whichever half of the pair the index
// names. An index out of range does nothing.
void TZelDocCore::DeleteRecord(int index)
{
    TZelVirtualRecord *record = m_records.value(index);
    if (!record)
        return;
    TZelDocUpdateScope scope(*this);
    TZelVirtualRecord *partner = nullptr;
    if (record->Section->Extension()) {
        // The master is looked up before anything is deleted, as the index no longer fits once the
        // list has shrunk.
        TZelVirtualRecord *master = m_records.value(index - 1);
        if (namesExtension(master, record))
            partner = master;
        DeleteRecordGroup(record);
        DeleteRecordGroup(partner);
        return;
    }
    if (!record->Section->ExtensionName().isEmpty()) {
        TZelVirtualRecord *extension = m_records.value(index + 1);
        if (namesExtension(record, extension))
            DeleteRecordGroup(extension);
    }
    DeleteRecordGroup(record);
}

void TZelDocCore::DeleteAllRecords()
{
    if (m_records.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    m_pending |= upRepaginate | upHeight;
    // A pair takes two entries away at once, so i can lie past the end. With a single record, a
    // master and its extension, i = 2 removes the last two, i = 1 is skipped and i = 0 removes the
    // single one.
    for (int i = int(m_records.size()) - 1; i >= 0; --i)
        if (i < m_records.size())
            DeleteRecord(i);
    ChangeModified(true);
}

void TZelDocCore::DeleteSelected()
{
    TZelDocUpdateScope scope(*this);
    m_pending |= upHeight;
    // Only a deletion that took something away marks the document modified.
    bool changed = false;
    // Loops over a copy, as the selection may change during deletion, and skips a sketch the
    // document no longer holds.
    for (TZelVirtualSketch *sketch : QList<TZelVirtualSketch *>(SelectedSketches))
        if (m_sketches.contains(sketch)) {
            DeleteSketch(sketch);
            changed = true;
        }
    const QList<TZelVirtualField *> fields = SelectedFields;
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        TZelVirtualField *field = fields.at(i);
        // Fields of body records are left out here; they go only if their record is itself
        // selected. What remains are header and footer fields, which are emptied because their
        // records stay. The selection is asked again since an earlier reflow may have changed it.
        if (!SelectedFields.contains(field) || IsBodyRecord(field->Record))
            continue;
        TZelVirtualField *head = HeadField(field);
        if (CheckFieldRight(head, false) && !FieldText(head).isEmpty()) {
            ReflowField(head, QString());
            changed = true;
        }
    }
    for (TZelVirtualRecord *record : CollectSelectedRecordPairs()) {
        DeleteRecordGroup(record);
        changed = true;
    }
    if (changed)
        ChangeModified(true);
}

// Lists the selected body records with their partners, from the end of the selection to its start
// and each one once. With a master at 2 and its extension at 3, the result is 3, 2 whether one or
// both are selected, so DeleteSelected does not free a record twice.
QList<TZelVirtualRecord *> TZelDocCore::CollectSelectedRecordPairs() const
{
    QList<TZelVirtualRecord *> list;
    auto add = [&](TZelVirtualRecord *r) {
        if (r && !list.contains(r))
            list.append(r);
    };
    for (qsizetype i = SelectedRecords.size() - 1; i >= 0; --i) {
        TZelVirtualRecord *selected = SelectedRecords.at(i);
        if (!IsBodyRecord(selected))
            continue;
        TZelVirtualRecord *head = HeadRecord(selected);
        const int index = RecordIndex(head);
        TZelVirtualRecord *after = m_records.value(index + 1);
        if (namesExtension(head, after))
            add(after);
        add(head);
        TZelVirtualRecord *before = m_records.value(index - 1);
        if (head->Section->Extension() && namesExtension(before, head))
            add(before);
    }
    return list;
}

// Empties the fields that share a name with the active or the selected fields, in all records of
// m_records and not just in the selected ones. An open editor takes precedence over the selection.
void TZelDocCore::ClearFieldsByName()
{
    QStringList names;
    if (EditorOpen() && ActiveField) {
        names << ActiveField->BlankField->Name();
    } else {
        for (TZelVirtualField *field : std::as_const(SelectedFields)) {
            TZelVirtualField *head = HeadField(field);
            const QString name = head->BlankField->Name();
            if (!names.contains(name) && CheckFieldRight(head, false))
                names << name;
        }
    }
    if (names.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    for (TZelVirtualRecord *record : QList<TZelVirtualRecord *>(m_records))
        for (const QString &name : std::as_const(names))
            if (TZelVirtualField *field = FindField(record, name)) {
                // What is empty already stays as it is, and the document unmodified by it.
                if (TZelVirtualField *head = HeadField(field); head && head->Picture)
                    SetFieldPicture(field, QString(), {});
                if (!FieldText(field).isEmpty())
                    ReflowField(field, QString());
            }
}

// Writes straight into the target's fields, without history steps or reflow, which suits Assign:
// it locks the history and rebuilds the pages as they are in the source. Fields are matched by
// name, and a target field without a counterpart keeps its content.
void TZelDocCore::CopyRecordContent(const TZelVirtualRecord *source, TZelVirtualRecord *target)
{
    if (!source || !target)
        return;
    target->FixedHeight = source->FixedHeight;
    target->Height = source->Height;
    for (TZelVirtualField *field : std::as_const(target->Fields)) {
        const TZelVirtualField *from = FindField(source, field->BlankField->Name());
        if (!from)
            continue;
        field->Font = from->Font;
        field->Align = from->Align;
        field->Color = from->Color;
        field->Height = from->Height;
        field->Layout = from->Layout;
        field->Top = from->Top;
        field->Lines = from->Lines;
        // The remembered text size and picture bound are reset because lines and pictures are
        // replaced here without the usual setters.
        m_textBytesKnown = false;
        m_pictureBound = -1;
        CopyPictureData(from->Picture.get(), field->Picture);
    }
    markDirty(target->Page, target);
    if (IsBodyRecord(source) && IsBodyRecord(target))
        CopyRecordSketches(source, target);
}

// Makes this document a copy of source, page by page, with records split at the same places. The
// old content and history are dropped. A null source, or the document itself, changes nothing.
void TZelDocCore::Assign(TZelDocCore *source)
{
    if (!source || source == this)
        return;
    TZelHistoryLock lock(*m_history);
    {
        TZelDocUpdateScope scope(*this);
        Reset();
        AssignBlank(&source->Blank());
        // Leads from a source record to its copy. Pages are visited in order, so the copy of an
        // earlier piece is there when its continuation comes up.
        QHash<const TZelVirtualRecord *, TZelVirtualRecord *> made;
        for (int i = 0; i < source->m_pages.size(); ++i) {
            while (m_pages.size() <= i)
                AddPage();
            TZelVirtualPage *page = m_pages.at(i);
            for (int part = 0; part < 3; ++part) {
                const QList<TZelVirtualRecord *> &records = source->m_pages.at(i)->Parts[part];
                for (int k = 0; k < records.size(); ++k) {
                    const TZelVirtualRecord *from = records.at(k);
                    TZelVirtualRecord *record = nullptr;
                    if (part == 1) {
                        // A section the blank lacks is skipped (only copies on one blank come here).
                        const TZelSectionItem *section = m_blank->Sections().FindBodyByName(from->Section->Name());
                        if (!section)
                            continue;
                        record = NewRecord(section);
                        // Only the head of a chain enters m_records. For a record split over two
                        // pages the first piece is appended and the second is linked to it, but
                        // both are listed in the body part of their own page.
                        if (TZelVirtualRecord *previous = from->Prev ? made.value(from->Prev) : nullptr)
                            LinkContinuation(record, previous);
                        else
                            m_records.append(record);
                        page->Parts[1].append(record);
                        record->Page = page;
                        made.insert(from, record);
                    } else {
                        // The header and footer records are not made here; they are found on the
                        // page by their position, and only their content is copied.
                        record = PartRecordAt(page, part, k);
                        if (!record)
                            continue;
                    }
                    CopyRecordContent(from, record);
                }
            }
        }
    }
    // Cleared after the update scope has closed, while the lock still holds.
    m_history->Clear();
}

void TZelDocCore::normaliseFontAngles()
{
    TZelSections &sections = m_blank->Sections();
    for (int i = 0; i < sections.Count(); ++i) {
        TZelSectionItem *section = sections.Items(i);
        // Fields in these two kinds of section get no rotation at all, so 900 becomes 0 there,
        // while elsewhere it stays 900.
        const bool flowing = section->Mode() == smPageBodyList || section->Mode() == smPageBodyStretch;
        for (int j = 0; j < section->Fields().Count(); ++j) {
            TZelFieldItem *field = section->Fields().Items(j);
            TZelFieldFont font = field->Font();
            font.Orientation = flowing ? 0 : normalisedAngle(font.Orientation);
            field->SetFont(font);
        }
    }
}

// Empties the document and gives it a copy of blank with one first page. Reset comes first because
// the records refer to sections of the blank that is about to be overwritten. With a null blank
// the document is only emptied.
void TZelDocCore::AssignBlank(const TZelCustomBlank *blank)
{
    TZelHistoryLock lock(*m_history);
    {
        TZelDocUpdateScope scope(*this);
        Reset();
        if (blank) {
            m_blank->Assign(*blank);
            normaliseFontAngles();
            AddPage();
            m_pending |= upHeight | upWidth;
        }
    }
    m_history->Clear();
}

void TZelDocCore::ChangeBlank(const TZelCustomBlank *blank)
{
    if (!blank)
        return;
    // A change of blank cannot be undone: the earlier steps are dropped here, and Assign clears
    // the history again.
    m_history->Clear();
    {
        TZelDocUpdateScope scope(*this);
        auto temporary = std::make_unique<TZelDocCore>();
        temporary->SetScale(m_scale);
        TZelHistoryLock lock(temporary->History());
        temporary->AssignBlank(blank);
        // Handed over before the insertion, because the temporary document is the one that looks
        // up the scheme. Records for which the new blank has no section are not carried over.
        temporary->OnGetTransformScheme = OnGetTransformScheme;
        temporary->InsertFromDocument(this, QString(), true);
        Assign(temporary.get());
    }
    ChangeModified(true);
}

bool TZelDocInsertPlan::Fill(TZelDocCore *source, TZelDocCore *target, const TZelBlankTransformScheme *scheme)
{
    Records.clear();
    if (!source || !target)
        return false;
    // Closed first, so that the plan is built from the records and not while a field is still
    // being edited.
    if (source->EditorOpen())
        source->CloseEditor();
    // The scheme applies only between blanks whose IDs differ, ignoring case. Otherwise sections
    // and fields keep their own names.
    const bool mapped = scheme && source->Blank().ID().toUpper() != target->Blank().ID().toUpper();
    const TZelSections &targetSections = target->Blank().Sections();
    for (const TZelVirtualRecord *record : source->Records()) {
        const QString sectionName = record->Section->Name();
        const TZelSectionItem *section =
            targetSections.FindBodyByName(mapped ? scheme->MapSection(sectionName) : sectionName);
        // An extension gets no row of its own; its fields join the last row, which belongs to the
        // master before it. An extension with no row before it is passed over below.
        if (!record->Section->Extension()) {
            TZelDocInsertRecord row;
            row.Source = record;
            row.HasTarget = section != nullptr;
            row.TargetSection = section ? section->Name() : QString();
            Records.append(row);
        }
        if (!section || Records.isEmpty())
            continue;
        for (const TZelVirtualField *field : record->Fields) {
            if (!field->BlankField->Editable())
                continue;
            TZelDocInsertField row;
            row.Source = field;
            const TZelFieldItem *targetField = nullptr;
            if (mapped) {
                QString toField;
                QString toSection;
                // The scheme may send a field to another section than its record, so each field
                // row keeps its own target section. A field without a mapping is still listed, but
                // with HasTarget false.
                if (scheme->MapField(sectionName, field->BlankField->Name(), toField, toSection)) {
                    row.TargetSection = toSection;
                    row.TargetField = toField;
                    if (const TZelSectionItem *s = targetSections.FindBodyByName(toSection))
                        targetField = s->Fields().FindByName(toField);
                }
            } else {
                row.TargetSection = sectionName;
                row.TargetField = field->BlankField->Name();
                targetField = section->Fields().FindByName(row.TargetField);
            }
            row.HasTarget = targetField && targetField->Editable();
            Records.last().Fields.append(row);
        }
    }
    return true;
}

void TZelDocInsertPlan::CheckAll(bool checked)
{
    for (TZelDocInsertRecord &record : Records) {
        record.Checked = checked;
        for (TZelDocInsertField &field : record.Fields)
            field.Checked = checked;
    }
}

// Builds a plan and carries it out. A silent call takes everything and appends it at the end;
// otherwise the dialog handler decides, and without a handler nothing is inserted.
void TZelDocCore::InsertFromDocument(TZelDocCore *source, const QString &caption, bool silent)
{
    if (!source)
        return;
    TZelBlankTransformScheme *scheme = DoGetTransformScheme(source->Blank().ID(), Blank().ID());
    TZelDocInsertPlan plan;
    if (!plan.Fill(source, this, scheme))
        return;
    if (silent) {
        plan.CheckAll(true);
        plan.Position = 4;
        plan.CopyHeader = plan.CopyFooter = plan.CopyFont = true;
    } else if (!OnInsertDialog || !OnInsertDialog(this, plan, caption)) {
        return;
    }
    int i = 0;
    // 2 inserts before the selection, 3 after it, 4 at the end, and any other value at the start.
    // Without a selected body record, 2 falls back to the start and 3 to the end.
    switch (plan.Position) {
    case 2: {
        const TZelVirtualRecord *front = FrontSelectedRecord();
        i = front ? RecordIndex(front) : 0;
        break;
    }
    case 3: {
        const TZelVirtualRecord *end = EndSelectedRecord();
        i = end ? RecordIndex(end) + 1 : int(m_records.size());
        break;
    }
    case 4:
        i = int(m_records.size());
        break;
    default:
        i = 0;
        break;
    }
    EditWithinLimits([&] { insertPlanned(source, plan, i); });
}

void TZelDocCore::insertPlanned(TZelDocCore *source, const TZelDocInsertPlan &plan, int i)
{
    for (const TZelDocInsertRecord &row : std::as_const(plan.Records)) {
        if (!row.Checked || !row.HasTarget || !m_blank->Sections().FindBodyByName(row.TargetSection))
            continue;
        const int used = insertRecord(row.TargetSection, i);
        if (used < 0)
            continue;
        // Continues from the index really used. If the pair lands at 3 and 4, i ends at 5, so the
        // next row follows the extension instead of separating the two.
        i = used;
        TZelVirtualRecord *record = m_records.at(i);
        TZelVirtualRecord *extension = nullptr;
        if (namesExtension(record, m_records.value(i + 1))) {
            extension = m_records.at(i + 1);
            ++i;
        }
        for (const TZelDocInsertField &fieldRow : row.Fields) {
            if (!fieldRow.Checked || !fieldRow.HasTarget)
                continue;
            TZelVirtualRecord *owner = ZelSameTextLatin(fieldRow.TargetSection, record->Section->Name()) ? record
                                                                                                        : extension;
            TZelVirtualField *target = FindField(owner, fieldRow.TargetField);
            if (target && CheckFieldRight(target, false))
                CopyFieldContent(source, target, plan.CopyFont, const_cast<TZelVirtualField *>(fieldRow.Source));
        }
        CopyGroupSketches(row.Source, record);
        ++i;
    }
    // Comes after the body records, so that pages which exist by then receive header and footer
    // content too.
    CopyPageParts(source, true, plan.CopyFont, plan.CopyFooter, plan.CopyHeader);
}

void TZelDocCore::CopyFieldContent(TZelDocCore *source, TZelVirtualField *target, bool copyFont,
                                   TZelVirtualField *sourceField)
{
    if (!source || !target || !sourceField)
        return;
    // A continuation is traced back to its head, whose format, text and picture stand for the
    // whole field.
    TZelVirtualField *from = HeadField(sourceField);
    if (copyFont) {
        SetFieldAlign(target, from->Align);
        SetFieldFontColor(target, from->Font.Color);
        SetFieldLayout(target, from->Layout);
        // A font name that came with a document is kept as written.
        SetFieldFontName(target, from->Font.Name, false);
        SetFieldFontStyle(target, from->Font.Style);
        SetFieldFontSize(target, from->Font.Size);
    }
    // The font is set before the text, so that the text is laid out with the font it keeps. A
    // source without a picture clears the target's one: the content is replaced, not merged.
    ReflowField(target, source->FieldText(from));
    if (from->Picture)
        SetFieldPicture(target, from->Picture->FileName, from->Picture->Data);
    else
        SetFieldPicture(target, QString(), {});
}

void TZelDocCore::CopyPageParts(TZelDocCore *source, bool checkRights, bool copyFont, bool copyBottom, bool copyTop)
{
    if (!source || m_pages.isEmpty() || source->m_pages.isEmpty())
        return;
    for (int i = 0; i < m_pages.size(); ++i) {
        // Target pages beyond the source's last page take that last page again: with 2 source
        // pages, pages 3 to 5 are filled from page 2. The check for empty page lists above keeps
        // this index from becoming -1.
        const TZelVirtualPage *from = source->m_pages.at(std::min(i, int(source->m_pages.size()) - 1));
        for (int part : {0, 2}) {
            if ((part == 0 && !copyTop) || (part == 2 && !copyBottom))
                continue;
            const QList<TZelVirtualRecord *> &records = m_pages.at(i)->Parts[part];
            // Records are paired by position and their fields by name; surplus records on either
            // side are left alone.
            for (int k = 0; k < records.size() && k < from->Parts[part].size(); ++k) {
                const TZelVirtualRecord *sourceRecord = from->Parts[part].at(k);
                for (TZelVirtualField *field : std::as_const(records.at(k)->Fields)) {
                    TZelVirtualField *sourceField = FindField(sourceRecord, field->BlankField->Name());
                    if (!sourceField || !sourceField->BlankField->Editable())
                        continue;
                    const bool allowed =
                        checkRights ? CheckFieldRight(field, false) : field->BlankField->Editable();
                    if (allowed)
                        CopyFieldContent(source, field, copyFont, sourceField);
                }
            }
        }
    }
}
