// TZelDocCore: the document XML and its zip container.
#include "document/ZelDocCore.h"

#include "document/ZelDocAttrs.h"
#include "document/ZelDocHistory.h"
#include "document/ZelXml.h"
#include "foundation/ZelException.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDir>
#include <QSet>

#include <cstring>
#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// While a load reads, NewRecord makes no more than TZelDocLimits lets one load make.
class TZelDocLoadBound
{
public:
    explicit TZelDocLoadBound(TZelDocCore &doc) : m_doc(doc)
    {
        m_doc.m_makeBound = TZelDocCore::TMakeBound{TZelDocLimits::MaxRecords, TZelDocLimits::MaxFields};
    }
    ~TZelDocLoadBound() { m_doc.m_makeBound.reset(); }
    TZelDocLoadBound(const TZelDocLoadBound &) = delete;
    TZelDocLoadBound &operator=(const TZelDocLoadBound &) = delete;

private:
    TZelDocCore &m_doc;
};

namespace {

const QString invalidFormat = QStringLiteral("Invalid document format!");
const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArray fileBytes(pugi::xml_document &xml)
{
    return byteOrderMark + ZelXmlToBytes(xml);
}

void writeData(pugi::xml_node parent, const TZelVirtualData *picture)
{
    if (!picture || picture->FileName.isEmpty())
        return;
    pugi::xml_node data = parent.append_child("Data");
    ZelSetAttr(data, "Filename", picture->FileName);
    if (!picture->Data.isEmpty())
        data.append_child(pugi::node_pcdata).set_value(picture->Data.toBase64().constData());
}

// groupIndex: the absolute index of the group last written; it grows at every head body record.
void writePage(pugi::xml_node pages, const TZelVirtualPage *page, int &groupIndex)
{
    pugi::xml_node sections = pages.append_child("Page").append_child("Sections");
    for (int part = 0; part < 3; ++part) {
        const QList<TZelVirtualRecord *> &records = page->Parts[part];
        if (records.isEmpty())
            continue;
        pugi::xml_node section = sections.append_child("Section");
        ZelSetAttr(section, "ID", part);
        pugi::xml_node recordsNode = section.append_child("Records");
        for (int k = 0; k < records.size(); ++k) {
            const TZelVirtualRecord *record = records.at(k);
            const bool head = !record->Prev;
            if (part == 1 && head)
                ++groupIndex;
            pugi::xml_node r = recordsNode.append_child("Record");
            ZelSetAttr(r, "Name", record->Section->Name());
            ZelSetAttr(r, "GroupIndex", part == 1 ? groupIndex : k);
            ZelSetAttr(r, "Height", record->Height);
            ZelSetAttr(r, "FixedHeight", record->FixedHeight);
            pugi::xml_node fields = r.append_child("Fields");
            for (const TZelVirtualField *field : record->Fields) {
                pugi::xml_node f = fields.append_child("Field");
                ZelSetAttr(f, "Name", field->BlankField->Name());
                ZelSetAttr(f, "Top", field->Top);
                ZelSetAttr(f, "Height", field->Height);
                if (head) {
                    const TZelFieldFont &font = field->Font;
                    ZelSetAttr(f, "FontName", font.Name);
                    ZelSetAttr(f, "FontSize", font.Size);
                    ZelSetAttr(f, "FontColor", font.Color);
                    ZelSetFontStyleAttrs(f, "Font", font.Style);
                    ZelSetAttr(f, "Align", ZelAlignmentCode(field->Align));
                    ZelSetAttr(f, "Layout", ZelLayoutCode(field->Layout));
                    ZelSetAttr(f, "Color", field->Color);
                }
                pugi::xml_node lines = f.append_child("Lines");
                for (const TZelVirtualLine &line : field->Lines) {
                    pugi::xml_node l = lines.append_child("Line");
                    ZelSetAttr(l, "Value", line.Text);
                    ZelSetAttr(l, "UseCF", line.UseCF ? 1 : 0);
                }
                if (head)
                    writeData(f, field->Picture.get());
            }
            if (part == 1 && !record->Sketches.isEmpty()) {
                pugi::xml_node sketches = r.append_child("Sketches");
                for (const TZelVirtualSketch *sketch : record->Sketches) {
                    if (!sketch->Picture)
                        continue;
                    pugi::xml_node s = sketches.append_child("Sketch");
                    ZelSetAttr(s, "Top", sketch->Top);
                    ZelSetAttr(s, "Left", sketch->Left);
                    ZelSetAttr(s, "Height", sketch->Height);
                    ZelSetAttr(s, "Width", sketch->Width);
                    ZelSetAttr(s, "Transparent", sketch->Transparent ? 1 : 0);
                    ZelSetAttr(s, "TransparentColor", sketch->TransparentColor);
                    writeData(s, sketch->Picture.get());
                }
            }
        }
    }
}

// --- Reading ---

// The number GetAttrInt reads from an attribute's value, read in place when it is a plain
// decimal of up to nine digits (what a stored document holds, and what cannot overflow): a load
// reads several for every record and field. Anything else goes the long way, where a value
// beyond the 32-bit range reads as 0.
int intOf(const char *value)
{
    const char *p = value;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int result = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits)
        result = result * 10 + (*p - '0');
    if (*p == 0 && digits > 0)
        return negative ? -result : result;
    // No integer is written longer than this, whatever its padding: a longer value is none.
    if (!ZelWithinTextBound(value, 1024))
        return 0;
    int parsed = 0;
    return TryStrToInt(QString::fromUtf8(value), parsed) ? parsed : 0;
}

