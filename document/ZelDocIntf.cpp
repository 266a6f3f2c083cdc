/*
 * Puts a TZelDoc behind the IZelDoc interface, so that a plug-in can read and change it through
 * plain calls and variants. One interface object lives in the document as a named child, and it
 * hands out companion objects for pages, parts, records, fields, sketches and the selection. A
 * companion stores a position rather than a pointer to the item and looks the item up again at a
 * call, so a vanished item leads to a default answer or no action. Lend scopes count the running
 * plug-in calls, close the update batches left open, and release work queued until the lending
 * ends.
 */
#include "document/ZelDocIntf.h"

#include "document/ZelDoc.h"
#include "foundation/ZelException.h"
#include "foundation/ZelMath.h"
#include "foundation/ZelResStrings.h"

#include <algorithm>
#include <QFileInfo>
#include <QLocale>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One text for the whole process, not one per document. It is written by ZelDocSetLastError and
// read by GetLastError and ZelDocLastError; reading does not clear it.
QString g_lastError;

// Set as the object name in the constructor and searched for by ZelDocInterface and
// existingInterface. The places must use the same text, or a second interface would be made for a
// document that already has one.
const char *const kInterfaceName = "zelDocInterface";

// Files are read only when they are regular files: a device or a pipe would block the program.
void checkPictureFile(const QString &fileName)
{
    // An empty name passes, since an empty name with empty data is also what ClearPicture sends to
    // the control. A missing file or a directory fails here, because isFile() is false for both.
    if (!fileName.isEmpty() && !QFileInfo(fileName).isFile())
        throw TZelException(rsexinvalidfileformat);
}

// A length in millimetres as sketch pixels of the scale in force.
int toSketchPixels(const TZelDoc &doc, double millimetres)
{
    // Pixel() is the size of one pixel in millimetres: at 0.25, a length of 10 mm gives 40 pixels.
    // The getters of TZelDocSketchIntf multiply by the same value to go back.
    const double pixels = millimetres / doc.ScaleInForce().Pixel();
    // The finite test is needed on its own, because a comparison with NaN is false and would let
    // it through. It also catches a division by zero. The limit of 1e8 keeps the value well inside
    // the range of int before it is rounded.
    if (!std::isfinite(pixels) || std::fabs(pixels) > 1e8)
        throw TZelException(QStringLiteral("Invalid length: %1").arg(millimetres));
    return RoundHalfEven(pixels);
}

// Printing comes with the control's print support; until it is built in, the call fails.
template <typename D>
void printDocument(D &doc, const QString &title)
{
    // The test works because D is a template parameter: a missing Print then makes the condition
    // false instead of stopping the build, and the branch not taken is discarded.
    if constexpr (requires { doc.Print(title); })
        doc.Print(title);
    else
        throw TZelException(QStringLiteral("Printing is not available"));
}

// --- The control's own interface ---

class TZelDocInterface : public QObject, public IZelDoc
{
public:
    // The document becomes the QObject parent, so it owns this object and deletes it with itself.
    // The object name is what later lookups search for.
    explicit TZelDocInterface(TZelDoc *doc) : QObject(doc), m_doc(doc) { setObjectName(QLatin1String(kInterfaceName)); }

    // Lets ZelDocFromInterface get from the interface back to the control.
    TZelDoc *Doc() const { return m_doc; }
    // Raised and lowered by TZelDocLendScope. Scopes may nest, so this is a count and not a flag;
    // above zero it makes ZelDocIsLent true for this document and holds back the work queued for
    // it.
    int Lends = 0; // lend scopes running on this document
    // Ends the batches a plug-in opened with BeginUpdate and did not close. Without this the
    // document would stay in update mode after the plug-in's call.
    void CloseLeftoverBatches()
    {
        while (m_openBatches > 0) {
            // The count goes down before the call, so a batch whose EndUpdate throws is not ended
            // twice. With three open batches and a failure in the second call, one is left in the
            // count.
            --m_openBatches;
            m_doc->EndUpdate();
        }
    }

    // Both identifiers lead to the same IZelDoc pointer. The cast matters because the class also
    // derives from QObject: the void pointer must hold the address of the IZelDoc part, not of the
    // whole object. An unknown identifier sets the output to null.
    TZelResult ZEL_STDCALL QueryInterface(const TZelGUID &iid, void **object) noexcept override
    {
        if (!object)
            return ZEL_E_POINTER;
        *object = (iid == IZelUnknown::IID || iid == IZelDoc::IID) ? static_cast<IZelDoc *>(this) : nullptr;
        return *object ? ZEL_S_OK : ZEL_E_NOINTERFACE;
    }
    // The control lives as long as its owner keeps it.
    uint32_t ZEL_STDCALL AddRef() noexcept override { return 0xFFFFFFFFu; }
    // The fixed value stands for no count at all, so an extra or a missing Release changes
    // nothing. Deletion is left to the parent document.
    uint32_t ZEL_STDCALL Release() noexcept override { return 0xFFFFFFFFu; }

