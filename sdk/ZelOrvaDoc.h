/* An open document as plug-ins see it: the document, its blank, its pages with their three
 * parts (0 top, 1 body, 2 bottom), the records of a part or of the whole document, the fields
 * of a record, the sketches of a body record, the selection, and a field's value-help request.
 *
 * - The document itself (IZelDoc) is not reference counted: AddRef and Release answer
 *   0xFFFFFFFF and keep nothing alive. It is lent for the length of one call.
 * - Every other object is reference counted and made anew by each call that returns it. It
 *   stores only its parent and an index and finds its item again at every call, so after
 *   records were inserted or deleted it addresses whatever now stands at its index. Once the
 *   document is gone, getters give their empty value and setters do nothing.
 * - An index out of range, an item that no longer exists or a name that matches nothing gives
 *   the empty result (an empty text, 0, False or a null interface) and no error. Indexes are
 *   integers; a text holding a number is read as one.
 * - The absolute index of a record is its place in the document's list of body records (the
 *   first record of each continuation group). Field names are compared with the Latin letters
 *   a to z folded to upper case; other letters must match exactly.
 * - Lengths of sketches are millimetres at the document's scale; colours 0x00BBGGRR; align
 *   0 left, 1 right, 2 centre (ZEL_ALIGN_*); layout 0 top, 1 centre, 2 bottom (ZEL_LAYOUT_*);
 *   font style bits 1 bold, 2 italic, 4 underline, 8 strike-out.
 * - Picture content travels as bytes (zvBytes), never as text.
 * - A failure (a value that does not convert, a picture that cannot be read: "Неизвестный
 *   формат файла!") makes the method return ZEL_E_FAIL; the message of the last failure is
 *   available from IZelDoc.GetLastError.
 * - Several changes bracketed by BeginUpdate and EndUpdate make one undo step and one
 *   relayout. A batch left open when the plug-in's call returns is closed by the program.
 */
#ifndef ZEL_ORVA_DOC_H
#define ZEL_ORVA_DOC_H

#include "ZelOrvaBase.h"

/* Font style bits of fields. */
enum { ZEL_FONT_BOLD = 1, ZEL_FONT_ITALIC = 2, ZEL_FONT_UNDERLINE = 4, ZEL_FONT_STRIKEOUT = 8 };

#ifdef __cplusplus

struct IZelDocBlank;
struct IZelDocPages;
struct IZelDocPage;
struct IZelDocSecs;
struct IZelDocSec;
struct IZelDocRecs;
struct IZelDocRec;
struct IZelDocFields;
struct IZelDocField;
struct IZelDocSketches;
struct IZelDocSketch;
struct IZelDocSelection;

