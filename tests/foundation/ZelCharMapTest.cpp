#include "foundation/ZelCharMap.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFont.h"
#include "foundation/ZelTrees.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtEndian>

namespace {

void Put16(QByteArray &b, quint16 v)
{
    char buf[2];
    qToBigEndian(v, buf);
    b.append(buf, 2);
}

void Put32(QByteArray &b, quint32 v)
{
    char buf[4];
    qToBigEndian(v, buf);
    b.append(buf, 4);
}

// A cmap table with one subtable per record, each a format-4 table of the given segments
// (start, end), or a bare header of another format.
QByteArray Cmap(const QList<quint16> &platforms, const QList<QPair<quint16, quint16>> &segments, quint16 format = 4)
{
    QByteArray sub;
    const quint16 segCountX2 = quint16(segments.size() * 2);
    Put16(sub, format);
    Put16(sub, 0);          // length
    Put16(sub, 0);          // language
    Put16(sub, segCountX2);
    Put16(sub, 0);
    Put16(sub, 0);
    Put16(sub, 0);          // search fields
    for (const auto &s : segments)
        Put16(sub, s.second);
    Put16(sub, 0);          // pad
    for (const auto &s : segments)
        Put16(sub, s.first);
    for (int i = 0; i < segments.size() * 2; ++i)
        Put16(sub, 0);      // deltas and range offsets, never read
    QByteArray table;
    Put16(table, 0);
    Put16(table, quint16(platforms.size()));
    const quint32 first = 4 + 8 * quint32(platforms.size());
    for (int i = 0; i < platforms.size(); ++i) {
        Put16(table, platforms[i]);
        Put16(table, 1);
        Put32(table, first + quint32(i) * quint32(sub.size()));
    }
    for (int i = 0; i < platforms.size(); ++i)
        table += sub;
    return table;
}

} // namespace

TEST(ZelCharMap, ReadsTheSegmentsOfTheFirstUnicodeSubtable)
{
    EXPECT_EQ(ZelReadCmapCodes(Cmap({3, 0}, {{0x41, 0x43}, {0x50, 0x4F}, {0x60, 0x60}})),
              QList<char32_t>({0x41, 0x42, 0x43, 0x60})); // a start above its end adds nothing
    EXPECT_EQ(ZelReadCmapCodes(Cmap({0}, {{0x41, 0x41}, {0xFFFF, 0xFFFF}, {0x61, 0x61}})),
              QList<char32_t>({0x41})); // the list ends at the first 0xFFFF
    EXPECT_TRUE(ZelReadCmapCodes(Cmap({3, 1}, {{0x41, 0x5A}})).isEmpty()); // no Unicode subtable
}

TEST(ZelCharMap, AnotherFormatIsRefusedByNumber)
{
    try {
        ZelReadCmapCodes(Cmap({0}, {}, 12));
        FAIL() << "no error";
    } catch (const TZelException &e) {
        EXPECT_EQ(e.Message(), "Unknown format 12");
    }
}

TEST(ZelCharMap, DamagedTablesListNothingAndAreNeverReadPast)
{
    QByteArray good = Cmap({0}, {{0x20, 0x7E}});
    for (int cut : {0, 3, 11, 14, 20, int(good.size()) - 9})
        EXPECT_TRUE(ZelReadCmapCodes(good.left(cut)).isEmpty()) << cut;
    QByteArray farOffset = good;
    qToBigEndian<quint32>(0x7FFFFFF0u, farOffset.data() + 8);
    EXPECT_TRUE(ZelReadCmapCodes(farOffset).isEmpty());
    QByteArray hugeSegments = good;
    qToBigEndian<quint16>(0xFFFE, hugeSegments.data() + 12 + 6);
    EXPECT_TRUE(ZelReadCmapCodes(hugeSegments).isEmpty());
    // Overlapping segments that would list the map many times over.
    QList<QPair<quint16, quint16>> overlapping(8, {0x0000, 0xFFFE});
    EXPECT_TRUE(ZelReadCmapCodes(Cmap({0}, overlapping)).isEmpty());
}

TEST(ZelCharMap, StatusShowsTheDecimalCodeThenItsHexadecimalForm)
{
    EXPECT_TRUE(ZelCharStatusText(0xE9, "x").startsWith("U+233 ($E9) "));
    EXPECT_TRUE(ZelCharStatusText(0x410, "x").startsWith("U+1040 ($0410) "));
    EXPECT_EQ(ZelCharStatusText(0x41, "LATIN CAPITAL LETTER A"), "U+65 ($41) LATIN CAPITAL LETTER A");
    EXPECT_TRUE(ZelCharStatusText(0x1F600, "").startsWith("U+128512 ($01F600)"));
}

