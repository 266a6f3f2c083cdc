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

ZEL_FUZZ_TARGET(clipboard)
{
    // Every input starts from the same document and the same tree: nothing one paste left
    // carries over to the next.
    const int position = 1 + int(data.size() % 4);
    TZelDoc doc;
    // The user takes everything the insert dialog offers, at a place the input chooses.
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
    offer(ZelDocClipboardMimeType(), data);
    QString verdict;
    try {
        doc.PasteFromClipboard();
        verdict = QStringLiteral("loaded: ") + ZelDocModel::documentSummary(doc);
    } catch (const TZelException &e) {
        verdict = ZelFuzzRefused(e.Message());
    }

    TZelTreeList tree;
    offer(tree.GetClipboardFormat(), data);
    try {
        tree.PasteFromClipboard();
    } catch (const TZelException &) {
    }
    QGuiApplication::clipboard()->clear();
    return verdict;
}
