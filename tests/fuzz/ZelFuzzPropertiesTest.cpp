// The seeds of the targets with a writer vary every property the writer writes: each one takes
// two values or more over a target's seeds, and dropping it from what the writer wrote changes
// what loads back for one seed at least. So a writer that drops a property, or writes it as one
// value, fails the round trip of the seeds themselves, at the start of every fuzz run, instead
// of waiting for the fuzzer to vary that property. The properties are read off what the writer
// writes, not listed here: a property the writer gains is held at once.
#include "ZelFuzzTarget.h"

#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocModelText.h"
#include "document/ZelXml.h"
#include "document/ZelZipContainer.h"
#include "foundation/ZelException.h"
#include "workspace/filter/ZelFilterTree.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {

// What a writer wrote: one or more named XML files.
using TZelWritten = QList<TZelZipEntry>;

struct TZelWrittenFormat
{
    const char *Target;
    // The seed loaded and written again; throws when the seed does not load.
    std::function<TZelWritten(const QByteArray &seed)> Write;
    // What the written files load to, property by property; a refusal is a line of its own.
    std::function<QStringList(const TZelWritten &written)> Load;
    // What the writer writes for other readers and the loader does not read back.
    QStringList Unread;
    // What the round trip writes as one value whatever it read.
    QStringList Constant = {};
};

