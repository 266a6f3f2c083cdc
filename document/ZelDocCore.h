#pragma once
// The document core: one blank and the pages, records, fields and sketches filled in on it,
// with their layout, text flow, pictures, undo history, structural edits and storage. It owns
// no widget; the document control derives from it and fills the view and editor seams (the
// virtual operations near the end). Units: blank lengths 0.01 mm, border widths 0.01 pt,
// sketch geometry pixels at zoom 100 %.
#include "document/ZelBlank.h"
#include "document/ZelScale.h"
#include "document/ZelXml.h"
#include "document/ZelZipContainer.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRect.h"
#include "foundation/ZelTextUtils.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <pugixml.hpp>

class TZelDocCore;
class TZelDocHistory;

// Layout pixels are kept within this bound, so that the sum or difference of two never
// overflows whatever lengths a file carries.
constexpr qint64 ZelPixelLimit = qint64(1) << 29;
inline int ZelBoundPixels(qint64 value)
{
    return int(std::clamp(value, -ZelPixelLimit, ZelPixelLimit));
}
inline int ZelBoundPixels(double value)
{
    if (value != value)
        return 0;
    return int(std::nearbyint(std::clamp(value, double(-ZelPixelLimit), double(ZelPixelLimit))));
}
class TZelBlankTransformScheme;
struct TZelVirtualPage;
struct TZelVirtualRecord;

// A picture: Bitmap is drawn, Data (the picture encoded in the format FileName's extension
// names) is stored and copied.
struct TZelVirtualData
{
    QImage Bitmap;
    QString FileName;
    QByteArray Data;
};

struct TZelVirtualLine
{
    QString Text;
    // The line ends with a line break of its own; False when it was only wrapped.
    bool UseCF = false;
    friend bool operator==(const TZelVirtualLine &, const TZelVirtualLine &) = default;
};

struct TZelVirtualField
{
    const TZelFieldItem *BlankField = nullptr;
    TZelVirtualRecord *Record = nullptr;
    // The same-named field of the continuation record, and of the record this one continues.
    TZelVirtualField *Next = nullptr;
    TZelVirtualField *Prev = nullptr;
    TZelFieldFont Font;
    QList<TZelVirtualLine> Lines;
    std::unique_ptr<TZelVirtualData> Picture;
    int Top = 0;
    int Height = 0;
    int Color = 0xFFFFFF;
    TZelAlignment Align = TZelAlignment::Left;
    TZelLayout Layout = TZelLayout::Top;
};

// A picture placed freely on a body record; geometry relative to the record's top-left corner.
struct TZelVirtualSketch
{
    TZelVirtualRecord *Record = nullptr;
    std::unique_ptr<TZelVirtualData> Picture;
    int Left = 0;
    int Top = 0;
    int Height = 0;
    int Width = 0;
    bool Transparent = false;
    int TransparentColor = 0xFFFFFF;
};

// One use of a blank section on a page. Fields are owned; sketches are owned by the document.
struct TZelVirtualRecord
{
    const TZelSectionItem *Section = nullptr;
    TZelVirtualPage *Page = nullptr;
    // The continuation record carrying on this record's flowing text, and the one continued.
    TZelVirtualRecord *Next = nullptr;
    TZelVirtualRecord *Prev = nullptr;
    QList<TZelVirtualField *> Fields;
    int FixedHeight = 0;
    int Height = 0;
    QList<TZelVirtualSketch *> Sketches;
};

struct TZelVirtualPage
{
    // Records of the top (0), body (1) and bottom (2) part, top to bottom.
    QList<TZelVirtualRecord *> Parts[3];
    // The page's place in the document, set when it is added; pages come and go only at the end.
    int Index = -1;
};