// Two names compared in place: a load compares a few for every element it reads, and they
// are short.
inline bool sameName(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The first attribute of an element named name, found by walking them: most elements a load
// reads have two or three.
const char *attrValue(const pugi::xml_node &element, const char *name)
{
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (sameName(a.name(), name))
            return a.value();
    return "";
}

int attrInt(const pugi::xml_node &element, const char *name)
{
    return intOf(attrValue(element, name));
}

bool boolOf(const char *value)
{
    return sameName(value, "True") || sameName(value, "1");
}

// The attributes of a "Field" element a load reads, found in one pass (the first of each name,
// as pugixml's lookup by name finds it).
struct FieldAttrs
{
    const char *Name = "";
    const char *Align = "";
    const char *Layout = "";
    const char *FontColor = "";
    const char *FontName = "";
    const char *FontSize = "";
    const char *FontBold = "";
    const char *FontItalic = "";
    const char *FontUnderline = "";
    const char *FontStrikeOut = "";

    explicit FieldAttrs(const pugi::xml_node &element)
    {
        // A field has a dozen attributes: each name is told by its first letters before it is
        // compared whole.
        unsigned found = 0;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const char *name = a.name();
            const char **slot = nullptr;
            unsigned bit = 0;
            auto is = [&](const char *wanted, const char **target, unsigned flag) {
                if (sameName(name, wanted)) {
                    slot = target;
                    bit = flag;
                }
            };
            switch (name[0]) {
            case 'N': is("Name", &Name, 1u << 0); break;
            case 'A': is("Align", &Align, 1u << 1); break;
            case 'L': is("Layout", &Layout, 1u << 2); break;
            case 'F':
                if (name[1] != 'o' || name[2] != 'n' || name[3] != 't')
                    break;
                switch (name[4]) {
                case 'C': is("FontColor", &FontColor, 1u << 3); break;
                case 'N': is("FontName", &FontName, 1u << 4); break;
                case 'S':
                    is("FontSize", &FontSize, 1u << 5);
                    is("FontStrikeOut", &FontStrikeOut, 1u << 9);
                    break;
                case 'B': is("FontBold", &FontBold, 1u << 6); break;
                case 'I': is("FontItalic", &FontItalic, 1u << 7); break;
                case 'U': is("FontUnderline", &FontUnderline, 1u << 8); break;
                default: break;
                }
                break;
            default: break;
            }
            if (slot && !(found & bit)) {
                *slot = a.value();
                found |= bit;
            }
        }
    }
    TZelAlignment Alignment() const
    {
        switch (intOf(Align)) {
        case 1: return TZelAlignment::Center;
        case 2: return TZelAlignment::Right;
        default: return TZelAlignment::Left;
        }
    }
    TZelLayout TextLayout() const
    {
        switch (intOf(Layout)) {
        case 1: return TZelLayout::Center;
        case 2: return TZelLayout::Bottom;
        default: return TZelLayout::Top;
        }
    }
    TZelFontStyles Styles() const
    {
        TZelFontStyles styles;
        styles.setFlag(TZelFontStyle::Bold, boolOf(FontBold));
        styles.setFlag(TZelFontStyle::Italic, boolOf(FontItalic));
        styles.setFlag(TZelFontStyle::Underline, boolOf(FontUnderline));
        styles.setFlag(TZelFontStyle::StrikeOut, boolOf(FontStrikeOut));
        return styles;
    }
};

// FindField by a name as the file holds it, compared in place when it is plain ASCII.
TZelVirtualField *fieldNamed(const TZelDocCore &doc, const TZelVirtualRecord *record, const char *name)
{
    const qsizetype length = qsizetype(std::strlen(name));
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return doc.FindField(record, ZelFromUtf8(name));
    if (length == 0)
        return nullptr;
    for (TZelVirtualField *field : record->Fields) {
        const QString &own = field->BlankField->Name();
        if (own.size() != length)
            continue;
        qsizetype i = 0;
        while (i < length && upper(own.at(i).unicode()) == upper(char16_t(name[i])))
            ++i;
        if (i == length)
            return field;
    }
    return nullptr;
}

// The "Page" elements of a load in order, across page files, so that a group of list text
// that runs over a file boundary is read back as the one record it was. A container's page
// files are parsed one at a time as reading comes to them (More) and freed once it has left
// their pages (Release), so that a load holds the trees of a file or two, never of the whole
// document.
struct PageList
{
    std::vector<pugi::xml_node> Pages;
    // For each page, the text its tree was parsed from in place, when it is known: every string
    // of the page lies there, in document order.
    std::vector<QByteArrayView> Texts;
    // Parses the next file of pages into the list; false when there is none. Unset: all are in.
    std::function<bool()> More;
    // Frees what holds the pages before the one given.
    std::function<void(size_t)> Release;

    bool Has(size_t index)
    {
        while (index >= Pages.size())
            if (!More || !More())
                return false;
        return true;
    }
};

pugi::xml_node firstBodyRecord(const pugi::xml_node &page)
{
    for (pugi::xml_node section : page.child("Sections").children("Section"))
        if (attrInt(section, "ID") == 1)
            return section.child("Records").child("Record");
    return {};
}

// The element that continues a record element's group: its next sibling, or at the end of its
// "Records" the first body record of the next page.
pugi::xml_node nextRecordInGroup(const pugi::xml_node &record, int group, PageList &list, size_t &pageIndex)
{
    pugi::xml_node next = record.next_sibling("Record");
    if (!next) {
        if (!list.Has(pageIndex + 1))
            return {};
        next = firstBodyRecord(list.Pages.at(pageIndex + 1));
        if (!next || attrInt(next, "GroupIndex") != group)
            return {};
        ++pageIndex;
        return next;
    }
    return attrInt(next, "GroupIndex") == group ? next : pugi::xml_node();
}

// A field's text as its "Line" elements hold it, a line break after each line with UseCF, in
// the UTF-8 the file holds; also each line's value apart, for lines that cannot be joined.
// A "Line" element's "Value" and whether its "UseCF" says a line break follows.
std::pair<const char *, bool> lineOf(const pugi::xml_node &line)
{
    const char *value = "";
    const char *useCF = "";
    bool haveValue = false;
    bool haveUseCF = false;
    for (pugi::xml_attribute a = line.first_attribute(); a && !(haveValue && haveUseCF); a = a.next_attribute()) {
        const char *name = a.name();
        if (!haveValue && sameName(name, "Value")) {
            value = a.value();
            haveValue = true;
        } else if (!haveUseCF && sameName(name, "UseCF")) {
            useCF = a.value();
            haveUseCF = true;
        }
    }
    return {value, boolOf(useCF)};
}

void appendLineBytes(const pugi::xml_node &field, std::string &bytes, std::vector<std::pair<const char *, bool>> &lines)
{
    for (pugi::xml_node line = field.child("Lines").child("Line"); line; line = line.next_sibling("Line")) {
        const auto [value, cf] = lineOf(line);
        bytes += value;
        if (cf)
            bytes += "\r\n";
        lines.emplace_back(value, cf);
    }
}

