// The document clipboard: payloads and the control's copy, cut and paste.
#include "document/ZelDocClipboard.h"

#include "document/ZelDoc.h"
#include "document/ZelDocAttrs.h"
#include "document/ZelDocHistory.h"
#include "document/ZelXml.h"
#include "foundation/ZelException.h"
#include "foundation/ZelTextUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString unknownFormat = QStringLiteral("Unknown clipboard format!");
const QString invalidDocument = QStringLiteral("Invalid document format!");
// Sketch geometry from outside is kept within this many pixels, so that no later sum overflows.
constexpr int geometryLimit = 1000000;

// Requires a sketch with a picture, since Picture is dereferenced without a test;
// ZelBuildClipboardPayload passes no other. The bytes travel as Base64 text inside Data, which
// ZelPasteSketches decodes again.
void writeSketch(pugi::xml_node parent, const TZelVirtualSketch *sketch)
{
    pugi::xml_node s = parent.append_child("Sketch");
    ZelSetAttr(s, "Top", sketch->Top);
    ZelSetAttr(s, "Left", sketch->Left);
    ZelSetAttr(s, "Height", sketch->Height);
    ZelSetAttr(s, "Width", sketch->Width);
    ZelSetAttr(s, "Transparent", sketch->Transparent ? 1 : 0);
    ZelSetAttr(s, "TransparentColor", sketch->TransparentColor);
    const TZelVirtualData *picture = sketch->Picture.get();
    pugi::xml_node data = s.append_child("Data");
    ZelSetAttr(data, "Filename", picture->FileName);
    data.append_child(pugi::node_pcdata).set_value(picture->Data.toBase64().constData());
}

// True when the section of master names the section of extension as its extension. An empty name
// matches nothing. The caller passes the record directly before, so the two have to be neighbours.
bool namesExtension(const TZelVirtualRecord *master, const TZelVirtualRecord *extension)
{
    return master && extension && !master->Section->ExtensionName().isEmpty()
           && ZelSameTextLatin(master->Section->ExtensionName(), extension->Section->Name());
}

// The document with only the selected body records and their partners: as a copy that deletes
// every other record (an extension goes with its master), but built from the records kept, so
// that copying two records of a long document costs one pass.
bool writeRecords(TZelDocCore &doc, pugi::xml_document &xml, pugi::xml_node data)
{
    const QList<TZelVirtualRecord *> gathered = doc.CollectSelectedRecordPairs();
    if (gathered.isEmpty())
        return false;
    const QList<TZelVirtualRecord *> &records = doc.Records();
    QList<bool> keep(records.size(), false);
    for (const TZelVirtualRecord *record : gathered) {
        // A gathered record that is not in the body list has a negative index and is passed over.
        const int index = doc.RecordIndex(record);
        if (index >= 0)
            keep[index] = true;
    }
    for (int i = 0; i < records.size(); ++i) {
        const TZelVirtualRecord *record = records.at(i);
        // Going forward means keep[i - 1] is already final here. An extension that was not
        // gathered stays when its master stays or when the record before it does not name it. For
        // master, extension, other with only the third gathered, the extension sees keep[0] false
        // and is left out; an extension at index 0 has no master and is kept.
        if (record->Section->Extension() && !keep.at(i)) {
            const TZelVirtualRecord *master = i > 0 ? records.at(i - 1) : nullptr;
            keep[i] = !namesExtension(master, record) || keep.at(i - 1);
        }
    }
    TZelDocCore copy;
    TZelHistoryLock lock(copy.History());
    // Records are inserted by section name below, so the copy needs the blank first.
    copy.AssignBlank(&doc.Blank());
    {
        TZelDocUpdateScope batch(copy);
        for (int i = 0; i < records.size(); ++i) {
            if (!keep.at(i))
                continue;
            const TZelVirtualRecord *from = records.at(i);
            // Taken from the copy and not from i: records left out or not inserted make the two
            // positions drift apart.
            const int at = int(copy.Records().size());
            if (!copy.InsertRecordAt(from->Section->Name(), at))
                continue;
            TZelVirtualRecord *to = copy.Records().at(at);
            copy.CopyRecordContent(from, to);
            // A flowing text carries its continuations along.
            if (from->Next) {
                // The reflow has to run before to->Next is read below, because it is what gives
                // the copy its continuations. The sketch loop then pairs continuations in order
                // and stops at the shorter chain.
                for (int k = 0; k < from->Fields.size() && k < to->Fields.size(); ++k)
                    copy.ReflowField(to->Fields.at(k), doc.FieldText(from->Fields.at(k)));
                const TZelVirtualRecord *source = from->Next;
                for (TZelVirtualRecord *target = to->Next; source && target; source = source->Next, target = target->Next)
                    copy.CopyRecordSketches(source, target);
            }
        }
    }
    {
        // A batch of its own: closing the one above applies the pending updates, a due
        // repagination among them, so the page parts are copied onto pages already laid out.
        TZelDocUpdateScope batch(copy);
        copy.CopyPageParts(&doc, false, true, true, true);
    }
    copy.WriteDocumentXml(xml, data);
    return true;
}

} // namespace