// The limits of one document, the same wherever it grows: an edit that would pass one is refused
// before anything changes, a save past one is refused before anything is written, and a load
// accepts every document within them (besides what TZelXmlBudget lets a hostile file cost). A
// document of 2,000 pages of dense tables (22 rows of 20 fields a page) makes about half as
// many fields.
struct TZelDocLimits
{
    static constexpr int MaxPages = 20'000;
    // Records made: the parts of every page, the body records and their continuations.
    static constexpr qint64 MaxRecords = 250'000;
    // The fields of those records.
    static constexpr qint64 MaxFields = 2'000'000;
    // The text of all fields together, in UTF-8 bytes, a line break as two: a table at the field
    // limit whose cells hold some 60 bytes each.
    static constexpr qint64 MaxTextBytes = qint64(128) << 20;
    // One field's text, joined over its continuations, and the texts of one record together:
    // what one value of the document's XML may hold.
    static constexpr qint64 MaxValueBytes = ZelMaxXmlTextBytes;
    // The pictures of the fields and sketches together, in bytes as loaded.
    static constexpr qint64 MaxPictureBytes = qint64(128) << 20;
};

// What a document holds, measured as TZelDocLimits bounds it.
struct TZelDocSize
{
    qint64 Pages = 0;
    qint64 Records = 0;
    qint64 Fields = 0;
    qint64 TextBytes = 0;
    qint64 PictureBytes = 0;
    // The largest text of one record, and of one field joined over its continuations.
    qint64 RecordTextBytes = 0;
    qint64 FieldTextBytes = 0;
};

// The refusal of an edit or a save that would pass a limit, in the user's words (empty within).
QString ZelDocLimitRefusal(const TZelDocSize &size);
// Raised with that refusal, so that an edit of several steps can take back what it did.
class TZelDocLimitRefused : public TZelException
{
public:
    using TZelException::TZelException;
};
// The UTF-8 bytes of a text, counted without converting it.
qint64 ZelUtf8Bytes(QStringView text);
// The text bytes of lines as the limits count them.
qint64 ZelLineBytes(const QList<TZelVirtualLine> &lines);

enum TZelDocClipboardMode : int { cmDocument, cmBlank, cmPages, cmRecords, cmSketches, cmField };

// Deferred work, applied in this order when the outermost batch ends; the last three are states.
enum TZelDocUpdate : unsigned {
    upRepaginate = 1u << 0,
    upHeight = 1u << 1,
    upWidth = 1u << 2,
    upEditorZoom = 1u << 3,
    upEditorScroll = 1u << 4,
    upEditorPlace = 1u << 5,
    upEditorText = 1u << 6,
    upNoFirstPage = 1u << 7,
    upPrinting = 1u << 8,
    upMouseCapture = 1u << 9,
};

// Where a field or sketch stands, for lookups that outlive the objects.
struct TZelFieldPlace
{
    int Page = -1;
    int Part = -1;
    int Record = -1;
};
struct TZelSketchPlace
{
    int Page = -1;
    int Part = -1;
    int Record = -1;
    int Sketch = -1;
};

// One row of the records offered for an insertion from another document.
struct TZelDocInsertField
{
    const TZelVirtualField *Source = nullptr;
    bool HasTarget = false;
    bool Checked = false;
    QString TargetSection;
    QString TargetField;
};
struct TZelDocInsertRecord
{
    const TZelVirtualRecord *Source = nullptr;
    bool HasTarget = false;
    bool Checked = false;
    QString TargetSection;
    QList<TZelDocInsertField> Fields;
};

// What an insertion from another document takes: the rows and the options the insert dialog
// shows and hands back. Position: 1 at the beginning, 2 before the selected record, 3 after
// it, 4 at the end, 0 none ticked.
struct TZelDocInsertPlan
{
    QList<TZelDocInsertRecord> Records;
    int Position = 4;
    bool CopyHeader = false;
    bool CopyFooter = false;
    bool CopyFont = true;

    // Fills the rows from source mapped onto target's blank (through scheme when the blank IDs
    // differ); False without a source.
    bool Fill(TZelDocCore *source, TZelDocCore *target, const TZelBlankTransformScheme *scheme);
    void CheckAll(bool checked);
    // A record row with a target passes its tick to its fields; ticking a field with a target
    // ticks its record too, unticking one leaves the record ticked.
    void SetRecordChecked(int record, bool checked);
    void SetFieldChecked(int record, int field, bool checked);
    // Every other row of the template row's section takes its tick, and its fields, position
    // by position, the ticks of the template's fields.
    void CheckByTemplate(int record);
    // Options 1 to 4 are the positions (ticking one unticks the others; unticking the ticked one
    // leaves none), 5 to 7 copy the header, the footer and the font.
    bool OptionChecked(int option) const;
    void SetOptionChecked(int option, bool checked);
};

