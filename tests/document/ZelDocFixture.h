/*
 * Builds small blanks in code, keeps text measures and fonts steady while a test runs, and turns a
 * laid-out document into values that can be compared. A test creates the environment before its
 * blank and document, so that layout already sees the fixed measures. The blank is then given
 * sections and fields and assigned to a document, and the snapshot and the page counts read that
 * document through a const reference.
 */
#pragma once
// A document test bench: fixed screen resolution, fixed-advance text measures (12 pt: 6 pixels
// a character, 12 a line), a fixed font list, and a blank with every kind of section.
#include "document/ZelDocCore.h"
#include "document/ZelDocHistory.h"
#include "document/ZelDocMetrics.h"
#include "document/ZelXml.h"

#include "ZelDisplayScope.h"
#include "ZelTestImages.h"

#include <functional>

// Installing measures or a font catalog hands back the one in use before; both are kept here and
// put back by the destructor. Nested environments must therefore end in the reverse order of their
// creation, as plain locals do.
class TZelDocTestEnv
{
public:
    TZelDocTestEnv()
        : m_metrics(SetZelTextMetrics(std::make_unique<TZelFixedTextMetrics>())),
          m_fonts(SetZelFontCatalog(std::make_unique<TZelFixedFontCatalog>(
              QStringList{QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")})))
    {
    }
    ~TZelDocTestEnv()
    {
        SetZelTextMetrics(std::move(m_metrics));
        SetZelFontCatalog(std::move(m_fonts));
    }
    TZelDocTestEnv(const TZelDocTestEnv &) = delete;
    TZelDocTestEnv &operator=(const TZelDocTestEnv &) = delete;

private:
    // Declared first, so it is in force before the measures are replaced and ends only after they
    // are restored.
    TZelDisplayScope m_display;
    std::unique_ptr<TZelTextMetrics> m_metrics;
    std::unique_ptr<TZelFontCatalog> m_fonts;
};

inline TZelFieldItem *AddDocField(TZelSectionItem *section, const QString &name, int width, TZelFieldStyle style,
                                  int height = 1000)
{
    TZelFieldItem *field = section->Fields().Add();
    field->SetName(name);
    field->SetWidth(width);
    field->SetHeight(height);
    field->SetStyle(style);
    return field;
}

inline TZelSectionItem *AddDocSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

// A4 portrait without padding. First page: 29700 - 3000 - 2000 = 24700 for the body;
// later pages: 29700 - 1000 - 2000 = 26700. Body records are 1000 high.
inline void FillDocBlank(TZelBlank &blank, const QString &id = QStringLiteral("DOC"))
{
    TZelUpdateScope batch(blank);
    blank.SetID(id);
    AddDocField(AddDocSection(blank, QStringLiteral("DocHead"), smDocHeader, 3000), QStringLiteral("Title"), 10000,
                fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("PageHead"), smPageHeader, 1000), QStringLiteral("Sheet"), 5000,
                fsString);
    TZelSectionItem *op = AddDocSection(blank, QStringLiteral("Op"), smPageBodyList, 1000);
    AddDocField(op, QStringLiteral("Num"), 1000, fsString);
    // Starts where Num ends, so the two fields lie side by side without overlapping.
    AddDocField(op, QStringLiteral("Text"), 5000, fsList)->SetLeft(1000);
    TZelSectionItem *master = AddDocSection(blank, QStringLiteral("Master"), smPageBodyFixed, 1000);
    // The link goes by name: this text must equal the name of the section added below, which is
    // flagged as an extension.
    master->SetExtensionName(QStringLiteral("Ext"));
    AddDocField(master, QStringLiteral("Name"), 5000, fsString);
    TZelSectionItem *ext = AddDocSection(blank, QStringLiteral("Ext"), smPageBodyFixed, 1000);
    ext->SetExtension(true);
    AddDocField(ext, QStringLiteral("More"), 5000, fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("Note"), smPageBodyStretch, 1000), QStringLiteral("Body"), 5000,
                fsList);
    AddDocField(AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 2000), QStringLiteral("Sign"), 5000,
                fsString);
}

// Everything a document holds, as text: its XML plus the paint order of its sketches.
inline QByteArray DocSnapshot(const TZelDocCore &doc)
{
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    QByteArray text = ZelXmlToBytes(xml);
    // Each sketch adds page:record:sketch and a space, such as "0:2:1 ", so two documents with
    // equal XML still differ when their sketches are painted in another order.
    for (const TZelVirtualSketch *sketch : doc.Sketches()) {
        const TZelSketchPlace p = doc.SketchPosition(sketch);
        text += QByteArray::number(p.Page) + ':' + QByteArray::number(p.Record) + ':' + QByteArray::number(p.Sketch)
                + ' ';
    }
    return text;
}

inline QList<int> BodySizes(const TZelDocCore &doc)
{
    // One number a page, counting part 1, the body; with FillDocBlank, 30 plain records would give
    // 24 and 6.
    QList<int> sizes;
    for (const TZelVirtualPage *page : doc.Pages())
        sizes << int(page->Parts[1].size());
    return sizes;
}

// The message a step raised, or "loaded" when it raised none.
inline QString DocRefusalOf(const std::function<void()> &step)
{
    // Only TZelException turns into text; another exception passes through to the test.
    try {
        step();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QStringLiteral("loaded");
}