QString ZelDocClipboardMimeType()
{
    return QStringLiteral("application/x-zel-cf-zeldoc");
}

int ZelClipboardModeCode(TZelDocClipboardMode mode)
{
    switch (mode) {
    case cmDocument: return 1;
    case cmBlank: return 2;
    case cmPages: return 3;
    case cmRecords: return 5;
    case cmSketches: return 7;
    case cmField: break;
    }
    return -1;
}

TZelDocClipboardMode ZelClipboardModeOfCode(int code)
{
    switch (code) {
    case 1: return cmDocument;
    case 2: return cmBlank;
    case 3: return cmPages;
    case 5: return cmRecords;
    case 7: return cmSketches;
    default: break;
    }
    throw TZelException(unknownFormat);
}

// Builds Type first and then lets the mode fill Data. A document and its pages give the same Data
// and differ only in the code, 1 or 3; the paste uses that code to choose between replacing the
// document and inserting into it.
QByteArray ZelBuildClipboardPayload(TZelDocCore &doc, TZelDocClipboardMode mode)
{
    const int code = ZelClipboardModeCode(mode);
    if (code < 0)
        return {};
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child("CF_ZELDOC");
    ZelSetAttr(root.append_child("Type"), "Value", code);
    pugi::xml_node data = root.append_child("Data");
    bool written = false;
    switch (mode) {
    case cmDocument:
    case cmPages:
        doc.WriteDocumentXml(xml, data);
        written = true;
        break;
    case cmBlank:
        doc.Blank().WriteXml(xml, data);
        written = true;
        break;
    case cmRecords:
        written = writeRecords(doc, xml, data);
        break;
    case cmSketches:
        for (const TZelVirtualSketch *sketch : std::as_const(doc.SelectedSketches))
            if (sketch->Picture && doc.Sketches().contains(sketch)) {
                writeSketch(data, sketch);
                written = true;
            }
        break;
    case cmField:
        break;
    }
    // Type and an empty Data exist by now even when nothing was selected, so the tree itself
    // cannot tell. The empty array is what makes putOnClipboard report that there was nothing to
    // put.
    return written ? ZelXmlToBytes(xml) : QByteArray();
}

bool ZelParseClipboardPayload(const QByteArray &bytes, TZelClipboardPayload &payload)
{
    // Data is a handle into payload.Xml and is valid only as long as that tree. It is reset first
    // so that a payload object used twice does not keep a node of the tree it held before.
    payload.Data = pugi::xml_node();
    // A payload is parsed within what one load may parse; what it holds is then read within
    // what one load may make (TZelDocLimits).
    TZelXmlBudget budget(invalidDocument, bytes.size());
    if (!budget.Parse(payload.Xml, bytes))
        return false;
    const pugi::xml_node root = payload.Xml.document_element();
    if (std::strcmp(root.name(), "CF_ZELDOC") != 0)
        return false;
    // Mode starts as cmDocument, so without this flag a payload lacking Type would pass for a
    // whole document.
    bool typed = false;
    for (pugi::xml_node child : root.children()) {
        if (std::strcmp(child.name(), "Type") == 0) {
            payload.Mode = ZelClipboardModeOfCode(GetAttrInt(child, "Value"));
            typed = true;
        } else if (std::strcmp(child.name(), "Data") == 0) {
            payload.Data = child;
        }
    }
    return typed && payload.Data;
}