// Closes the batch of a document even when an exception passes.
class TZelDocUpdateScope
{
public:
    explicit TZelDocUpdateScope(TZelDocCore &doc);
    ~TZelDocUpdateScope();
    TZelDocUpdateScope(const TZelDocUpdateScope &) = delete;
    TZelDocUpdateScope &operator=(const TZelDocUpdateScope &) = delete;

private:
    TZelDocCore &m_doc;
};

class TZelDocCore
{
public:
    TZelDocCore();
    // The control commits and closes its in-place editor in its own destructor: from here the
    // editor seam no longer reaches it.
    virtual ~TZelDocCore();
    TZelDocCore(const TZelDocCore &) = delete;
    TZelDocCore &operator=(const TZelDocCore &) = delete;

    // --- Content and batching ---
    TZelBlank &Blank() { return *m_blank; }
    const TZelBlank &Blank() const { return *m_blank; }
    TZelDocHistory &History() { return *m_history; }
    const QList<TZelVirtualPage *> &Pages() const { return m_pages; }
    // Body records heading their group, in document order; the position is the absolute index.
    const QList<TZelVirtualRecord *> &Records() const { return m_records; }
    // Every sketch in paint order, bottom first.
    const QList<TZelVirtualSketch *> &Sketches() const { return m_sketches; }
    QList<TZelVirtualField *> SelectedFields;
    QList<TZelVirtualRecord *> SelectedRecords;
    QList<TZelVirtualSketch *> SelectedSketches;
    TZelVirtualField *ActiveField = nullptr;
    TZelVirtualSketch *ActiveSketch = nullptr;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    unsigned PendingUpdates() const { return m_pending; }
    void AddPending(unsigned flags) { m_pending |= flags; }
    void RemovePending(unsigned flags) { m_pending &= ~flags; }
    void ApplyPendingUpdates();

    bool Modified() const { return m_modified; }
    // Grows with every change of the content, so that what is computed from it (column totals)
    // can be kept until the next change.
    quint64 ChangeCount() const { return m_changeCount; }
    virtual void ChangeModified(bool value);

    void Clear();
    void Reset();
    void AddPage();
    void DeleteLastPage();
    TZelVirtualRecord *NewRecord(const TZelSectionItem *section);
    void FreeRecord(TZelVirtualRecord *record);
    void LinkContinuation(TZelVirtualRecord *record, TZelVirtualRecord *previous);
    static void CopyPictureData(const TZelVirtualData *source, std::unique_ptr<TZelVirtualData> &target);
    // A copy of source; null for null.
    static std::unique_ptr<TZelVirtualData> PictureCopy(const TZelVirtualData *source);

    // --- Finding ---
    TZelVirtualField *FindField(const TZelVirtualRecord *record, const QString &name) const;
    static TZelVirtualField *HeadField(TZelVirtualField *field);
    static TZelVirtualRecord *HeadRecord(TZelVirtualRecord *record);
    // With page and part both 0 or more, a place on a page; otherwise the absolute index.
    TZelVirtualRecord *RecordAt(int page, int part, int position) const;
    TZelVirtualSketch *SketchAt(int page, int part, int position, int index) const;
    TZelFieldPlace FieldPosition(const TZelVirtualField *field) const;
    TZelSketchPlace SketchPosition(const TZelVirtualSketch *sketch) const;
    bool RecordPlace(int index, int &page, int &position) const;
    int RecordIndexAt(int page, int part, int position) const;
    int RecordIndex(const TZelVirtualRecord *record) const { return int(m_records.indexOf(record)); }
    int PageIndex(const TZelVirtualPage *page) const
    {
        if (page && page->Index >= 0 && page->Index < m_pages.size() && m_pages.at(page->Index) == page)
            return page->Index;
        return int(m_pages.indexOf(page));
    }
    static int PartOf(const TZelVirtualRecord *record);
    static bool IsBodyRecord(const TZelVirtualRecord *record);
    QString FieldText(const TZelVirtualField *field) const;
    bool CheckFieldRight(TZelVirtualField *field, bool showError);
    bool AllRecordsSelected() const;