    // The methods are noexcept, so an exception that got past ZelDocGuard would end the program.
    // Work that can throw, conversion of arguments included, therefore belongs inside the guarded
    // lambda.
    TZelResult ZEL_STDCALL AddRecord(const TZelVariant *section, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetBlank(IZelDocBlank **result) noexcept override;
    TZelResult ZEL_STDCALL GetActiveField(IZelDocField **result) noexcept override;
    // Shares positional() with GetFieldText; the last argument alone decides whether the value or
    // the display text is read.
    TZelResult ZEL_STDCALL GetFieldValue(const TZelVariant *page, const TZelVariant *part, const TZelVariant *record,
                                         const TZelVariant *field, TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, positional(page, part, record, field, false)); });
    }
    TZelResult ZEL_STDCALL GetFieldText(const TZelVariant *page, const TZelVariant *part, const TZelVariant *record,
                                        const TZelVariant *field, TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, positional(page, part, record, field, true)); });
    }
    TZelResult ZEL_STDCALL GetRecordFieldValue(const TZelVariant *recordIndex, const TZelVariant *field,
                                               TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelPutText(result, m_doc->GetRecordFieldValue(ZelArgInt(recordIndex), ZelArgText(field)));
        });
    }
    TZelResult ZEL_STDCALL GetRecordFieldText(const TZelVariant *recordIndex, const TZelVariant *field,
                                              TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelPutText(result, m_doc->GetRecordFieldText(ZelArgInt(recordIndex), ZelArgText(field)));
        });
    }
    TZelResult ZEL_STDCALL InsertRecord(const TZelVariant *section, const TZelVariant *index,
                                        TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelCheckedOut(result);
            const QString name = ZelArgText(section);
            // An index past the end is pulled back to the end: with 5 records, 9 becomes 5 and the
            // record is appended. A negative index stays negative, so the call below is skipped
            // and the answer is false.
            const int at = std::min(ZelArgInt(index), int(m_doc->Records().size()));
            ZelPutBool(result, at >= 0 && m_doc->InsertRecord(name, at));
        });
    }
    // This method and GetReadOnly return the byte itself, 1 or 0, so they have no result code
    // through which a failure could be reported.
    uint8_t ZEL_STDCALL IsEditing() noexcept override { return m_doc->IsEditing() ? 1 : 0; }
    uint8_t ZEL_STDCALL GetReadOnly() noexcept override { return m_doc->GetReadOnly() ? 1 : 0; }
    TZelResult ZEL_STDCALL GetRecordIndex(const TZelVariant *page, const TZelVariant *part, const TZelVariant *record,
                                          TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const int p = ZelArgInt(page);
            const int pa = ZelArgInt(part);
            const int r = ZelArgInt(record);
            // A page outside the document answers -1 without asking the control. With 3 pages, the
            // valid page numbers are 0 to 2.
            ZelPutInt(result, p >= 0 && p < m_doc->PageCount() ? m_doc->GetRecordIndex(p, pa, r) : -1);
        });
    }
    TZelResult ZEL_STDCALL GetRecordPosition(int32_t index, int32_t *page, int32_t *part, int32_t *record,
                                             TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            // The four output pointers are checked before the search, so a call refused for one of
            // them has written to none of the others.
            ZelCheckedOut(page);
            ZelCheckedOut(part);
            ZelCheckedOut(record);
            ZelCheckedOut(result);
            int p = 0, pa = 0, r = 0;
            const bool found = m_doc->GetRecordPosition(index, p, pa, r);
            // When the record is not found, page, part and record keep what the caller had in
            // them. The caller must look at the result before using them.
            if (found) {
                *page = p;
                *part = pa;
                *record = r;
            }
            ZelPutBool(result, found);
        });
    }
    TZelResult ZEL_STDCALL GetPages(IZelDocPages **result) noexcept override;
    TZelResult ZEL_STDCALL Print(const TZelVariant *title) noexcept override
    {
        return ZelDocGuard([&] {
            // The choice between printing and failing is made in printDocument when the program is
            // built, not by a test at run time.
            printDocument(*m_doc, ZelArgText(title));
        });
    }
    TZelResult ZEL_STDCALL GetRecs(IZelDocRecs **result) noexcept override;
    TZelResult ZEL_STDCALL GetRecordSection(const TZelVariant *index, TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, m_doc->GetRecordSection(ZelArgInt(index))); });
    }
    TZelResult ZEL_STDCALL GetSelection(IZelDocSelection **result) noexcept override;
    TZelResult ZEL_STDCALL BeginUpdate() noexcept override
    {
        return ZelDocGuard([&] {
            // The batch is counted after BeginUpdate has returned. If it throws, nothing is
            // counted, and no later EndUpdate tries to close a batch that was not opened.
            m_doc->BeginUpdate();
            ++m_openBatches;
        });
    }
    TZelResult ZEL_STDCALL Clear() noexcept override
    {
        return ZelDocGuard([&] { m_doc->Clear(); });
    }
    TZelResult ZEL_STDCALL DeleteRecord(const TZelVariant *index) noexcept override
    {
        return ZelDocGuard([&] {
            // A negative index is ignored without an error; other values go on to the control.
            const int at = ZelArgInt(index);
            if (at >= 0)
                m_doc->DeleteRecord(at);
        });
    }
    TZelResult ZEL_STDCALL DeleteAllRecords() noexcept override
    {
        return ZelDocGuard([&] { m_doc->DeleteAllRecords(); });
    }
    TZelResult ZEL_STDCALL CloseEditor() noexcept override
    {
        return ZelDocGuard([&] { m_doc->CloseEditor(); });
    }
    // Only batches opened here are closed here: a plug-in cannot close the program's own.
    TZelResult ZEL_STDCALL EndUpdate() noexcept override
    {
        return ZelDocGuard([&] {
            // A call with no batch of its own left open does nothing and raises no error.
            if (m_openBatches <= 0)
                return;
            // Lowered first for the same reason as in CloseLeftoverBatches: a batch whose closing
            // fails must not be closed again at the end of the lend scope.
            --m_openBatches;
            m_doc->EndUpdate();
        });
    }
    TZelResult ZEL_STDCALL Redo() noexcept override
    {
        return ZelDocGuard([&] { m_doc->Redo(); });
    }
    TZelResult ZEL_STDCALL SelectAll() noexcept override
    {
        return ZelDocGuard([&] { m_doc->SelectAll(); });
    }
    // Narrower than its name: the call goes to the control's selection of body records.
    TZelResult ZEL_STDCALL SelectAllRecords() noexcept override
    {
        return ZelDocGuard([&] { m_doc->SelectAllBodyRecords(); });
    }
    TZelResult ZEL_STDCALL SetRecordFieldText(const TZelVariant *recordIndex, const TZelVariant *field,
                                              const TZelVariant *text) noexcept override
    {
        return ZelDocGuard([&] {
            // The arguments are converted before the document is touched, so a conversion that
            // throws leaves the record as it was.
            const int index = ZelArgInt(recordIndex);
            const QString name = ZelArgText(field);
            const QString value = ZelArgText(text);
            if (index >= 0)
                m_doc->SetRecordFieldText(index, name, value);
        });
    }
    // The page must exist, the part must be 0 to 2 and the record must not be negative. A call
    // outside these ranges is dropped without an error, for example one for page 3 of a document
    // with 3 pages.
    TZelResult ZEL_STDCALL SetFieldText(const TZelVariant *page, const TZelVariant *part, const TZelVariant *record,
                                        const TZelVariant *field, const TZelVariant *text) noexcept override
    {
        return ZelDocGuard([&] {
            const int p = ZelArgInt(page);
            const int pa = ZelArgInt(part);
            const int r = ZelArgInt(record);
            const QString name = ZelArgText(field);
            const QString value = ZelArgText(text);
            // A page outside the document would otherwise read the record as an absolute index.
            if (p >= 0 && p < m_doc->PageCount() && pa >= 0 && pa <= 2 && r >= 0)
                m_doc->SetFieldText(p, pa, r, name, value);
        });
    }
    TZelResult ZEL_STDCALL Undo() noexcept override
    {
        return ZelDocGuard([&] { m_doc->Undo(); });
    }
    TZelResult ZEL_STDCALL GetLastError(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, g_lastError); });
    }

private:
    // Common path of GetFieldValue and GetFieldText, which name a field by page, part, record and
    // field name. A page outside the document or a negative record gives an empty text, so the
    // caller cannot tell it from an empty field.
    QString positional(const TZelVariant *page, const TZelVariant *part, const TZelVariant *record,
                       const TZelVariant *field, bool separatorAsBreak)
    {
        const int p = ZelArgInt(page);
        const int pa = ZelArgInt(part);
        const int r = ZelArgInt(record);
        const QString name = ZelArgText(field);
        if (p < 0 || p >= m_doc->PageCount() || r < 0)
            return {};
        // True reads the display text, false the plain value, both for the same position.
        return separatorAsBreak ? m_doc->GetFieldDisplayText(p, pa, r, name) : m_doc->GetFieldValue(p, pa, r, name);
    }

    // A plain pointer, unlike the one in the companions, because this object is a child of the
    // document and is deleted with it.
    TZelDoc *m_doc;
    // Batches opened through BeginUpdate of this interface and not yet ended. It does not fall
    // below zero, as both places that lower it test it first. The program's own batches are not in
    // it, which is what keeps a plug-in from ending them.
    int m_openBatches = 0;
};

// --- Companions ---

// Every companion holds the control weakly: once it is gone, nothing is found.
template <typename I>
class TZelDocCompanion : public TZelInterfacedObject<I>
{
protected:
    // A plug-in can hold a companion longer than the document lives. The weak pointer then turns
    // null, so code in the derived classes must test doc() before it uses the document.
    explicit TZelDocCompanion(TZelDoc *doc) : m_doc(doc) {}
    TZelDoc *doc() const { return m_doc.data(); }

    QPointer<TZelDoc> m_doc;
};

// Describes the blank the document is built on. Its section numbers count insertable sections, not
// positions in the blank's own list, and a plug-in must use them with GetSectionCaption and
// GetSectionName alone. Once the document is gone, texts are empty and numbers are 0.
class TZelDocBlankIntf final : public TZelDocCompanion<IZelDocBlank>
{
public:
    explicit TZelDocBlankIntf(TZelDoc *doc) : TZelDocCompanion(doc) {}

    TZelResult ZEL_STDCALL GetCaption(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, doc() ? doc()->Blank().Caption() : QString()); });
    }
    TZelResult ZEL_STDCALL GetID(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, doc() ? doc()->Blank().ID() : QString()); });
    }
    TZelResult ZEL_STDCALL GetHash(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, doc() ? doc()->Blank().Hash() : QString()); });
    }
    TZelResult ZEL_STDCALL GetSectionCaption(const TZelVariant *index, TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            // The index counts insertable sections. Null means there is no such section, and the
            // answer is then an empty caption.
            const TZelSectionItem *section = insertable(ZelArgInt(index));
            ZelPutText(result, section ? section->Caption() : QString());
        });
    }
    TZelResult ZEL_STDCALL GetSectionName(const TZelVariant *index, TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelSectionItem *section = insertable(ZelArgInt(index));
            ZelPutText(result, section ? section->Name() : QString());
        });
    }
    // Uses the same test as insertable(), so the indexes from 0 to the count less one each lead to
    // a section. If the two tests differed, a plug-in looping over the count would get empty
    // names.
    TZelResult ZEL_STDCALL GetSectionCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelCheckedOut(result);
            int count = 0;
            if (doc()) {
                const TZelSections &sections = doc()->Blank().Sections();
                for (int i = 0; i < sections.Count(); ++i)
                    count += isInsertable(sections.Items(i)) ? 1 : 0;
            }
            ZelPutInt(result, count);
        });
    }
    TZelResult ZEL_STDCALL GetVersion(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? doc()->Blank().Version() : 0); });
    }