void offer(const QString &format, const QByteArray &data)
{
    auto *mime = new QMimeData;
    mime->setData(format, data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray documentXml(const TZelDocCore &doc)
{
    pugi::xml_document xml;
    ZelAddXmlDeclaration(xml);
    doc.WriteDocumentXml(xml, pugi::xml_node());
    return ZelXmlToBytes(xml);
}

void loadDocumentXml(TZelDocCore &doc, const QByteArray &bytes)
{
    pugi::xml_document xml;
    if (!ZelParseXml(xml, bytes))
        throw TZelException(QStringLiteral("no root element"));
    doc.LoadFromXml(xml, pugi::xml_node());
}

QStringList refusal(const TZelException &e)
{
    return {QStringLiteral("refused: ") + e.Message()};
}

// A tree of the filter loaded from the stored form, or from the pasted one when the seed is that.
void loadFilter(TZelFilterTreeList &tree, const QByteArray &seed)
{
    ZelFuzzFilterStart(tree);
    if (!seed.contains("<CF_ZELFILTERTREE>")) {
        tree.LoadFromBase64(QString::fromLatin1(seed.toBase64()));
        return;
    }
    offer(tree.GetClipboardFormat(), seed);
    tree.PasteFromClipboard();
    QGuiApplication::clipboard()->clear();
}

// The record's and the field's place and height come from the blank and the layout, the
// field's colour is the blank field's: they are written for other readers.
const QStringList documentUnread = {
    QStringLiteral("Document/Pages/Page/Sections/Section/Records/Record@Height"),
    QStringLiteral("Document/Pages/Page/Sections/Section/Records/Record@FixedHeight"),
    QStringLiteral("Document/Pages/Page/Sections/Section/Records/Record/Fields/Field@Top"),
    QStringLiteral("Document/Pages/Page/Sections/Section/Records/Record/Fields/Field@Height"),
    QStringLiteral("Document/Pages/Page/Sections/Section/Records/Record/Fields/Field@Color")};

const TZelWrittenFormat formats[] = {
    {"blank",
     [](const QByteArray &seed) {
         TZelBlank blank;
         blank.LoadFromXml(seed);
         return TZelWritten{{QStringLiteral("blank.xml"), blank.SaveToXml()}};
     },
     [](const TZelWritten &written) {
         TZelBlank blank;
         try {
             blank.LoadFromXml(written.first().Data);
         } catch (const TZelException &e) {
             return refusal(e);
         }
         return ZelDocModel::blankText(blank);
     },
     {}},
    {"doc_xml",
     [](const QByteArray &seed) {
         TZelDocCore doc;
         loadDocumentXml(doc, seed);
         return TZelWritten{{QStringLiteral("document.xml"), documentXml(doc)}};
     },
     [](const TZelWritten &written) {
         TZelDocCore doc;
         try {
             loadDocumentXml(doc, written.first().Data);
         } catch (const TZelException &e) {
             return refusal(e);
         }
         return ZelDocModel::documentText(doc);
     },
     documentUnread},
    {"doc_container",
     [](const QByteArray &seed) {
         TZelDocCore doc;
         doc.LoadFromFile(ZelFuzzWrite(QStringLiteral("F.zip"), ZelFuzzContainerOf(seed)));
         return doc.ContainerEntries(QStringLiteral("G"), 2);
     },
     [](const TZelWritten &written) {
         TZelDocCore doc;
         try {
             doc.LoadFromFile(ZelFuzzWrite(QStringLiteral("G.zip"), ZelZipToBytes(written)));
         } catch (const TZelException &e) {
             return refusal(e);
         }
         return ZelDocModel::documentText(doc);
     },
     // The page limit is the writer's own choice.
     documentUnread + QStringList{QStringLiteral("Container/Properties/PageLimit@Value")}},
    {"clipboard",
     [](const QByteArray &seed) {
         TZelDoc doc;
         ZelFuzzClipboardStart(doc, 1);
         offer(ZelDocClipboardMimeType(), seed);
         doc.PasteFromClipboard();
         QGuiApplication::clipboard()->clear();
         return TZelWritten{{QStringLiteral("payload.xml"), ZelBuildClipboardPayload(doc, cmDocument)}};
     },
     [](const TZelWritten &written) {
         TZelDoc doc;
         ZelFuzzClipboardStart(doc, 1);
         offer(ZelDocClipboardMimeType(), written.first().Data);
         try {
             doc.PasteFromClipboard();
         } catch (const TZelException &e) {
             QGuiApplication::clipboard()->clear();
             return refusal(e);
         }
         QGuiApplication::clipboard()->clear();
         return ZelDocModel::documentText(doc);
     },
     [] {
         QStringList unread;
         for (const QString &path : documentUnread)
             unread << QStringLiteral("CF_ZELDOC/Data/") + path;
         return unread;
     }(),
     // What was pasted is copied back as a whole document.
     {QStringLiteral("CF_ZELDOC/Type@Value")}},
    {"filter_xml",
     [](const QByteArray &seed) {
         TZelFilterTreeList tree;
         loadFilter(tree, seed);
         return TZelWritten{{QStringLiteral("filter.xml"), QByteArray::fromBase64(tree.SaveToBase64().toLatin1())}};
     },
     [](const TZelWritten &written) {
         TZelFilterTreeList tree;
         ZelFuzzFilterStart(tree);
         try {
             tree.LoadFromBase64(QString::fromLatin1(written.first().Data.toBase64()));
         } catch (const TZelException &e) {
             return refusal(e);
         }
         return ZelFuzzFilterText(tree);
     },
     {}},
};

// Every element, attribute and text of the XML by its path from the root ("A/B@name",
// "A/B#text"), called with the node that holds it.
void walk(const pugi::xml_node &element, const QString &path,
          const std::function<void(const QString &, pugi::xml_node, const char *)> &visit)
{
    for (const pugi::xml_attribute &attr : element.attributes())
        visit(path + u'@' + QString::fromUtf8(attr.name()), element, attr.name());
    for (const pugi::xml_node &child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            visit(path + QStringLiteral("#text"), element, nullptr);
        else if (child.type() == pugi::node_element)
            walk(child, path + u'/' + QString::fromUtf8(child.name()), visit);
    }
}

void walkDocument(const pugi::xml_document &xml,
                  const std::function<void(const QString &, pugi::xml_node, const char *)> &visit)
{
    for (const pugi::xml_node &root : xml.children())
        if (root.type() == pugi::node_element)
            walk(root, QString::fromUtf8(root.name()), visit);
}

// The written files without the property at the path: what a writer that drops it writes.
TZelWritten without(const TZelWritten &written, const QString &path)
{
    TZelWritten out = written;
    for (TZelZipEntry &entry : out) {
        pugi::xml_document xml;
        if (!ZelParseXml(xml, entry.Data))
            continue;
        bool dropped = false;
        walkDocument(xml, [&](const QString &at, pugi::xml_node node, const char *attr) {
            if (at != path)
                return;
            dropped = true;
            if (attr) {
                node.remove_attribute(attr);
                return;
            }
            while (pugi::xml_node text = node.find_child([](const pugi::xml_node &n) {
                       return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
                   }))
                node.remove_child(text);
        });
        if (dropped)
            entry.Data = ZelXmlToBytes(xml);
    }
    return out;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ZelFuzzProperties, EverySeededWriterPropertyTakesTwoValuesAndIsSeenWhenDropped)
{
    ZelFuzzApplication();
    const QString root = QStringLiteral(ZEL_FUZZ_DIR);
    for (const TZelWrittenFormat &format : formats) {
        SCOPED_TRACE(format.Target);
        const QDir dir(root + QStringLiteral("/corpus/") + QLatin1String(format.Target));
        QList<TZelWritten> written;
        QList<QStringList> models;
        QMap<QString, QSet<QString>> values;
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            ZelFuzzEmptyFolder();
            TZelWritten files;
            try {
                files = format.Write(bytesOf(dir.filePath(name)));
            } catch (const TZelException &e) {
                // A seed that does not load holds none of the properties.
                ADD_FAILURE() << name.toStdString() << " does not load: " << e.Message().toStdString();
                continue;
            }
            for (const TZelZipEntry &file : files) {
                pugi::xml_document xml;
                if (!ZelParseXml(xml, file.Data))
                    continue;
                walkDocument(xml, [&](const QString &path, pugi::xml_node node, const char *attr) {
                    values[path] << (attr ? QString::fromUtf8(node.attribute(attr).value())
                                          : QString::fromUtf8(node.text().get()));
                });
            }
            written << files;
            models << format.Load(files);
        }
        ASSERT_FALSE(written.isEmpty());
        QStringList faults;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString &path = it.key();
            if (format.Unread.contains(path))
                continue;
            if (it.value().size() < 2 && !format.Constant.contains(path))
                faults << QStringLiteral("%1 is always \"%2\"").arg(path, *it.value().cbegin());
            bool seen = false;
            for (qsizetype s = 0; s < written.size() && !seen; ++s) {
                ZelFuzzEmptyFolder();
                seen = format.Load(without(written.at(s), path)) != models.at(s);
            }
            if (!seen)
                faults << QStringLiteral("%1 dropped loads to the same").arg(path);
        }
        for (const QString &path : format.Unread)
            if (!values.contains(path))
                faults << QStringLiteral("%1 is held unread, but not written").arg(path);
        EXPECT_EQ(faults.join(u'\n').toStdString(), std::string());
    }
}

