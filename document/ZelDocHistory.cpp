/*
 * Records document changes as steps of small actions and replays a step backwards to undo it or
 * forwards to redo it. The recorders for single changes pass through append, which picks the step,
 * and end by marking the document modified. m_current is the index of the last applied step, -1
 * when none is; the steps above it wait for Redo. During a replay the history is locked, so the
 * changes apply makes through the document do not come back as new steps. Actions find their
 * targets by position, so they must run in strict order.
 */
#include "document/ZelDocHistory.h"

// With five steps and m_current at 2, steps 4 and 3 are dropped and the new, empty step becomes
// index 3. A locked history keeps its redo steps.
void TZelDocHistory::BeginStep()
{
    if (Locked())
        return;
    // New work makes the undone steps unreachable.
    while (StepCount() - 1 > m_current)
        DeleteStep(StepCount() - 1);
    m_steps.emplace_back();
    m_current = StepCount() - 1;
}

void TZelDocHistory::EndStep()
{
    if (Locked() || m_current < 0)
        return;
    // A batch that recorded nothing would otherwise leave an undo step without effect. DeleteStep
    // does not adjust m_current, so it is moved back here.
    if (m_steps.at(size_t(m_current)).empty()) {
        DeleteStep(m_current);
        --m_current;
    }
}

TZelHistoryAction &TZelDocHistory::append(int actionType)
{
    // Outside a batch each action gets a step of its own; inside one it joins the current step.
    // The second test covers a batch with no step to join, for instance after Clear.
    if (m_document.UpdateCount() == 0 || m_current < 0)
        BeginStep();
    auto action = std::make_unique<TZelHistoryAction>();
    action->ActionType = actionType;
    m_steps.at(size_t(m_current)).push_back(std::move(action));
    // The action is held by pointer, so this reference stays valid when the step's vector grows,
    // until the step is deleted.
    return *m_steps.at(size_t(m_current)).back();
}

void TZelDocHistory::finishRecording()
{
    m_document.ChangeModified(true);
}

void TZelDocHistory::RecordRecordAction(int actionType, const TZelVirtualRecord *record)
{
    if (Locked() || !record || (actionType != haRecordInserted && actionType != haRecordDeleted))
        return;
    TZelHistoryAction &action = append(actionType);
    // The index is read at the time of the call, so a deletion has to be recorded while the record
    // is still in the document.
    action.Index = m_document.RecordIndex(record);
    action.SectionName = record->Section->Name();
    finishRecording();
}

void TZelDocHistory::RecordFieldAction(int actionType, const TZelVirtualField *field, TZelHistoryValues values)
{
    // The range test relies on the field types being consecutive in the enum, as it does in apply.
    if (Locked() || !field || actionType < haFontColor || actionType > haLayout)
        return;
    // A field continued over several records is recorded under its head, whichever piece the
    // caller passes.
    field = TZelDocCore::HeadField(const_cast<TZelVirtualField *>(field));
    TZelHistoryAction &action = append(actionType);
    action.FieldPlace = m_document.FieldPosition(field);
    action.FieldName = field->BlankField->Name();
    action.Values = std::move(values);
    finishRecording();
}

void TZelDocHistory::RecordSketchAction(int actionType, const TZelVirtualSketch *sketch, TZelHistoryValues values,
                                        int zIndex)
{
    if (Locked() || !sketch || actionType < haSketchAdded || actionType > haSketchOrder)
        return;
    TZelHistoryAction &action = append(actionType);
    action.SketchPlace = PlaceOf(sketch);
    // An added or removed sketch is kept whole, with its own copy of the picture, because replay
    // may have to build it anew; the values argument is ignored for these two types.
    if (actionType == haSketchAdded || actionType == haSketchRemoved) {
        action.Bounds = TZelDocCore::SketchBounds(sketch);
        action.Picture = TZelDocCore::PictureCopy(sketch->Picture.get());
        action.ZIndex = zIndex >= 0 ? zIndex : int(m_document.Sketches().indexOf(sketch));
        action.Transparent = sketch->Transparent;
        action.TransparentColor = sketch->TransparentColor;
    } else {
        action.Values = std::move(values);
    }
    finishRecording();
}

