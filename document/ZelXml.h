#pragma once
// The document engine's XML text: written through pugixml in UTF-8 with CR LF line ends
// and every tab, line break, quote, ampersand and angle bracket of an attribute value
// escaped, so that the same DOM always gives the same bytes (hashes depend on them).
#include <QByteArray>
#include <QString>

#include <algorithm>

#include <pugixml.hpp>

// The text of the document: its declaration when it has one, then the elements, indented.
QByteArray ZelXmlToBytes(const pugi::xml_document &xml);
// Appends the declaration of version 1.0, encoding "utf-8".
void ZelAddXmlDeclaration(pugi::xml_document &xml);
// Parses data into xml (comments are kept as nodes, white-space-only text is not). False when
// the text has no root element; raises TZelException when it is not well-formed XML.
bool ZelParseXml(pugi::xml_document &xml, const QByteArray &data);
// The same without a copy of the text: the document's strings live in data, which it changes
// and which must outlive the document.
bool ZelParseXmlInPlace(pugi::xml_document &xml, QByteArray &data);

// The longest text one value of the document engine's XML may hold, in UTF-8 bytes: a field's
// text as a load joins it, the texts of one record element together, a blank field's text, an
// attribute read as text. A page of dense text is some 5 KB; a load refuses a file with more
// in one value before it wraps or converts any of it.
inline constexpr qint64 ZelMaxXmlTextBytes = qint64(1) << 20;
// Whether a value stays within bound bytes, found without reading further than that.
bool ZelWithinTextBound(const char *value, qint64 bound = ZelMaxXmlTextBytes);

// What one load may parse, all its texts together and the trees parsing builds from them:
// inflated from a small archive, a text of bare markup would make a tree many times its size (a
// node takes some 64 bytes, an attribute 40). The tree is counted as the parse allocates it, so
// nothing is scanned twice; a text parsed in place counts with its own bytes. A load beyond is
// refused with the refusal given, before anything of it is read.
//
// What a load may parse grows with what it read from storage. Up to a megabyte read, a file
// yields at most 384 times its size (a file under 1 MB costs at most some 400 MB); a document
// of 2,000 pages holds some 240 times its archive (165 MB from 700 KB as a list, 1 GB from
// 3.8 MB as dense tables). Beyond, every further byte allows 4,096 (more than deflate inflates
// one to, with the tree of what it inflates), up to what a document at every limit of
// TZelDocLimits parses.
class TZelXmlBudget
{
public:
    static constexpr qint64 MinBytes = qint64(256) << 20;
    static constexpr qint64 MaxBytes = qint64(8) << 30;
    static constexpr qint64 BytesPerStoredByte = 384;
    static constexpr qint64 SmallFileBytes = qint64(1) << 20;
    static constexpr qint64 BytesPerFurtherStoredByte = 4096;

    // stored: the bytes read from storage so far (0: the budget is MinBytes).
    explicit TZelXmlBudget(QString refusal, qint64 stored = 0)
        : m_refusal(std::move(refusal)), m_left(Allowance(stored)), m_stored(stored)
    {
    }
    static qint64 Allowance(qint64 stored)
    {
        stored = std::clamp<qint64>(stored, 0, MaxBytes);
        const qint64 small = std::min(stored, SmallFileBytes);
        const qint64 allowance = small * BytesPerStoredByte + (stored - small) * BytesPerFurtherStoredByte;
        return std::clamp(allowance, MinBytes, MaxBytes);
    }
    // More bytes read from storage for the same load.
    void Store(qint64 bytes);
    // Gives back what a part of the text already read yielded to the load (never more than its
    // text and tree cost), so that a document read a file at a time may parse the next file:
    // what a load parses beyond the allowance is then what its document holds.
    void Earn(qint64 bytes) { m_left = std::min(m_left + std::max<qint64>(bytes, 0), MaxBytes); }
    // ZelParseXml and ZelParseXmlInPlace within what is left, which they take.
    bool Parse(pugi::xml_document &xml, const QByteArray &data);
    bool ParseInPlace(pugi::xml_document &xml, QByteArray &data);
    // A text held for the parses that follow, which it takes from what is left.
    void Hold(qint64 bytes);
    // A run of elements of a text already held, parsed in place as a fragment; its tree is taken.
    bool ParseFragmentInPlace(pugi::xml_document &xml, char *text, qint64 size);
    qint64 Left() const { return m_left; }

private:
    bool checked(pugi::xml_document &xml, const pugi::xml_parse_result &result);

    QString m_refusal;
    qint64 m_left;
    qint64 m_stored;
};
