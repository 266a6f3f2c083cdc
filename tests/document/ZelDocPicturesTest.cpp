// Pictures of fields and sketches: which files are taken, how they are saved, sketch placement.
#include "ZelDocFixture.h"

#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a document without a view, holding two "Op" records, and a temporary directory
// for picture files. The environment is declared first, so it is built before the document and
// destroyed after it.
class DocPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
        doc.AddRecord(QStringLiteral("Op"));
        doc.AddRecord(QStringLiteral("Op"));
    }
    // The file is closed when the function returns, so the bytes are flushed before the path is
    // used.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray jpegBytes() { return JpegBytes(8, 8, Qt::blue); }

    TZelDocTestEnv env;
    QTemporaryDir dir;
    TZelBlank blank;
    TZelDocCore doc;
};

} // namespace

TEST_F(DocPictures, OnlyPngBmpAndJpgOfTheirOwnFormatAreTaken)
{
    const QByteArray png = PngBytes(5, 5);
    struct Case
    {
        QString name;
        QByteArray bytes;
        bool taken;
    };
    // The extension is compared without regard to case, and the content must agree with it:
    // "f.jpg" holds PNG bytes and is refused. "d.jpeg" holds a real JPEG and is refused for its
    // extension alone.
    const Case cases[] = {
        {QStringLiteral("a.png"), png, true},       {QStringLiteral("b.PnG"), png, true},
        {QStringLiteral("c.JPG"), jpegBytes(), true}, {QStringLiteral("d.jpeg"), jpegBytes(), false},
        {QStringLiteral("e.gif"), png, false},      {QStringLiteral("f.jpg"), png, false},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TZelVirtualData> picture;
        // With no bytes given, the picture is read from the path. Refusal is quiet: the pointer
        // just stays empty.
        TZelDocCore::LoadPictureData(picture, write(c.name, c.bytes), {});
        EXPECT_EQ(bool(picture), c.taken) << c.name.toStdString();
        if (picture) {
            EXPECT_EQ(picture->FileName, c.name);
            EXPECT_EQ(picture->Data, c.bytes);
        }
    }
    std::unique_ptr<TZelVirtualData> picture;
    try {
        // A file that cannot be read throws, unlike one of a wrong kind.
        TZelDocCore::LoadPictureData(picture, dir.filePath(QStringLiteral("missing.png")), {});
        FAIL();
    } catch (const TZelException &e) {
        EXPECT_EQ(ZelExceptionMessage(e), rsexinvalidfileformat);
    }
    // Bytes passed in are used as they are, so the name need not exist on disk. The empty name in
    // the next call then removes the picture that was set.
    TZelDocCore::LoadPictureData(picture, QStringLiteral("x.png"), png);
    TZelDocCore::LoadPictureData(picture, QString(), {});
    EXPECT_FALSE(picture);
}

TEST_F(DocPictures, SavingKeepsTheBytesOrConverts)
{
    TZelVirtualField *field = doc.Records()[0]->Fields[0];
    const QByteArray jpeg = jpegBytes();
    doc.SetFieldPicture(field, write(QStringLiteral("photo.JPG"), jpeg), {});
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    // A path ending in a slash names a directory, and the stored file name is added to it. The
    // extension is unchanged, so the bytes must come back exactly.
    doc.SaveFieldPicture(field, dir.filePath(QStringLiteral("out")) + u'/');
    QFile same(dir.filePath(QStringLiteral("out/photo.JPG")));
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), jpeg);
    // Another extension means another format: the JPEG is converted, which reading the format back
    // confirms.
    doc.SaveFieldPicture(field, dir.filePath(QStringLiteral("out/photo.png")));
    EXPECT_EQ(QImageReader(dir.filePath(QStringLiteral("out/photo.png"))).format(), QByteArray("png"));
    EXPECT_THROW(doc.SaveFieldPicture(field, dir.filePath(QStringLiteral("no/such/photo.JPG"))), TZelException);
}

TEST_F(DocPictures, SketchTakesItsPictureSizeWithinThePage)
{
    const QString wide = write(QStringLiteral("wide.png"), PngBytes(400, 100));
    // The picture of 400 by 100 placed at 5, 5 gives the bounds 5, 5, 405, 105.
    doc.AddSketch(doc.Records()[0], 5, {}, wide, 5);
    ASSERT_EQ(doc.Sketches().size(), 1);
    const TZelVirtualSketch *sketch = doc.Sketches()[0];
    EXPECT_EQ(TZelDocCore::SketchBounds(sketch), (TZelRect{5, 5, 405, 105}));
    // Cut by the page's right edge (794 pixels wide).
    doc.AddSketch(doc.Records()[1], 600, {}, wide, 5);
    // From 600 the full width would reach 1000, so it is cut to 194.
    EXPECT_EQ(doc.Sketches()[1]->Left + doc.Sketches()[1]->Width, 794);
    // A file that is no picture adds nothing.
    doc.AddSketch(doc.Records()[1], 5, {}, write(QStringLiteral("text.png"), "not a picture"), 5);
    EXPECT_EQ(doc.Sketches().size(), 2);
    // Only body records carry sketches.
    EXPECT_EQ(doc.NewSketch(doc.Pages()[0]->Parts[0][0]), nullptr);
}

TEST_F(DocPictures, SelectionOperationsActOnHeadsWithRights)
{
    TZelVirtualField *a = doc.Records()[0]->Fields[0];
    TZelVirtualField *b = doc.Records()[1]->Fields[0];
    TZelVirtualField *c = doc.Records()[1]->Fields[1];
    // A text put into error denies the right, and leaving it empty grants it. Here only the fields
    // named "Text" are denied, which among the three selected is c.
    doc.OnRightField = [](TZelDocCore *, const QString &, const QString &field, QString &error) {
        if (field == QLatin1String("Text"))
            error = QStringLiteral("Нет прав");
    };
    QString shown;
    doc.OnErrorEvent = [&](TZelDocCore *, const QString &error) { shown = error; };
    doc.SelectedFields = {a, b, c};
    // Cleared so that the step count below belongs to the font change alone: two fields changed
    // make one step.
    doc.History().Clear();
    doc.SetSelectionFontSize(20);
    EXPECT_EQ(a->Font.Size, 20);
    EXPECT_EQ(b->Font.Size, 20);
    EXPECT_EQ(c->Font.Size, 12);
    EXPECT_EQ(doc.History().StepCount(), 1);
    EXPECT_EQ(doc.ReferenceField(), a);
    // The check both refuses the field and passes the reason on to OnErrorEvent.
    EXPECT_FALSE(doc.CheckFieldRight(c, true));
    EXPECT_EQ(shown, QStringLiteral("Нет прав"));
    doc.SetSelectionText(QStringLiteral("same"));
    EXPECT_EQ(doc.FieldText(b), QStringLiteral("same"));
    EXPECT_EQ(doc.FieldText(c), QString());
    // The selection still holds b, whose text set just above must be gone afterwards.
    doc.ClearFieldsByName();
    EXPECT_EQ(doc.FieldText(b), QString());
}