// The text of the lines as one string. Decoded at once, it is what decoding line by line gives
// when nothing in it was malformed (no replacement character came out) and every line starts a
// character (not on a continuation byte); else it is decoded line by line.
QString lineText(const std::string &bytes, const std::vector<std::pair<const char *, bool>> &lines)
{
    QString text = ZelFromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    bool whole = !text.contains(QChar(QChar::ReplacementCharacter));
    for (size_t i = 1; whole && i < lines.size(); ++i)
        whole = (static_cast<unsigned char>(lines[i].first[0]) & 0xC0) != 0x80;
    if (whole)
        return text;
    text.clear();
    for (const auto &[value, cf] : lines) {
        text += ZelFromUtf8(value);
        if (cf)
            text += QLatin1String("\r\n");
    }
    return text;
}

// Pictures come only from the bytes the element carries, never from the file it names.
bool dataOf(const pugi::xml_node &parent, QString &fileName, QByteArray &content)
{
    const pugi::xml_node data = parent.child("Data");
    if (!data)
        return false;
    fileName = GetAttrStr(data, "Filename");
    content = QByteArray::fromBase64(QByteArray(data.child_value()));
    return !fileName.isEmpty() && !content.isEmpty();
}

int fieldsOf(const TZelSectionItem *section)
{
    return section ? section->Fields().Count() : 0;
}

// Where a node's text begins in the text it was parsed from in place.
const char *textOf(const pugi::xml_node &node)
{
    return node.type() == pugi::node_element || node.type() == pugi::node_pi || node.type() == pugi::node_declaration
               ? node.name()
               : node.value();
}

// The text of one record element, within ZelMaxXmlTextBytes, checked before anything is read,
// so that a file beyond is refused before any of it is converted or wrapped and the document
// stays as it was. Every text of the element counts, also what reading leaves aside. In a tree
// parsed in place the element's texts lie between it and the node that follows it: an element
// whose span there is within the bound needs no further look.
void checkRecordText(const pugi::xml_node &record, QByteArrayView text)
{
    if (!text.isEmpty()) {
        const char *end = text.cend();
        for (pugi::xml_node n = record; n; n = n.parent())
            if (const pugi::xml_node next = n.next_sibling()) {
                end = textOf(next);
                break;
            }
        const char *begin = record.name();
        if (begin >= text.cbegin() && begin <= end && end <= text.cend() && end - begin <= ZelMaxXmlTextBytes)
            return;
    }
    if (!ZelWithinTextBound(attrValue(record, "Name")))
        throw TZelException(invalidFormat);
    auto picture = [](const pugi::xml_node &owner) {
        if (const pugi::xml_node data = owner.child("Data"); data && !ZelWithinTextBound(attrValue(data, "Filename")))
            throw TZelException(invalidFormat);
    };
    qint64 taken = 0;
    for (pugi::xml_node field = record.child("Fields").child("Field"); field; field = field.next_sibling("Field")) {
        if (!ZelWithinTextBound(attrValue(field, "FontName")))
            throw TZelException(invalidFormat);
        for (pugi::xml_node line = field.child("Lines").child("Line"); line; line = line.next_sibling("Line")) {
            const auto [value, cf] = lineOf(line);
            // Never read further than the record has left.
            const qint64 left = ZelMaxXmlTextBytes - taken;
            taken += qint64(strnlen(value, size_t(left) + 1)) + (cf ? 2 : 0);
            if (taken > ZelMaxXmlTextBytes)
                throw TZelException(invalidFormat);
        }
        picture(field);
    }
    for (pugi::xml_node sketch : record.child("Sketches").children("Sketch"))
        picture(sketch);
}

// The pages and the body records they will make, heads of groups only, checked before they are
// read, with the text of each record element. What they make must stay within TZelDocLimits
// (continuation records aside, which only reading the text tells, and which the reading
// bounds). Every record of a section that names an extension must be followed by a record of
// that extension, as inserting the master makes it: the rest of the engine relies on the pair,
// and a file without it is damaged. Records of sections the blank lacks are dropped, as reading
// does. Pages are checked as they are listed, a page file at a time, and Finish checks the end.
class PageCheck
{
public:
    explicit PageCheck(const TZelBlank &blank) : m_sections(blank.Sections())
    {
        // Every page has its top and bottom record; the first page its own ones.
        m_pageFields = std::max(fieldsOf(m_sections.FindByMode(smDocHeader)), fieldsOf(m_sections.FindByMode(smPageHeader)))
                       + std::max(fieldsOf(m_sections.FindByMode(smPageFooterFirst)),
                                  fieldsOf(m_sections.FindByMode(smPageFooter)));
        m_records = 2;
        m_fields = m_pageFields;
    }

    void Pages(const PageList &list, size_t from)
    {
        if (list.Pages.size() > size_t(TZelDocLimits::MaxPages))
            throw TZelException(invalidFormat);
        m_records += 2 * qint64(list.Pages.size() - from);
        m_fields += m_pageFields * qint64(list.Pages.size() - from);
        if (m_records > TZelDocLimits::MaxRecords || m_fields > TZelDocLimits::MaxFields)
            throw TZelException(invalidFormat);
        for (size_t p = from; p < list.Pages.size(); ++p)
            page(list.Pages[p], list.Texts[p]);
    }

    void Finish() const
    {
        if (m_expected)
            throw TZelException(invalidFormat);
    }

private:
    void page(const pugi::xml_node &page, QByteArrayView text)
    {
        for (pugi::xml_node section : page.child("Sections").children("Section")) {
            const int part = attrInt(section, "ID");
            if (part == 0 || part == 2) {
                if (const pugi::xml_node record = section.child("Records").child("Record"))
                    checkRecordText(record, text);
                continue;
            }
            if (part != 1)
                continue;
            for (pugi::xml_node record : section.child("Records").children("Record")) {
                const int group = attrInt(record, "GroupIndex");
                checkRecordText(record, text);
                if (m_haveGroup && group == m_lastGroup)
                    continue;
                m_haveGroup = true;
                m_lastGroup = group;
                const TZelSectionItem *made = sectionOf(attrValue(record, "Name"));
                if (!made)
                    continue;
                m_fields += fieldsOf(made);
                if (++m_records > TZelDocLimits::MaxRecords || m_fields > TZelDocLimits::MaxFields)
                    throw TZelException(invalidFormat);
                if (m_expected) {
                    if (made != m_expected)
                        throw TZelException(invalidFormat);
                    m_expected = nullptr;
                    continue;
                }
                const QString &extension = made->ExtensionName();
                if (!extension.isEmpty())
                    m_expected = m_sections.FindBodyByName(extension);
            }
        }
    }