QString ZelRefusedSketchesMessage(int refused, int offered)
{
    return QStringLiteral("Не вставлено эскизов: %1 из %2. Рисунок поврежден, имеет неизвестный формат "
                          "или слишком велик!")
        .arg(refused)
        .arg(offered);
}

// Works in two passes: the first decodes every sketch into read, the second changes the document.
// An exception from the first pass or from the room check therefore leaves the document untouched.
int ZelPasteSketches(TZelDocCore &doc, TZelVirtualRecord *record, const pugi::xml_node &data, int *refused)
{
    if (refused)
        *refused = 0;
    // A null record fails this test too, so a paste without a target returns 0 with refused at 0,
    // and the control shows no message.
    if (!TZelDocCore::IsBodyRecord(record))
        return 0;
    struct Read
    {
        int Left, Top, Height, Width;
        bool Transparent;
        int TransparentColor;
        std::unique_ptr<TZelVirtualData> Picture;
    };
    // A Left of 5000000 becomes 1000000 and one of -3 stays. Left plus Width is then at most
    // 2000000, far inside an int.
    auto bounded = [](int v) { return std::clamp(v, -geometryLimit, geometryLimit); };
    // Everything is decoded before the document changes.
    std::vector<Read> read;
    for (pugi::xml_node element : data.children("Sketch")) {
        const pugi::xml_node d = element.child("Data");
        // Tested on the raw attribute, before it is converted to a QString. One name beyond the
        // bound rejects the whole paste, not just its sketch.
        if (!ZelWithinTextBound(d.attribute("Filename").value()))
            throw TZelException(invalidDocument);
        const QString fileName = GetAttrStr(d, "Filename");
        const QByteArray content = QByteArray::fromBase64(QByteArray(d.child_value()));
        // Only the bytes carried count: an empty content would make the loader read a file.
        if (content.isEmpty())
            continue;
        // Bytes without a name count as refused, while a sketch without bytes is dropped
        // uncounted. Of three sketches, one empty, one unnamed and one readable, the result is 1
        // and refused is 1, so the user reads of 1 out of 2.
        if (fileName.isEmpty()) {
            if (refused)
                ++*refused;
            continue;
        }
        // The braces fill Read in the order of its declaration, where Height stands before Width;
        // reordering the struct means reordering this list.
        Read r{bounded(GetAttrInt(element, "Left")), bounded(GetAttrInt(element, "Top")),
               bounded(GetAttrInt(element, "Height")), bounded(GetAttrInt(element, "Width")),
               GetAttrInt(element, "Transparent") != 0, GetAttrInt(element, "TransparentColor"), nullptr};
        TZelDocCore::LoadPictureData(r.Picture, fileName, content);
        if (r.Picture)
            read.push_back(std::move(r));
        else if (refused)
            ++*refused;
    }
    if (read.empty())
        return 0;
    // The room is asked for once, for the sum of all pictures and before the first NewSketch.
    // Asking for each sketch in turn could refuse the third after two were already added.
    qint64 bytes = 0;
    for (const Read &r : read)
        bytes += r.Picture->Data.size();
    doc.EnsurePictureRoom(bytes);
    TZelDocUpdateScope batch(doc);
    for (Read &r : read) {
        TZelVirtualSketch *sketch = doc.NewSketch(record);
        sketch->Left = r.Left;
        sketch->Top = r.Top;
        sketch->Height = r.Height;
        sketch->Width = r.Width;
        sketch->Transparent = r.Transparent;
        sketch->TransparentColor = r.TransparentColor;
        sketch->Picture = std::move(r.Picture);
        doc.FitSketch(sketch);
        // Recorded once the sketch is filled and fitted, so the step meets its final state. The
        // old and new values are equal because they note what the sketch was added with, not a
        // change. A locked history gets nothing.
        if (!doc.History().Locked()) {
            doc.History().RecordSketchAction(haSketchAdded, sketch);
            TZelHistoryValues transparent;
            transparent.OldInt = transparent.NewInt = sketch->Transparent ? 1 : 0;
            doc.History().RecordSketchAction(haSketchTransparent, sketch, std::move(transparent));
            TZelHistoryValues color;
            color.OldInt = color.NewInt = sketch->TransparentColor;
            doc.History().RecordSketchAction(haSketchTransparentColor, sketch, std::move(color));
        }
    }
    // The batch is still open here, so the new height is worked out once, when it closes. The size
    // returned still counts the entries whose pictures were moved out.
    doc.AddPending(upHeight);
    return int(read.size());
}