    // --- Layout (device pixels of the scale in force) ---
    TZelScale *Scale() const { return m_scale; }
    void SetScale(TZelScale *value);
    TZelScale &OwnScale() { return *m_ownScale; }
    const TZelCustomScale &ScaleInForce() const;
    int Space() const { return m_space; }
    void SetSpace(int value);
    int ToPixels(int value) const;
    int LineWidthToPixels(int value) const;
    int SketchToPixels(int value) const;
    int PixelsToSketch(int value) const;
    int ScaledFontSize(int size) const;
    int PageWidthPixels() const;
    int PageHeightPixels() const;
    int DocumentWidth() const;
    int DocumentHeight() const;
    TZelRect PageRect(int pageIndex) const;
    TZelRect ContentRect(const TZelRect &pageRect) const;
    TZelRect PartRect(int pageIndex, int part, const TZelRect &content) const;
    TZelRect RecordRect(const TZelVirtualRecord *record) const;
    TZelRect FieldRect(const TZelVirtualField *field, const TZelRect &recordRect) const;
    TZelRect InsetMargin(const TZelVirtualField *field, const TZelRect &rect) const;
    TZelRect InsetPadding(const TZelVirtualField *field, const TZelRect &rect) const;
    static TZelRect SketchBounds(const TZelVirtualSketch *sketch);
    TZelRect SketchRect(const TZelVirtualSketch *sketch) const;
    TZelVirtualPage *NextPage(const TZelVirtualPage *page) const;
    TZelVirtualPage *PreviousPage(const TZelVirtualPage *page) const;
    TZelVirtualPage *PageAt(int index) const;
    TZelVirtualRecord *PartRecordAt(const TZelVirtualPage *page, int part, int index) const;
    // Null means the first page.
    void Repaginate(TZelVirtualPage *startPage);
    void FitSketch(TZelVirtualSketch *sketch);
    int VerticalExtent() const { return m_verticalExtent; }
    int HorizontalExtent() const { return m_horizontalExtent; }
    void UpdateScrollRanges();

    // --- Field text and format ---
    void ReflowField(TZelVirtualField *field, const QString &text);
    QString GetFieldText(TZelVirtualField *field, bool separatorAsBreak);
    TZelVirtualField *FirstPageField(const TZelVirtualField *field) const;
    static QString FormatFieldValue(const TZelFieldItem *blankField, const QString &text);
    void FillRecordFromBlank(TZelVirtualRecord *record);
    QString DoFormulaEvent(const QString &name, const QStringList &params);
    // The font a field is measured and drawn in, at the current zoom.
    QFont MeasureFont(const TZelVirtualField *field) const;
    int WrapWidth(const TZelVirtualField *field) const;

    TZelAlignment GetFieldAlign(TZelVirtualField *field) const;
    int GetFieldFontColor(TZelVirtualField *field) const;
    TZelLayout GetFieldLayout(TZelVirtualField *field) const;
    QString GetFieldFontName(TZelVirtualField *field) const;
    int GetFieldFontSize(TZelVirtualField *field) const;
    int GetFieldFontStyle(TZelVirtualField *field) const;
    void SetFieldAlign(TZelVirtualField *field, TZelAlignment value);
    void SetFieldLayout(TZelVirtualField *field, TZelLayout value);
    void SetFieldFontColor(TZelVirtualField *field, int value);
    // Only the interactive setter checks that the font is installed; see SetFieldFontNameAsWritten.
    void SetFieldFontName(TZelVirtualField *field, const QString &name, bool checkInstalled = true);
    void SetFieldFontSize(TZelVirtualField *field, int size);
    void SetFieldFontStyle(TZelVirtualField *field, TZelFontStyles style);
    void LowerCaseField(TZelVirtualField *field);
    void UpperCaseField(TZelVirtualField *field);

    TZelVirtualField *ReferenceField();
    QList<TZelVirtualField *> TargetFields(bool &batch);
    void SetSelectionAlign(TZelAlignment value);
    void SetSelectionLayout(TZelLayout value);
    void SetSelectionFontColor(int value);
    void SetSelectionFontName(const QString &name);
    void SetSelectionFontSize(int size);
    void SetSelectionFontStyle(TZelFontStyles style);
    void SetSelectionText(const QString &text);
    void LowerCaseSelection();
    void UpperCaseSelection();
    void SetSelectionPicture(const QString &fileName, const QByteArray &content);
    // Millimetres.
    void SetSelectionSketchLeft(double left);
    void SetSelectionSketchTop(double top);
    void SetSelectionSketchSize(double width, double height);
    void SetSelectionSketchTransparent(bool value);
    void SetSelectionSketchTransparentColor(int value);