// Old and new values are made equal, so undo and redo both write the present state. Being first in
// the step, these actions run last on undo, once the records exist again, and first on redo,
// before the records go.
void TZelDocHistory::RecordFieldSnapshotAtFront(const QList<TZelVirtualField *> &fields)
{
    if (Locked() || m_current < 0 || m_document.UpdateCount() == 0 || fields.isEmpty())
        return;
    std::vector<std::unique_ptr<TZelHistoryAction>> snapshot;
    for (const TZelVirtualField *field : fields) {
        if (!field->BlankField->Editable())
            continue;
        auto same = [&](int type, int value, const QString &text = {}) {
            auto action = std::make_unique<TZelHistoryAction>();
            action->ActionType = type;
            action->FieldPlace = m_document.FieldPosition(field);
            action->FieldName = field->BlankField->Name();
            action->Values.OldInt = action->Values.NewInt = value;
            action->Values.OldText = action->Values.NewText = text;
            if (type == haFieldPicture) {
                action->Values.OldPicture = TZelDocCore::PictureCopy(field->Picture.get());
                action->Values.NewPicture = TZelDocCore::PictureCopy(field->Picture.get());
            }
            snapshot.push_back(std::move(action));
        };
        // Undo runs this list from the bottom up: layout and font are set before the text is
        // reflowed, and the picture comes last.
        same(haFieldPicture, 0);
        same(haFieldText, 0, m_document.FieldText(field));
        same(haAlign, int(field->Align));
        same(haFontColor, field->Font.Color);
        same(haFontName, 0, field->Font.Name);
        same(haFontSize, field->Font.Size);
        same(haFontStyle, int(field->Font.Style.toInt()));
        same(haLayout, int(field->Layout));
    }
    auto &step = m_steps.at(size_t(m_current));
    step.insert(step.begin(), std::make_move_iterator(snapshot.begin()), std::make_move_iterator(snapshot.end()));
}

// A sketch at index 1 in the third record of a group whose head has index 12 gives {2, -1, 12, 1}.
// A sketch outside the body gives a default place.
TZelSketchPlace TZelDocHistory::PlaceOf(const TZelVirtualSketch *sketch) const
{
    if (!sketch || !TZelDocCore::IsBodyRecord(sketch->Record))
        return {};
    int number = 0;
    const TZelVirtualRecord *head = sketch->Record;
    for (; head->Prev; head = head->Prev)
        ++number;
    return {number, -1, m_document.RecordIndex(head), int(sketch->Record->Sketches.indexOf(sketch))};
}

// Gives null when the head index is out of range or the group now has fewer records than the place
// asks for.
TZelVirtualRecord *TZelDocHistory::RecordAt(const TZelSketchPlace &place) const
{
    TZelVirtualRecord *record = m_document.Records().value(place.Record);
    for (int k = 0; record && k < place.Page; ++k)
        record = record->Next;
    return record;
}

TZelVirtualSketch *TZelDocHistory::SketchAt(const TZelSketchPlace &place) const
{
    const TZelVirtualRecord *record = RecordAt(place);
    return record ? record->Sketches.value(place.Sketch) : nullptr;
}

// Leaves m_current alone; callers must correct it themselves.
void TZelDocHistory::DeleteStep(int index)
{
    if (index < 0 || index >= StepCount())
        return;
    m_steps.erase(m_steps.begin() + index);
}

void TZelDocHistory::Clear()
{
    while (!m_steps.empty())
        DeleteStep(StepCount() - 1);
    m_current = -1;
}

namespace {

// Restores the flag's former value instead of clearing it, so a nested replay does not end the
// outer one, and does so on an exception too.
class TReplayScope
{
public:
    explicit TReplayScope(bool &replaying) : m_replaying(replaying), m_was(replaying) { m_replaying = true; }
    ~TReplayScope() { m_replaying = m_was; }
    TReplayScope(const TReplayScope &) = delete;
    TReplayScope &operator=(const TReplayScope &) = delete;

private:
    bool &m_replaying;
    bool m_was;
};

} // namespace

void TZelDocHistory::Undo()
{
    bool repaint = false;
    {
        // Without the lock, the changes made by apply would be recorded, and BeginStep would
        // delete steps while one is being replayed. The inner block releases lock and flag before
        // the repaint.
        TZelHistoryLock lock(*this);
        TReplayScope replay(m_document.m_replaying);
        if (m_current >= 0) {
            const auto &step = m_steps.at(size_t(m_current));
            // Later actions may depend on earlier ones, so they are reversed last to first. The |=
            // calls apply for each action, where || would stop at the first true.
            for (auto it = step.rbegin(); it != step.rend(); ++it)
                repaint |= apply(**it, true);
            --m_current;
        }
    }
    if (repaint)
        m_document.Invalidate();
}

void TZelDocHistory::Redo()
{
    bool repaint = false;
    {
        TZelHistoryLock lock(*this);
        TReplayScope replay(m_document.m_replaying);
        if (m_current < StepCount() - 1) {
            ++m_current;
            for (const auto &action : m_steps.at(size_t(m_current)))
                repaint |= apply(*action, false);
        }
    }
    if (repaint)
        m_document.Invalidate();
}

