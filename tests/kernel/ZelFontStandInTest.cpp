/*
 * Renames a font's family in memory and checks that the kernel's font check accepts a file with
 * the required family name in the program folder. Two tests work on bytes: one compares the
 * renamed font with the original, the other feeds in damaged data and expects an empty result.
 * Another prepares several program folders, runs CheckFonts on each and looks at the answer, the
 * message boxes and Qt's font database. The last one fixes how a family name becomes a file path.
 * Tests that read the installed osifont skip where it is absent.
 */
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelFontStandIn.h"

#include "foundation/ZelResStrings.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QRawFont>
#include <QTemporaryDir>

namespace {

const QString Osifont = QStringLiteral("/usr/share/fonts/truetype/osifont/osifont.ttf");

// A file that cannot be opened gives an empty array, which the tests take as the sign to skip.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A kernel on a program folder of its own that reports only the fonts given as the system's.
class TFontKernel : public TZelAppKernel
{
public:
    explicit TFontKernel(const QString &dir)
    {
        SetProgramDir(dir);
        SetAppName(QStringLiteral("ZelTestFonts%1").arg(QCoreApplication::applicationPid()));
        RequiredFonts = {QStringLiteral("Gost Type AU")};
    }
    // The required family is left out of this list, so a machine that has it installed gives the
    // same results as one without it.
    QStringList InstalledFonts() const override { return {QStringLiteral("DejaVu Sans")}; }
};

} // namespace

TEST(ZelFontStandIn, TheRenamedFontKeepsItsGlyphsAndOtherNames)
{
    const QByteArray original = readFile(Osifont);
    if (original.isEmpty())
        GTEST_SKIP() << "the stand-in lettering (Debian's fonts-osifont) is not installed";
    const QByteArray renamed = ZelFontWithFamily(original, QStringLiteral("Gost Type AU"));
    ASSERT_FALSE(renamed.isEmpty());
    // Both fonts are loaded at the same pixel size, since outlines scale with it and could not be
    // compared otherwise.
    const QRawFont before(original, 20), after(renamed, 20);
    ASSERT_TRUE(after.isValid());
    EXPECT_EQ(after.familyName(), QStringLiteral("Gost Type AU"));
    EXPECT_EQ(after.styleName(), before.styleName());
    const QString text = QStringLiteral("Деталь А-1");
    // Equal glyph indexes show that the character map survived the renaming, for Cyrillic letters
    // as well as for the digit and the hyphen.
    const QList<quint32> glyphs = before.glyphIndexesForString(text);
    EXPECT_EQ(after.glyphIndexesForString(text), glyphs);
    EXPECT_EQ(after.pathForGlyph(glyphs[0]), before.pathForGlyph(glyphs[0]));
    // Renamed twice, the font is the same as renamed once: no name is left of the first family.
    EXPECT_EQ(ZelFontWithFamily(ZelFontWithFamily(original, QStringLiteral("Other")), QStringLiteral("Gost Type AU")),
              renamed);
}

TEST(ZelFontStandIn, WhatIsNoSoundFontIsNotRenamed)
{
    const QByteArray original = readFile(Osifont);
    if (original.isEmpty())
        GTEST_SKIP() << "the stand-in lettering (Debian's fonts-osifont) is not installed";
    QByteArray farTable = original;
    // The file header takes 12 bytes, and a table record has its tag and checksum, 4 bytes each,
    // before the offset. Byte 20 is therefore the highest byte of a big-endian offset, and 0x7F
    // there means at least 2,130,706,432.
    farTable[12 + 8] = char(0x7F); // the first table's offset far beyond the end
    for (const QByteArray &data : {QByteArray(), QByteArray("not a font at all"), original.left(200), farTable,
                                   QByteArray::fromHex("0001000000000000000000000000")})
        EXPECT_TRUE(ZelFontWithFamily(data, QStringLiteral("Gost Type AU")).isEmpty()) << data.size();
}

// The installation the build makes: the program folder's stand-in satisfies the check, and a
// program folder without one (a machine that truly lacks the font) still gets the box.
TEST(ZelFontStandIn, TheCheckFindsTheProgramFoldersStandInAndNamesTheFontWithoutOne)
{
    if (!QFileInfo::exists(Osifont))
        GTEST_SKIP() << "the stand-in lettering (Debian's fonts-osifont) is not installed";
    struct Case
    {
        const char *name;
        // Null means that no folder is prepared and the kernel runs on ZEL_PROGRAM_DIR as it was
        // built.
        std::function<void(const QDir &)> make;
        bool found;
    };
    const Case cases[] = {
        {"no stand-in", [](const QDir &) {}, false},
        {"not a font",
         [](const QDir &d) {
             d.mkpath(QStringLiteral("Fonts"));
             QFile f(d.filePath(QStringLiteral("Fonts/Gost Type AU.ttf")));
             // A failed ASSERT leaves only this lambda, so the loop below still runs the case and
             // reports it under its name.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("plain text");
         },
         false},
        {"a folder of the font's name", [](const QDir &d) { d.mkpath(QStringLiteral("Fonts/Gost Type AU.ttf")); }, false},
        {"the stand-in",
         [](const QDir &d) {
             d.mkpath(QStringLiteral("Fonts"));
             ASSERT_TRUE(QFile::copy(Osifont, d.filePath(QStringLiteral("Fonts/Gost Type AU.ttf"))));
         },
         true},
        {"the built program folder", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (c.make)
            c.make(QDir(dir.path()));
        // A new fake interface for each case, so the box count below covers this case alone.
        TZelFakeUiScope ui;
        TFontKernel kernel(c.make ? dir.path() : QStringLiteral(ZEL_PROGRAM_DIR));
        EXPECT_EQ(kernel.CheckFonts(), c.found);
        if (c.found) {
            EXPECT_TRUE(ui->boxes.isEmpty());
            EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Gost Type AU")));
            // QFontInfo names the font that was really matched, so a substitute chosen by Qt would
            // show here under another family.
            EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Gost Type AU"))).family(), QStringLiteral("Gost Type AU"));
        } else {
            ASSERT_EQ(ui->boxes.size(), 1);
            EXPECT_EQ(ui->boxes[0].text, rssetthefontsforcorrectuse + QStringLiteral("\r\nGost Type AU"));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ZEL_PROGRAM_DIR "/Fonts/osifont.copyright")));
}

TEST(ZelFontStandIn, AFamilyNamesNoPathOutsideTheFontsFolder)
{
    // The family becomes part of a file name, so separators of either kind, a leading dot and an
    // empty name give no path at all.
    for (const char *family : {"../orva", "a/b", "a\\b", ".hidden", ""})
        EXPECT_TRUE(ZelFontStandInFile(QStringLiteral("/p/"), QString::fromUtf8(family)).isEmpty()) << family;
    EXPECT_EQ(ZelFontStandInFile(QStringLiteral("/p/"), QStringLiteral("Gost Type AU")),
              QStringLiteral("/p/Fonts/Gost Type AU.ttf"));
}