    // Records in a row mostly name the same section. The name is kept as a copy: the tree it
    // came from may be freed before the next page file is checked.
    const TZelSectionItem *sectionOf(const char *name)
    {
        if (m_lastKnown && m_lastName == name)
            return m_lastSection;
        const QByteArray key(name);
        auto found = m_byName.constFind(key);
        if (found == m_byName.constEnd())
            found = m_byName.insert(key, m_sections.FindBodyByName(ZelFromUtf8(key)));
        m_lastName = name;
        m_lastKnown = true;
        m_lastSection = found.value();
        return m_lastSection;
    }

    const TZelSections &m_sections;
    qint64 m_pageFields = 0;
    qint64 m_records = 0;
    qint64 m_fields = 0;
    QHash<QByteArray, const TZelSectionItem *> m_byName;
    std::string m_lastName;
    bool m_lastKnown = false;
    const TZelSectionItem *m_lastSection = nullptr;
    const TZelSectionItem *m_expected = nullptr;
    bool m_haveGroup = false;
    int m_lastGroup = 0;
};

// All pages of a list at once, before the document changes.
void checkPages(const TZelBlank &blank, const PageList &list)
{
    PageCheck check(blank);
    check.Pages(list, 0);
    check.Finish();
}

// What reading gives back to the parse's budget for what it made of the text: below the least
// text and tree an element of each kind costs (a record element with its "Fields" some 370
// bytes, with only a field to join some 320, a field element with its "Lines" some 200, a line
// element some 170), so that what a file yields never pays for more than it held.
constexpr qint64 earnedPerRecord = 256;
constexpr qint64 earnedPerField = 192;
constexpr qint64 earnedPerLine = 128;

class DocReader
{
public:
    DocReader(TZelDocCore &doc, PageList &list, TZelXmlBudget *budget) : m_doc(doc), m_list(list), m_budget(budget)
    {
    }

    void ReadPages()
    {
        int i = int(m_doc.Pages().size()) - 1;
        bool haveGroup = false;
        int lastGroup = 0;
        TZelVirtualRecord *last = nullptr;
        for (size_t pi = 0;; ++pi) {
            // The files left behind go before the next is parsed: a load holds one at a time,
            // two only where a group of list text runs over into the next.
            if (m_list.Release)
                m_list.Release(pi);
            if (!m_list.Has(pi))
                break;
            const pugi::xml_node pageNode = m_list.Pages.at(pi);
            ++i;
            if (i >= m_doc.Pages().size())
                m_doc.AddPage();
            for (pugi::xml_node section : pageNode.child("Sections").children("Section")) {
                const int part = attrInt(section, "ID");
                const pugi::xml_node records = section.child("Records");
                if (part == 1) {
                    for (pugi::xml_node record : records.children("Record")) {
                        const int group = attrInt(record, "GroupIndex");
                        if (!haveGroup || group != lastGroup) {
                            haveGroup = true;
                            lastGroup = group;
                            last = nullptr;
                            const int index = int(m_doc.Records().size());
                            if (!m_doc.InsertRecordAt(bodySection(attrValue(record, "Name")), index))
                                continue;
                            last = m_doc.Records().at(index);
                            readRecord(record, pi, true, last);
                        } else if (last && last->Next) {
                            last = last->Next;
                            readRecord(record, pi, false, last);
                        }
                    }
                } else if (part == 0 || part == 2) {
                    const pugi::xml_node record = records.child("Record");
                    TZelVirtualRecord *target = m_doc.RecordAt(i, part, 0);
                    if (record && target)
                        readRecord(record, pi, true, target);
                }
            }
        }
    }

private:
    // The body section a record element names: records in a row mostly name the same one.
    const TZelSectionItem *bodySection(const char *name)
    {
        if (!m_sectionKnown || m_sectionName != name) {
            m_sectionName = name;
            m_section = m_doc.Blank().Sections().FindBodyByName(ZelFromUtf8(name));
            m_sectionKnown = true;
        }
        return m_section;
    }

    void readRecord(const pugi::xml_node &element, size_t pageIndex, bool withFormats, TZelVirtualRecord *record)
    {
        // A continuation's element was paid for when its text was joined.
        if (withFormats)
            earn(earnedPerRecord);
        for (pugi::xml_node child : element.children()) {
            if (sameName(child.name(), "Fields")) {
                if (!withFormats)
                    continue;
                for (pugi::xml_node field : child.children("Field"))
                    readField(field, element, pageIndex, record);
            } else if (sameName(child.name(), "Sketches") && TZelDocCore::PartOf(record) == 1) {
                for (pugi::xml_node sketch : child.children("Sketch"))
                    readSketch(sketch, record);
            }
        }
    }

    void readField(const pugi::xml_node &element, const pugi::xml_node &recordElement, size_t pageIndex,
                   TZelVirtualRecord *record)
    {
        const FieldAttrs attrs(element);
        TZelVirtualField *field = fieldNamed(m_doc, record, attrs.Name);
        if (!field)
            return;
        m_doc.SetFieldAlign(field, attrs.Alignment());
        m_doc.SetFieldLayout(field, attrs.TextLayout());
        m_doc.SetFieldFontColor(field, intOf(attrs.FontColor));
        // Kept as written, installed or not: the document must not change by being opened.
        m_doc.SetFieldFontName(field, ZelFromUtf8(attrs.FontName), false);
        m_doc.SetFieldFontSize(field, intOf(attrs.FontSize));
        m_doc.SetFieldFontStyle(field, attrs.Styles());
        QString fileName;
        QByteArray content;
        if (dataOf(element, fileName, content)) {
            m_doc.SetFieldPicture(field, fileName, content);
            // Kept, the picture's bytes are fewer than the text that carried them.
            if (field->Picture)
                earn(content.size());
        }
        // Stored breaks are not kept: the lines are joined and wrapped again as this machine
        // wraps them, so that a file saved with other font metrics lays out as here.
        m_bytes.clear();
        m_lines.clear();
        appendLineBytes(element, m_bytes, m_lines);
        checkJoined();
        const size_t headLines = m_lines.size();
        const size_t headBytes = m_bytes.size();
        const bool list = TZelDocCore::PartOf(record) == 1 && record->Section->Mode() == smPageBodyList
                          && field->BlankField->Style() == fsList;
        if (list) {
            size_t page = pageIndex;
            const int group = attrInt(recordElement, "GroupIndex");
            for (pugi::xml_node next = nextRecordInGroup(recordElement, group, m_list, page); next;
                 next = nextRecordInGroup(next, group, m_list, page))
                for (pugi::xml_node other = next.child("Fields").child("Field"); other;
                     other = other.next_sibling("Field"))
                    if (sameName(attrs.Name, attrValue(other, "Name"))) {
                        const size_t lines = m_lines.size();
                        const size_t bytes = m_bytes.size();
                        appendLineBytes(other, m_bytes, m_lines);
                        checkJoined();
                        // What the element, its field and its lines cost at the least, as the
                        // next page files of a long group are parsed.
                        earn(earnedPerRecord + earnedPerLine * qint64(m_lines.size() - lines)
                             + qint64(m_bytes.size() - bytes));
                        break;
                    }
        }
        earn(earnedPerField + earnedPerLine * qint64(headLines) + qint64(headBytes));
        m_text += qint64(m_bytes.size());
        if (m_text > TZelDocLimits::MaxTextBytes)
            throw TZelException(invalidFormat);
        m_doc.ReflowField(field, lineText(m_bytes, m_lines));
    }