private:
    // A plug-in sees a section when its mode is a body mode and it is not an extension. Null
    // entries are refused here, so the callers need no test of their own.
    static bool isInsertable(const TZelSectionItem *section)
    {
        return section && IsBodyMode(section->Mode()) && !section->Extension();
    }
    // Turns a plug-in's number into a section by walking the list and counting the insertable
    // ones. With a header, body A, an extension and body B in the list, index 0 gives A, and index
    // 1 skips the extension and gives B from position 3.
    const TZelSectionItem *insertable(int index) const
    {
        if (!doc() || index < 0)
            return nullptr;
        const TZelSections &sections = doc()->Blank().Sections();
        int number = 0;
        for (int i = 0; i < sections.Count(); ++i) {
            const TZelSectionItem *section = sections.Items(i);
            if (!isInsertable(section))
                continue;
            if (number == index)
                return section;
            // Reached for insertable sections alone; the others were skipped above and do not use
            // up a number.
            ++number;
        }
        return nullptr;
    }
};

class TZelDocPagesIntf;
class TZelDocPageIntf;
class TZelDocSecsIntf;
class TZelDocSecIntf;
class TZelDocRecsIntf;
class TZelDocRecIntf;
class TZelDocFieldsIntf;
class TZelDocSketchesIntf;
class TZelDocSelectionIntf;

// Top of a chain that leads from pages to a page, its parts, a part's records, and a record's
// fields and sketches. An object lower in the chain holds the one above it, so a plug-in may drop
// the upper ones and go on using the lower.
class TZelDocPagesIntf final : public TZelDocCompanion<IZelDocPages>
{
public:
    explicit TZelDocPagesIntf(TZelDoc *doc) : TZelDocCompanion(doc) {}
    TZelDoc *Doc() const { return doc(); }

    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? doc()->PageCount() : 0); });
    }
    TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocPage **result) noexcept override;
};

// Stands for a position in the document, not for a certain page. When the layout changes, the same
// object shows the page that is then at m_index.
class TZelDocPageIntf final : public TZelDocCompanion<IZelDocPage>
{
public:
    TZelDocPageIntf(TZelDocPagesIntf *pages, int index) : TZelDocCompanion(pages->Doc()), m_pages(pages), m_index(index)
    {
    }
    TZelDoc *Doc() const { return doc(); }
    // Looked up at each call, because the page pointer may not outlive a new layout. Null when the
    // document is gone.
    TZelVirtualPage *Page() const { return doc() ? doc()->PageAt(m_index) : nullptr; }

    TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, m_index); });
    }
    TZelResult ZEL_STDCALL GetSecs(IZelDocSecs **result) noexcept override;

private:
    // Holds the parent so that it lives as long as this page; the lookup of the page itself goes
    // through doc().
    TZelInterfacePtr<TZelDocPagesIntf> m_pages;
    int m_index;
};

// The three parts of one page, numbered 0 to 2.
class TZelDocSecsIntf final : public TZelDocCompanion<IZelDocSecs>
{
public:
    explicit TZelDocSecsIntf(TZelDocPageIntf *page) : TZelDocCompanion(page->Doc()), m_page(page) {}
    TZelDoc *Doc() const { return doc(); }
    // Asks the page object each time, so a page that has gone is noticed here as null.
    TZelVirtualPage *Page() const { return m_page->Page(); }

    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override
    {
        // The number of parts is fixed, so it is the same for an empty page and even after the
        // document is gone.
        return ZelDocGuard([&] { ZelPutInt(result, 3); });
    }
    TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocSec **result) noexcept override;

private:
    TZelInterfacePtr<TZelDocPageIntf> m_page;
};

// One part of a page. It adds the part number to the page lookup of its parent and serves as the
// source for a record list limited to that part.
class TZelDocSecIntf final : public TZelDocCompanion<IZelDocSec>
{
public:
    // The part comes from TZelDocSecsIntf::GetItem, which lets through 0 to 2. Records() uses it
    // as an array index without a test and relies on this.
    TZelDocSecIntf(TZelDocSecsIntf *secs, int part) : TZelDocCompanion(secs->Doc()), m_secs(secs), m_part(part) {}
    TZelDoc *Doc() const { return doc(); }
    // The records of this part of the page; null when the page is gone.
    const QList<TZelVirtualRecord *> *Records() const
    {
        // The chain below this call tests the document, so a null page covers both a lost document
        // and a lost page.
        TZelVirtualPage *page = m_secs->Page();
        return page ? &page->Parts[m_part] : nullptr;
    }

    TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, m_part); });
    }
    TZelResult ZEL_STDCALL GetRecs(IZelDocRecs **result) noexcept override;

private:
    TZelInterfacePtr<TZelDocSecsIntf> m_secs;
    int m_part;
};

// A list of records in one of two forms. With m_sec null it covers the whole document and may add,
// insert and delete; with a part set it covers the records of that part and is for reading, and
// requests to change it are ignored.
class TZelDocRecsIntf final : public TZelDocCompanion<IZelDocRecs>
{
public:
    TZelDocRecsIntf(TZelDoc *doc, TZelDocSecIntf *sec) : TZelDocCompanion(doc), m_sec(sec) {}
    TZelDoc *Doc() const { return doc(); }
    // value() gives null for an index outside the list, where at() or [] would not tolerate it.
    // Objects that outlive their record depend on this.
    TZelVirtualRecord *Record(int index) const
    {
        const QList<TZelVirtualRecord *> *list = records();
        return list ? list->value(index) : nullptr;
    }

    TZelResult ZEL_STDCALL Add(const TZelVariant *section, IZelDocRec **result) noexcept override;
    TZelResult ZEL_STDCALL Insert(const TZelVariant *section, const TZelVariant *index,
                                  IZelDocRec **result) noexcept override;
    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, count()); });
    }
    TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocRec **result) noexcept override;
    TZelResult ZEL_STDCALL Delete(const TZelVariant *index) noexcept override
    {
        return ZelDocGuard([&] {
            const int at = ZelArgInt(index);
            // Refused for the list of a part, because DeleteRecord takes an index over the whole
            // document. Index 0 in a part of the second page would otherwise delete the first
            // record of the document.
            if (!m_sec && doc() && at >= 0)
                doc()->DeleteRecord(at);
        });
    }

private:
    // Chooses between the two forms of the list. The pointer leads into the document's own list,
    // so it is fetched again for each use and must not be kept across a change.
    const QList<TZelVirtualRecord *> *records() const
    {
        if (!doc())
            return nullptr;
        return m_sec ? m_sec->Records() : &doc()->Records();
    }
    // Returns 0 when the document or the page is gone, which makes GetItem refuse every index.
    int count() const
    {
        const QList<TZelVirtualRecord *> *list = records();
        return list ? int(list->size()) : 0;
    }

    // Null means the list of the whole document; this is the switch that the methods above test.
    TZelInterfacePtr<TZelDocSecIntf> m_sec;
};

// A position in a record list. If a plug-in holds the object for index 4 and one record before it
// is removed, the object then shows the record that was at index 5.
class TZelDocRecIntf final : public TZelDocCompanion<IZelDocRec>
{
public:
    TZelDocRecIntf(TZelDocRecsIntf *recs, int index) : TZelDocCompanion(recs->Doc()), m_recs(recs), m_index(index) {}
    TZelDoc *Doc() const { return doc(); }
    // Null when the list has become shorter than the index or the document is gone, so callers
    // must test it.
    TZelVirtualRecord *Record() const { return m_recs->Record(m_index); }

    TZelResult ZEL_STDCALL GetFields(IZelDocFields **result) noexcept override;
    TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, m_index); });
    }
    TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualRecord *record = Record();
            ZelPutText(result, record ? record->Section->Name() : QString());
        });
    }
    TZelResult ZEL_STDCALL GetSketches(IZelDocSketches **result) noexcept override;

private:
    TZelInterfacePtr<TZelDocRecsIntf> m_recs;
    int m_index;
};

