#pragma once
// The undo and redo steps of one document. A step is everything recorded between the outermost
// BeginUpdate and its EndUpdate, or one change made outside any batch. Actions keep places
// (page, part, record, field name or sketch index), never pointers, so that a step survives the
// deletion and re-creation of what it names.
#include "document/ZelDocCore.h"

#include <memory>
#include <vector>

enum TZelHistoryActionType : int {
    haRecordInserted = 0,
    haRecordDeleted = 1,
    haFontColor = 2,
    haFontName = 3,
    haFontSize = 4,
    haFontStyle = 5,
    haFieldPicture = 6,
    haFieldText = 7,
    haAlign = 8,
    haLayout = 9,
    haSketchAdded = 10,
    haSketchRemoved = 11,
    haSketchMoved = 12,
    haSketchRect = 13,
    haSketchTransparent = 14,
    haSketchTransparentColor = 15,
    haSketchPicture = 16,
    haSketchOrder = 17,
};

// The old and new values of one action; which members count depends on the type.
struct TZelHistoryValues
{
    int OldInt = 0;
    int NewInt = 0;
    QString OldText;
    QString NewText;
    std::unique_ptr<TZelVirtualData> OldPicture;
    std::unique_ptr<TZelVirtualData> NewPicture;
    TZelRect OldRect;
    TZelRect NewRect;
    // Type 12: where the sketch stood before it moved.
    TZelSketchPlace OldPlace;
};

// The history names sketches by group, not by page: pagination moves records between pages while
// a step is replayed, but never changes the group a record belongs to. Record is the absolute
// index of the group's head, Page the number of the record within its group (0 for the head),
// Part -1 and Sketch the index in the record's sketches.

struct TZelHistoryAction
{
    int ActionType = 0;
    // Types 0 and 1.
    int Index = -1;
    QString SectionName;
    // Types 2 to 9.
    TZelFieldPlace FieldPlace;
    QString FieldName;
    // Types 10 to 17; for 12 the place after the move.
    TZelSketchPlace SketchPlace;
    // Types 10 and 11: the sketch as it was recorded.
    TZelRect Bounds;
    int ZIndex = -1;
    bool Transparent = false;
    int TransparentColor = 0xFFFFFF;
    std::unique_ptr<TZelVirtualData> Picture;
    TZelHistoryValues Values;
};

class TZelDocHistory
{
public:
    explicit TZelDocHistory(TZelDocCore &document) : m_document(document) {}

    void BeginStep();
    void EndStep();
    void RecordRecordAction(int actionType, const TZelVirtualRecord *record);
    void RecordFieldAction(int actionType, const TZelVirtualField *field, TZelHistoryValues values);
    // zIndex: for a removal that is one of several, the sketch's place in the paint order once
    // the ones recorded before it are gone (-1: its place now).
    void RecordSketchAction(int actionType, const TZelVirtualSketch *sketch, TZelHistoryValues values = {},
                            int zIndex = -1);
    // The present content and format of fields whose records are about to go with their page,
    // put at the front of the open step: undoing the whole step brings the page back first.
    void RecordFieldSnapshotAtFront(const QList<TZelVirtualField *> &fields);
    void DeleteStep(int index);
    // A sketch's place as the history keeps it, and the record and sketch at such a place.
    TZelSketchPlace PlaceOf(const TZelVirtualSketch *sketch) const;
    TZelVirtualRecord *RecordAt(const TZelSketchPlace &place) const;
    TZelVirtualSketch *SketchAt(const TZelSketchPlace &place) const;
    void Clear();
    void Lock() { ++m_lockCount; }
    void Unlock() { m_lockCount = m_lockCount > 0 ? m_lockCount - 1 : 0; }
    bool Locked() const { return m_lockCount > 0; }
    void Undo();
    void Redo();

    int Current() const { return m_current; }
    int StepCount() const { return int(m_steps.size()); }
    bool CanUndo() const { return m_current >= 0; }
    bool CanRedo() const { return m_current < StepCount() - 1; }
    const std::vector<std::unique_ptr<TZelHistoryAction>> &Step(int index) const { return m_steps.at(size_t(index)); }

private:
    TZelHistoryAction &append(int actionType);
    void finishRecording();
    bool apply(const TZelHistoryAction &action, bool undo);

    TZelDocCore &m_document;
    std::vector<std::vector<std::unique_ptr<TZelHistoryAction>>> m_steps;
    int m_current = -1;
    int m_lockCount = 0;
};

// Locks a history for a scope.
class TZelHistoryLock
{
public:
    explicit TZelHistoryLock(TZelDocHistory &history) : m_history(history) { m_history.Lock(); }
    ~TZelHistoryLock() { m_history.Unlock(); }
    TZelHistoryLock(const TZelHistoryLock &) = delete;
    TZelHistoryLock &operator=(const TZelHistoryLock &) = delete;

private:
    TZelDocHistory &m_history;
};