    // A field's text joined over its continuations is only known while reading: a text beyond
    // what one value may hold stops the load there, before it is wrapped.
    void checkJoined() const
    {
        if (qint64(m_bytes.size()) > ZelMaxXmlTextBytes)
            throw TZelException(invalidFormat);
    }

    void readSketch(const pugi::xml_node &element, TZelVirtualRecord *record)
    {
        TZelVirtualSketch *sketch = m_doc.NewSketch(record);
        if (!sketch)
            return;
        // Pixels at zoom 100 %: a million is far beyond any page.
        constexpr int maxPixels = 1'000'000;
        auto coordinate = [&](const char *name) { return std::clamp(GetAttrInt(element, name), -maxPixels, maxPixels); };
        auto size = [&](const char *name) { return std::clamp(GetAttrInt(element, name), 0, maxPixels); };
        sketch->Left = coordinate("Left");
        sketch->Top = coordinate("Top");
        sketch->Height = size("Height");
        sketch->Width = size("Width");
        sketch->Transparent = GetAttrInt(element, "Transparent") != 0;
        sketch->TransparentColor = GetAttrInt(element, "TransparentColor");
        QString fileName;
        QByteArray content;
        if (dataOf(element, fileName, content))
            TZelDocCore::LoadPictureData(sketch->Picture, fileName, content);
        if (!sketch->Picture)
            m_doc.DeleteSketch(sketch);
        else
            earn(earnedPerField + content.size());
    }

    void earn(qint64 bytes)
    {
        if (m_budget)
            m_budget->Earn(bytes);
    }

    TZelDocCore &m_doc;
    PageList &m_list;
    TZelXmlBudget *m_budget = nullptr;
    std::string m_sectionName;
    const TZelSectionItem *m_section = nullptr;
    bool m_sectionKnown = false;
    // Room for one field's lines, kept from field to field.
    std::string m_bytes;
    std::vector<std::pair<const char *, bool>> m_lines;
    // The text of the fields read so far.
    qint64 m_text = 0;
};

// More pages than a document has are refused as they are listed, before the list grows with them.
void appendPageNodes(PageList &list, const pugi::xml_node &parent, QByteArrayView text)
{
    for (pugi::xml_node page : parent.children("Page")) {
        if (list.Pages.size() >= size_t(TZelDocLimits::MaxPages))
            throw TZelException(invalidFormat);
        list.Pages.push_back(page);
        list.Texts.push_back(text);
    }
}

void appendPages(PageList &list, const pugi::xml_node &document, QByteArrayView text = {})
{
    appendPageNodes(list, document.child("Pages"), text);
}

// The blank of a "Document" element, read apart from the document, so that a blank that cannot
// be read leaves the document as it was.
std::unique_ptr<TZelBlank> parseBlank(const pugi::xml_document &xml, const pugi::xml_node &document)
{
    const pugi::xml_node element = document.child("Blank");
    if (!element)
        throw TZelException(invalidFormat);
    if (!TZelBlank::WithinBounds(element))
        throw TZelException(invalidFormat);
    auto blank = std::make_unique<TZelBlank>();
    blank->ReadXml(xml, element);
    return blank;
}

void applyBlank(TZelDocCore &doc, const TZelBlank &blank)
{
    TZelDocUpdateScope scope(doc);
    doc.Reset();
    doc.AssignBlank(&blank);
}

// Loading always ends the same way, also after an error: nothing to undo, not modified.
class LoadScope
{
public:
    explicit LoadScope(TZelDocCore &doc) : m_doc(doc)
    {
        m_doc.History().Lock();
        m_doc.BeginUpdate();
        // Records are placed once, when the load ends, not after every record read.
        m_doc.AddPending(upRepaginate);
    }
    ~LoadScope()
    {
        m_doc.EndUpdate();
        m_doc.History().Clear();
        m_doc.History().Unlock();
        m_doc.ChangeModified(false);
    }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

private:
    TZelDocCore &m_doc;
};

pugi::xml_node topLevel(const pugi::xml_document &xml, const char *name)
{
    pugi::xml_node found;
    FindElement(xml, pugi::xml_node(), name, found);
    return found;
}

// Reads the pages into the document afresh, within what TZelDocLimits lets a load make. Text
// that wraps into more continuation records than that, a list text joined over its
// continuations beyond what one value may hold and texts beyond what a load holds are only seen
// while reading: the read stops there and leaves the document empty, as a document without its
// blank does.
void readDocument(TZelDocCore &doc, const TZelBlank &blank, PageList &pages, TZelXmlBudget *budget = nullptr)
{
    LoadScope load(doc);
    doc.Reset();
    try {
        TZelDocLoadBound bound(doc);
        applyBlank(doc, blank);
        doc.DeleteLastPage();
        DocReader(doc, pages, budget).ReadPages();
    } catch (...) {
        doc.Reset();
        throw;
    }
}

using FileFetch = std::function<bool(const QString &name, QByteArray &data)>;