// The fields of one record. Counting uses the section's field definitions, while access by index
// or name goes to the field list of the head record.
class TZelDocFieldsIntf final : public TZelDocCompanion<IZelDocFields>
{
public:
    explicit TZelDocFieldsIntf(TZelDocRecIntf *rec) : TZelDocCompanion(rec->Doc()), m_rec(rec) {}
    TZelDoc *Doc() const { return doc(); }
    // Fields are those of the record heading the continuation group.
    TZelVirtualField *Field(int index) const
    {
        // A record may be a continuation, so the head is found first and the index is applied to
        // its fields. An index outside the list gives null.
        TZelVirtualRecord *head = TZelDocCore::HeadRecord(m_rec->Record());
        return head ? head->Fields.value(index) : nullptr;
    }

    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualRecord *record = m_rec->Record();
            ZelPutInt(result, record ? record->Section->Fields().Count() : 0);
        });
    }
    TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocField **result) noexcept override;
    TZelResult ZEL_STDCALL GetItemByName(const TZelVariant *name, IZelDocField **result) noexcept override;

private:
    TZelInterfacePtr<TZelDocRecIntf> m_rec;
};

// Works on what is selected at the moment of the call. The field and sketch objects made from it
// store an index into the selection, so they follow it when the user or the program selects
// something else.
class TZelDocSelectionIntf final : public TZelDocCompanion<IZelDocSelection>
{
public:
    explicit TZelDocSelectionIntf(TZelDoc *doc) : TZelDocCompanion(doc) {}
    TZelDoc *Doc() const { return doc(); }
    // The selected field may belong to a continuation, so HeadField is applied to it before it is
    // handed out.
    TZelVirtualField *Field(int index) const
    {
        return doc() ? TZelDocCore::HeadField(doc()->SelectedFields.value(index)) : nullptr;
    }
    TZelVirtualSketch *Sketch(int index) const { return doc() ? doc()->SelectedSketches.value(index) : nullptr; }

    TZelResult ZEL_STDCALL GetField(const TZelVariant *index, IZelDocField **result) noexcept override;
    TZelResult ZEL_STDCALL GetFieldCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? int(doc()->SelectedFields.size()) : 0); });
    }
    TZelResult ZEL_STDCALL GetAlign(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? int(doc()->GetAlign()) : 0); });
    }
    // For the alignment, layout, colour, font size and font style getters, 0 is also the answer
    // when the document is gone, so it does not prove that a selection exists.
    TZelResult ZEL_STDCALL GetFontColor(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? doc()->GetFontColor() : 0); });
    }
    TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? int(doc()->GetLayout()) : 0); });
    }
    TZelResult ZEL_STDCALL GetFontName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutText(result, doc() ? doc()->GetFontName() : QString()); });
    }
    TZelResult ZEL_STDCALL GetFontSize(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? doc()->GetFontSize() : 0); });
    }
    TZelResult ZEL_STDCALL GetFontStyle(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? doc()->GetFontStyle() : 0); });
    }
    TZelResult ZEL_STDCALL GetRecordCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? int(doc()->SelectedRecords.size()) : 0); });
    }
    TZelResult ZEL_STDCALL GetBodyRecordCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelCheckedOut(result);
            int count = 0;
            // as_const keeps the loop from detaching the shared Qt list, which could copy it just
            // for reading. The result is at most the value of GetRecordCount, as both go through
            // the same list.
            if (doc())
                for (const TZelVirtualRecord *record : std::as_const(doc()->SelectedRecords))
                    count += TZelDocCore::IsBodyRecord(record) ? 1 : 0;
            ZelPutInt(result, count);
        });
    }
    TZelResult ZEL_STDCALL GetText(TZelVariant *result) noexcept override
    {
        // Returns the text of the active field, not a text put together from the selected fields.
        return ZelDocGuard([&] { ZelPutText(result, doc() ? doc()->GetActiveFieldText() : QString()); });
    }
    TZelResult ZEL_STDCALL GetSketch(const TZelVariant *index, IZelDocSketch **result) noexcept override;
    TZelResult ZEL_STDCALL GetSketchCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, doc() ? int(doc()->SelectedSketches.size()) : 0); });
    }
    TZelResult ZEL_STDCALL ClearPicture() noexcept override
    {
        // An empty name together with empty data takes the place of the picture; there is no
        // separate call for clearing.
        return run([](TZelDoc &d) { d.SetSelectionPicture(QString(), QByteArray()); });
    }
    TZelResult ZEL_STDCALL ClearText() noexcept override
    {
        return run([](TZelDoc &d) { d.SetSelectionText(QString()); });
    }
    TZelResult ZEL_STDCALL Delete() noexcept override
    {
        return run([](TZelDoc &d) { d.DeleteSelected(); });
    }
    TZelResult ZEL_STDCALL SendBackward() noexcept override
    {
        return run([](TZelDoc &d) { d.SendSelectionBackward(); });
    }
    TZelResult ZEL_STDCALL BringForward() noexcept override
    {
        return run([](TZelDoc &d) { d.BringSelectionForward(); });
    }
    TZelResult ZEL_STDCALL SendToBack() noexcept override
    {
        return run([](TZelDoc &d) { d.SendSelectionToBack(); });
    }
    TZelResult ZEL_STDCALL BringToFront() noexcept override
    {
        return run([](TZelDoc &d) { d.BringSelectionToFront(); });
    }
    TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            const QByteArray bytes = ZelArgBytes(content);
            if (!doc())
                return;
            // Data given by the plug-in takes precedence, and the name is then not checked as a
            // file. Without data the name must lead to a regular file, or the call fails before
            // the selection is touched.
            if (bytes.isEmpty())
                checkPictureFile(name);
            doc()->SetSelectionPicture(name, bytes);
        });
    }
    TZelResult ZEL_STDCALL SetAlign(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            // The number is turned into an enumeration by a cast, which checks nothing. Values
            // outside 0 to 2 are therefore ignored here, without an error.
            if (doc() && v >= 0 && v <= 2)
                doc()->SetSelectionAlign(TZelAlignment(v));
        });
    }
    TZelResult ZEL_STDCALL SetFontColor(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            if (doc())
                doc()->SetSelectionFontColor(v);
        });
    }
    TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            // The same range as for the alignment, and needed for the same cast.
            if (doc() && v >= 0 && v <= 2)
                doc()->SetSelectionLayout(TZelLayout(v));
        });
    }
    TZelResult ZEL_STDCALL SetFontName(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const QString v = ZelArgText(value);
            if (doc())
                doc()->SetSelectionFontName(v);
        });
    }
    TZelResult ZEL_STDCALL SetFontSize(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            if (doc())
                doc()->SetSelectionFontSize(v);
        });
    }
    TZelResult ZEL_STDCALL SetFontStyle(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            // Keeps the four lowest bits and drops the rest, so the flags cannot hold an unknown
            // bit: 21 is 16 + 4 + 1 and becomes 5.
            if (doc())
                doc()->SetSelectionFontStyle(TZelFontStyles::fromInt(v & 15));
        });
    }
    TZelResult ZEL_STDCALL SetSketchLeft(const TZelVariant *left) noexcept override
    {
        return ZelDocGuard([&] {
            const double v = ZelArgDouble(left);
            if (doc()) {
                // Called for its check and not for its result: it throws on a length that cannot
                // be expressed in pixels. The control is then given the millimetres and not the
                // pixels.
                toSketchPixels(*doc(), v);
                doc()->SetSelectionSketchLeft(v);
            }
        });
    }
    TZelResult ZEL_STDCALL SetSketchSize(const TZelVariant *width, const TZelVariant *height) noexcept override
    {
        return ZelDocGuard([&] {
            const double w = ZelArgDouble(width);
            const double h = ZelArgDouble(height);
            if (doc()) {
                // Both lengths are checked before the size is set, so a bad height cannot leave
                // the sketches with a new width.
                toSketchPixels(*doc(), w);
                toSketchPixels(*doc(), h);
                doc()->SetSelectionSketchSize(w, h);
            }
        });
    }
    TZelResult ZEL_STDCALL SetSketchTop(const TZelVariant *top) noexcept override
    {
        return ZelDocGuard([&] {
            const double v = ZelArgDouble(top);
            if (doc()) {
                toSketchPixels(*doc(), v);
                doc()->SetSelectionSketchTop(v);
            }
        });
    }
    TZelResult ZEL_STDCALL SetSketchTransparent(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const bool v = ZelArgBool(value);
            // With no sketch selected the control is not called at all.
            if (doc() && !doc()->SelectedSketches.isEmpty())
                doc()->SetSelectionSketchTransparent(v);
        });
    }
    TZelResult ZEL_STDCALL SetSketchTransparentColor(const TZelVariant *color) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(color);
            if (doc() && !doc()->SelectedSketches.isEmpty())
                doc()->SetSelectionSketchTransparentColor(v);
        });
    }
    TZelResult ZEL_STDCALL SetText(const TZelVariant *text) noexcept override
    {
        return ZelDocGuard([&] {
            const QString v = ZelArgText(text);
            if (doc())
                doc()->SetSelectionText(v);
        });
    }
    TZelResult ZEL_STDCALL LowerCase() noexcept override
    {
        return run([](TZelDoc &d) { d.LowerCaseSelection(); });
    }
    TZelResult ZEL_STDCALL UpperCase() noexcept override
    {
        return run([](TZelDoc &d) { d.UpperCaseSelection(); });
    }

