// TZelDocCore: field pictures and sketches.
#include "document/ZelDocCore.h"

#include "document/ZelDocHistory.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelResStrings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The image format an extension names: "png", "bmp", "jpeg"; empty for any other.
QByteArray formatOfExtension(const QString &fileName)
{
    // Upper case makes the comparison independent of letter case. The names returned are in lower
    // case because LoadPictureData compares them with what QImageReader reports.
    const QString extension = QFileInfo(fileName).suffix().toUpper();
    if (extension == QLatin1String("PNG"))
        return "png";
    if (extension == QLatin1String("BMP"))
        return "bmp";
    if (extension == QLatin1String("JPG"))
        return "jpeg";
    return {};
}

} // namespace

void TZelDocCore::LoadPictureData(std::unique_ptr<TZelVirtualData> &picture, const QString &fileName,
                                  const QByteArray &content)
{
    // An empty name is the request to remove the picture; SetFieldPicture and ReplaceSketchPicture
    // pass it on, and the content is then ignored.
    if (fileName.isEmpty()) {
        picture.reset();
        return;
    }
    const QByteArray format = formatOfExtension(fileName);
    // A name with an unsupported extension is no error: the picture stays as it was. The same
    // holds below for bytes of another format and for an image that cannot be decoded. Only a file
    // that is missing or cannot be opened throws, so a caller must look at the picture to learn
    // whether loading worked.
    if (format.isEmpty())
        return;
    QByteArray bytes = content;
    // Content given by the caller goes first and no file is opened; the name then serves for the
    // format and the stored name alone.
    if (bytes.isEmpty()) {
        QFile file(fileName);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            throw TZelException(rsexinvalidfileformat);
        bytes = file.readAll();
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The picture keeps the bytes it came in when they are of the format its name says;
    // encoding them again would lose a little of a JPEG at every save.
    if (reader.format() != format)
        return;
    const QImage image = reader.read();
    if (image.isNull())
        return;
    // The object is made only after decoding has worked, so a failed load never leaves an empty
    // one behind.
    if (!picture)
        picture = std::make_unique<TZelVirtualData>();
    // The three values belong together: Bitmap is what gets painted, Data the encoded bytes it
    // came from, and FileName the bare name without folder, whose extension tells the format of
    // Data.
    picture->Bitmap = image;
    picture->FileName = QFileInfo(fileName).fileName();
    picture->Data = bytes;
}

void TZelDocCore::SavePictureData(const TZelVirtualData *picture, const QString &fileName)
{
    if (!picture || picture->FileName.isEmpty() || picture->Data.isEmpty())
        return;
    QString target = fileName;
    // A folder as target takes the picture's stored name: "out/" with a picture named a.png gives
    // out/a.png.
    if (target.endsWith(u'/') || target.endsWith(u'\\') || QFileInfo(target).isDir())
        target = QDir(target).filePath(picture->FileName);
    const QString targetExt = QFileInfo(target).suffix().toUpper();
    const QString ownExt = QFileInfo(picture->FileName).suffix().toUpper();
    // With the same extension the stored bytes are written as they are, so nothing is lost by
    // encoding. Only another extension has the picture decoded and encoded anew.
    if (targetExt == ownExt) {
        ZelWriteFileSafely(target, picture->Data);
        return;
    }
    QImage image;
    image.loadFromData(picture->Data);
    const QByteArray format = formatOfExtension(target);
    ZelWriteImageSafely(target, image, format.isEmpty() ? nullptr : format.constData());
}

void TZelDocCore::SetFieldPicture(TZelVirtualField *field, const QString &fileName, const QByteArray &content)
{
    // The picture belongs to the head field, so setting it through any of its pieces changes the
    // one they share.
    TZelVirtualField *head = HeadField(field);
    if (!head)
        return;
    // While the history is locked nothing may be recorded, and the copy for undo is then not made
    // either.
    const bool record = !m_history->Locked();
    std::unique_ptr<TZelVirtualData> before = record ? PictureCopy(head->Picture.get()) : nullptr;
    // Loaded apart first: a picture past the limit leaves the field as it was.
    std::unique_ptr<TZelVirtualData> picture = PictureCopy(head->Picture.get());
    LoadPictureData(picture, fileName, content);
    // The document needs room for the growth alone: 500 bytes in place of 300 ask for 200, and a
    // removal gives a negative number. This must run before the assignment below, while the head
    // still holds the old picture and an exception changes nothing.
    EnsurePictureRoom((picture ? picture->Data.size() : 0) - (head->Picture ? head->Picture->Data.size() : 0));
    head->Picture = std::move(picture);
    // The change went in unchecked, so the known total no longer holds; -1 has it counted again.
    if (!limitsApply())
        m_pictureBound = -1;
    if (record) {
        TZelHistoryValues values;
        values.OldPicture = std::move(before);
        // The history gets a copy of its own, as the field goes on owning its picture and may
        // replace it later.
        values.NewPicture = PictureCopy(head->Picture.get());
        m_history->RecordFieldAction(haFieldPicture, head, std::move(values));
    }
    // Inside an update scope the pending updates wait until its end, so that a loop over many
    // fields causes one round of them.
    if (head != ActiveField && m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::SaveFieldPicture(TZelVirtualField *field, const QString &fileName)
{
    if (TZelVirtualField *head = HeadField(field))
        SavePictureData(head->Picture.get(), fileName);
}

void TZelDocCore::SaveSketchPicture(TZelVirtualSketch *sketch, const QString &fileName)
{
    if (sketch)
        SavePictureData(sketch->Picture.get(), fileName);
}

void TZelDocCore::LoadSelectedFieldsPicture(const QString &fileName)
{
    if (SelectedFields.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    // The loop walks a copy of the list, so a change to the selection during the updates cannot
    // disturb it. The empty content makes each call read the file by its name.
    for (TZelVirtualField *field : QList<TZelVirtualField *>(SelectedFields))
        if (field->BlankField->Editable())
            SetFieldPicture(field, fileName, {});
}

void TZelDocCore::ClearSelectedFieldsPicture()
{
    // Only a field that has a picture loses one: clearing nothing leaves the document unmodified.
    QList<TZelVirtualField *> pictured;
    // The picture is looked up at the head, but whether it may be cleared is decided by the
    // selected field itself. The fields are gathered first so that no update scope is opened when
    // there is nothing to clear.
    for (TZelVirtualField *field : std::as_const(SelectedFields))
        if (TZelVirtualField *head = HeadField(field); head && head->Picture && field->BlankField->Editable())
            pictured.append(field);
    if (pictured.isEmpty())
        return;
    TZelDocUpdateScope scope(*this);
    for (TZelVirtualField *field : std::as_const(pictured))
        SetFieldPicture(field, QString(), {});
}

TZelVirtualSketch *TZelDocCore::NewSketch(TZelVirtualRecord *record)
{
    // Sketches live on body records only; for any other record the caller gets null and must be
    // ready for it.
    if (!IsBodyRecord(record))
        return nullptr;
    // A load or a replay gives its sketch a picture unchecked: the pictures are counted anew.
    if (!limitsApply())
        m_pictureBound = -1;
    auto *sketch = new TZelVirtualSketch;
    sketch->Record = record;
    // A sketch stands in two lists, its record's and the document's, and must enter and leave both
    // together. Appending to the document's list puts it on top of all others. DeleteSketch takes
    // it out again and frees it.
    record->Sketches.append(sketch);
    m_sketches.append(sketch);
    return sketch;
}

void TZelDocCore::AddSketch(TZelVirtualRecord *record, int left, const QByteArray &content, const QString &fileName,
                            int top)
{
    // Content given needs no file of that name: the name only says the stored name and format.
    if (!IsBodyRecord(record) || (content.isEmpty() && !QFileInfo::exists(fileName)))
        return;
    TZelVirtualSketch *sketch = NewSketch(record);
    try {
        LoadPictureData(sketch->Picture, fileName, content);
        EnsurePictureRoom(sketch->Picture ? sketch->Picture->Data.size() : 0);
    } catch (...) {
        // The new sketch was not recorded yet, so its removal must not be either. The lock holds
        // for DeleteSketch and ends before the exception travels on.
        TZelHistoryLock lock(*m_history);
        DeleteSketch(sketch);
        throw;
    }
    // Loading can fail without an exception, for instance on an unsupported extension, and then
    // leaves no picture.
    if (sketch->Picture) {
        // The sketch starts at the picture's own size in pixels. Mind the order of the arguments:
        // left, height, width, top. The bounds are set before the addition is recorded, so that
        // the history sees the sketch complete.
        SetSketchBounds(sketch, left, sketch->Picture->Bitmap.height(), sketch->Picture->Bitmap.width(), top);
        m_history->RecordSketchAction(haSketchAdded, sketch);
    } else {
        // The addition was never recorded, so neither is the removal: undo must not bring
        // back a sketch without a picture.
        TZelHistoryLock lock(*m_history);
        DeleteSketch(sketch);
    }
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::AddSketchAt(const QString &fileName, TZelVirtualRecord *record, int x, int y)
{
    // An open editor goes before the record and place passed in: the sketch lands at the corner of
    // the active field. Without editor and record it goes to the left top corner of the front
    // selected record, or else of the first one.
    if (EditorOpen() && ActiveField) {
        record = ActiveField->Record;
        x = ToPixels(ActiveField->BlankField->AbsoluteLeft());
        y = ToPixels(ActiveField->BlankField->Top());
    } else if (!record) {
        record = FrontSelectedRecord();
        if (!record)
            record = m_records.value(0);
        x = 0;
        y = 0;
    }
    if (!IsBodyRecord(record))
        return;
    // AddSketch would apply pending updates itself; within this scope they wait until the sketch
    // is finished.
    TZelDocUpdateScope scope(*this);
    AddSketch(record, x, {}, fileName, y);
}

// The sketch is passed by reference because an empty file name removes it: the caller's pointer is
// then null.
void TZelDocCore::ReplaceSketchPicture(TZelVirtualSketch *&sketch, const QString &fileName, const QByteArray &content)
{
    if (!sketch)
        return;
    TZelDocUpdateScope scope(*this);
    const bool record = !m_history->Locked();
    // This copy is made even when nothing is recorded, since the size check and the removal below
    // use it as well.
    std::unique_ptr<TZelVirtualData> before = PictureCopy(sketch->Picture.get());
    const TZelRect beforeRect = SketchBounds(sketch);
    // Loaded apart first: a picture past the limit leaves the sketch as it was.
    std::unique_ptr<TZelVirtualData> picture = PictureCopy(sketch->Picture.get());
    LoadPictureData(picture, fileName, content);
    EnsurePictureRoom((picture ? picture->Data.size() : 0) - (before ? before->Data.size() : 0));
    sketch->Picture = std::move(picture);
    if (sketch->Picture) {
        // The new picture may have other proportions or sizes, so the sketch is fitted again
        // before its new bounds are read for the history.
        FitSketch(sketch);
        if (record) {
            TZelHistoryValues values;
            values.OldPicture = std::move(before);
            values.OldRect = beforeRect;
            values.NewPicture = PictureCopy(sketch->Picture.get());
            values.NewRect = SketchBounds(sketch);
            m_history->RecordSketchAction(haSketchPicture, sketch, std::move(values));
        }
    } else {
        // The removal is recorded with the picture the sketch had, so that undo brings it back.
        sketch->Picture = std::move(before);
        // DeleteSketch makes the history entry for this branch, so none is added here.
        DeleteSketch(sketch);
    }
}

void TZelDocCore::DeleteSketch(TZelVirtualSketch *&sketch)
{
    if (!sketch)
        return;
    // This comes first, while the sketch still stands in both lists and has its picture, so that
    // the history can note what undo needs.
    m_history->RecordSketchAction(haSketchRemoved, sketch);
    // Sketches are mostly freed from the back: search there first.
    if (const qsizetype at = m_sketches.lastIndexOf(sketch); at >= 0)
        m_sketches.removeAt(at);
    if (sketch->Record)
        if (const qsizetype at = sketch->Record->Sketches.lastIndexOf(sketch); at >= 0)
            sketch->Record->Sketches.removeAt(at);
    // Selection and ActiveSketch hold plain pointers. They must let go before the delete, or the
    // next paint would follow a pointer to freed memory.
    if (!SelectedSketches.isEmpty())
        SelectedSketches.removeAll(sketch);
    if (ActiveSketch == sketch)
        ActiveSketch = nullptr;
    delete sketch;
    sketch = nullptr;
}

void TZelDocCore::SetSketchBounds(TZelVirtualSketch *sketch, int left, int height, int width, int top)
{
    if (!sketch)
        return;
    sketch->Left = left;
    sketch->Height = height;
    sketch->Width = width;
    sketch->Top = top;
    // Fitting may change the values just set, so callers that need the final bounds read them back
    // afterwards. Nothing is recorded here.
    FitSketch(sketch);
}

void TZelDocCore::SetSketchRect(TZelVirtualSketch *sketch, int left, int height, int width, int top)
{
    if (!sketch)
        return;
    if (sketch->Left == left && sketch->Height == height && sketch->Width == width && sketch->Top == top)
        return;
    TZelDocUpdateScope scope(*this);
    const TZelRect before = SketchBounds(sketch);
    SetSketchBounds(sketch, left, height, width, top);
    // The comparison uses the fitted bounds. If a sketch is pushed to where FitSketch will not let
    // it go and ends up at its old place, no undo step arises.
    if (SketchBounds(sketch) != before) {
        TZelHistoryValues values;
        values.OldRect = before;
        values.NewRect = SketchBounds(sketch);
        m_history->RecordSketchAction(haSketchRect, sketch, std::move(values));
    }
}

void TZelDocCore::MoveSketch(TZelVirtualRecord *record, TZelVirtualSketch *sketch, int left, int height, int width,
                             int top)
{
    if (!sketch)
        return;
    // Within the same record only the rectangle changes, which is recorded as such and leaves the
    // sketch's place in the lists alone.
    if (sketch->Record == record) {
        SetSketchRect(sketch, left, height, width, top);
        return;
    }
    if (!IsBodyRecord(record))
        return;
    TZelDocUpdateScope scope(*this);
    // Place and bounds must be read before the move, which changes the record's lists and may
    // already refit the sketch to its new record.
    const TZelSketchPlace place = m_history->PlaceOf(sketch);
    const TZelRect before = SketchBounds(sketch);
    MoveSketchToRecord(record, sketch);
    sketch->Left = left;
    sketch->Top = top;
    sketch->Width = width;
    sketch->Height = height;
    FitSketch(sketch);
    TZelHistoryValues values;
    values.OldPlace = place;
    values.OldRect = before;
    values.NewRect = SketchBounds(sketch);
    m_history->RecordSketchAction(haSketchMoved, sketch, std::move(values));
}

void TZelDocCore::MoveSketchToRecord(TZelVirtualRecord *record, TZelVirtualSketch *sketch)
{
    if (!sketch || !IsBodyRecord(record) || record == sketch->Record)
        return;
    if (sketch->Record)
        sketch->Record->Sketches.removeOne(sketch);
    // The sketch becomes the last of its new record, while its position in the document's drawing
    // order stays. Nothing is recorded; MoveSketch does that for the whole step.
    record->Sketches.append(sketch);
    sketch->Record = record;
    FitSketch(sketch);
}

void TZelDocCore::MoveSketchInOrder(TZelVirtualSketch *sketch, int index)
{
    const qsizetype from = m_sketches.indexOf(sketch);
    if (from < 0)
        return;
    // An index out of range means the end: with four sketches both -1 and 4 lead to position 3.
    // This method and the one for the record's list change the order without a history entry.
    const qsizetype to = index < 0 || index >= m_sketches.size() ? m_sketches.size() - 1 : index;
    m_sketches.move(from, to);
}

void TZelDocCore::MoveSketchInRecord(TZelVirtualSketch *sketch, int index)
{
    if (!sketch || !sketch->Record)
        return;
    QList<TZelVirtualSketch *> &list = sketch->Record->Sketches;
    const qsizetype from = list.indexOf(sketch);
    if (from < 0)
        return;
    const qsizetype to = index < 0 || index >= list.size() ? list.size() - 1 : index;
    list.move(from, to);
}

void TZelDocCore::moveSketchInOrder(TZelVirtualSketch *sketch, int to, bool allowed)
{
    const int from = int(m_sketches.indexOf(sketch));
    // The callers work out the target before they know that it exists and pass the result of that
    // test as allowed. For the backmost sketch SendSketchBackward asks for -1 with allowed false,
    // so the move below never sees a bad index.
    if (from < 0 || !allowed)
        return;
    m_sketches.move(from, to);
    TZelHistoryValues values;
    values.OldInt = from;
    values.NewInt = to;
    m_history->RecordSketchAction(haSketchOrder, sketch, std::move(values));
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::SendSketchBackward(TZelVirtualSketch *sketch)
{
    const int i = int(m_sketches.indexOf(sketch));
    moveSketchInOrder(sketch, i - 1, i > 0);
}

void TZelDocCore::BringSketchForward(TZelVirtualSketch *sketch)
{
    const int i = int(m_sketches.indexOf(sketch));
    // The upper test keeps the target inside the list: of three sketches the last has index 2, and
    // 2 is not below 2. A sketch not found has -1 and fails the lower one.
    moveSketchInOrder(sketch, i + 1, i >= 0 && i < m_sketches.size() - 1);
}

void TZelDocCore::SendSketchToBack(TZelVirtualSketch *sketch)
{
    const int i = int(m_sketches.indexOf(sketch));
    moveSketchInOrder(sketch, 0, i > 0);
}

void TZelDocCore::BringSketchToFront(TZelVirtualSketch *sketch)
{
    const int i = int(m_sketches.indexOf(sketch));
    moveSketchInOrder(sketch, int(m_sketches.size()) - 1, i >= 0 && i < m_sketches.size() - 1);
}

void TZelDocCore::SetSketchTransparent(TZelVirtualSketch *sketch, bool value)
{
    // Setting the value it already has leaves no undo step and causes no update; the transparent
    // colour follows the same rule.
    if (!sketch || sketch->Transparent == value)
        return;
    TZelHistoryValues values;
    // The history keeps the flag as a number, 0 or 1, and it must be read before the new value is
    // stored.
    values.OldInt = sketch->Transparent;
    values.NewInt = value;
    sketch->Transparent = value;
    m_history->RecordSketchAction(haSketchTransparent, sketch, std::move(values));
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::SetSketchTransparentColor(TZelVirtualSketch *sketch, int value)
{
    if (!sketch || sketch->TransparentColor == value)
        return;
    TZelHistoryValues values;
    values.OldInt = sketch->TransparentColor;
    values.NewInt = value;
    sketch->TransparentColor = value;
    m_history->RecordSketchAction(haSketchTransparentColor, sketch, std::move(values));
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

void TZelDocCore::CopySketch(const TZelVirtualSketch *source, TZelVirtualSketch *target)
{
    if (!source || !target)
        return;
    CopyPictureData(source->Picture.get(), target->Picture);
    // The copied picture was not checked against the limit, so the total is marked to be counted
    // again.
    m_pictureBound = -1;
    target->Left = source->Left;
    target->Top = source->Top;
    target->Height = source->Height;
    target->Width = source->Width;
    target->Transparent = source->Transparent;
    target->TransparentColor = source->TransparentColor;
}

void TZelDocCore::CopyRecordSketches(const TZelVirtualRecord *source, TZelVirtualRecord *target)
{
    if (!IsBodyRecord(source) || !IsBodyRecord(target))
        return;
    // Source and target must be different records, since NewSketch appends to the target's list
    // while the source's is being walked. Each copy goes on top of the drawing order, so the
    // copies keep their order among themselves.
    for (const TZelVirtualSketch *sketch : source->Sketches)
        CopySketch(sketch, NewSketch(target));
}

void TZelDocCore::CopyGroupSketches(const TZelVirtualRecord *source, TZelVirtualRecord *target)
{
    if (!target)
        return;
    for (const TZelVirtualRecord *from = source; from; from = from->Next) {
        // The count before copying marks where the new sketches begin in the target's list.
        const qsizetype before = target->Sketches.size();
        CopyRecordSketches(from, target);
        // Only the sketches copied now are new; those the target had were recorded before.
        for (qsizetype i = before; i < target->Sketches.size(); ++i) {
            TZelVirtualSketch *sketch = target->Sketches.at(i);
            // CopySketch takes over the bounds unchanged, and the target record may differ in
            // size, so the sketch is fitted before its addition is recorded.
            FitSketch(sketch);
            m_history->RecordSketchAction(haSketchAdded, sketch);
        }
        // Both chains advance together, but the target stays on its last record when it is the
        // shorter one. With three source records and two targets, the sketches of the second and
        // third both land on the second target.
        if (target->Next)
            target = target->Next;
    }
}