    // --- Pictures and sketches ---
    // An empty fileName frees the picture. Content empty: the file is read (user-chosen files
    // only; documents and clipboard payloads always carry the content).
    static void LoadPictureData(std::unique_ptr<TZelVirtualData> &picture, const QString &fileName,
                                const QByteArray &content);
    static void SavePictureData(const TZelVirtualData *picture, const QString &fileName);
    void SetFieldPicture(TZelVirtualField *field, const QString &fileName, const QByteArray &content);
    void SaveFieldPicture(TZelVirtualField *field, const QString &fileName);
    void SaveSketchPicture(TZelVirtualSketch *sketch, const QString &fileName);
    void LoadSelectedFieldsPicture(const QString &fileName);
    void ClearSelectedFieldsPicture();
    TZelVirtualSketch *NewSketch(TZelVirtualRecord *record);
    void AddSketch(TZelVirtualRecord *record, int left, const QByteArray &content, const QString &fileName, int top);
    // The record and offset come from the control's hit test; without one, the open editor's
    // field, the selected record or the first record.
    void AddSketchAt(const QString &fileName, TZelVirtualRecord *record, int x, int y);
    void ReplaceSketchPicture(TZelVirtualSketch *&sketch, const QString &fileName, const QByteArray &content);
    void DeleteSketch(TZelVirtualSketch *&sketch);
    void SetSketchBounds(TZelVirtualSketch *sketch, int left, int height, int width, int top);
    void SetSketchRect(TZelVirtualSketch *sketch, int left, int height, int width, int top);
    void MoveSketch(TZelVirtualRecord *record, TZelVirtualSketch *sketch, int left, int height, int width, int top);
    void MoveSketchToRecord(TZelVirtualRecord *record, TZelVirtualSketch *sketch);
    void SendSketchBackward(TZelVirtualSketch *sketch);
    void BringSketchForward(TZelVirtualSketch *sketch);
    void SendSketchToBack(TZelVirtualSketch *sketch);
    void BringSketchToFront(TZelVirtualSketch *sketch);
    // Moves the sketch in the paint order; -1 for the last place. For the history's replay.
    void MoveSketchInOrder(TZelVirtualSketch *sketch, int index);
    void MoveSketchInRecord(TZelVirtualSketch *sketch, int index);
    void SetSketchTransparent(TZelVirtualSketch *sketch, bool value);
    void SetSketchTransparentColor(TZelVirtualSketch *sketch, int value);
    void CopySketch(const TZelVirtualSketch *source, TZelVirtualSketch *target);
    void CopyRecordSketches(const TZelVirtualRecord *source, TZelVirtualRecord *target);
    void CopyGroupSketches(const TZelVirtualRecord *source, TZelVirtualRecord *target);
    void StartColorPick() { EyedropperArmed = true; }
    bool EyedropperArmed = false;

    // --- Structure ---
    bool InsertRecordAt(const QString &sectionName, int index);
    // The same with the body section found already (one of this blank's, or null).
    bool InsertRecordAt(const TZelSectionItem *section, int index);
    bool InsertRecord(const QString &sectionName, int index);
    bool AddRecord(const QString &sectionName);
    bool InsertRecordAfterSelected(const QString &sectionName);
    bool InsertRecordBeforeSelected(const QString &sectionName);
    void DeleteRecordGroup(TZelVirtualRecord *record);
    void DeleteRecord(int index);
    void DeleteAllRecords();
    void DeleteSelected();
    QList<TZelVirtualRecord *> CollectSelectedRecordPairs() const;
    TZelVirtualRecord *FrontSelectedRecord() const;
    TZelVirtualRecord *EndSelectedRecord() const;
    void ClearFieldsByName();
    // A copy of source on source's blank; records of sections the blank lacks are skipped.
    void Assign(TZelDocCore *source);
    void AssignBlank(const TZelCustomBlank *blank);
    void ChangeBlank(const TZelCustomBlank *blank);
    void InsertFromDocument(TZelDocCore *source, const QString &caption, bool silent);
    void CopyPageParts(TZelDocCore *source, bool checkRights, bool copyFont, bool copyBottom, bool copyTop);
    void CopyFieldContent(TZelDocCore *source, TZelVirtualField *target, bool copyFont, TZelVirtualField *sourceField);
    void CopyRecordContent(const TZelVirtualRecord *source, TZelVirtualRecord *target);
    void ClearSelection();