// Replays one action; True when it touched a picture or sketch (the view is repainted).
bool TZelDocHistory::apply(const TZelHistoryAction &a, bool undo)
{
    TZelDocCore &doc = m_document;
    const TZelHistoryValues &v = a.Values;
    const int type = a.ActionType;

    if (type == haRecordInserted || type == haRecordDeleted) {
        // Undoing an insertion and redoing a deletion both remove; the other two cases insert.
        const bool remove = (type == haRecordInserted) == undo;
        if (remove)
            doc.DeleteRecordGroup(doc.RecordAt(-1, -1, a.Index));
        else
            doc.InsertRecordAt(a.SectionName, a.Index);
        return false;
    }

    if (type >= haFontColor && type <= haLayout) {
        TZelVirtualField *field =
            doc.FindField(doc.RecordAt(a.FieldPlace.Page, a.FieldPlace.Part, a.FieldPlace.Record), a.FieldName);
        if (!field)
            return false;
        const int value = undo ? v.OldInt : v.NewInt;
        switch (type) {
        case haFontColor: doc.SetFieldFontColor(field, value); break;
        case haFontName: doc.SetFieldFontName(field, undo ? v.OldText : v.NewText, false); break;
        case haFontSize: doc.SetFieldFontSize(field, value); break;
        case haFontStyle: doc.SetFieldFontStyle(field, TZelFontStyles::fromInt(value)); break;
        case haFieldPicture: {
            TZelVirtualField *head = TZelDocCore::HeadField(field);
            TZelDocCore::CopyPictureData(undo ? v.OldPicture.get() : v.NewPicture.get(), head->Picture);
            return true;
        }
        case haFieldText: doc.ReflowField(field, undo ? v.OldText : v.NewText); break;
        case haAlign: doc.SetFieldAlign(field, TZelAlignment(value)); break;
        case haLayout: doc.SetFieldLayout(field, TZelLayout(value)); break;
        }
        return false;
    }

    const TZelSketchPlace &p = a.SketchPlace;
    auto sketchAtHeader = [&] { return SketchAt(p); };
    // Rebuilds a sketch from the recorded copy. Its index within the record is restored as well,
    // since other actions find the sketch by it. A redone addition keeps the look and paint order
    // that NewSketch gave it.
    auto restore = [&](bool withLook) {
        TZelVirtualSketch *sketch = doc.NewSketch(RecordAt(p));
        if (!sketch)
            return;
        doc.setSketchGeometry(sketch, a.Bounds);
        if (withLook) {
            sketch->Transparent = a.Transparent;
            sketch->TransparentColor = a.TransparentColor;
        }
        TZelDocCore::CopyPictureData(a.Picture.get(), sketch->Picture);
        doc.MoveSketchInRecord(sketch, p.Sketch);
        if (withLook)
            doc.MoveSketchInOrder(sketch, a.ZIndex);
    };
    switch (type) {
    case haSketchAdded:
    case haSketchRemoved:
        if ((type == haSketchAdded) == undo) {
            TZelVirtualSketch *sketch = sketchAtHeader();
            if (sketch)
                doc.DeleteSketch(sketch);
        } else {
            restore(type == haSketchRemoved);
        }
        break;
    case haSketchMoved: {
        // The action's own place is where the sketch stood after the move, so undo starts there
        // and redo starts from OldPlace.
        const TZelSketchPlace &from = undo ? p : v.OldPlace;
        const TZelSketchPlace &to = undo ? v.OldPlace : p;
        TZelVirtualSketch *sketch = SketchAt(from);
        if (!sketch)
            break;
        doc.MoveSketchToRecord(RecordAt(to), sketch);
        doc.MoveSketchInRecord(sketch, to.Sketch);
        doc.setSketchGeometry(sketch, undo ? v.OldRect : v.NewRect);
        break;
    }
    case haSketchRect:
        if (TZelVirtualSketch *sketch = sketchAtHeader())
            doc.setSketchGeometry(sketch, undo ? v.OldRect : v.NewRect);
        break;
    case haSketchTransparent:
        if (TZelVirtualSketch *sketch = sketchAtHeader())
            sketch->Transparent = (undo ? v.OldInt : v.NewInt) != 0;
        break;
    case haSketchTransparentColor:
        if (TZelVirtualSketch *sketch = sketchAtHeader())
            sketch->TransparentColor = undo ? v.OldInt : v.NewInt;
        break;
    case haSketchPicture:
        if (TZelVirtualSketch *sketch = sketchAtHeader()) {
            TZelDocCore::CopyPictureData(undo ? v.OldPicture.get() : v.NewPicture.get(), sketch->Picture);
            // The rectangle as it was, not fitted again to the picture: fitting is not exact
            // both ways.
            doc.setSketchGeometry(sketch, undo ? v.OldRect : v.NewRect);
        }
        break;
    case haSketchOrder:
        // The sketch is found by paint order, not by its place. After a move from 1 to 4, undo
        // takes the one at 4 back to 1, and redo takes the one at 1 to 4.
        if (TZelVirtualSketch *sketch = doc.Sketches().value(undo ? v.NewInt : v.OldInt))
            doc.MoveSketchInOrder(sketch, undo ? v.OldInt : v.NewInt);
        break;
    }
    return true;
}