private:
    // Common path for the selection commands that take no arguments. The document is tested here
    // once, so the lambdas passed in can use the reference directly.
    template <typename F>
    TZelResult run(F &&apply) noexcept
    {
        return ZelDocGuard([&] {
            if (doc())
                apply(*doc());
        });
    }
};

// One field: the active one, one of a record's, or one of the selection's.
class TZelDocFieldIntf final : public TZelDocCompanion<IZelDocField>
{
public:
    // With no parent set, field() reads the document's active field at each call. The object
    // therefore follows the active field when it moves, and GetIndex answers 0.
    explicit TZelDocFieldIntf(TZelDoc *doc) : TZelDocCompanion(doc), m_index(0) {}
    // For a field found through a record; the index is its place in the head record's list.
    TZelDocFieldIntf(TZelDocFieldsIntf *fields, int index) : TZelDocCompanion(fields->Doc()), m_fields(fields), m_index(index)
    {
    }
    // For a field found through the selection; the index is its place among the selected fields.
    TZelDocFieldIntf(TZelDocSelectionIntf *selection, int index)
        : TZelDocCompanion(selection->Doc()), m_index(index), m_selection(selection)
    {
    }

    TZelResult ZEL_STDCALL GetPictureData(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            // The picture belongs to the head field, so a continuation reports the picture of its
            // head instead of none.
            const TZelVirtualField *head = TZelDocCore::HeadField(field());
            ZelPutBytes(result, head && head->Picture ? head->Picture->Data : QByteArray());
        });
    }
    TZelResult ZEL_STDCALL GetPictureFileName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *head = TZelDocCore::HeadField(field());
            ZelPutText(result, head && head->Picture ? head->Picture->FileName : QString());
        });
    }
    TZelResult ZEL_STDCALL GetEditable(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *f = field();
            ZelPutBool(result, f && f->BlankField->Editable());
        });
    }
    TZelResult ZEL_STDCALL GetAlign(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            // A field that is not null proves that the document exists, since field() returns null
            // without it. The getters and setters of this class rely on this when they use doc()
            // with no further test.
            TZelVirtualField *f = field();
            ZelPutInt(result, f ? int(doc()->GetFieldAlign(f)) : 0);
        });
    }
    TZelResult ZEL_STDCALL GetFontColor(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutInt(result, f ? doc()->GetFieldFontColor(f) : 0);
        });
    }
    TZelResult ZEL_STDCALL GetLayout(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutInt(result, f ? int(doc()->GetFieldLayout(f)) : 0);
        });
    }
    TZelResult ZEL_STDCALL GetFontName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutText(result, f ? doc()->GetFieldFontName(f) : QString());
        });
    }
    TZelResult ZEL_STDCALL GetFontSize(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutInt(result, f ? doc()->GetFieldFontSize(f) : 0);
        });
    }
    TZelResult ZEL_STDCALL GetFontStyle(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutInt(result, f ? doc()->GetFieldFontStyle(f) : 0);
        });
    }
    // Does nothing and reports success; the result variant is left as the caller passed it.
    TZelResult ZEL_STDCALL Reserved(TZelVariant *) noexcept override { return ZEL_S_OK; }
    TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *f = field();
            ZelPutText(result, f ? f->Record->Section->Name() : QString());
        });
    }
    TZelResult ZEL_STDCALL GetSectionPart(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            ZelCheckedOut(result);
            const TZelVirtualField *f = field();
            if (!f) {
                // -1 means that there is no field, which keeps it apart from the parts 0 to 2.
                ZelPutInt(result, -1);
                return;
            }
            // The part is derived from the mode of the field's section. A mode that does not lead
            // to 0, 1 or 2 is reported as an error instead of being passed on as a number the
            // plug-in does not know.
            const int part = TZelSections::ModeToPart(f->Record->Section->Mode());
            if (part < 0 || part > 2)
                throw TZelException(QStringLiteral("Unknown mode!"));
            ZelPutInt(result, part);
        });
    }
    TZelResult ZEL_STDCALL GetSeparator(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *f = field();
            // The separator is stored as a character code and returned as a text of one character:
            // 59 gives a semicolon. The cast keeps 16 bits, one UTF-16 unit. Without a field the
            // text is empty.
            ZelPutText(result, f ? QString(QChar(char16_t(f->BlankField->TextSeparator()))) : QString());
        });
    }
    TZelResult ZEL_STDCALL GetText(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            TZelVirtualField *f = field();
            ZelPutText(result, f ? doc()->GetFieldText(f, false) : QString());
        });
    }
    TZelResult ZEL_STDCALL GetVisible(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *f = field();
            ZelPutBool(result, f && f->BlankField->Visible());
        });
    }
    TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, m_index); });
    }
    TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualField *f = field();
            ZelPutText(result, f ? f->BlankField->Name() : QString());
        });
    }
    TZelResult ZEL_STDCALL SavePicture(const TZelVariant *fileName) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            // Saving goes through editable() as well, so a field whose right is refused is not
            // written to a file, and no error tells the caller.
            if (TZelVirtualField *f = editable())
                doc()->SaveFieldPicture(f, name);
        });
    }
    TZelResult ZEL_STDCALL LoadPicture(const TZelVariant *fileName) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            if (TZelVirtualField *f = editable()) {
                // Checked after the right to the field, so a wrong file name is not reported for a
                // field that may not be changed. The empty data passed below makes the file the
                // source of the picture.
                checkPictureFile(name);
                doc()->SetFieldPicture(f, name, QByteArray());
            }
        });
    }
    TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            const QByteArray bytes = ZelArgBytes(content);
            if (TZelVirtualField *f = editable()) {
                // As for the selection, data that is present makes the name a mere label, and the
                // file test is needed when there is none.
                if (bytes.isEmpty())
                    checkPictureFile(name);
                doc()->SetFieldPicture(f, name, bytes);
            }
        });
    }
    TZelResult ZEL_STDCALL SetAlign(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            // The right is checked first and the range second; failing either one leaves the field
            // unchanged without an error.
            if (TZelVirtualField *f = editable(); f && v >= 0 && v <= 2)
                doc()->SetFieldAlign(f, TZelAlignment(v));
        });
    }
    TZelResult ZEL_STDCALL SetFontColor(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            if (TZelVirtualField *f = editable())
                doc()->SetFieldFontColor(f, v);
        });
    }
    TZelResult ZEL_STDCALL SetLayout(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            if (TZelVirtualField *f = editable(); f && v >= 0 && v <= 2)
                doc()->SetFieldLayout(f, TZelLayout(v));
        });
    }
    TZelResult ZEL_STDCALL SetFontName(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const QString v = ZelArgText(value);
            if (TZelVirtualField *f = editable())
                doc()->SetFieldFontName(f, v);
        });
    }
    TZelResult ZEL_STDCALL SetFontSize(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            if (TZelVirtualField *f = editable())
                doc()->SetFieldFontSize(f, v);
        });
    }
    TZelResult ZEL_STDCALL SetFontStyle(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(value);
            // The same four bits are kept as for the selection, so both ways of setting the style
            // accept the same values.
            if (TZelVirtualField *f = editable())
                doc()->SetFieldFontStyle(f, TZelFontStyles::fromInt(v & 15));
        });
    }
    TZelResult ZEL_STDCALL SetText(const TZelVariant *text) noexcept override
    {
        return ZelDocGuard([&] {
            const QString v = ZelArgText(text);
            if (TZelVirtualField *f = editable())
                doc()->ReflowField(f, v);
        });
    }
    TZelResult ZEL_STDCALL LowerCase() noexcept override
    {
        return ZelDocGuard([&] {
            if (TZelVirtualField *f = editable())
                doc()->LowerCaseField(f);
        });
    }
    TZelResult ZEL_STDCALL UpperCase() noexcept override
    {
        return ZelDocGuard([&] {
            if (TZelVirtualField *f = editable())
                doc()->UpperCaseField(f);
        });
    }