// One parsed file of a container, or some pages of one: its strings point into the text it
// was parsed from.
struct ParsedFile
{
    QByteArray Bytes;
    // The text of a file parsed a few pages at a time, shared by those parses.
    std::shared_ptr<QByteArray> Shared;
    std::unique_ptr<pugi::xml_document> Xml;
    // The first of its pages in the list.
    size_t FirstPage = 0;
};

// Removes a node and everything in it, leaves first: pugixml removes a node's children by
// recursion, which a deep nest of elements would run out of stack for.
void dropSubtree(pugi::xml_node top)
{
    if (!top || !top.parent())
        return;
    pugi::xml_node node = top;
    for (;;) {
        while (const pugi::xml_node child = node.first_child())
            node = child;
        if (node == top)
            break;
        pugi::xml_node parent = node.parent();
        parent.remove_child(node);
        node = parent;
    }
    top.parent().remove_child(top);
}

// Spans of a page file's text, each a few of the elements in its "Pages", which parsed one at a
// time as fragments give the very pages the whole text parsed at once gives, for a text of the
// plain form a save writes: elements with quoted attributes, text only inside the pages, the
// declaration a save writes, nothing else. Empty for a text of any other form (comments,
// instructions, other encodings, text between the pages...), which is parsed whole.
std::vector<std::pair<qsizetype, qsizetype>> pageSpans(const QByteArray &bytes, int pagesPerSpan)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    if (std::memchr(begin, 0, size_t(bytes.size())))
        return {};
    const char *p = begin;
    if (bytes.startsWith(byteOrderMark))
        p += byteOrderMark.size();
    static constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    if (size_t(end - p) >= declaration.size() && std::memcmp(p, declaration.data(), declaration.size()) == 0)
        p += declaration.size();
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto nameStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
    const auto nameChar = [&](char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    const auto skipSpace = [&](const char *&q) {
        const char *from = q;
        while (q < end && isSpace(*q))
            ++q;
        return q > from;
    };
    const auto name = [&](const char *&q) {
        const char *from = q;
        if (q >= end || !nameStart(*q))
            return std::string_view();
        while (q < end && nameChar(*q))
            ++q;
        return std::string_view(from, size_t(q - from));
    };
    // A page holds some ten levels of elements.
    constexpr size_t maxDepth = 64;
    std::vector<std::string_view> open;
    bool inPages = false;
    bool pagesSeen = false;
    bool rootDone = false;
    const char *spanStart = nullptr;
    const char *pageEnd = nullptr;
    int inSpan = 0;
    // last: the "Pages" element ends; the span ends with its last page.
    const auto pageDone = [&](const char *after, bool last) {
        if (!last) {
            pageEnd = after;
            if (++inSpan < pagesPerSpan)
                return;
        }
        if (spanStart)
            spans.emplace_back(spanStart - begin, pageEnd - begin);
        spanStart = nullptr;
        inSpan = 0;
    };
    while (p < end) {
        if (*p != '<') {
            const char *next = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            if (!next)
                next = end;
            // Text only inside a page.
            if (!(inPages && open.size() >= 3))
                for (const char *q = p; q < next; ++q)
                    if (!isSpace(*q))
                        return {};
            p = next;
            continue;
        }
        const char *q = p + 1;
        if (q < end && *q == '/') {
            ++q;
            const std::string_view closed = name(q);
            skipSpace(q);
            if (open.empty() || closed.empty() || closed != open.back() || q >= end || *q != '>')
                return {};
            ++q;
            open.pop_back();
            if (inPages && open.size() == 2)
                pageDone(q, false);
            else if (inPages && open.size() == 1) {
                pageDone(q, true);
                inPages = false;
            }
            rootDone = open.empty();
            p = q;
            continue;
        }
        const std::string_view opened = name(q);
        if (opened.empty() || rootDone)
            return {};
        bool selfClosing = false;
        for (;;) {
            const bool spaced = skipSpace(q);
            if (q < end && *q == '>') {
                ++q;
                break;
            }
            if (end - q >= 2 && q[0] == '/' && q[1] == '>') {
                q += 2;
                selfClosing = true;
                break;
            }
            if (!spaced || name(q).empty())
                return {};
            skipSpace(q);
            if (q >= end || *q != '=')
                return {};
            ++q;
            skipSpace(q);
            if (q >= end || (*q != '"' && *q != '\''))
                return {};
            const char quote = *q++;
            const char *close = static_cast<const char *>(std::memchr(q, quote, size_t(end - q)));
            if (!close || std::memchr(q, '<', size_t(close - q)))
                return {};
            q = close + 1;
        }
        if (open.size() == 1 && !pagesSeen && opened == "Pages") {
            pagesSeen = true;
            inPages = !selfClosing;
        } else if (inPages && open.size() == 2) {
            if (!spanStart)
                spanStart = p;
            if (selfClosing)
                pageDone(q, false);
        }
        if (selfClosing)
            rootDone = open.empty();
        else if (open.size() < maxDepth)
            open.push_back(opened);
        else
            return {};
        p = q;
    }
    if (!rootDone)
        return {};
    return spans;
}

// The page files listed after the blank, parsed as reading comes to them and freed once it
// has left their pages. The first is parsed whole, so that it is checked before the document
// changes; the next ones, where the pages read already hold their memory, a few pages at a
// time: a file's tree weighs twice its text.
class PageFiles
{
public:
    PageFiles(std::vector<QString> ids, const FileFetch &fetch, TZelXmlBudget &budget, const TZelBlank &blank)
        : m_ids(std::move(ids)), m_fetch(fetch), m_budget(budget), m_check(blank)
    {
    }

    void Attach(PageList &list)
    {
        list.More = [this, &list] { return more(list); };
        list.Release = [this, &list](size_t before) { release(list, before); };
    }

private:
    // The pages of a file parsed a few at a time.
    static constexpr int pagesPerSpan = 24;