struct IZelDoc : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{65EA0EFE-F403-49F8-9C59-27D1956145A1}");
    /* Boolean: a record of the named body section was appended. */
    virtual TZelResult ZEL_STDCALL AddRecord(const TZelVariant *section, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetBlank(IZelDocBlank **result) noexcept = 0;
    /* Null without an active field; else a field that is the active one at every later call. */
    virtual TZelResult ZEL_STDCALL GetActiveField(IZelDocField **result) noexcept = 0;
    /* Text of the named field of the record at a place (for part 1 through GetRecordIndex). */
    virtual TZelResult ZEL_STDCALL GetFieldValue(const TZelVariant *page, const TZelVariant *part,
                                                 const TZelVariant *record, const TZelVariant *field,
                                                 TZelVariant *result) noexcept = 0;
    /* As GetFieldValue, the field's text separator turned into line breaks. */
    virtual TZelResult ZEL_STDCALL GetFieldText(const TZelVariant *page, const TZelVariant *part,
                                                const TZelVariant *record, const TZelVariant *field,
                                                TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetRecordFieldValue(const TZelVariant *recordIndex, const TZelVariant *field,
                                                       TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetRecordFieldText(const TZelVariant *recordIndex, const TZelVariant *field,
                                                      TZelVariant *result) noexcept = 0;
    /* Boolean: a record of the named body section was inserted at that absolute index. */
    virtual TZelResult ZEL_STDCALL InsertRecord(const TZelVariant *section, const TZelVariant *index,
                                                TZelVariant *result) noexcept = 0;
    /* 1 while an in-place editor is open. */
    virtual uint8_t ZEL_STDCALL IsEditing() noexcept = 0;
    virtual uint8_t ZEL_STDCALL GetReadOnly() noexcept = 0;
    /* Integer: absolute index of the record at a place of part 1 (of the first record of its
       continuation group); -1 otherwise. */
    virtual TZelResult ZEL_STDCALL GetRecordIndex(const TZelVariant *page, const TZelVariant *part,
                                                  const TZelVariant *record, TZelVariant *result) noexcept = 0;
    /* Boolean: False, outputs untouched, when the index is out of range. */
    virtual TZelResult ZEL_STDCALL GetRecordPosition(int32_t index, int32_t *page, int32_t *part, int32_t *record,
                                                     TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetPages(IZelDocPages **result) noexcept = 0;
    /* The print dialog, the title as the job's name. */
    virtual TZelResult ZEL_STDCALL Print(const TZelVariant *title) noexcept = 0;
    /* The document's list of body records. */
    virtual TZelResult ZEL_STDCALL GetRecs(IZelDocRecs **result) noexcept = 0;
    /* Text: the section name of the record at that absolute index. */
    virtual TZelResult ZEL_STDCALL GetRecordSection(const TZelVariant *index, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSelection(IZelDocSelection **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL BeginUpdate() noexcept = 0;
    /* Removes all records and pages and leaves one empty page. */
    virtual TZelResult ZEL_STDCALL Clear() noexcept = 0;
    /* The record at that absolute index with its continuation records. */
    virtual TZelResult ZEL_STDCALL DeleteRecord(const TZelVariant *index) noexcept = 0;
    virtual TZelResult ZEL_STDCALL DeleteAllRecords() noexcept = 0;
    /* Commits and closes the open in-place editor. */
    virtual TZelResult ZEL_STDCALL CloseEditor() noexcept = 0;
    virtual TZelResult ZEL_STDCALL EndUpdate() noexcept = 0;
    virtual TZelResult ZEL_STDCALL Redo() noexcept = 0;
    /* All text of the open text editor, else every record of every page part. */
    virtual TZelResult ZEL_STDCALL SelectAll() noexcept = 0;
    virtual TZelResult ZEL_STDCALL SelectAllRecords() noexcept = 0;
    /* Sets a field's text when the field may be edited; a refusal is silent. */
    virtual TZelResult ZEL_STDCALL SetRecordFieldText(const TZelVariant *recordIndex, const TZelVariant *field,
                                                      const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFieldText(const TZelVariant *page, const TZelVariant *part,
                                                const TZelVariant *record, const TZelVariant *field,
                                                const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Undo() noexcept = 0;
    /* Text: the message of the last call of this document's family that failed (empty when none). */
    virtual TZelResult ZEL_STDCALL GetLastError(TZelVariant *result) noexcept = 0;
};

/* The blank the document is laid out on. Insertable sections: the body sections that are no
   extension, in the blank's order, numbered from 0. */
struct IZelDocBlank : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{E07D2421-85EF-4B30-A8A2-6741EB98EEAD}");
    virtual TZelResult ZEL_STDCALL GetCaption(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetID(TZelVariant *result) noexcept = 0;
    /* Text: MD5 of the blank's XML. */
    virtual TZelResult ZEL_STDCALL GetHash(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionCaption(const TZelVariant *index, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionName(const TZelVariant *index, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetVersion(TZelVariant *result) noexcept = 0;
};

struct IZelDocPages : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{0E1C7BB1-ADEE-450B-989D-5B43F132B9D9}");
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocPage **result) noexcept = 0;
};

struct IZelDocPage : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{315E44F7-152B-4073-8A39-7501487106A0}");
    virtual TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept = 0;
    /* The three parts of the page, made even when the page no longer exists. */
    virtual TZelResult ZEL_STDCALL GetSecs(IZelDocSecs **result) noexcept = 0;
};

struct IZelDocSecs : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{2236A6E0-3422-4F10-8676-D9E3D9EEE955}");
    /* Always 3. */
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    /* Null for an index other than 0, 1 or 2. */
    virtual TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocSec **result) noexcept = 0;
};

struct IZelDocSec : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{9F864E24-E4CD-4A2F-A4A1-EF3F27FD7BBA}");
    /* 0 top, 1 body, 2 bottom. */
    virtual TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetRecs(IZelDocRecs **result) noexcept = 0;
};

/* The document's list of body records, or the records of one part of one page. Add, Insert and
   Delete work on the document's list only; on a page part they give null and change nothing. */
struct IZelDocRecs : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{9760FB51-D0E5-47BC-86E4-FED3B1182D28}");
    /* The record of the new last index, null when nothing was added. */
    virtual TZelResult ZEL_STDCALL Add(const TZelVariant *section, IZelDocRec **result) noexcept = 0;
    /* The record at the index (the last one when the index lies beyond it), null when nothing
       was inserted. */
    virtual TZelResult ZEL_STDCALL Insert(const TZelVariant *section, const TZelVariant *index,
                                          IZelDocRec **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocRec **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Delete(const TZelVariant *index) noexcept = 0;
};

struct IZelDocRec : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{6950C3E2-C791-4AD0-8FD0-CC1A9DD8B1A6}");
    /* The fields of the first record of the continuation group. */
    virtual TZelResult ZEL_STDCALL GetFields(IZelDocFields **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept = 0;
    /* Null when the record no longer exists. */
    virtual TZelResult ZEL_STDCALL GetSketches(IZelDocSketches **result) noexcept = 0;
};

struct IZelDocFields : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{E7E06E66-C608-446F-AF9E-04290327120D}");
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    /* Made for any index; one that addresses no field gives empty getters and inert setters. */
    virtual TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocField **result) noexcept = 0;
    /* The last field of that name; null when none. */
    virtual TZelResult ZEL_STDCALL GetItemByName(const TZelVariant *name, IZelDocField **result) noexcept = 0;
};

/* One field: the active one, one of a record, or one of the selection. Setters act only when
   the field may be edited (an editable blank field the program's rights allow). The value a
   getter gives for a field that is not found is in brackets. */
struct IZelDocField : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{5688408E-9F40-4B73-BB38-A2A646A38147}");
    /* Bytes: the picture file's content (empty). */
    virtual TZelResult ZEL_STDCALL GetPictureData(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetPictureFileName(TZelVariant *result) noexcept = 0; /* (empty) */
    virtual TZelResult ZEL_STDCALL GetEditable(TZelVariant *result) noexcept = 0;        /* (False) */
    virtual TZelResult ZEL_STDCALL GetAlign(TZelVariant *result) noexcept = 0;           /* (0) */
    virtual TZelResult ZEL_STDCALL GetFontColor(TZelVariant *result) noexcept = 0;       /* (0) */
    virtual TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept = 0;          /* (0) */
    virtual TZelResult ZEL_STDCALL GetFontName(TZelVariant *result) noexcept = 0;        /* (empty) */
    virtual TZelResult ZEL_STDCALL GetFontSize(TZelVariant *result) noexcept = 0;        /* (0) */
    virtual TZelResult ZEL_STDCALL GetFontStyle(TZelVariant *result) noexcept = 0;       /* (0) */
    /* Leaves the result as it is. */
    virtual TZelResult ZEL_STDCALL Reserved(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept = 0; /* (empty) */
    /* Integer: 0 top, 1 body, 2 bottom (-1). */
    virtual TZelResult ZEL_STDCALL GetSectionPart(TZelVariant *result) noexcept = 0;
    /* Text: the text separator as one character (empty). */
    virtual TZelResult ZEL_STDCALL GetSeparator(TZelVariant *result) noexcept = 0;
    /* Text with its separators kept (empty). */
    virtual TZelResult ZEL_STDCALL GetText(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetVisible(TZelVariant *result) noexcept = 0; /* (False) */
    virtual TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept = 0; /* (empty) */
    virtual TZelResult ZEL_STDCALL SavePicture(const TZelVariant *fileName) noexcept = 0;
    /* An empty name clears the picture. */
    virtual TZelResult ZEL_STDCALL LoadPicture(const TZelVariant *fileName) noexcept = 0;
    /* The file name gives the stored name and the format; the content is bytes. */
    virtual TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetAlign(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontColor(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontName(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontSize(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontStyle(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetText(const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL LowerCase() noexcept = 0;
    virtual TZelResult ZEL_STDCALL UpperCase() noexcept = 0;
};

/* The sketches of one body record. A sketch is added only to a body record. */
struct IZelDocSketches : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{E1A3C7AB-DBC2-4AF0-8E66-69CBB7221A1E}");
    /* From bytes (the file name gives the stored name and format); the new last sketch, null
       when nothing was added. */
    virtual TZelResult ZEL_STDCALL AddData(const TZelVariant *fileName, const TZelVariant *content,
                                           IZelDocSketch **result) noexcept = 0;
    /* From a picture file. */
    virtual TZelResult ZEL_STDCALL Add(const TZelVariant *fileName, IZelDocSketch **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocSketch **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Delete(const TZelVariant *index) noexcept = 0;
};

/* One sketch of a record or of the selection. Lengths in millimetres. */
struct IZelDocSketch : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{568A685E-F35F-4BAA-A8D7-FEC4F0D75436}");
    virtual TZelResult ZEL_STDCALL GetPictureData(TZelVariant *result) noexcept = 0;      /* bytes (empty) */
    virtual TZelResult ZEL_STDCALL GetPictureFileName(TZelVariant *result) noexcept = 0;  /* (empty) */
    virtual TZelResult ZEL_STDCALL GetLeft(TZelVariant *result) noexcept = 0;             /* (0.0) */
    virtual TZelResult ZEL_STDCALL GetTop(TZelVariant *result) noexcept = 0;              /* (0.0) */
    virtual TZelResult ZEL_STDCALL GetTransparent(TZelVariant *result) noexcept = 0;      /* (False) */
    virtual TZelResult ZEL_STDCALL GetTransparentColor(TZelVariant *result) noexcept = 0; /* (16777215) */
    virtual TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SavePicture(const TZelVariant *fileName) noexcept = 0;
    virtual TZelResult ZEL_STDCALL LoadPicture(const TZelVariant *fileName) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SendBackward() noexcept = 0;
    virtual TZelResult ZEL_STDCALL BringForward() noexcept = 0;
    virtual TZelResult ZEL_STDCALL SendToBack() noexcept = 0;
    virtual TZelResult ZEL_STDCALL BringToFront() noexcept = 0;
    virtual TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetLeft(const TZelVariant *left) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSize(const TZelVariant *width, const TZelVariant *height) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTop(const TZelVariant *top) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTransparent(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTransparentColor(const TZelVariant *color) noexcept = 0;
};

/* The document's selection. Target fields of a field operation: the active field alone, else
   every selected field that may be edited; one batch for all of them. The reference field of a
   format getter: the active field, else the first selected field that may be edited. */
struct IZelDocSelection : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{2A434F72-FE93-43F9-BC78-3A0050EFAB9A}");
    virtual TZelResult ZEL_STDCALL GetField(const TZelVariant *index, IZelDocField **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFieldCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetAlign(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFontColor(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFontName(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFontSize(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFontStyle(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetRecordCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetBodyRecordCount(TZelVariant *result) noexcept = 0;
    /* The active field's text, hard line breaks as CR LF (empty without one). */
    virtual TZelResult ZEL_STDCALL GetText(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSketch(const TZelVariant *index, IZelDocSketch **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSketchCount(TZelVariant *result) noexcept = 0;
    /* Clears the pictures of the selected fields and deletes the selected sketches. */
    virtual TZelResult ZEL_STDCALL ClearPicture() noexcept = 0;
    virtual TZelResult ZEL_STDCALL ClearText() noexcept = 0;
    /* Selected sketches deleted, top and bottom fields emptied, body records deleted. */
    virtual TZelResult ZEL_STDCALL Delete() noexcept = 0;
    virtual TZelResult ZEL_STDCALL SendBackward() noexcept = 0;
    virtual TZelResult ZEL_STDCALL BringForward() noexcept = 0;
    virtual TZelResult ZEL_STDCALL SendToBack() noexcept = 0;
    virtual TZelResult ZEL_STDCALL BringToFront() noexcept = 0;
    /* Empty content reads the named file. */
    virtual TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetAlign(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontColor(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontName(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontSize(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetFontStyle(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSketchLeft(const TZelVariant *left) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSketchSize(const TZelVariant *width, const TZelVariant *height) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSketchTop(const TZelVariant *top) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSketchTransparent(const TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSketchTransparentColor(const TZelVariant *color) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetText(const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL LowerCase() noexcept = 0;
    virtual TZelResult ZEL_STDCALL UpperCase() noexcept = 0;
};

/* A field's value-help request ("DOCHELPDATA"): the plug-in adds the values the user may pick
   while typing into the field. Once the popup is gone, AddItem does nothing. */
struct IZelDocHelpData : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{6A9783D0-7610-4527-977E-FDE7F21BAE8A}");
    /* Not reference counted; null once the document is gone. */
    virtual TZelResult ZEL_STDCALL GetDocument(IZelDoc **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetFieldName(TZelVariant *result) noexcept = 0;
    /* Text: what the user typed so far (the popup's filter). */
    virtual TZelResult ZEL_STDCALL GetValue(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetPage(TZelVariant *result) noexcept = 0;
    /* Integer: absolute index of the record, -1 when the part is not 1. */
    virtual TZelResult ZEL_STDCALL GetRecordIndex(TZelVariant *result) noexcept = 0;
    /* Integer: position in the part for parts 0 and 2, absolute index for part 1. */
    virtual TZelResult ZEL_STDCALL GetRecord(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetPart(TZelVariant *result) noexcept = 0;
    /* Integer: position of the last item whose text equals this one, letter case ignored; -1
       when none or for an empty text. */
    virtual TZelResult ZEL_STDCALL IndexOf(const TZelVariant *text, TZelVariant *result) noexcept = 0;
    /* Value is put into the field (the text when the value is empty); text is shown. */
    virtual TZelResult ZEL_STDCALL AddItem(const TZelVariant *value, const TZelVariant *text) noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_DOC_H */