private:
    // Finds the field anew for each call: from the record if there is one, else from the
    // selection, else the active field. The pointer is for use within one call and must not be
    // stored.
    TZelVirtualField *field() const
    {
        if (!doc())
            return nullptr;
        if (m_fields)
            return m_fields->Field(m_index);
        if (m_selection)
            return m_selection->Field(m_index);
        return doc()->ActiveField;
    }
    // Gate for the methods that change or save the field. Null covers a missing field and a
    // refused right alike, so such a call does nothing and still counts as done.
    TZelVirtualField *editable() const
    {
        TZelVirtualField *f = field();
        return f && doc()->CheckFieldRight(f, false) ? f : nullptr;
    }

    // At most one of m_fields and m_selection is set, depending on the constructor. With neither,
    // the object stands for the active field.
    TZelInterfacePtr<TZelDocFieldsIntf> m_fields;
    int m_index;
    TZelInterfacePtr<TZelDocSelectionIntf> m_selection;
};

// The sketches of one record. Unlike fields, they are taken from the record itself and not from
// the head of its continuation group.
class TZelDocSketchesIntf final : public TZelDocCompanion<IZelDocSketches>
{
public:
    explicit TZelDocSketchesIntf(TZelDocRecIntf *rec) : TZelDocCompanion(rec->Doc()), m_rec(rec) {}
    TZelDoc *Doc() const { return doc(); }
    // Null when the document, the record or the sketch is missing, so one test by the caller
    // covers the three cases.
    TZelVirtualSketch *Sketch(int index) const
    {
        const TZelVirtualRecord *record = doc() ? m_rec->Record() : nullptr;
        return record ? record->Sketches.value(index) : nullptr;
    }

    TZelResult ZEL_STDCALL AddData(const TZelVariant *fileName, const TZelVariant *content,
                                   IZelDocSketch **result) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            const QByteArray bytes = ZelArgBytes(content);
            add(name, bytes, result);
        });
    }
    TZelResult ZEL_STDCALL Add(const TZelVariant *fileName, IZelDocSketch **result) noexcept override
    {
        // Empty data tells add() to take the picture from the named file.
        return ZelDocGuard([&] { add(ZelArgText(fileName), QByteArray(), result); });
    }
    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualRecord *record = doc() ? m_rec->Record() : nullptr;
            ZelPutInt(result, record ? int(record->Sketches.size()) : 0);
        });
    }
    TZelResult ZEL_STDCALL GetItem(const TZelVariant *index, IZelDocSketch **result) noexcept override;
    TZelResult ZEL_STDCALL Delete(const TZelVariant *index) noexcept override
    {
        return ZelDocGuard([&] {
            // A sketch that was found proves that the document exists, so the batch below can be
            // opened without another test.
            TZelVirtualSketch *sketch = Sketch(ZelArgInt(index));
            if (!sketch)
                return;
            TZelDocUpdateScope batch(*doc());
            doc()->DeleteSketch(sketch);
        });
    }

private:
    void add(const QString &name, const QByteArray &content, IZelDocSketch **result);

    TZelInterfacePtr<TZelDocRecIntf> m_rec;
};

// One sketch, found by its index either in a record or in the selection. Positions and sizes cross
// the interface in millimetres, while the document stores whole pixels.
class TZelDocSketchIntf final : public TZelDocCompanion<IZelDocSketch>
{
public:
    TZelDocSketchIntf(TZelDocSketchesIntf *sketches, int index)
        : TZelDocCompanion(sketches->Doc()), m_sketches(sketches), m_index(index)
    {
    }
    TZelDocSketchIntf(TZelDocSelectionIntf *selection, int index)
        : TZelDocCompanion(selection->Doc()), m_selection(selection), m_index(index)
    {
    }

    TZelResult ZEL_STDCALL GetPictureData(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            ZelPutBytes(result, s && s->Picture ? s->Picture->Data : QByteArray());
        });
    }
    TZelResult ZEL_STDCALL GetPictureFileName(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            ZelPutText(result, s && s->Picture ? s->Picture->FileName : QString());
        });
    }
    TZelResult ZEL_STDCALL GetLeft(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            // Converts back from pixels, so the value may differ a little from what was set. At
            // 0.25 mm per pixel, 10.1 mm is 40.4 pixels, is stored as 40, and is read as 10 mm.
            ZelPutDouble(result, s ? s->Left * doc()->ScaleInForce().Pixel() : 0.0);
        });
    }
    TZelResult ZEL_STDCALL GetTop(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            ZelPutDouble(result, s ? s->Top * doc()->ScaleInForce().Pixel() : 0.0);
        });
    }
    TZelResult ZEL_STDCALL GetTransparent(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            ZelPutBool(result, s && s->Transparent);
        });
    }
    TZelResult ZEL_STDCALL GetTransparentColor(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] {
            const TZelVirtualSketch *s = sketch();
            // A missing sketch answers 0xFFFFFF here and not 0 as the other numeric getters do.
            ZelPutInt(result, s ? s->TransparentColor : 0xFFFFFF);
        });
    }
    TZelResult ZEL_STDCALL GetIndex(TZelVariant *result) noexcept override
    {
        return ZelDocGuard([&] { ZelPutInt(result, m_index); });
    }
    TZelResult ZEL_STDCALL SavePicture(const TZelVariant *fileName) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            if (TZelVirtualSketch *s = sketch())
                doc()->SaveSketchPicture(s, name);
        });
    }
    TZelResult ZEL_STDCALL LoadPicture(const TZelVariant *fileName) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            if (TZelVirtualSketch *s = sketch()) {
                // The file is checked before the picture is replaced, so a wrong name leaves the
                // old picture in place.
                checkPictureFile(name);
                doc()->ReplaceSketchPicture(s, name, QByteArray());
            }
        });
    }
    TZelResult ZEL_STDCALL SendBackward() noexcept override
    {
        return order([](TZelDoc &d, TZelVirtualSketch *s) { d.SendSketchBackward(s); });
    }
    TZelResult ZEL_STDCALL BringForward() noexcept override
    {
        return order([](TZelDoc &d, TZelVirtualSketch *s) { d.BringSketchForward(s); });
    }
    TZelResult ZEL_STDCALL SendToBack() noexcept override
    {
        return order([](TZelDoc &d, TZelVirtualSketch *s) { d.SendSketchToBack(s); });
    }
    TZelResult ZEL_STDCALL BringToFront() noexcept override
    {
        return order([](TZelDoc &d, TZelVirtualSketch *s) { d.BringSketchToFront(s); });
    }
    TZelResult ZEL_STDCALL LoadPictureData(const TZelVariant *fileName, const TZelVariant *content) noexcept override
    {
        return ZelDocGuard([&] {
            const QString name = ZelArgText(fileName);
            const QByteArray bytes = ZelArgBytes(content);
            if (TZelVirtualSketch *s = sketch()) {
                // Data that is present is used as it is; without it the name has to be a regular
                // file.
                if (bytes.isEmpty())
                    checkPictureFile(name);
                doc()->ReplaceSketchPicture(s, name, bytes);
            }
        });
    }
    TZelResult ZEL_STDCALL SetLeft(const TZelVariant *left) noexcept override
    {
        return ZelDocGuard([&] {
            const double v = ZelArgDouble(left);
            // SetSketchRect takes left, height, width and top, with the height before the width.
            // Values that do not change are passed back in pixels, which avoids rounding them
            // again. A length out of range throws before the sketch is altered.
            if (TZelVirtualSketch *s = sketch())
                doc()->SetSketchRect(s, toSketchPixels(*doc(), v), s->Height, s->Width, s->Top);
        });
    }
    TZelResult ZEL_STDCALL SetSize(const TZelVariant *width, const TZelVariant *height) noexcept override
    {
        return ZelDocGuard([&] {
            const double w = ZelArgDouble(width);
            const double h = ZelArgDouble(height);
            // The plug-in gives width before height, while the control expects them the other way
            // round, so h comes first here.
            if (TZelVirtualSketch *s = sketch())
                doc()->SetSketchRect(s, s->Left, toSketchPixels(*doc(), h), toSketchPixels(*doc(), w), s->Top);
        });
    }
    TZelResult ZEL_STDCALL SetTop(const TZelVariant *top) noexcept override
    {
        return ZelDocGuard([&] {
            const double v = ZelArgDouble(top);
            if (TZelVirtualSketch *s = sketch())
                doc()->SetSketchRect(s, s->Left, s->Height, s->Width, toSketchPixels(*doc(), v));
        });
    }
    TZelResult ZEL_STDCALL SetTransparent(const TZelVariant *value) noexcept override
    {
        return ZelDocGuard([&] {
            const bool v = ZelArgBool(value);
            if (TZelVirtualSketch *s = sketch())
                doc()->SetSketchTransparent(s, v);
        });
    }
    TZelResult ZEL_STDCALL SetTransparentColor(const TZelVariant *color) noexcept override
    {
        return ZelDocGuard([&] {
            const int v = ZelArgInt(color);
            if (TZelVirtualSketch *s = sketch())
                doc()->SetSketchTransparentColor(s, v);
        });
    }