    bool more(PageList &list)
    {
        for (;;) {
            if (m_span < m_spans.size()) {
                const auto [from, to] = m_spans[m_span++];
                ParsedFile file;
                file.Shared = m_spanText;
                file.Xml = std::make_unique<pugi::xml_document>();
                char *text = m_spanText->data() + from;
                if (!m_budget.ParseFragmentInPlace(*file.Xml, text, to - from))
                    continue;
                file.FirstPage = list.Pages.size();
                appendPageNodes(list, *file.Xml, QByteArrayView(text, to - from));
                m_check.Pages(list, file.FirstPage);
                const bool added = list.Pages.size() > file.FirstPage;
                m_held.push_back(std::move(file));
                if (added)
                    return true;
                continue;
            }
            m_spanText.reset();
            m_spans.clear();
            m_span = 0;
            if (m_next >= m_ids.size())
                break;
            const QString &id = m_ids[m_next++];
            ParsedFile file;
            if (!m_fetch(id, file.Bytes))
                continue;
            if (!m_first) {
                m_spans = pageSpans(file.Bytes, pagesPerSpan);
                if (!m_spans.empty()) {
                    m_budget.Hold(file.Bytes.size());
                    m_spanText = std::make_shared<QByteArray>(std::move(file.Bytes));
                    continue;
                }
            }
            m_first = false;
            file.Xml = std::make_unique<pugi::xml_document>();
            if (!m_budget.ParseInPlace(*file.Xml, file.Bytes))
                continue;
            file.FirstPage = list.Pages.size();
            appendPages(list, file.Xml->document_element(), file.Bytes);
            m_check.Pages(list, file.FirstPage);
            const bool added = list.Pages.size() > file.FirstPage;
            m_held.push_back(std::move(file));
            if (added)
                return true;
        }
        m_check.Finish();
        return false;
    }

    void release(PageList &list, size_t before)
    {
        // The tree of a page read goes at once: pugixml gives back each of its blocks once the
        // nodes in it are gone, and a page file's tree weighs twice its text.
        for (; m_dropped < before && m_dropped < list.Pages.size(); ++m_dropped)
            dropSubtree(list.Pages[m_dropped]);
        // A file is freed once every page of it lies before the page being read.
        while (!m_held.empty()) {
            const size_t end = m_held.size() > 1 ? m_held[1].FirstPage : list.Pages.size();
            if (end > before)
                break;
            for (size_t p = m_held.front().FirstPage; p < end; ++p) {
                list.Pages[p] = pugi::xml_node();
                list.Texts[p] = QByteArrayView();
            }
            m_held.pop_front();
        }
    }

    std::vector<QString> m_ids;
    const FileFetch &m_fetch;
    TZelXmlBudget &m_budget;
    PageCheck m_check;
    size_t m_next = 0;
    // The pages before this one have no tree left.
    size_t m_dropped = 0;
    // The file parsed a few pages at a time, its spans and the next of them.
    bool m_first = true;
    std::shared_ptr<QByteArray> m_spanText;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans;
    size_t m_span = 0;
    std::deque<ParsedFile> m_held;
};

// Reads a container description and the files it lists. The blank and the first page file are
// parsed and checked before the document changes, so that such a damaged file leaves the
// document as it was; a later page file that is damaged stops the reading there and leaves the
// document empty, as a text that wraps beyond the limits does.
void loadContainer(TZelDocCore &doc, const pugi::xml_document &container, const FileFetch &fetch,
                   TZelXmlBudget &budget)
{
    const pugi::xml_node root = topLevel(container, "Container");
    if (!root)
        throw TZelException(invalidFormat);
    std::unique_ptr<TZelBlank> blank;
    // Reading a blank starts the document afresh: only the last blank and the pages listed
    // after it make the document.
    std::vector<QString> pageIds;
    QSet<QString> seen;
    for (pugi::xml_node file : root.child("Files").children("File")) {
        const QString id = GetAttrStr(file, "ID");
        const QString type = GetAttrStr(file, "Type");
        if (type != QLatin1String("Blank") && type != QLatin1String("Pages"))
            continue;
        // No container this program writes lists a file twice; read again, one entry would
        // weigh as much as the description cares to list.
        if (seen.contains(id))
            throw TZelException(invalidFormat);
        seen.insert(id);
        if (!ZelIsBareFileName(id))
            continue;
        if (type == QLatin1String("Pages")) {
            pageIds.push_back(id);
            continue;
        }
        ParsedFile parsed;
        if (!fetch(id, parsed.Bytes))
            continue;
        parsed.Xml = std::make_unique<pugi::xml_document>();
        if (!budget.ParseInPlace(*parsed.Xml, parsed.Bytes))
            continue;
        const pugi::xml_node document = topLevel(*parsed.Xml, "Document");
        if (!document.child("Blank"))
            continue;
        blank = parseBlank(*parsed.Xml, document);
        pageIds.clear();
    }
    if (!blank)
        throw TZelException(invalidFormat);
    PageList pages;
    PageFiles files(std::move(pageIds), fetch, budget, *blank);
    files.Attach(pages);
    pages.Has(0);
    readDocument(doc, *blank, pages, &budget);
}

// What one load reads from disk and inflates, all files together.
class LoadBudget
{
public:
    void Charge(qint64 size)
    {
        if (size < 0 || size > m_left)
            throw TZelException(invalidFormat);
        m_left -= size;
        Xml.Store(size);
    }
    qint64 Left() const { return m_left; }
    // What the texts read and the trees parsed from them may hold.
    TZelXmlBudget Xml{invalidFormat};

private:
    qint64 m_left = TZelZipReader::MaxTotalSize;
};

