#include "document/ZelDocHistory.h"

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
    if (m_steps.at(size_t(m_current)).empty()) {
        DeleteStep(m_current);
        --m_current;
    }
}

TZelHistoryAction &TZelDocHistory::append(int actionType)
{
    if (m_document.UpdateCount() == 0 || m_current < 0)
        BeginStep();
    auto action = std::make_unique<TZelHistoryAction>();
    action->ActionType = actionType;
    m_steps.at(size_t(m_current)).push_back(std::move(action));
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
    action.Index = m_document.RecordIndex(record);
    action.SectionName = record->Section->Name();
    finishRecording();
}

void TZelDocHistory::RecordFieldAction(int actionType, const TZelVirtualField *field, TZelHistoryValues values)
{
    if (Locked() || !field || actionType < haFontColor || actionType > haLayout)
        return;
    field = TZelDocCore::HeadField(const_cast<TZelVirtualField *>(field));
    TZelHistoryAction &action = append(actionType);
    action.FieldPlace = m_document.FieldPosition(field);
    action.FieldName = field->BlankField->Name();
    action.Values = std::move(values);
    finishRecording();
}

void TZelDocHistory::RecordSketchAction(int actionType, const TZelVirtualSketch *sketch, TZelHistoryValues values)
{
    if (Locked() || !sketch || actionType < haSketchAdded || actionType > haSketchOrder)
        return;
    TZelHistoryAction &action = append(actionType);
    action.SketchPlace = m_document.SketchPosition(sketch);
    if (actionType == haSketchAdded || actionType == haSketchRemoved) {
        action.Bounds = TZelDocCore::SketchBounds(sketch);
        action.Picture = TZelDocCore::PictureCopy(sketch->Picture.get());
        action.ZIndex = int(m_document.Sketches().indexOf(sketch));
        action.Transparent = sketch->Transparent;
        action.TransparentColor = sketch->TransparentColor;
    } else {
        action.Values = std::move(values);
    }
    finishRecording();
}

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

void TZelDocHistory::Undo()
{
    bool repaint = false;
    {
        TZelHistoryLock lock(*this);
        if (m_current >= 0) {
            const auto &step = m_steps.at(size_t(m_current));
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
    auto sketchAtHeader = [&] { return doc.SketchAt(p.Page, p.Part, p.Record, p.Sketch); };
    auto restore = [&](bool withLook) {
        TZelVirtualSketch *sketch = doc.NewSketch(doc.RecordAt(p.Page, p.Part, p.Record));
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
        const TZelSketchPlace &from = undo ? p : v.OldPlace;
        const TZelSketchPlace &to = undo ? v.OldPlace : p;
        TZelVirtualSketch *sketch = doc.SketchAt(from.Page, from.Part, from.Record, from.Sketch);
        if (!sketch)
            break;
        doc.MoveSketchToRecord(doc.RecordAt(to.Page, to.Part, to.Record), sketch);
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
            const TZelRect &r = undo ? v.OldRect : v.NewRect;
            doc.SetSketchRect(sketch, r.Left, r.Height(), r.Width(), r.Top);
        }
        break;
    case haSketchOrder:
        if (TZelVirtualSketch *sketch = doc.Sketches().value(undo ? v.NewInt : v.OldInt))
            doc.MoveSketchInOrder(sketch, undo ? v.OldInt : v.NewInt);
        break;
    }
    return true;
}