private:
    // One of the two parents is set by either constructor, so when m_sketches is null, m_selection
    // can be used without a test. The index may have lost its sketch since, and the result is then
    // null.
    TZelVirtualSketch *sketch() const
    {
        if (!doc())
            return nullptr;
        return m_sketches ? m_sketches->Sketch(m_index) : m_selection->Sketch(m_index);
    }
    // Common path of the four stacking commands: it finds the sketch once and does nothing when it
    // is gone, so the lambdas get a valid document and sketch.
    template <typename F>
    TZelResult order(F &&move) noexcept
    {
        return ZelDocGuard([&] {
            if (TZelVirtualSketch *s = sketch())
                move(*doc(), s);
        });
    }

    TZelInterfacePtr<TZelDocSketchesIntf> m_sketches;
    TZelInterfacePtr<TZelDocSelectionIntf> m_selection;
    int m_index;
};

// --- Methods that make companions ---

TZelResult ZEL_STDCALL TZelDocInterface::AddRecord(const TZelVariant *section, TZelVariant *result) noexcept
{
    return ZelDocGuard([&] {
        // The output is checked before the record is added, so a call refused for its pointer does
        // not leave a new record behind.
        ZelCheckedOut(result);
        ZelPutBool(result, m_doc->AddRecord(ZelArgText(section)));
    });
}

TZelResult ZEL_STDCALL TZelDocInterface::GetBlank(IZelDocBlank **result) noexcept
{
    return ZelDocGuard([&] { ZelPutInterface<IZelDocBlank>(ZelCheckedOut(result), new TZelDocBlankIntf(m_doc)); });
}

