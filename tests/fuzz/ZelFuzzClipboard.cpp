// The clipboard payloads: the document's own format pasted into an editable document with a
// record selected, and a tree list's format pasted into a tree list. One input goes to both:
// each takes only its own root element.
#include "ZelFuzzTarget.h"

#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "foundation/ZelException.h"
#include "foundation/ZelTrees.h"

#include "document/ZelDocModelText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

TZelSectionItem *addSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, const QString &field,
                            TZelFieldStyle style = fsString)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(1000);
    section->SetFixedHeight(1000);
    TZelFieldItem *item = section->Fields().Add();
    item->SetName(field);
    item->SetWidth(5000);
    item->SetHeight(1000);
    item->SetStyle(style);
    return section;
}

// Every kind of section the payloads name: top, body list, master with extension, bottom.
const TZelBlank &clipboardBlank()
{
    static TZelBlank *blank = [] {
        auto *b = new TZelBlank;
        b->SetID(QStringLiteral("DOC"));
        addSection(*b, QStringLiteral("DocHead"), smDocHeader, QStringLiteral("Title"));
        addSection(*b, QStringLiteral("Op"), smPageBodyList, QStringLiteral("Text"), fsList);
        addSection(*b, QStringLiteral("Master"), smPageBodyFixed, QStringLiteral("Name"))
            ->SetExtensionName(QStringLiteral("Ext"));
        addSection(*b, QStringLiteral("Ext"), smPageBodyFixed, QStringLiteral("More"))->SetExtension(true);
        addSection(*b, QStringLiteral("Foot"), smPageFooter, QStringLiteral("Sign"));
        return b;
    }();
    return *blank;
}

void offer(const QString &format, const QByteArray &data)
{
    auto *mime = new QMimeData;
    mime->setData(format, data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

// The document every input is pasted into: the same each time, nothing one paste left carries
// over to the next. The user takes everything the insert dialog offers, at a place the input
// chooses.
void ZelFuzzClipboardStart(TZelDoc &doc, int position)
{
    doc.OnInsertDialog = [position](TZelDocCore *, TZelDocInsertPlan &plan, const QString &) {
        plan.CheckAll(true);
        plan.Position = position;
        plan.CopyHeader = plan.CopyFooter = plan.CopyFont = true;
        return true;
    };
    doc.ReadOnly = false;
    doc.AssignBlank(&clipboardBlank());
    doc.AddRecord(QStringLiteral("Op"));
    doc.AddRecord(QStringLiteral("Master"));
    doc.SelectedRecords = {doc.Records().first()};
}

ZEL_FUZZ_TARGET(clipboard)
{
    const int position = 1 + int(data.size() % 4);
    TZelDoc doc;
    ZelFuzzClipboardStart(doc, position);
    offer(ZelDocClipboardMimeType(), data);
    QString verdict;
    try {
        doc.PasteFromClipboard();
    } catch (const TZelException &e) {
        verdict = ZelFuzzRefused(e.Message());
    }
    QStringList model;
    if (verdict.isEmpty()) {
        // What the paste made goes to the clipboard as a whole document, and pasting that into
        // the starting document makes the same document again.
        model = ZelDocModel::documentText(doc);
        offer(ZelDocClipboardMimeType(), ZelBuildClipboardPayload(doc, cmDocument));
        TZelDoc back;
        ZelFuzzClipboardStart(back, position);
        try {
            back.PasteFromClipboard();
        } catch (const TZelException &e) {
            ZelFuzzFail(QStringLiteral("a copied document does not paste: ") + e.Message());
        }
        const QString difference = ZelDocModel::firstDifference(model, ZelDocModel::documentText(back));
        if (!difference.isEmpty())
            ZelFuzzFail(QStringLiteral("a copied document pastes to another document: ") + difference);
    }

    TZelTreeList tree;
    offer(tree.GetClipboardFormat(), data);
    try {
        tree.PasteFromClipboard();
    } catch (const TZelException &) {
    }
    QGuiApplication::clipboard()->clear();
    if (!verdict.isEmpty())
        return verdict;
    model << QStringLiteral("tree.nodes=%1").arg(tree.GetCount());
    return ZelFuzzLoaded(ZelDocModel::documentSummary(doc), model);
}