    // --- Limits ---
    // What the document holds now (its text and pictures walked whole).
    TZelDocSize Size() const;
    // Raises TZelException with ZelDocLimitRefusal when the document is past a limit.
    void CheckLimits() const;
    // Refuses, before it is added, a picture that would pass the pictures' limit (bytes: what
    // the pictures grow by).
    void EnsurePictureRoom(qint64 bytes) const;
    // Runs an edit made of several steps in one batch; when a limit refuses a part of it,
    // what it did is undone and the refusal raised, so that nothing is left half done.
    void EditWithinLimits(const std::function<void()> &edit);

    // --- Storage ---
    // Writes the container; raises TZelException when nothing could be written, and the
    // refusal of CheckLimits, before anything is written, when the document is past a limit.
    void SaveToFile(const QString &fileName, int pageLimit);
    // A missing file changes nothing; a file with nothing usable raises "Invalid document format!".
    void LoadFromFile(const QString &fileName);
    // The "Document" among the children of parent (of the document's top level when null).
    void LoadFromXml(const pugi::xml_document &xml, const pugi::xml_node &parent);
    void WriteDocumentXml(pugi::xml_document &xml, pugi::xml_node parent) const;
    // The entries SaveToFile writes, named after base (the target's name without folder and
    // extension).
    QList<TZelZipEntry> ContainerEntries(const QString &base, int pageLimit) const;

    void Undo();
    void Redo();

    // --- Properties and events ---
    QString Designer;
    QString FindText;
    QString ReplaceText;
    int FocusedColor = 0xEFEFEF;
    int Shadow = 0x808080;
    bool ReadOnly = true;
    bool ShowEditable = false;
    bool ShowFieldName = false;
    bool SecondSectionOnly = true;

    std::function<void(TZelDocCore *sender)> OnChange;
    std::function<void(TZelDocCore *sender, const QString &error)> OnErrorEvent;
    std::function<void(TZelDocCore *document, const QString &section, const QString &field, QString &error)>
        OnRightField;
    std::function<void(const QString &blankFrom, const QString &blankTo, TZelBlankTransformScheme *&scheme)>
        OnGetTransformScheme;
    std::function<void(TZelDocCore *document, const QString &name, const QStringList &params, QString &value)>
        OnFormulaEvent;
    std::function<void(TZelDocCore *sender)> OnSelectedChanged;
    // Shows the insert dialog for the plan; True when the user confirmed it. Unset: nothing
    // is inserted unless the insertion is silent.
    std::function<bool(TZelDocCore *target, TZelDocInsertPlan &plan, const QString &caption)> OnInsertDialog;

    virtual void DoError(const QString &error);
    virtual TZelBlankTransformScheme *DoGetTransformScheme(const QString &from, const QString &to);
    virtual void DoSelectedChanged();

    // --- Seams the control fills ---
    // The client size of the view in pixels, and whether the view has a parent (without one
    // the scroll offsets are 0).
    virtual int ClientWidth() const { return 0; }
    virtual int ClientHeight() const { return 0; }
    virtual bool HasParentView() const { return false; }
    virtual bool IsViewVisible() const { return false; }
    virtual int ScrollPositionX() const { return 0; }
    virtual int ScrollPositionY() const { return 0; }
    virtual void Invalidate() {}
    virtual void ScrollExtentsChanged() {}
    // The in-place editor: open on ActiveField while EditorOpen.
    virtual bool EditorOpen() const { return false; }
    virtual void CloseEditor() {}
    virtual void OpenEditor(TZelVirtualField *) {}
    // Bottom of the open editor in view pixels; used for the vertical extent.
    virtual int EditorBottom() const { return 0; }
    // upEditorZoom, upEditorScroll, upEditorPlace, upEditorText for the open editor.
    virtual void ApplyEditorUpdates(unsigned) {}
    // The value of a non-editable field's formula, as painting shows it.
    virtual QString FormulaValue(TZelVirtualField *) { return {}; }

private:
    friend class TZelDocHistory;
    friend class TZelDocUpdateScope;
    friend class TZelDocLoadBound;

