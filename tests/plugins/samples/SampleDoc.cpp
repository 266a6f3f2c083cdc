// A plug-in that reads and changes the open document through the document interfaces, offers
// values for a field, and keeps views past the call that lent it the document. What it sees
// goes into a transcript the program's tests read back (SAMPLETRANSCRIPT).
#include "SampleSupport.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace sample;

namespace {

// Exercises the document interfaces one command at a time and records what they answer. ONACTION
// picks a function by the command's name, DOCHELPDATA answers a request for field values, and both
// append lines to one shared transcript. Keep and DOCHELPDATA store views in globals, which
// UseKept reads in a later call, possibly after the document is gone. The expected order is
// therefore ActKeep, ActUseKept, then ActDrop. SAMPLETRANSCRIPT hands the text out and SAMPLERESET
// clears both the text and the stored views.
std::u16string g_transcript;

void Say(const std::u16string &line)
{
    g_transcript += line;
    g_transcript += u'\n';
}

std::u16string Num(long long n)
{
    return Var::number(n);
}

// Kept past the call: the program must answer them with empty values once their items are gone.
Ref<IZelDocRecs> g_keptRecs;
Ref<IZelDocRec> g_keptRec;
Ref<IZelDocFields> g_keptFields;
Ref<IZelDocField> g_keptField;
Ref<IZelDocSketches> g_keptSketches;
// Stays empty when the first record has no sketch, so UseKept checks it before use.
Ref<IZelDocSketch> g_keptSketch;
Ref<IZelDocBlank> g_keptBlank;
Ref<IZelDocSelection> g_keptSelection;
// Filled by DOCHELPDATA and not by Keep, so it is present only if a help request came first.
Ref<IZelDocHelpData> g_keptHelp;

// Reads every page part, record and field; the intermediate views are released as soon as the
// next one is taken.
void Navigate(IZelDoc *doc)
{
    Ref<IZelDocBlank> blank;
    doc->GetBlank(blank.out());
    Var id, count;
    blank->GetID(id.out());
    blank->GetSectionCount(count.out());
    std::u16string sections;
    for (int32_t i = 0; i < count.v.Int32; ++i) {
        Var name;
        const TZelVariant index = Int(i);
        blank->GetSectionName(&index, name.out());
        sections += u" " + name.text();
    }
    Say(u"blank " + id.text() + u" insertable" + sections);

    Ref<IZelDocPages> pages;
    doc->GetPages(pages.out());
    Var pageCount;
    pages->GetCount(pageCount.out());
    for (int32_t p = 0; p < pageCount.v.Int32; ++p) {
        // Declared outside the inner block on purpose: the record lists outlive the page, the
        // parts list and the parts they were taken from, and are used below after those have been
        // released.
        Ref<IZelDocRecs> recs[3];
        {
            Ref<IZelDocPage> page;
            const TZelVariant pageIndex = Int(p);
            pages->GetItem(&pageIndex, page.out());
            Ref<IZelDocSecs> secs;
            page->GetSecs(secs.out());
            for (int32_t s = 0; s < 3; ++s) {
                Ref<IZelDocSec> sec;
                const TZelVariant partIndex = Int(s);
                secs->GetItem(&partIndex, sec.out());
                sec->GetRecs(recs[s].out());
            }
        }
        for (int32_t s = 0; s < 3; ++s) {
            Var recCount;
            recs[s]->GetCount(recCount.out());
            for (int32_t r = 0; r < recCount.v.Int32; ++r) {
                Ref<IZelDocRec> rec;
                const TZelVariant recIndex = Int(r);
                recs[s]->GetItem(&recIndex, rec.out());
                Var section;
                rec->GetSectionName(section.out());
                // Builds the start of a line such as "p0 s1 r2 Op", meaning page 0, part 1, record
                // 2 of section Op; name=text pairs follow for its fields.
                std::u16string line = u"p" + Num(p) + u" s" + Num(s) + u" r" + Num(r) + u" " + section.text();
                Ref<IZelDocFields> fields;
                rec->GetFields(fields.out());
                Var fieldCount;
                fields->GetCount(fieldCount.out());
                for (int32_t f = 0; f < fieldCount.v.Int32; ++f) {
                    Ref<IZelDocField> field;
                    const TZelVariant fieldIndex = Int(f);
                    fields->GetItem(&fieldIndex, field.out());
                    Var name, text;
                    field->GetName(name.out());
                    field->GetText(text.out());
                    line += u" " + name.text() + u"=" + text.text();
                }
                Say(line);
            }
        }
    }
    Var total;
    Ref<IZelDocRecs> all;
    // Counts through the document's own list, as a check against the records listed page by page
    // above.
    doc->GetRecs(all.out());
    all->GetCount(total.out());
    Say(u"records " + total.text());
}

// Writes through each way the family offers, in one batch.
void Write(IZelDoc *doc)
{
    // Opens the batch that EndUpdate closes below. There is no return in between, and one added
    // later would leave the batch open.
    doc->BeginUpdate();
    Ref<IZelDocRecs> recs;
    doc->GetRecs(recs.out());
    const Text op(u"Op"), over(u"Over");
    Ref<IZelDocRec> added, inserted;
    recs->Add(op.in(), added.out());
    const TZelVariant front = Int(0);
    recs->Insert(over.in(), &front, inserted.out());
    // Both indexes are read after both changes, because inserting at 0 moves the records behind
    // it. An index taken right after Add would be out of date when SetRecordFieldText uses it.
    Var addedIndex, insertedIndex;
    added->GetIndex(addedIndex.out());
    inserted->GetIndex(insertedIndex.out());
    Say(u"added " + addedIndex.text() + u" inserted " + insertedIndex.text());

    Ref<IZelDocFields> fields;
    inserted->GetFields(fields.out());
    Ref<IZelDocField> wide;
    const Text wideName(u"wide");
    fields->GetItemByName(wideName.in(), wide.out());
    // The last letter lies outside the basic plane and takes two UTF-16 units; the zeros in 005
    // show whether the text is kept as written.
    const Text value(u"Вал 𝔸"), num(u"Num"), five(u"005");
    wide->SetText(value.in());
    doc->SetRecordFieldText(&addedIndex.v, num.in(), five.in());
    const TZelVariant page = Int(0), part = Int(0), row = Int(0);
    const Text title(u"TITLE"), caption(u"Маршрутная карта");
    // The third way of writing, by page, part and row; the two before it used a field view and a
    // record index.
    doc->SetFieldText(&page, &part, &row, title.in(), caption.in());
    doc->EndUpdate();

    // Read back only after the batch has ended, and by other calls than the field view that wrote
    // the first value.
    Var back, title2;
    doc->GetRecordFieldValue(&insertedIndex.v, wideName.in(), back.out());
    doc->GetFieldValue(&page, &part, &row, title.in(), title2.out());
    Say(u"wide=" + back.text() + u" title=" + title2.text());
}

void Delete(IZelDoc *doc)
{
    Ref<IZelDocRecs> recs;
    doc->GetRecs(recs.out());
    const TZelVariant first = Int(0);
    recs->Delete(&first);
    Var count;
    // Asked on the same list that did the deletion, so a view that kept an old count would show
    // here.
    recs->GetCount(count.out());
    Say(u"after delete " + count.text());
}

std::vector<unsigned char> ReadFile(const std::u16string &path)
{
    // Copies each UTF-16 unit into one char, so the path must be plain ASCII; other letters would
    // be cut and the file not found.
    const std::string narrow(path.begin(), path.end());
    std::vector<unsigned char> bytes;
    if (std::FILE *file = std::fopen(narrow.c_str(), "rb")) {
        unsigned char buffer[4096];
        size_t n;
        // A short last block is added by its real length: 5000 bytes arrive as 4096 and then 904.
        // A file that cannot be opened gives an empty result.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

// The picture to use is named in the document's title field.
void Sketches(IZelDoc *doc)
{
    Var path;
    const TZelVariant page = Int(0), part = Int(0), row = Int(0);
    const Text title(u"Title");
    doc->GetFieldValue(&page, &part, &row, title.in(), path.out());
    const std::vector<unsigned char> bytes = ReadFile(path.text());

    Ref<IZelDocRecs> recs;
    doc->GetRecs(recs.out());
    Ref<IZelDocRec> rec;
    const TZelVariant first = Int(0);
    recs->GetItem(&first, rec.out());
    Ref<IZelDocSketches> sketches;
    rec->GetSketches(sketches.out());
    // The name only gives the stored name and the format: no such file exists.
    const Text name(u"nowhere/drawing.png"), missing(u"nowhere/missing.png");
    // Refers to the vector's memory without copying it, so bytes must stay alive and unchanged
    // during AddData; it is also needed for the comparison further down.
    const TZelVariant content = ZelSdkVariantBytes(bytes.data(), int32_t(bytes.size()));
    Ref<IZelDocSketch> sketch, none;
    sketches->AddData(name.in(), &content, sketch.out());
    // Add gets only a name and has no content to fall back on, unlike AddData above, so a file
    // that does not exist should give no sketch.
    sketches->Add(missing.in(), none.out());
    Say(std::u16string(u"added ") + (sketch ? u"yes" : u"no") + u" missing " + (none ? u"yes" : u"no"));
    if (!sketch)
        return;
    const TZelVariant left = ZelSdkVariantDouble(25.4);
    sketch->SetLeft(&left);
    Var l, file, data, count;
    sketch->GetLeft(l.out());
    sketch->GetPictureFileName(file.out());
    sketch->GetPictureData(data.out());
    sketches->GetCount(count.out());
    // Type and length are tested first, because the comparison reads as many bytes as the vector
    // holds and would run past a shorter answer.
    const bool same = data.v.Type == zvBytes && size_t(data.v.Bytes.Length) == bytes.size()
                      && std::equal(bytes.begin(), bytes.end(), data.v.Bytes.Data);
    // Logs tenths rounded to a whole number, so the line does not depend on how a fraction is
    // printed: 25.4 becomes 254.
    Say(u"left " + Num((long long)(l.v.Double * 10 + 0.5)) + u" file " + file.text() + u" same " + (same ? u"yes" : u"no")
        + u" count " + count.text());

    // A picture that cannot be read fails the call with the program's message.
    const unsigned char junk[] = {1, 2, 3};
    const TZelVariant bad = ZelSdkVariantBytes(junk, 3);
    Ref<IZelDocField> field;
    Ref<IZelDocFields> fields;
    rec->GetFields(fields.out());
    const TZelVariant zero = Int(0);
    fields->GetItem(&zero, field.out());
    const Text readme(u"nowhere/missing.png");
    const TZelResult loaded = field->LoadPicture(readme.in());
    Var error;
    // Asked right after the failed load, before another call on the document could change the last
    // error.
    doc->GetLastError(error.out());
    Say(u"load missing " + Status(loaded) + u" " + error.text());
    Ref<IZelDocSketch> junkSketch;
    sketches->AddData(name.in(), &bad, junkSketch.out());
    Var after;
    // Counted again so that the line shows whether the three junk bytes left a sketch behind
    // despite the failure.
    sketches->GetCount(after.out());
    Say(std::u16string(u"junk ") + (junkSketch ? u"yes" : u"no") + u" count " + after.text());
}

void Selection(IZelDoc *doc)
{
    // Must come first, since the counts and the alignment below refer to what is selected.
    doc->SelectAllRecords();
    Ref<IZelDocSelection> selection;
    doc->GetSelection(selection.out());
    Var records, body, fields;
    selection->GetRecordCount(records.out());
    selection->GetBodyRecordCount(body.out());
    selection->GetFieldCount(fields.out());
    Say(u"selected " + records.text() + u" body " + body.text() + u" fields " + fields.text());
    const TZelVariant right = Int(ZEL_ALIGN_RIGHT);
    selection->SetAlign(&right);
    Var align;
    selection->GetAlign(align.out());
    Say(u"align " + align.text());
}

// Keeps views of the first record, its first field and sketch, the blank and the selection.
void Keep(IZelDoc *doc)
{
    doc->GetRecs(g_keptRecs.out());
    const TZelVariant first = Int(0);
    // The document needs at least one record with one field, as the next calls go straight through
    // these views.
    g_keptRecs->GetItem(&first, g_keptRec.out());
    g_keptRec->GetFields(g_keptFields.out());
    g_keptFields->GetItem(&first, g_keptField.out());
    g_keptRec->GetSketches(g_keptSketches.out());
    if (g_keptSketches)
        g_keptSketches->GetItem(&first, g_keptSketch.out());
    doc->GetBlank(g_keptBlank.out());
    doc->GetSelection(g_keptSelection.out());
    Say(std::u16string(u"kept ") + (g_keptSketch ? u"with sketch" : u"without sketch"));
}

// Uses what Keep kept; once the document is gone every answer is empty.
void UseKept()
{
    // Requires an earlier Keep: apart from the sketch and the help request, the views are used
    // without a check.
    Var count, section, name, text, id, fieldCount, sketchLeft, sketchColor, selected, helpName, helpValue;
    g_keptRecs->GetCount(count.out());
    g_keptRec->GetSectionName(section.out());
    g_keptFields->GetCount(fieldCount.out());
    g_keptField->GetName(name.out());
    g_keptField->GetText(text.out());
    const Text changed(u"changed");
    // Writing is tried as well as reading. The text was fetched before, so the line shows the old
    // value and not the effect of this call.
    g_keptField->SetText(changed.in());
    g_keptBlank->GetID(id.out());
    g_keptSelection->GetFieldCount(selected.out());
    const TZelVariant left = ZelSdkVariantDouble(10);
    g_keptSelection->SetSketchLeft(&left);
    std::u16string line = u"recs " + count.text() + u" section " + section.text() + u" fields " + fieldCount.text()
                          + u" field " + name.text() + u"=" + text.text() + u" blank " + id.text() + u" selected "
                          + selected.text();
    if (g_keptSketch) {
        g_keptSketch->GetLeft(sketchLeft.out());
        g_keptSketch->GetTransparentColor(sketchColor.out());
        g_keptSketch->SetLeft(&left);
        g_keptSketch->BringToFront();
        line += u" sketch " + Num((long long)sketchLeft.v.Double) + u" " + sketchColor.text();
    }
    if (g_keptHelp) {
        Ref<IZelDoc> helpDoc;
        g_keptHelp->GetDocument(helpDoc.out());
        g_keptHelp->GetFieldName(helpName.out());
        g_keptHelp->GetValue(helpValue.out());
        const Text more(u"поздно");
        // Adds to a request whose call has already returned; the IndexOf below tells whether the
        // list still took the entry.
        g_keptHelp->AddItem(more.in(), more.in());
        Var index;
        g_keptHelp->IndexOf(more.in(), index.out());
        line += u" help " + helpName.text() + u" value " + helpValue.text() + u" doc "
                + (helpDoc ? u"yes" : u"no") + u" index " + index.text();
    }
    Say(line);
}

// Also called by SAMPLERESET, so it may run when Keep has not, with some or all of the references
// empty.
void Drop()
{
    g_keptRecs.reset();
    g_keptRec.reset();
    g_keptFields.reset();
    g_keptField.reset();
    g_keptSketches.reset();
    g_keptSketch.reset();
    g_keptBlank.reset();
    g_keptSelection.reset();
    g_keptHelp.reset();
}

} // namespace

// ActUseKept and ActDrop do not touch doc, so they can run when no document is open. ActLeaveBatch
// returns without EndUpdate, leaving the batch for the program to close.
ZEL_ORVA_EXPORT void ZEL_STDCALL ONACTION(IZelApp *, IZelOrvaItem *, IZelDoc *doc, IZelOrvaAction *action)
{
    const std::u16string name = ActionName(action);
    if (name == u"ActNavigate")
        Navigate(doc);
    else if (name == u"ActWrite")
        Write(doc);
    else if (name == u"ActDelete")
        Delete(doc);
    else if (name == u"ActSketches")
        Sketches(doc);
    else if (name == u"ActSelection")
        Selection(doc);
    else if (name == u"ActKeep")
        Keep(doc);
    else if (name == u"ActUseKept")
        UseKept();
    else if (name == u"ActDrop")
        Drop();
    else if (name == u"ActLeaveBatch")
        doc->BeginUpdate();
    else if (name == u"ActThrowInBatch") {
        // Two levels are open when the exception leaves the plug-in, so closing a single one would
        // not be enough to end the batch.
        doc->BeginUpdate();
        doc->BeginUpdate();
        throw std::runtime_error("sample failed inside a batch");
    }
}

// Offers materials for the field; keeps the request when asked to.
ZEL_ORVA_EXPORT void ZEL_STDCALL DOCHELPDATA(IZelApp *, IZelOrvaItem *, IZelDocHelpData *request)
{
    Var field, value, page, part, record, recordIndex, section;
    request->GetFieldName(field.out());
    request->GetValue(value.out());
    request->GetPage(page.out());
    request->GetPart(part.out());
    request->GetRecord(record.out());
    request->GetRecordIndex(recordIndex.out());
    request->GetSectionName(section.out());
    Say(u"help " + field.text() + u" value " + value.text() + u" page " + page.text() + u" part " + part.text()
        + u" record " + record.text() + u" index " + recordIndex.text() + u" section " + section.text());
    // Three entries have an empty value and only a text. The first and the last differ in the case
    // of one letter, to show how near duplicates are treated.
    const char16_t *items[][2] = {{u"", u"Сталь 45"}, {u"ST20", u"Сталь 20"}, {u"", u"Алюминий АД31"},
                                  {u"", u"сталь 45"}};
    for (const auto &item : items) {
        const Text v(item[0]), t(item[1]);
        request->AddItem(v.in(), t.in());
    }
    const Text steel(u"СТАЛЬ 45");
    Var index;
    // Searches in capitals: the answer shows whether case matters and, if it does not, which of
    // the two similar entries is found, the one added first or the one added last.
    request->IndexOf(steel.in(), index.out());
    Say(u"index " + index.text());
    // The old request is released before the slot is overwritten, as its reference would otherwise
    // be lost.
    g_keptHelp.reset();
    // The request is only lent for this call. The extra reference is the one the global gives back
    // when it is reset; without it, that release would take away a reference the plug-in does not
    // own.
    request->AddRef();
    *g_keptHelp.out() = request;
}

ZEL_ORVA_EXPORT const char16_t *ZEL_STDCALL SAMPLETRANSCRIPT()
{
    // Points into the transcript itself, so the caller must copy the text before the next command
    // or SAMPLERESET changes it.
    return g_transcript.c_str();
}

// Call it between tests: the globals live as long as the library stays loaded, so lines and views
// would otherwise carry over.
ZEL_ORVA_EXPORT void ZEL_STDCALL SAMPLERESET()
{
    g_transcript.clear();
    Drop();
}
