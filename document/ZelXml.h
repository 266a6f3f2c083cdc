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