// Only the entries the document needs are inflated: the description and the files it lists.
void loadArchive(TZelDocCore &doc, const QByteArray &bytes, const QString &base, LoadBudget &budget)
{
    std::unique_ptr<TZelZipReader> archive;
    try {
        // What the entries inflate to is parsed, so the parse's budget bounds it too.
        archive = std::make_unique<TZelZipReader>(bytes, budget.Xml.Left());
    } catch (const TZelException &) {
        throw TZelException(invalidFormat);
    }
    auto read = [&](const QString &name) {
        QByteArray data;
        try {
            // Within the total the reader keeps for the whole load, and within what the load may
            // still hold: an entry is held whole while it is parsed.
            data = archive->Read(name, std::min(TZelZipReader::MaxEntrySize, budget.Xml.Left()));
        } catch (const TZelException &) {
            throw TZelException(invalidFormat);
        }
        return data;
    };
    auto fetch = [&](const QString &name, QByteArray &data) {
        if (!archive->Contains(name))
            return false;
        data = read(name);
        return true;
    };
    pugi::xml_document xml;
    if (archive->Contains(base)) {
        budget.Xml.Parse(xml, read(base));
        doc.LoadFromXml(xml, pugi::xml_node());
        return;
    }
    const QString own = base + QLatin1String(".xml");
    if (archive->Contains(own) && budget.Xml.Parse(xml, read(own))) {
        if (topLevel(xml, "Document")) {
            doc.LoadFromXml(xml, pugi::xml_node());
            return;
        }
        if (topLevel(xml, "Container")) {
            loadContainer(doc, xml, fetch, budget.Xml);
            return;
        }
    }
    // A container renamed after saving: its description is the one entry E.xml that stands
    // beside its blank file E_0000.xml, whatever E is.
    const QStringList &names = archive->Names();
    QStringList descriptions;
    for (const QString &name : names)
        if (name.endsWith(QLatin1String(".xml"))
            && archive->Contains(name.chopped(4) + QLatin1String("_0000.xml")))
            descriptions << name;
    if (descriptions.size() == 1) {
        pugi::xml_document container;
        if (budget.Xml.Parse(container, read(descriptions.front())) && topLevel(container, "Container")) {
            loadContainer(doc, container, fetch, budget.Xml);
            return;
        }
    }
    if (descriptions.isEmpty()) {
        // Or a single document of its own.
        std::unique_ptr<pugi::xml_document> found;
        int documents = 0;
        for (const QString &name : names) {
            auto candidate = std::make_unique<pugi::xml_document>();
            if (!budget.Xml.Parse(*candidate, read(name)) || !topLevel(*candidate, "Document").child("Blank"))
                continue;
            if (++documents > 1)
                break;
            found = std::move(candidate);
        }
        if (documents == 1) {
            doc.LoadFromXml(*found, pugi::xml_node());
            return;
        }
    }
    throw TZelException(invalidFormat);
}

QByteArray readWholeFile(const QString &fileName, LoadBudget &budget)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), file.errorString()));
    budget.Charge(file.size());
    // The size is checked before reading; a file that grew since reads no further than it said.
    QByteArray bytes = file.read(file.size());
    if (bytes.size() != file.size())
        throw TZelException(QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), file.errorString()));
    return bytes;
}

} // namespace

void TZelDocCore::WriteDocumentXml(pugi::xml_document &xml, pugi::xml_node parent) const
{
    pugi::xml_node document = (parent ? parent : pugi::xml_node(xml)).append_child("Document");
    m_blank->WriteXml(xml, document);
    pugi::xml_node pages = document.append_child("Pages");
    int group = -1;
    for (const TZelVirtualPage *page : m_pages)
        writePage(pages, page, group);
}

QList<TZelZipEntry> TZelDocCore::ContainerEntries(const QString &base, int pageLimit) const
{
    // A limit below one would give no page files at all.
    pageLimit = std::max(1, pageLimit);
    const int pageFiles = int((m_pages.size() + pageLimit - 1) / pageLimit);
    QStringList names;
    // Appended, never formatted: the base name may hold anything, "%1" included.
    for (int k = 0; k <= pageFiles; ++k)
        names << base + u'_' + QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')) + QLatin1String(".xml");

    QList<TZelZipEntry> entries;
    {
        pugi::xml_document xml;
        ZelAddXmlDeclaration(xml);
        pugi::xml_node container = xml.append_child("Container");
        ZelSetAttr(container.append_child("Properties").append_child("PageLimit"), "Value", pageLimit);
        pugi::xml_node files = container.append_child("Files");
        for (int k = 0; k < names.size(); ++k) {
            pugi::xml_node file = files.append_child("File");
            ZelSetAttr(file, "ID", names.at(k));
            ZelSetAttr(file, "Type", k == 0 ? QStringLiteral("Blank") : QStringLiteral("Pages"));
        }
        entries.append({base + QLatin1String(".xml"), fileBytes(xml)});
    }
    {
        pugi::xml_document xml;
        ZelAddXmlDeclaration(xml);
        m_blank->WriteXml(xml, xml.append_child("Document"));
        entries.append({names.at(0), fileBytes(xml)});
    }
    int group = -1;
    for (int k = 1; k <= pageFiles; ++k) {
        pugi::xml_document xml;
        ZelAddXmlDeclaration(xml);
        pugi::xml_node pages = xml.append_child("Document").append_child("Pages");
        const int first = (k - 1) * pageLimit;
        const int last = std::min(int(m_pages.size()), first + pageLimit);
        for (int p = first; p < last; ++p)
            writePage(pages, m_pages.at(p), group);
        entries.append({names.at(k), fileBytes(xml)});
    }
    return entries;
}

void TZelDocCore::SaveToFile(const QString &fileName, int pageLimit)
{
    // A document a load could not take back is never written.
    CheckLimits();
    ZelWriteZipFile(fileName, ContainerEntries(QFileInfo(fileName).completeBaseName(), pageLimit));
}

void TZelDocCore::LoadFromXml(const pugi::xml_document &xml, const pugi::xml_node &parent)
{
    const pugi::xml_node document = parent ? parent.child("Document") : topLevel(xml, "Document");
    if (!document)
        throw TZelException(invalidFormat);
    std::unique_ptr<TZelBlank> blank;
    PageList pages;
    if (document.child("Blank")) {
        blank = parseBlank(xml, document);
        appendPages(pages, document);
        checkPages(*blank, pages);
    }
    if (!blank) {
        // A document without a blank is left empty.
        LoadScope load(*this);
        Reset();
        throw TZelException(invalidFormat);
    }
    readDocument(*this, *blank, pages);
}

void TZelDocCore::LoadFromFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // Only regular files: a device or a pipe would never end.
    if (!info.exists() || !info.isFile())
        return;
    LoadBudget budget;
    QByteArray bytes = readWholeFile(fileName, budget);
    if (!ZelIsZipData(bytes)) {
        pugi::xml_document xml;
        if (!budget.Xml.ParseInPlace(xml, bytes))
            return;
        if (topLevel(xml, "Document")) {
            LoadFromXml(xml, pugi::xml_node());
        } else if (topLevel(xml, "Container")) {
            const QDir folder = info.absoluteDir();
            loadContainer(*this, xml, [&](const QString &name, QByteArray &data) {
                const QString path = folder.filePath(name);
                if (!QFileInfo(path).isFile())
                    return false;
                data = readWholeFile(path, budget);
                return true;
            }, budget.Xml);
        }
        return;
    }

    // A damaged archive, or one whose entries claim more than any document holds, is no document.
    try {
        loadArchive(*this, bytes, info.completeBaseName(), budget);
    } catch (const std::bad_alloc &) {
        throw TZelException(invalidFormat);
    }
}