TZelResult ZEL_STDCALL TZelDocInterface::GetActiveField(IZelDocField **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        // Without an active field the plug-in gets null. The test holds for this moment alone; the
        // object looks for the active field again whenever it is used.
        ZelPutInterface<IZelDocField>(result, m_doc->ActiveField ? new TZelDocFieldIntf(m_doc) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocInterface::GetPages(IZelDocPages **result) noexcept
{
    return ZelDocGuard([&] { ZelPutInterface<IZelDocPages>(ZelCheckedOut(result), new TZelDocPagesIntf(m_doc)); });
}

TZelResult ZEL_STDCALL TZelDocInterface::GetRecs(IZelDocRecs **result) noexcept
{
    // The null part makes this the list of the whole document, the form that can add, insert and
    // delete records.
    return ZelDocGuard([&] { ZelPutInterface<IZelDocRecs>(ZelCheckedOut(result), new TZelDocRecsIntf(m_doc, nullptr)); });
}

TZelResult ZEL_STDCALL TZelDocInterface::GetSelection(IZelDocSelection **result) noexcept
{
    return ZelDocGuard([&] { ZelPutInterface<IZelDocSelection>(ZelCheckedOut(result), new TZelDocSelectionIntf(m_doc)); });
}

TZelResult ZEL_STDCALL TZelDocPagesIntf::GetItem(const TZelVariant *index, IZelDocPage **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        // Indexes start at 0. Outside the range the output is null and no error is raised, as in
        // the other GetItem methods that test their index.
        const bool exists = doc() && i >= 0 && i < doc()->PageCount();
        ZelPutInterface<IZelDocPage>(result, exists ? new TZelDocPageIntf(this, i) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocPageIntf::GetSecs(IZelDocSecs **result) noexcept
{
    return ZelDocGuard([&] { ZelPutInterface<IZelDocSecs>(ZelCheckedOut(result), new TZelDocSecsIntf(this)); });
}

TZelResult ZEL_STDCALL TZelDocSecsIntf::GetItem(const TZelVariant *index, IZelDocSec **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        // Does not ask whether the page still exists, because the part numbers are fixed; a lost
        // page shows up later as an empty record list.
        ZelPutInterface<IZelDocSec>(result, i >= 0 && i <= 2 ? new TZelDocSecIntf(this, i) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocSecIntf::GetRecs(IZelDocRecs **result) noexcept
{
    // Passing this part limits the list to its records and makes it read-only for the plug-in.
    return ZelDocGuard([&] { ZelPutInterface<IZelDocRecs>(ZelCheckedOut(result), new TZelDocRecsIntf(doc(), this)); });
}

TZelResult ZEL_STDCALL TZelDocRecsIntf::Add(const TZelVariant *section, IZelDocRec **result) noexcept
{
    return ZelDocGuard([&] {
        // The output is set to null first, so the early return below hands back a defined value
        // and not what the caller had in it.
        ZelCheckedOut(result);
        *result = nullptr;
        const QString name = ZelArgText(section);
        // The order matters: a list that belongs to a part is refused before AddRecord could
        // change the document.
        if (m_sec || !doc() || !doc()->AddRecord(name))
            return;
        // The new record is taken to be the last one: with 5 records before and 6 after, the
        // object gets index 5.
        ZelPutInterface<IZelDocRec>(result, new TZelDocRecIntf(this, count() - 1));
    });
}

TZelResult ZEL_STDCALL TZelDocRecsIntf::Insert(const TZelVariant *section, const TZelVariant *index,
                                               IZelDocRec **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        *result = nullptr;
        const QString name = ZelArgText(section);
        // Past the end means the end; the core itself refuses an index beyond its records.
        const int at = doc() ? std::min(ZelArgInt(index), int(doc()->Records().size())) : -1;
        // The -1 set above for a missing document and a negative index from the plug-in both end
        // here. The output stays null and nothing is inserted.
        if (m_sec || !doc() || at < 0 || !doc()->InsertRecord(name, at))
            return;
        // Index 9 in a list of 5 becomes 5, and with 6 records afterwards the object stands for
        // index 5. The second bound keeps the index inside the list should it be shorter than
        // expected.
        ZelPutInterface<IZelDocRec>(result, new TZelDocRecIntf(this, std::min(at, count() - 1)));
    });
}

TZelResult ZEL_STDCALL TZelDocRecsIntf::GetItem(const TZelVariant *index, IZelDocRec **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        // count() is 0 when the document or the page is gone, so no object is made for a lost
        // list.
        ZelPutInterface<IZelDocRec>(result, i >= 0 && i < count() ? new TZelDocRecIntf(this, i) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocRecIntf::GetFields(IZelDocFields **result) noexcept
{
    return ZelDocGuard([&] { ZelPutInterface<IZelDocFields>(ZelCheckedOut(result), new TZelDocFieldsIntf(this)); });
}

TZelResult ZEL_STDCALL TZelDocRecIntf::GetSketches(IZelDocSketches **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        // A record that no longer exists gives null here, while GetFields hands out an object
        // whose lookups then fail.
        ZelPutInterface<IZelDocSketches>(result, Record() ? new TZelDocSketchesIntf(this) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocFieldsIntf::GetItem(const TZelVariant *index, IZelDocField **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        // The index is not tested, so an object is made even where there is no field; its field()
        // then finds nothing.
        ZelPutInterface<IZelDocField>(result, new TZelDocFieldIntf(this, ZelArgInt(index)));
    });
}

TZelResult ZEL_STDCALL TZelDocFieldsIntf::GetItemByName(const TZelVariant *name, IZelDocField **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const QString wanted = ZelArgText(name);
        const TZelVirtualRecord *head = TZelDocCore::HeadRecord(m_rec->Record());
        int found = -1;
        // An empty name is not searched for, so it cannot match a field that has no name.
        if (head && !wanted.isEmpty())
            for (int i = 0; i < head->Fields.size(); ++i)
                if (ZelSameTextLatin(head->Fields.at(i)->BlankField->Name(), wanted))
                    found = i; // the last match wins
        // The object keeps the index that was found and not the name. For fields named A, B and A,
        // a search for A gives index 2.
        ZelPutInterface<IZelDocField>(result, found >= 0 ? new TZelDocFieldIntf(this, found) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocSelectionIntf::GetField(const TZelVariant *index, IZelDocField **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        // The index refers to the selection as it is now. If the selection shrinks later, the
        // object stays valid but finds no field.
        const bool exists = doc() && i >= 0 && i < doc()->SelectedFields.size();
        ZelPutInterface<IZelDocField>(result, exists ? new TZelDocFieldIntf(this, i) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocSelectionIntf::GetSketch(const TZelVariant *index, IZelDocSketch **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        const bool exists = doc() && i >= 0 && i < doc()->SelectedSketches.size();
        ZelPutInterface<IZelDocSketch>(result, exists ? new TZelDocSketchIntf(this, i) : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelDocSketchesIntf::GetItem(const TZelVariant *index, IZelDocSketch **result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const int i = ZelArgInt(index);
        // The lookup itself is the range test: Sketch() returns null for a negative index and for
        // one past the end.
        ZelPutInterface<IZelDocSketch>(result, Sketch(i) ? new TZelDocSketchIntf(this, i) : nullptr);
    });
}

// Common end of Add and AddData. The plug-in gets null, and no error, when the record is missing
// or not a body record, when there is neither data nor a regular file, or when the control added
// nothing.
void TZelDocSketchesIntf::add(const QString &name, const QByteArray &content, IZelDocSketch **result)
{
    ZelCheckedOut(result);
    *result = nullptr;
    TZelVirtualRecord *record = doc() ? m_rec->Record() : nullptr;
    if (!TZelDocCore::IsBodyRecord(record))
        return;
    // Without content the picture is read from the file, which must be a regular one.
    if (content.isEmpty() && !QFileInfo(name).isFile())
        return;
    // The size is kept because success is judged by whether the list has grown, not by an answer
    // from AddSketch.
    const qsizetype before = record->Sketches.size();
    {
        // The inner block ends the batch before the list is counted, so the test below sees the
        // record after the update has been completed.
        TZelDocUpdateScope batch(*doc());
        doc()->AddSketch(record, 0, content, name, 0);
    }
    // The new sketch is taken to be the last in the list: with 2 before and 3 after, the object
    // gets index 2.
    if (record->Sketches.size() > before)
        ZelPutInterface<IZelDocSketch>(result, new TZelDocSketchIntf(this, int(record->Sketches.size()) - 1));
}

} // namespace

// Gives the one interface of a document and makes it on first use; later calls return the same
// object. It belongs to the document, so callers must not delete it and must not use it after the
// document is gone. Null gives null.
IZelDoc *ZelDocInterface(TZelDoc *doc)
{
    if (!doc)
        return nullptr;
    // The search is for a plain QObject followed by a dynamic cast, because the class has no
    // Q_OBJECT macro and findChild could not tell it apart by type. Looking at direct children
    // alone keeps it from finding the interface of a document nested inside this one.
    QObject *found = doc->findChild<QObject *>(QLatin1String(kInterfaceName), Qt::FindDirectChildrenOnly);
    if (auto *intf = dynamic_cast<TZelDocInterface *>(found))
        return intf;
    // Not a leak: the constructor hands the object to the document as its child.
    return new TZelDocInterface(doc);
}

// The way back from the interface to the control. Null, or an IZelDoc implemented by some other
// class, gives null.
TZelDoc *ZelDocFromInterface(IZelDoc *doc)
{
    auto *intf = dynamic_cast<TZelDocInterface *>(doc);
    return intf ? intf->Doc() : nullptr;
}

namespace {

// Kept beside the count of each interface, because a lend scope may run without a document and
// work may wait for the end of all lending.
int g_lends = 0; // lend scopes running, with or without a document

// One piece of work put off until lending ends. Any is needed beside Interface, since a null
// Interface alone could also mean that the document has been destroyed.
struct TZelAfterLend
{
    bool Any;                        // waits for every lend scope, not one document's
    QPointer<QObject> Interface;     // the document's interface; null once the document is gone
    // If this object is destroyed before the work is due, the work is dropped, as it may refer to
    // the object.
    QPointer<QObject> Context;
    std::function<void()> Work;
};

// Created at the first call, so it does not depend on the order in which global objects are set
// up.
std::vector<TZelAfterLend> &afterLends()
{
    static std::vector<TZelAfterLend> pending;
    return pending;
}

// Looks up the interface without making one, which also lets it take a const document. A document
// with no interface cannot have been lent.
TZelDocInterface *existingInterface(const TZelDoc *doc)
{
    if (!doc)
        return nullptr;
    return dynamic_cast<TZelDocInterface *>(
        doc->findChild<QObject *>(QLatin1String(kInterfaceName), Qt::FindDirectChildrenOnly));
}

// An entry for one document waits for that document's count, and an entry with Any set waits for
// the total. When the document is gone, nothing holds the entry back any longer.
bool stillLent(const TZelAfterLend &entry)
{
    if (entry.Any)
        return g_lends > 0;
    // The static cast relies on Interface being filled from existingInterface alone, which returns
    // this very type or null.
    const auto *intf = static_cast<const TZelDocInterface *>(entry.Interface.data());
    return intf && intf->Lends > 0;
}

// From the event loop, so that the plug-in's call has unwound when the work runs.
void runAfterLends()
{
    // Entries that are due are moved out of the list before any work runs. The work may call
    // ZelDocAfterLends, which adds to the list and would upset a loop over it; taking them out
    // first also keeps an entry from running twice.
    std::vector<TZelAfterLend> due;
    auto &pending = afterLends();
    for (auto it = pending.begin(); it != pending.end();) {
        if (stillLent(*it)) {
            ++it;
        } else {
            due.push_back(std::move(*it));
            it = pending.erase(it);
        }
    }
    // Runs in the order in which the work was queued. The context is tested just before its own
    // entry, because an earlier piece of work may have destroyed it.
    for (TZelAfterLend &entry : due)
        if (entry.Context)
            entry.Work();
}

} // namespace

// Marks a plug-in call in progress. The total is raised even for null or a foreign interface, so
// work that waits for all lending also waits for such a call.
TZelDocLendScope::TZelDocLendScope(IZelDoc *doc)
{
    ++g_lends;
    if (auto *intf = dynamic_cast<TZelDocInterface *>(doc)) {
        m_interface = intf;
        ++intf->Lends;
    }
}

// The counts are lowered first, so the code called from here already sees this scope as ended. The
// document may have been destroyed during the call, so its interface is tested before use.
TZelDocLendScope::~TZelDocLendScope()
{
    --g_lends;
    if (auto *intf = static_cast<TZelDocInterface *>(m_interface.data())) {
        --intf->Lends;
        ZelDocCloseLeftoverBatches(intf);
    }
    // Asked for at the end of each scope while work is waiting, even if other scopes still run;
    // runAfterLends leaves in the list what is still held back.
    if (!afterLends().empty())
        QTimer::singleShot(0, qApp, runAfterLends);
}

// With null the question is whether a lend scope is running at all; with a document, whether one
// is running on it.
bool ZelDocIsLent(const TZelDoc *doc)
{
    if (!doc)
        return g_lends > 0;
    const TZelDocInterface *intf = existingInterface(doc);
    return intf && intf->Lends > 0;
}

// Queues work until lending ends. False means that nothing is lent and that the work was neither
// run nor kept, so the caller has to do it itself at once. The context must not be null, or the
// work would be dropped when due.
bool ZelDocAfterLends(const TZelDoc *doc, QObject *context, std::function<void()> work)
{
    if (!ZelDocIsLent(doc))
        return false;
    afterLends().push_back({doc == nullptr, existingInterface(doc), context, std::move(work)});
    return true;
}

void ZelDocCloseLeftoverBatches(IZelDoc *doc)
{
    if (auto *intf = dynamic_cast<TZelDocInterface *>(doc)) {
        // This is called from the destructor of the lend scope, where an exception that got out
        // would end the program.
        try {
            intf->CloseLeftoverBatches();
        } catch (...) {
            // Closing a batch relays the document; its failure must not hide the call's own result.
        }
    }
}

QString ZelDocLastError()
{
    return g_lastError;
}

// Replaces the whole text, so just the latest message can be read back, whichever document it came
// from.
void ZelDocSetLastError(const QString &message)
{
    g_lastError = message;
}