namespace {

// A model line's property without its indexes ("section[].field[].Hint") and its value.
std::pair<QString, QString> propertyOf(const QString &line)
{
    static const QRegularExpression index(QStringLiteral("\\[\\d+\\]"));
    const qsizetype equals = line.indexOf(u'=');
    return {line.left(equals).replace(index, QStringLiteral("[]")), line.mid(equals + 1)};
}

} // namespace

// The other side: every property of the blank model (as the round trips compare it) is away
// from its default in some seed of each target that carries a blank, also one the writer might
// never write and so never show among its paths.
TEST(ZelFuzzProperties, EveryBlankPropertyIsAwayFromItsDefaultInSomeSeed)
{
    ZelFuzzApplication();
    TZelBlank fresh;
    fresh.Sections().Add()->Fields().Add();
    QMap<QString, QString> defaults;
    for (const QString &line : ZelDocModel::blankText(fresh)) {
        const auto [property, value] = propertyOf(line);
        defaults.insert(property, value);
    }
    const QString root = QStringLiteral(ZEL_FUZZ_DIR);
    for (const TZelWrittenFormat &format : formats) {
        if (std::string_view(format.Target) == "filter_xml")
            continue;
        SCOPED_TRACE(format.Target);
        QSet<QString> varied;
        const QDir dir(root + QStringLiteral("/corpus/") + QLatin1String(format.Target));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            ZelFuzzEmptyFolder();
            try {
                for (const QString &line : format.Load(format.Write(bytesOf(dir.filePath(name))))) {
                    const auto [property, value] = propertyOf(line);
                    if (defaults.contains(property) && defaults.value(property) != value)
                        varied << property;
                }
            } catch (const TZelException &e) {
                ADD_FAILURE() << name.toStdString() << " does not load: " << e.Message().toStdString();
            }
        }
        QStringList never;
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (!varied.contains(it.key()))
                never << QStringLiteral("%1 is always %2").arg(it.key(), it.value());
        EXPECT_EQ(never.join(u'\n').toStdString(), std::string());
    }
}