TEST(ZelCharMap, AFontFillsTheGridAndTheBlockListAndBlocksMoveTheFocus)
{
    TZelCharmapForm form;
    ASSERT_TRUE(form.SelectFont("DejaVu Sans"));
    ASSERT_GT(form.Codes().size(), 100);
    const int columns = form.GridColumns();
    EXPECT_EQ(form.Grid()->GetCount(), (form.Codes().size() + columns - 1) / columns);
    ASSERT_GT(form.BlockBox()->count(), 2);
    // The first block is chosen and its first character focused.
    EXPECT_EQ(form.FocusedCode(), int(form.Codes().first()));
    EXPECT_TRUE(form.Status()->text().startsWith(QStringLiteral("U+%1 (").arg(form.Codes().first())));

    form.BlockBox()->setCurrentIndex(2);
    int row = form.BlockBox()->itemData(2).toInt();
    ASSERT_GE(form.FocusedCode(), 0);
    EXPECT_EQ(TZelFont::FindUnicodeBlock(char32_t(form.FocusedCode())), row);
    int first = int(form.Codes().indexOf(char32_t(form.FocusedCode())));
    ASSERT_GT(first, 0);
    EXPECT_NE(TZelFont::FindUnicodeBlock(form.Codes()[first - 1]), row);

    // Focusing a character of another block switches the block list to it.
    TZelTreeList *grid = form.Grid();
    grid->FocusCell(grid->GetNode(0), grid->GetColumns().GetItem(0), true);
    EXPECT_EQ(form.BlockBox()->currentIndex(), 0);

    QString inserted;
    form.OnInsertUnicodeSymbol = [&](TZelCharmapForm *, const QString &symbol) { inserted = symbol; };
    form.InsertButton()->click();
    EXPECT_EQ(inserted, QString::fromUcs4(&form.Codes()[0], 1));
}

TEST(ZelCharMap, UnknownFontsChangeNothing)
{
    TZelCharmapForm form;
    ASSERT_TRUE(form.SelectFont("DejaVu Sans"));
    const qsizetype count = form.Codes().size();
    EXPECT_FALSE(form.SelectFont("No Such Font Anywhere"));
    EXPECT_FALSE(form.SelectFont(QString()));
    EXPECT_EQ(form.Codes().size(), count);
    EXPECT_EQ(form.FontBox()->currentText(), "DejaVu Sans");
    form.SetRightFontSelect(false);
    EXPECT_FALSE(form.FontBox()->isEnabled());
}

namespace {
QRect InForm(QWidget *widget, QWidget *form)
{
    return QRect(widget->mapTo(form, QPoint(0, 0)), widget->size());
}
} // namespace

// The first show already has the layout a resize would give: the grid and the block list lie
// inside the window, not laid out for a page of the default widget size.
TEST(ZelCharMap, FirstShowIsLaidOutForTheWindowsSize)
{
    TZelCharmapForm form;
    form.resize(560, 420);
    ASSERT_TRUE(form.SelectFont("DejaVu Sans"));
    const auto check = [&](const char *when) {
        const QRect page = InForm(form.BlockBox()->parentWidget(), &form);
        const QRect grid = InForm(form.Grid(), &form);
        const QRect blocks = InForm(form.BlockBox(), &form);
        EXPECT_LE(grid.right(), page.right() - 10 + 1) << when;
        EXPECT_LE(blocks.right(), page.right() - 10 + 1) << when;
        EXPECT_LE(page.right(), form.width() - 10) << when;
        EXPECT_GE(grid.width(), page.width() - 20 - 1) << when;
        EXPECT_LE(form.GridColumns() * form.Grid()->GetColumns().GetItem(0)->Width(),
                  form.Grid()->viewport()->width()) << when;
    };
    form.show();
    QApplication::processEvents();
    check("at the first show");
    // The block list sizes itself to its items a moment after they change.
    ASSERT_TRUE(form.SelectFont("DejaVu Serif") || form.SelectFont("DejaVu Sans"));
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    check("after the block list sized itself");
    const int columns = form.GridColumns();
    const QRect grid = InForm(form.Grid(), &form);
    form.resize(600, 420);
    QApplication::processEvents();
    form.resize(560, 420);
    QApplication::processEvents();
    check("after a resize");
    EXPECT_EQ(form.GridColumns(), columns);
    EXPECT_EQ(InForm(form.Grid(), &form), grid);
}