    void reflow(TZelVirtualField *field, const QString &text);
    void removeSurplusContinuations(TZelVirtualField *head);
    void stretchRecord(TZelVirtualRecord *record);
    void wrapListLines(TZelVirtualField *head);
    void recordTextAction(TZelVirtualField *field, const QString &oldText);
    void afterFormatChange(TZelVirtualField *head, bool editorPlace);
    void changeFieldCase(TZelVirtualField *field, bool upper);
    void applySelection(const std::function<void(TZelVirtualField *)> &apply, unsigned editorFlags);
    void setSketchGeometry(TZelVirtualSketch *sketch, const TZelRect &bounds);
    void moveSketchInOrder(TZelVirtualSketch *sketch, int to, bool allowed);
    void normaliseFontAngles();
    void repaginateFrom(int startIndex);
    void markDirty(const TZelVirtualPage *page, const TZelVirtualRecord *record);
    int insertRecord(const QString &sectionName, int index);
    // The records of the plan inserted from index i on, and the page parts it copies.
    void insertPlanned(TZelDocCore *source, const TZelDocInsertPlan &plan, int i);

    std::unique_ptr<TZelBlank> m_blank;
    std::unique_ptr<TZelDocHistory> m_history;
    QList<TZelVirtualPage *> m_pages;
    QList<TZelVirtualRecord *> m_records;
    QList<TZelVirtualSketch *> m_sketches;
    TZelScale *m_scale = nullptr;
    std::unique_ptr<TZelScale> m_ownScale;
    std::unique_ptr<QObject> m_scaleWatch;
    QList<QMetaObject::Connection> m_scaleConnections;
    // The last page whose body changed since the last pagination; a run never stops before it.
    int m_dirtyLastPage = -1;
    int m_dirtyFirstPage = -1;
    int m_space = 10;
    unsigned m_pending = 0;
    int m_updateCount = 0;
    bool m_modified = false;
    quint64 m_changeCount = 0;
    int m_verticalExtent = 0;
    int m_horizontalExtent = 0;
    // While the history replays a step: sketches are not fitted again, since the step's own
    // actions give back their exact geometry.
    bool m_replaying = false;
    struct TMeasureFont
    {
        QString Name;
        int Size = 0;
        TZelFontStyles Style;
        QFont Font;
    };
    mutable std::optional<TMeasureFont> m_measureFont;
    // While a load reads: the records and fields it may still make (NewRecord refuses more).
    struct TMakeBound
    {
        qint64 Records = 0;
        qint64 Fields = 0;
    };
    std::optional<TMakeBound> m_makeBound;
    // The text of all fields together while known: kept by reflow, forgotten when records go.
    mutable qint64 m_textBytes = 0;
    mutable bool m_textBytesKnown = false;
    qint64 textBytes() const;
    // At least what the pictures hold, -1 when unknown: counted whole, then grown by what
    // EnsurePictureRoom let in; forgotten where pictures come in unchecked.
    mutable qint64 m_pictureBound = -1;
    // Whether edits are held to TZelDocLimits: not while a load reads (it has its own bounds)
    // nor while the history replays a step.
    bool limitsApply() const { return !m_makeBound && !m_replaying; }
    // Refuses, before anything is made, more records and fields than the limits leave room for.
    void ensureRoom(qint64 records, qint64 fields) const;
    // Refuses a text for head that would pass a text limit; before: the bytes its group holds.
    void checkTextRoom(const TZelVirtualField *head, const QString &text, qint64 before) const;
    // The records made and not yet freed, and their fields: every one of them is on a page
    // between edits.
    qint64 m_liveRecords = 0;
    qint64 m_liveFields = 0;
    // The pages, records and fields, counted without the texts.
    TZelDocSize counts() const;
    // After a top-level edit has paginated: grown past the page, record or field limit (by the
    // pages a pagination adds), its step is undone and refused.
    void refuseBeyondLimits(int stepsBefore, const TZelDocSize &before);
};
