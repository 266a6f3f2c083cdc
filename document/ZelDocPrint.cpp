// Printing a document: the zoom and range rules, and the control's print run.
#include "document/ZelDocPrint.h"

#include "document/ZelDoc.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelException.h"
#include "foundation/ZelMath.h"
#include "foundation/ZelUiServices.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopedValueRollback>

#include <algorithm>

int ZelPrintZoom(int printerWidth, int printerHeight, int zoom, int pageWidth, int pageHeight)
{
    int result = 0;
    auto fit = [&](int printer, int page) {
        if (page <= 0 || printer <= 0)
            return;
        const int z = RoundHalfEven(double(printer) * zoom / page);
        if (z > 0 && (result == 0 || z < result))
            result = z;
    };
    fit(printerWidth, pageWidth);
    fit(printerHeight, pageHeight);
    return result;
}

TZelPrintRange ZelPrintRangeOf(int pageCount, bool pageNumbers, int from, int to)
{
    TZelPrintRange range{1, pageCount};
    if (pageNumbers && from > 0) {
        range.From = std::max(1, from);
        range.To = std::min(pageCount, to > 0 ? to : pageCount);
    }
    return range;
}

namespace {

// The state of a print run: the own scale as it was, the printing flag and a batch, all given
// back also after an error.
class TZelPrintState
{
public:
    explicit TZelPrintState(TZelDoc &doc)
        : m_doc(doc), m_resolution(doc.OwnScale().Resolution()), m_value(doc.OwnScale().Value())
    {
        m_doc.AddPending(upPrinting);
        m_doc.BeginUpdate();
    }
    ~TZelPrintState()
    {
        m_doc.OwnScale().SetResolution(m_resolution);
        m_doc.OwnScale().SetValue(m_value);
        m_doc.RemovePending(upPrinting);
        m_doc.AddPending(upHeight | upWidth);
        m_doc.EndUpdate();
        m_doc.viewport()->update();
    }
    TZelPrintState(const TZelPrintState &) = delete;
    TZelPrintState &operator=(const TZelPrintState &) = delete;

private:
    TZelDoc &m_doc;
    int m_resolution;
    int m_value;
};

void printRun(TZelDoc &doc, QPrinter &printer, int fromPage, int toPage)
{
    // The orientation changes the printer's page, so it comes before the zoom.
    printer.setPageOrientation(doc.Blank().Orientation() == poLandscape ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait);
    doc.OwnScale().SetResolution(printer.resolution());
    const int width = printer.width();
    const int height = printer.height();
    doc.OwnScale().SetValue(
        ZelPrintZoom(width, height, doc.OwnScale().Value(), doc.PageWidthPixels(), doc.PageHeightPixels()));
    fromPage = std::max(1, fromPage);
    toPage = std::min(doc.PageCount(), toPage);
    if (toPage < fromPage)
        return;
    QPainter canvas;
    if (!canvas.begin(&printer))
        throw TZelException(QStringLiteral("The printer could not start the document."));
    // The page at the zoom, from the top-left corner: its parts stand where the screen shows them.
    const TZelRect pageRect{0, 0, std::min(width, doc.PageWidthPixels()), std::min(height, doc.PageHeightPixels())};
    for (int page = fromPage; page <= toPage; ++page) {
        if (printer.printerState() == QPrinter::Aborted || printer.printerState() == QPrinter::Error)
            break;
        doc.PaintPage(canvas, pageRect, page - 1, true);
        if (page < toPage && printer.printerState() != QPrinter::Aborted)
            printer.newPage();
    }
    canvas.end();
}

} // namespace

void TZelDoc::PrintPages(QPrinter &printer, int fromPage, int toPage)
{
    if (PendingUpdates() & upPrinting) {
        printRun(*this, printer, fromPage, toPage);
        return;
    }
    CloseEditor();
    TZelPrintState state(*this);
    printRun(*this, printer, fromPage, toPage);
}

void TZelDoc::Print(const QString &title)
{
    if ((PendingUpdates() & upPrinting) || m_printDialogOpen)
        return;
    // The text being typed is printed too.
    CloseEditor();
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    const int pages = PageCount();
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    int answer = QDialog::Rejected;
    {
        // The pages stay drawn behind the dialog; the run that paints only the background
        // starts once the dialog is confirmed.
        const QScopedValueRollback<bool> open(m_printDialogOpen, true);
        answer = ZelUi().ExecModal(&dialog);
    }
    if (answer != QDialog::Accepted)
        return;
    const TZelPrintState state(*this);
    const TZelBusyScope busy;
    printer.setDocName(title.isEmpty() ? QString::fromLatin1(metaObject()->className()) : title);
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid())
        throw TZelException(QStringLiteral("No printers found."));
    const TZelPrintRange range = ZelPrintRangeOf(
        pages, dialog.printRange() == QAbstractPrintDialog::PageRange, dialog.fromPage(), dialog.toPage());
    printRun(*this, printer, range.From, range.To);
}
