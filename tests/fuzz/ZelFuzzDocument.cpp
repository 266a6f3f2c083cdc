// The document loaders: the zip container, a plain "Document" XML file and the clipboard's
// document payload. A document that loads must also save and load again.
#include "ZelFuzzTarget.h"

#include "document/ZelDocCore.h"
#include "document/ZelXml.h"
#include "foundation/ZelException.h"

#include <pugixml.hpp>

ZEL_FUZZ_TARGET(doc_container)
{
    // Containers are found by the archive's own name: the seeds are saved as "F".
    const QString file = ZelFuzzWrite(QStringLiteral("F.zip"), data);
    TZelDocCore doc;
    try {
        doc.LoadFromFile(file);
    } catch (const TZelException &) {
        return;
    }
    const QString again = ZelFuzzWrite(QStringLiteral("G.zip"), QByteArray());
    doc.SaveToFile(again, 2);
    TZelDocCore back;
    try {
        back.LoadFromFile(again);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a saved document does not load: ") + e.Message());
    }
}

ZEL_FUZZ_TARGET(doc_xml)
{
    pugi::xml_document xml;
    TZelDocCore doc;
    try {
        if (!ZelParseXml(xml, data))
            return;
        doc.LoadFromXml(xml, pugi::xml_node());
    } catch (const TZelException &) {
        return;
    }
    pugi::xml_document written;
    doc.WriteDocumentXml(written, pugi::xml_node());
    pugi::xml_document reread;
    TZelDocCore back;
    try {
        if (!ZelParseXml(reread, ZelXmlToBytes(written)))
            ZelFuzzFail(QStringLiteral("a written document is no XML"));
        back.LoadFromXml(reread, pugi::xml_node());
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a written document does not load: ") + e.Message());
    }
}
