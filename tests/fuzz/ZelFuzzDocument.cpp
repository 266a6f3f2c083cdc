// The document loaders: the zip container, a plain "Document" XML file and the clipboard's
// document payload. A document that loads must also save, and what was saved must load to the
// same model, property by property.
#include "ZelFuzzTarget.h"

#include "document/ZelDocCore.h"
#include "document/ZelXml.h"
#include "document/ZelZipContainer.h"
#include "foundation/ZelException.h"

#include "document/ZelDocModelText.h"

#include <pugixml.hpp>

// An input that starts with "==> " names the entries of an archive made here, each as a line
// "==> name" followed by its bytes: mutations then reach the container description and the
// files it lists, which a mutated archive's checksums would mostly stop. Any other input is
// the file itself (an archive or XML).
QByteArray ZelFuzzContainerOf(const QByteArray &data)
{
    const QByteArray mark("==> ");
    if (!data.startsWith(mark))
        return data;
    QList<TZelZipEntry> entries;
    qsizetype at = 0;
    while (at >= 0 && at < data.size()) {
        const qsizetype nameEnd = data.indexOf('\n', at + mark.size());
        if (nameEnd < 0)
            break;
        const qsizetype next = data.indexOf("\n" + mark, nameEnd);
        const qsizetype end = next < 0 ? data.size() : next;
        entries.append({QString::fromUtf8(data.mid(at + mark.size(), nameEnd - at - mark.size())),
                        data.mid(nameEnd + 1, end - nameEnd - 1)});
        at = next < 0 ? -1 : next + 1;
    }
    try {
        return ZelZipToBytes(entries);
    } catch (const TZelException &) {
        return data;
    }
}

namespace {

// The verdict of a document that loaded and whose saved form loaded back to the same model.
QString sameModel(const TZelDocCore &loaded, const TZelDocCore &back)
{
    const QStringList model = ZelDocModel::documentText(loaded);
    const QString difference = ZelDocModel::firstDifference(model, ZelDocModel::documentText(back));
    if (!difference.isEmpty())
        ZelFuzzFail(QStringLiteral("what was saved loads to another document: ") + difference);
    return ZelFuzzLoaded(ZelDocModel::documentSummary(loaded), model);
}

} // namespace

ZEL_FUZZ_TARGET(doc_container)
{
    // Containers are found by the archive's own name: the seeds are saved as "F".
    const QString file = ZelFuzzWrite(QStringLiteral("F.zip"), ZelFuzzContainerOf(data));
    TZelDocCore doc;
    try {
        doc.LoadFromFile(file);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    const QString again = ZelFuzzWrite(QStringLiteral("G.zip"), QByteArray());
    try {
        doc.SaveToFile(again, 2);
    } catch (const TZelDocLimitRefused &e) {
        // Loaded past a limit (paginated into more than it listed): never written, so never
        // read back either.
        return QStringLiteral("loaded, save refused: ") + e.Message();
    }
    TZelDocCore back;
    try {
        back.LoadFromFile(again);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("a saved document does not load: ") + e.Message());
    }
    return sameModel(doc, back);
}

ZEL_FUZZ_TARGET(doc_xml)
{
    pugi::xml_document xml;
    TZelDocCore doc;
    try {
        if (!ZelParseXml(xml, data))
            return QStringLiteral("ignored: no root element");
        doc.LoadFromXml(xml, pugi::xml_node());
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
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
    return sameModel(doc, back);
}