// --- The control's commands ---

namespace {

// The text widget inside an editor, for the editor's own text clipboard.
QWidget *textWidget(TZelFieldEditor *editor)
{
    // A button editor is asked for its inner edit. For the others the editor's widget itself is
    // returned, and editorText tests its type.
    if (!editor)
        return nullptr;
    if (auto *buttonEdit = dynamic_cast<TZelButtonEdit *>(editor))
        return buttonEdit->InnerEdit();
    return editor->Widget();
}

enum class TextCommand { Copy, Cut, Paste };

// Does nothing when the widget is null or neither a line edit nor a plain text edit, since both
// casts then give null.
void editorText(TZelFieldEditor *editor, TextCommand command)
{
    QWidget *widget = textWidget(editor);
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        command == TextCommand::Copy ? line->copy() : command == TextCommand::Cut ? line->cut() : line->paste();
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        command == TextCommand::Copy ? memo->copy() : command == TextCommand::Cut ? memo->cut() : memo->paste();
    }
}

} // namespace

namespace {

// Commits the editor, empties the clipboard and puts the mode's payload on it; False when there
// was nothing to put.
bool putOnClipboard(TZelDoc &doc, TZelDocClipboardMode mode)
{
    doc.CloseEditor();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Emptied before the payload is built, so a copy that finds nothing leaves the clipboard empty
    // and not with older content.
    clipboard->clear();
    const QByteArray payload = ZelBuildClipboardPayload(doc, mode);
    if (payload.isEmpty())
        return false;
    auto *mime = new QMimeData;
    mime->setData(ZelDocClipboardMimeType(), payload);
    // The clipboard takes ownership of mime, so it must not be deleted here.
    clipboard->setMimeData(mime);
    return true;
}

// Without a handler the copy is allowed; a handler forbids it by setting its reference argument to
// false.
bool copyAllowed(TZelDoc &doc, TZelDocClipboardMode mode)
{
    bool allowed = true;
    if (doc.OnRightCopy)
        doc.OnRightCopy(&doc, mode, allowed);
    return allowed;
}

} // namespace

void TZelDoc::CopyToClipboard(TZelDocClipboardMode mode)
{
    // A field's text goes through the editor widget's own clipboard commands, so OnRightCopy is
    // not asked and the document format is not written.
    if (mode == cmField) {
        if (EditorOpen())
            editorText(Editor(), TextCommand::Copy);
        return;
    }
    if (copyAllowed(*this, mode))
        putOnClipboard(*this, mode);
}

void TZelDoc::CutToClipboard(TZelDocClipboardMode mode)
{
    if (mode == cmField) {
        if (EditorOpen())
            editorText(Editor(), TextCommand::Cut);
        return;
    }
    if (!copyAllowed(*this, mode))
        return;
    // The payload is on the clipboard before anything is deleted, and an empty one ends the cut,
    // so content is not removed without a copy of it.
    const bool copied = putOnClipboard(*this, mode);
    // A read-only document keeps its content: the cut is a copy there.
    if (ReadOnly || !copied)
        return;
    switch (mode) {
    case cmDocument:
    case cmPages:
        SelectAll();
        DeleteSelected();
        break;
    case cmRecords:
    case cmSketches:
        DeleteSelected();
        break;
    // Cutting the blank removes nothing: like a copy, it only fills the clipboard.
    case cmBlank:
    case cmField:
        break;
    }
}

