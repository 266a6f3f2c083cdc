// The project manager's filter definitions: as stored (base64 of the tree XML) and as pasted.
#include "ZelFuzzTarget.h"

#include "foundation/ZelException.h"
#include "workspace/filter/ZelFilterTree.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ZEL_FUZZ_TARGET(filter_xml)
{
    static TZelFilterTreeList *tree = new TZelFilterTreeList;
    try {
        tree->LoadFromBase64(QString::fromLatin1(data.toBase64()));
    } catch (const TZelException &) {
    }
    auto *mime = new QMimeData;
    mime->setData(tree->GetClipboardFormat(), data);
    QGuiApplication::clipboard()->setMimeData(mime);
    try {
        tree->PasteFromClipboard();
    } catch (const TZelException &) {
    }
    QGuiApplication::clipboard()->clear();
    // What was read is written again as the settings keep it.
    (void)tree->SaveToBase64();
    return {};
}
