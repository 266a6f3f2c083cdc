// Printing: the zoom and range rules, and documents printed to PDF and read back.
#include "ZelDocFixture.h"
#include "ZelPdfReader.h"

#include "document/ZelDoc.h"
#include "document/ZelDocPrint.h"
#include "foundation/ZelException.h"
#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The result is the zoom in force times the smaller of the two ratios of printer to page. In the
// first case 1000 / 500 is 2 and 2000 / 500 is 4, so 100 becomes 200. A page side of 0 is left out
// of the choice.
TEST(DocPrintRules, TheZoomFitsTheSmallerOfWidthAndHeight)
{
    struct Case
    {
        int printerWidth, printerHeight, zoom, pageWidth, pageHeight, result;
    };
    const Case cases[] = {
        {1000, 2000, 100, 500, 500, 200},   // the width limits
        {3000, 1000, 100, 500, 500, 200},   // the height limits
        {1000, 1414, 100, 1000, 1414, 100}, // already fills
        {1000, 1000, 50, 1000, 1000, 50},   // measured at the zoom in force
        {1000, 1000, 100, 0, 500, 200},     // no width: the height alone
        {1000, 1000, 100, 500, 0, 200},
        {1000, 1000, 100, 0, 0, 0},         // nothing to fit: ignored by the scale
        {0, 0, 100, 500, 500, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelPrintZoom(c.printerWidth, c.printerHeight, c.zoom, c.pageWidth, c.pageHeight), c.result)
            << c.printerWidth << 'x' << c.printerHeight << ' ' << c.pageWidth << 'x' << c.pageHeight;
}

// Without chosen numbers the range is 1 to the page count. Chosen ones are cut to the pages there
// are, so 4 to 9 of 5 gives 4 to 5, and 0 to 0 means all. No pages give 1 to 0, a range with
// nothing in it.
TEST(DocPrintRules, TheRangeIsAllPagesOrTheChosenNumbers)
{
    struct Case
    {
        int pages;
        bool numbers;
        int from, to, resultFrom, resultTo;
    };
    const Case cases[] = {
        {5, false, 2, 3, 1, 5}, {5, true, 2, 3, 2, 3}, {5, true, 4, 9, 4, 5}, {5, true, 0, 0, 1, 5}, {0, false, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        const TZelPrintRange r = ZelPrintRangeOf(c.pages, c.numbers, c.from, c.to);
        EXPECT_EQ(r.From, c.resultFrom);
        EXPECT_EQ(r.To, c.resultTo);
    }
}

namespace {

// Three pages of masters with their extensions: 24 body records of 1000 on the first page, 26
// on the second, 10 on the last.
class DocPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        FillDocBlank(blank);
        TZelSectionItem *filler = AddDocSection(blank, QStringLiteral("Fill"), smSpaceFilling, 1000);
        TZelFieldItem *dash = AddDocField(filler, QStringLiteral("Dash"), 3000, fsString);
        dash->Margin().SetBottom(200);
        // The red is held in the lowest byte, so this margin is drawn pure red. It marks each
        // filling row for the test that counts bands.
        dash->Margin().SetColor(0x0000FF);
        window = std::make_unique<QWidget>();
        window->resize(600, 600);
        // The window is the parent and deletes the document, so the pointer is not owned by the
        // fixture.
        doc = new TZelDoc(window.get());
        doc->setGeometry(0, 0, 600, 600);
        doc->AssignBlank(&blank);
        doc->ReadOnly = false;
        {
            // The 30 records are added within one update. The block closes it before the fields
            // are looked up and filled.
            TZelDocUpdateScope batch(*doc);
            for (int i = 0; i < 30; ++i)
                doc->AddRecord(QStringLiteral("Master"));
        }
        doc->ReflowField(doc->FindField(doc->Records()[0], QStringLiteral("Name")), QStringLiteral("ПерваяСтрока"));
        // Each master is followed by its extension, giving 60 records for 30 calls. The last
        // master is therefore the one before the last record.
        doc->ReflowField(doc->FindField(doc->Records()[doc->Records().size() - 2], QStringLiteral("Name")), QStringLiteral("LastPage"));
        doc->ReflowField(doc->Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Заголовок"));
        doc->EditField(nullptr);
        window->show();
    }
    QString pdf(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The print dialog is answered: to a PDF file, with a page range when from is above 0.
    void answerPrint(const QString &file, int from, int to, bool confirm = true)
    {
        // The handler runs later, inside Print, so the arguments are captured by copy. It uses
        // EXPECT checks because the fatal ones cannot stand in a function that returns a value.
        ui->onExec = [=, this](QDialog *dialog) {
            ++dialogs;
            auto *print = qobject_cast<QPrintDialog *>(dialog);
            EXPECT_TRUE(print);
            if (!print)
                return 0;
            EXPECT_EQ(print->minPage(), 1);
            EXPECT_EQ(print->maxPage(), doc->PageCount());
            EXPECT_EQ(print->toPage(), doc->PageCount());
            EXPECT_TRUE(print->testOption(QAbstractPrintDialog::PrintPageRange));
            // Runs while the dialog counts as open and before it is answered, which lets a test
            // look at the document, print again or throw at that moment.
            if (onDialog)
                onDialog();
            QPrinter *printer = print->printer();
            // Output goes to a file, so no printer is needed.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            if (from > 0) {
                print->setPrintRange(QAbstractPrintDialog::PageRange);
                print->setFromTo(from, to);
            }
            return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // The environment and the fake dialogs come first, so they are still there when the window and
    // its document are destroyed.
    TZelDocTestEnv env;
    TZelFakeUiScope ui;
    QTemporaryDir dir;
    TZelBlank blank;
    std::unique_ptr<QWidget> window;
    TZelDoc *doc = nullptr;
    int dialogs = 0;
    std::function<void()> onDialog;
};

} // namespace

TEST_F(DocPrint, ThreePagesPrintToAPdfFileAsTheScreenShowsThem)
{
    ASSERT_EQ(doc->PageCount(), 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf("all.pdf"));
    // The pages are printed without the dialog, so this test covers the output alone.
    doc->PrintPages(printer, 1, 3);
    const TZelPdfContent content = ZelReadPdf(pdf("all.pdf"));
    EXPECT_EQ(content.Pages, 3);
    ASSERT_EQ(content.MediaBoxes.size(), 3);
    // A4 in points.
    EXPECT_NEAR(content.MediaBoxes[0].width(), 595, 1);
    // 297 mm / 25.4 * 72 is about 841.9 points, hence the tolerance of 1.
    EXPECT_NEAR(content.MediaBoxes[0].height(), 842, 1);
    EXPECT_TRUE(content.Text.contains(QStringLiteral("ПерваяСтрока"))) << content.Text.toStdString();
    EXPECT_TRUE(content.Text.contains(QStringLiteral("Заголовок")));
    EXPECT_TRUE(content.Text.contains(QStringLiteral("LastPage")));
    // The screen's scale is back.
    EXPECT_EQ(doc->OwnScale().Value(), 100);
    EXPECT_EQ(doc->OwnScale().Resolution(), 96);
    // The printing flag must be down again, as a second run is refused while one is going on.
    EXPECT_FALSE(doc->PendingUpdates() & upPrinting);
}

TEST_F(DocPrint, ThePrintedBodyIsFilledWithTheRowsThatFitWhole)
{
    // The last page's body has room for 26 - 10 = 16 rows more and a little: exactly 16 rows.
    const int width = doc->PageWidthPixels();
    const int height = doc->PageHeightPixels();
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter canvas(&page);
        // The page index counts from 0, so 2 is the last page. It is painted at the corner of the
        // image in printing mode, without any printer.
        doc->PaintPage(canvas, {0, 0, width, height}, 2, true);
    }
    int bands = 0;
    bool inBand = false;
    const int x = doc->ToPixels(1000);
    for (int y = 0; y < height; ++y) {
        const bool red = page.pixelColor(x, y) == QColor(255, 0, 0);
        // The boolean adds 1 only on the first red pixel of a band, so its thickness does not
        // matter.
        bands += red && !inBand;
        inBand = red;
    }
    EXPECT_EQ(bands, 16);
}

TEST_F(DocPrint, ThePrintDialogChoosesTheRange)
{
    // Pages 2 and 3 are asked for. The text of the first page must be missing from the file and
    // that of the last present.
    answerPrint(pdf("range.pdf"), 2, 3);
    doc->Print(QStringLiteral("Маршрутная карта"));
    EXPECT_EQ(dialogs, 1);
    const TZelPdfContent content = ZelReadPdf(pdf("range.pdf"));
    EXPECT_EQ(content.Pages, 2);
    EXPECT_FALSE(content.Text.contains(QStringLiteral("ПерваяСтрока")));
    EXPECT_TRUE(content.Text.contains(QStringLiteral("LastPage")));
    EXPECT_EQ(doc->OwnScale().Value(), 100);
}

TEST_F(DocPrint, ACancelledPrintPrintsNothingAndChangesNothing)
{
    // Taken before the dialog, to show that a cancelled run leaves the content as it was.
    const QByteArray before = DocSnapshot(*doc);
    answerPrint(pdf("none.pdf"), 0, 0, false);
    doc->Print(QString());
    EXPECT_FALSE(QFile::exists(pdf("none.pdf")));
    EXPECT_EQ(doc->OwnScale().Value(), 100);
    EXPECT_EQ(doc->OwnScale().Resolution(), 96);
    EXPECT_FALSE(doc->PendingUpdates() & upPrinting);
    // Updates held back during the run must be released on this path too, or the control would
    // stay frozen.
    EXPECT_EQ(doc->UpdateCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(DocSnapshot(*doc), before);
}

TEST_F(DocPrint, ThePagesStayDrawnBehindTheOpenPrintDialog)
{
    // Pending events are handled first, so the image taken for comparison is of a settled view.
    QApplication::processEvents();
    const QImage before = doc->viewport()->grab().toImage();
    QImage behind;
    // Taken from inside the dialog handler, when the document is already in the middle of Print.
    onDialog = [&] { behind = doc->viewport()->grab().toImage(); };
    answerPrint(pdf("behind.pdf"), 1, 1);
    doc->Print(QString());
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(behind, before);
    EXPECT_EQ(doc->viewport()->grab().toImage(), before) << "and after the run";
    EXPECT_EQ(ZelReadPdf(pdf("behind.pdf")).Pages, 1);
}

TEST_F(DocPrint, APrintWhilePrintingDoesNothing)
{
    // The second call comes from inside the first one's dialog. Were it let through, it would open
    // another dialog and the count would exceed 1.
    onDialog = [this] { doc->Print(QStringLiteral("again")); };
    answerPrint(pdf("once.pdf"), 1, 1);
    doc->Print(QStringLiteral("first"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ZelReadPdf(pdf("once.pdf")).Pages, 1);
}

TEST_F(DocPrint, AnErrorWhilePrintingRestoresTheStateAndReachesTheCaller)
{
    // The exception leaves the dialog handler and passes through Print, which has to undo its
    // state on the way.
    onDialog = [] { throw TZelException(QStringLiteral("printer gone")); };
    answerPrint(pdf("error.pdf"), 0, 0);
    try {
        doc->Print(QString());
        ADD_FAILURE();
    } catch (const TZelException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("printer gone"));
    }
    EXPECT_EQ(doc->OwnScale().Value(), 100);
    EXPECT_FALSE(doc->PendingUpdates() & upPrinting);
    EXPECT_EQ(doc->UpdateCount(), 0);
}

TEST_F(DocPrint, TheOpenEditorIsCommittedBeforePrinting)
{
    // The record at index 2 is the second master, so its text belongs to page 1, the only page
    // printed below.
    doc->EditField(doc->FindField(doc->Records()[2], QStringLiteral("Name")));
    ASSERT_TRUE(doc->IsEditing());
    // The text is so far only in the editor. It has to reach the field before the pages are drawn,
    // or the file would lack it.
    doc->Editor()->SetFieldText(QStringLiteral("Набрано"));
    answerPrint(pdf("edit.pdf"), 1, 1);
    doc->Print(QString());
    EXPECT_FALSE(doc->IsEditing());
    EXPECT_EQ(doc->FieldText(doc->FindField(doc->Records()[2], QStringLiteral("Name"))), QStringLiteral("Набрано"));
    EXPECT_TRUE(ZelReadPdf(pdf("edit.pdf")).Text.contains(QStringLiteral("Набрано")));
}

TEST_F(DocPrint, ALandscapeBlankTurnsThePrinter)
{
    TZelBlank wide;
    FillDocBlank(wide, QStringLiteral("WIDE"));
    wide.SetOrientation(poLandscape);
    doc->AssignBlank(&wide);
    answerPrint(pdf("wide.pdf"), 0, 0);
    doc->Print(QString());
    const TZelPdfContent content = ZelReadPdf(pdf("wide.pdf"));
    // The new blank leaves a single page, whose sides are those of A4 exchanged.
    ASSERT_EQ(content.MediaBoxes.size(), 1);
    EXPECT_NEAR(content.MediaBoxes[0].width(), 842, 1);
    EXPECT_NEAR(content.MediaBoxes[0].height(), 595, 1);
}