void TZelDoc::PasteFromClipboard()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const QString type = ZelDocClipboardMimeType();
    const bool offered = mime && mime->hasFormat(type);
    // Without the document format the clipboard may still hold plain text, which goes to the open
    // editor unless the document is read-only.
    if (!offered) {
        if (EditorOpen() && !ReadOnly)
            editorText(Editor(), TextCommand::Paste);
        return;
    }
    const QByteArray bytes = mime->data(type);
    QString refusal;
    // The field being edited is the sketches' target; closing the editor forgets it.
    TZelVirtualField *edited = EditorOpen() ? ActiveField : nullptr;
    CloseEditor();
    if (ReadOnly)
        return;
    TZelClipboardPayload payload;
    if (!ZelParseClipboardPayload(bytes, payload))
        return;
    // Asked only after parsing, because the handler is told the mode, and that is known from the
    // payload. The editor is closed by then even if the answer is no.
    bool allowed = true;
    if (OnRightPaste)
        OnRightPaste(this, payload.Mode, allowed);
    if (!allowed)
        return;
    switch (payload.Mode) {
    case cmDocument: {
        // Read apart first: a damaged payload leaves this document as it was.
        TZelDocCore pasted;
        pasted.LoadFromXml(payload.Xml, payload.Data);
        if (pasted.Pages().isEmpty() || pasted.Blank().Sections().Count() == 0)
            throw TZelException(invalidDocument);
        {
            TZelDocUpdateScope batch(*this);
            Assign(&pasted);
        }
        ChangeModified(true);
        break;
    }
    case cmBlank: {
        const pugi::xml_node element = payload.Data.child("Blank");
        if (!element)
            throw TZelException(invalidDocument);
        TZelBlank blank;
        blank.ReadXml(payload.Xml, element);
        if (blank.Sections().Count() == 0)
            throw TZelException(invalidDocument);
        // Opened only after the blank has been read and found to have sections, and closed at the
        // end of this block, before the pending updates are applied below.
        TZelDocUpdateScope batch(*this);
        ChangeBlank(&blank);
        break;
    }
    case cmPages:
    case cmRecords: {
        TZelDocCore pasted;
        // Without this handler the temporary document would get a null scheme from
        // DoGetTransformScheme.
        pasted.OnGetTransformScheme = OnGetTransformScheme;
        pasted.LoadFromXml(payload.Xml, payload.Data);
        // The insertion records what it inserts, and so marks the document modified.
        InsertFromDocument(&pasted, QString(), false);
        break;
    }
    case cmSketches: {
        // The first candidate that exists decides: the active sketch, the field that was being
        // edited, the active field, and last the selection, searched from its end for a body
        // record. A field in a page header gives a record that is not a body record, and then
        // nothing is pasted; the selection is not tried.
        TZelVirtualRecord *target = nullptr;
        if (ActiveSketch)
            target = ActiveSketch->Record;
        else if (TZelVirtualField *field = edited ? edited : ActiveField)
            target = field->Record;
        else
            for (qsizetype i = SelectedRecords.size() - 1; i >= 0 && !target; --i)
                if (IsBodyRecord(SelectedRecords.at(i)))
                    target = SelectedRecords.at(i);
        int refused = 0;
        const int pasted = ZelPasteSketches(*this, target, payload.Data, &refused);
        if (pasted > 0)
            ChangeModified(true);
        // With 2 sketches pasted and 1 refused the message says 1 of 3. It is kept until the
        // updates below have run, because throwing here would skip them.
        if (refused > 0)
            refusal = ZelRefusedSketchesMessage(refused, pasted + refused);
        break;
    }
    case cmField:
        break;
    }
    ApplyPendingUpdates();
    viewport()->update();
    // What was read is pasted; the caller's error box tells what was not.
    if (!refusal.isEmpty())
        throw TZelException(refusal);
}
