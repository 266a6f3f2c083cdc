#pragma once
// The document engine's XML text: written through pugixml in UTF-8 with CR LF line ends
// and every tab, line break, quote, ampersand and angle bracket of an attribute value
// escaped, so that the same DOM always gives the same bytes (hashes depend on them).
#include <QByteArray>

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
// text as a load joins it (a record's fields together, continuations included), a blank
// field's text, an attribute read as text. A page of dense text is some 5 KB; a load refuses
// a file with more in one value before it wraps or converts any of it.
inline constexpr qint64 ZelMaxXmlTextBytes = qint64(1) << 20;
// Whether a value stays within bound bytes, found without reading further than that.
bool ZelWithinTextBound(const char *value, qint64 bound = ZelMaxXmlTextBytes);

// What parsing outside text may build, for one load: a parsed node takes some 64 bytes and an
// attribute 40, so a small text of bare markup would hold many times its size. Counted on the
// text before it is parsed: an element (or comment, declaration, text section) begins at every
// "<" that does not begin an end tag, an attribute holds an "=" (both counts bound what the
// parse makes from above). A document of 2,000 pages of dense tables (22 rows of 20 fields a
// page) takes about two thirds of either.
class TZelXmlBudget
{
public:
    static constexpr qint64 MaxElements = 6'000'000;
    static constexpr qint64 MaxAttributes = 24'000'000;

    // Takes the text's share; False (and nothing taken) when the load would go beyond the bound.
    bool Charge(const QByteArray &data);
    qint64 Elements() const { return m_elements; }
    qint64 Attributes() const { return m_attributes; }

private:
    qint64 m_elements = 0;
    qint64 m_attributes = 0;
};
