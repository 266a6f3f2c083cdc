/*
 * Shows the characters of a font in a grid and hands the chosen one to a handler. LoadFont reads
 * the codes from the font's cmap table into m_codes, from which the block list and the grid are
 * built. Cells hold no text: row, column and m_columns give an index into m_codes, so a change of
 * codes or column count needs a rebuilt grid. The block list and the focused cell follow each
 * other, and m_loading keeps them from going in circles. A resize recounts the columns and returns
 * the focus to the same code.
 */
#include "foundation/ZelCharMap.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFont.h"
#include "foundation/ZelGraphics.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUnicode.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QtEndian>

// ---------------------------------------------------------------------------------------------
// Reading the character map

namespace {

// Big-endian reads that refuse to leave the data.
class TZelBoundedReader
{
public:
    // Keeps a reference, so the data must outlive the reader. A read outside the data gives 0 and
    // clears ok() for good, which lets callers test once after a group of reads.
    explicit TZelBoundedReader(const QByteArray &data) : m_data(data) {}
    bool ok() const { return m_ok; }
    quint16 U16(qint64 offset)
    {
        if (offset < 0 || offset + 2 > m_data.size())
            return fail();
        return qFromBigEndian<quint16>(m_data.constData() + offset);
    }
    quint32 U32(qint64 offset)
    {
        if (offset < 0 || offset + 4 > m_data.size())
            return fail();
        return qFromBigEndian<quint32>(m_data.constData() + offset);
    }

private:
    quint16 fail()
    {
        m_ok = false;
        return 0;
    }
    const QByteArray &m_data;
    bool m_ok = true;
};

// More codes than a 16-bit map can hold means overlapping segments: a damaged table.
constexpr qsizetype kMaxCodes = 0x10000;

} // namespace

// Lists the codes covered by the first platform 0 subtable, in the order of its segments. A
// truncated table or one without such a record gives an empty list; a subtable format other than 4
// throws. Only the ranges are read, not the glyph numbers, so a listed code need not have a glyph.
QList<char32_t> ZelReadCmapCodes(const QByteArray &cmap)
{
    TZelBoundedReader in(cmap);
    const int records = in.U16(2);
    for (int i = 0; i < records && in.ok(); ++i) {
        const qint64 record = 4 + qint64(i) * 8;
        const quint16 platform = in.U16(record);
        const quint32 offset = in.U32(record + 4);
        if (!in.ok())
            return {};
        if (platform != 0)
            continue;
        const quint16 format = in.U16(offset);
        if (!in.ok())
            return {};
        if (format != 4)
            throw TZelException(QStringLiteral("Unknown format %1").arg(format));
        const int segCountX2 = in.U16(qint64(offset) + 6);
        const qint64 ends = qint64(offset) + 14;
        // The end codes are followed by a 2-byte pad and then the start codes: with 3 segments
        // segCountX2 is 6, so the start codes lie 14 + 6 + 2 = 22 bytes into the subtable.
        const qint64 starts = ends + segCountX2 + 2;
        QList<char32_t> codes;
        for (int s = 0; s < segCountX2 / 2; ++s) {
            const quint16 end = in.U16(ends + 2 * s);
            const quint16 start = in.U16(starts + 2 * s);
            if (!in.ok())
                return {};
            // Format 4 closes with a segment at 0xFFFF, which holds no character.
            if (start == 0xFFFF || end == 0xFFFF)
                break;
            if (end < start)
                continue;
            // Tested before appending, so the list never grows past the limit.
            if (codes.size() + (end - start + 1) > kMaxCodes)
                return {};
            for (char32_t code = start; code <= end; ++code)
                codes.append(code);
        }
        return codes;
    }
    return {};
}

// Gives an empty list for a font that cannot be loaded or has no TrueType outlines. The exception
// for an unknown map format passes through to the caller.
QList<char32_t> ZelFontCodes(const QString &family)
{
    QFont font(family);
    QRawFont raw = QRawFont::fromFont(font);
    // Only TrueType outlines carry the map the window understands.
    if (!raw.isValid() || raw.fontTable("glyf").isEmpty())
        return {};
    return ZelReadCmapCodes(raw.fontTable("cmap"));
}

QString ZelCharStatusText(char32_t code, const QString &name)
{
    // Pads to whole bytes: 0x41 gives 41, 0x416 gives 0416 and 0x1F600 gives 01F600.
    const int digits = code < 256 ? 2 : code <= 0xFFFF ? 4 : code <= 0xFFFFFF ? 6 : 8;
    return QStringLiteral("U+%1 ($%2) %3")
        .arg(quint32(code))
        .arg(QString::number(quint32(code), 16).toUpper().rightJustified(digits, '0'))
        .arg(name);
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

// The page control, which also tells the size its pages will get: a hidden tab widget lays
// its pages out only when shown, and until then they keep the size of a new widget.
class TZelCharmapPages : public QTabWidget
{
public:
    using QTabWidget::QTabWidget;
    QSize PageSize() const
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).size();
    }
};

} // namespace

TZelCharmapForm::TZelCharmapForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rsinsertsymbol);
    setMinimumSize(400, 300);
    resize(560, 420);

    m_close = new QPushButton(rsclose, this);
    connect(m_close, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    m_insert = new QPushButton(rsinsert, this);
    connect(m_insert, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { Insert(); }); });

    m_pages = new TZelCharmapPages(this);
    m_page = new QWidget;
    m_pages->addTab(m_page, rssymbols);
    m_page->installEventFilter(this);
    m_fontLabel = new QLabel(rsfont + ':', m_page);
    m_fontBox = new QComboBox(m_page);
    m_fontBox->addItems(QFontDatabase::families());
    m_blockLabel = new QLabel(rsuniblocksset + ':', m_page);
    m_blockBox = new QComboBox(m_page);
    m_blockBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_blockBox->installEventFilter(this);
    m_panel = new QWidget(m_page);
    m_grid = new TZelTreeList(m_panel);
    m_grid->HeaderControl()->hide();
    m_grid->SetOptions(tloHorzLine | tloVertLine);
    m_status = new QLabel(this);

    m_grid->OnGetText = [this](TZelCustomTreeList *tree, TZelBaseNode *node, TZelHeaderColumnItem *column,
                               QString &text) {
        int index = CodeIndexAt(tree->IndexOfNode(node), tree->GetColumns().IndexOfColumn(column));
        text = index >= 0 ? QString::fromUcs4(&m_codes[index], 1) : QString();
    };
    m_grid->OnBeforeCellDraw = [](TZelCustomTreeList *tree, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                  QPainter *canvas, TZelTLCellParam &param) {
        param.Alignment = TZelAlignment::Center;
        param.Layout = TZelLayout::Center;
        if (node && node == tree->FocusedNode() && column == tree->FocusedColumn()) {
            QFont bold = canvas->font();
            bold.setBold(true);
            canvas->setFont(bold);
        }
    };
    m_grid->OnFocusedChanged = [this](TZelCustomTreeList *) { FocusChanged(); };
    m_grid->OnDblClick = [this](TZelCustomTreeList *) { ZelRunGuarded(this, [this] { Insert(); }); };
    // Connected after the font list was filled, so filling it loads nothing. The first font is
    // read by SelectFont or by a change in the box.
    connect(m_fontBox, &QComboBox::currentIndexChanged, this,
            [this](int) { ZelRunGuarded(this, [this] { LoadFont(); }); });
    connect(m_blockBox, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_loading)
            BlockChanged();
    });
    LayoutControls();
}

TZelCharmapForm::~TZelCharmapForm()
{
    // The grid is destroyed with the child widgets, after the members of this class are gone; a
    // focus change reported then would read m_codes.
    m_grid->OnFocusedChanged = nullptr;
}

void TZelCharmapForm::SetRightFontSelect(bool value)
{
    m_rightFontSelect = value;
    m_fontBox->setEnabled(value);
}

bool TZelCharmapForm::SelectFont(const QString &name)
{
    int index = name.isEmpty() ? -1 : m_fontBox->findText(name);
    if (index < 0)
        return false;
    {
        // Signals are blocked so that the font is loaded once, by the direct call below. That call
        // is also needed when the index does not change, and it lets an exception reach the
        // caller.
        QSignalBlocker block(m_fontBox);
        m_fontBox->setCurrentIndex(index);
    }
    LoadFont();
    return true;
}

void TZelCharmapForm::LoadFont()
{
    TZelUpdateScope update(*m_grid);
    QFont font = this->font();
    font.setFamily(m_fontBox->currentText());
    font.setPointSize(14);
    m_grid->setFont(font);
    m_codes.clear();
    try {
        m_codes = ZelFontCodes(m_fontBox->currentText());
    } catch (...) {
        // m_codes is still empty here, so this removes the blocks and characters of the previous
        // font before the exception goes on.
        FillBlocks();
        RebuildGrid();
        throw;
    }
    FillBlocks();
    RebuildGrid();
    if (m_blockBox->count() > 0) {
        {
            QSignalBlocker block(m_blockBox);
            m_blockBox->setCurrentIndex(0);
        }
        // The first item became current while the list was filled, so setting index 0 gives no
        // signal to rely on.
        BlockChanged();
    }
}

void TZelCharmapForm::FillBlocks()
{
    // Clearing and adding change the current index, and BlockChanged must not act on a half-filled
    // list.
    m_loading = true;
    m_blockBox->clear();
    // Only neighbouring codes are compared, so a block is listed once as long as its codes lie
    // together in m_codes. The item data keeps the block's row for later lookups.
    int previous = -1;
    for (char32_t code : m_codes) {
        int row = TZelFont::FindUnicodeBlock(code);
        if (row != previous)
            m_blockBox->addItem(TZelFont::UnicodeBlockName(row), row);
        previous = row;
    }
    m_loading = false;
}

int TZelCharmapForm::CodeIndexAt(int row, int column) const
{
    if (row < 0 || column < 0)
        return -1;
    // With 12 columns, row 2 and column 3 give 2 * 12 + 3 = 27. The blank cells after the last
    // code give -1.
    qsizetype index = qsizetype(row) * m_columns + column;
    return index < m_codes.size() ? int(index) : -1;
}

int TZelCharmapForm::FocusedCode() const
{
    int index = CodeIndexAt(m_grid->IndexOfNode(m_grid->FocusedNode()),
                            m_grid->GetColumns().IndexOfColumn(m_grid->FocusedColumn()));
    return index >= 0 ? int(m_codes[index]) : -1;
}

void TZelCharmapForm::RebuildGrid()
{
    TZelUpdateScope update(*m_grid);
    // Cells are square and a quarter larger than the measured word: 40 gives 50 as both row height
    // and column width.
    int cell = TextWidthInFont(m_grid->font(), QStringLiteral("Font"));
    cell += cell / 4;
    m_grid->SetDefNodeHeight(cell);
    cell = std::max(1, cell);
    // The client width with room for the vertical scroll bar, also before the grid is shown.
    const int client = m_grid->maximumViewportSize().width() - m_grid->verticalScrollBar()->sizeHint().width();
    m_columns = std::max(1, client / cell);
    std::vector<TZelColumnsArrayItem> columns;
    for (int c = 0; c < m_columns; ++c)
        columns.push_back({QString(), QStringLiteral("C%1").arg(c), cell, c});
    m_grid->Clear();
    m_grid->GetColumns().SetColumns(columns);
    // Rounded up so that a partly filled last row counts: 95 codes in 10 columns give (95 + 9) /
    // 10 = 10 rows, and no codes give none.
    const qsizetype rows = (m_codes.size() + m_columns - 1) / m_columns;
    for (qsizetype r = 0; r < rows; ++r)
        m_grid->AddNode();
}

void TZelCharmapForm::BlockChanged()
{
    int item = m_blockBox->currentIndex();
    if (item < 0)
        return;
    TZelUpdateScope update(*m_grid);
    int row = m_blockBox->itemData(item).toInt();
    for (qsizetype i = 0; i < m_codes.size(); ++i) {
        if (TZelFont::FindUnicodeBlock(m_codes[i]) != row)
            continue;
        // The reverse of CodeIndexAt: index 27 with 12 columns is row 2, column 3.
        int r = int(i / m_columns);
        int c = int(i - qsizetype(r) * m_columns);
        m_grid->FocusCell(m_grid->GetNode(r), m_grid->GetColumns().GetItem(c), true);
        m_grid->ScrollIntoView();
        if (isVisible())
            m_grid->setFocus();
        break;
    }
}

void TZelCharmapForm::FocusChanged()
{
    m_status->clear();
    int code = FocusedCode();
    if (code < 0)
        return;
    int row = TZelFont::FindUnicodeBlock(char32_t(code));
    int current = m_blockBox->currentIndex();
    if (current < 0 || m_blockBox->itemData(current).toInt() != row) {
        int item = m_blockBox->findData(row);
        if (item >= 0) {
            // Without m_loading the new index would run BlockChanged, which would move the focus
            // from the chosen cell to the first character of the block.
            m_loading = true;
            m_blockBox->setCurrentIndex(item);
            m_loading = false;
        }
    }
    m_status->setText(ZelCharStatusText(char32_t(code), UnicodeData()->GetCharName(char32_t(code))));
}

// Does not close the window itself, so several symbols can be inserted in turn. Without a handler,
// or on a blank cell, nothing happens.
void TZelCharmapForm::Insert()
{
    if (!OnInsertUnicodeSymbol)
        return;
    QString text = m_grid->CellText(m_grid->FocusedNode(), m_grid->FocusedColumn());
    if (!text.isEmpty())
        OnInsertUnicodeSymbol(this, text);
}

void TZelCharmapForm::resizeEvent(QResizeEvent *event)
{
    TZelRibbonForm::resizeEvent(event);
    LayoutControls();
}

bool TZelCharmapForm::eventFilter(QObject *watched, QEvent *event)
{
    // The page gets its real size from the page control only when that is shown (or resized).
    // The block list, sized to its contents, resizes itself a moment after its items change;
    // it is put back where the layout wants it.
    if ((watched == m_page || watched == m_blockBox) && event->type() == QEvent::Resize && !m_layingOut)
        LayoutPage();
    return TZelRibbonForm::eventFilter(watched, event);
}

void TZelCharmapForm::LayoutControls()
{
    const int w = width();
    const int h = height();
    QSize button = m_close->sizeHint();
    m_close->setGeometry(w - 10 - button.width(), h - 10 - button.height(), button.width(), button.height());
    QSize insert = m_insert->sizeHint();
    m_insert->setGeometry(m_close->x() - 10 - insert.width(), m_close->y(), insert.width(), insert.height());
    m_pages->setGeometry(10, 10, w - 20, std::max(0, m_close->y() - 20 - 10));
    const int statusLeft = m_pages->x();
    const int statusHeight = m_status->sizeHint().height();
    m_status->setGeometry(statusLeft, m_insert->y() + (m_insert->height() - statusHeight) / 2,
                          std::max(0, m_insert->x() - 2 * statusLeft), statusHeight);
    // Until the page control has laid its page out, the page is given the size it will get.
    if (!m_pages->isVisible())
        m_page->resize(static_cast<TZelCharmapPages *>(m_pages)->PageSize());
    LayoutPage();
}

void TZelCharmapForm::LayoutPage()
{
    // Placing the block box sends a resize event to eventFilter, which would otherwise call this
    // method again.
    const QScopedValueRollback<bool> layingOut(m_layingOut, true);
    // The page: the font on the left half, the block set on the right.
    const int pw = m_page->width();
    const int ph = m_page->height();
    const int middle = pw / 2;
    QSize fontLabel = m_fontLabel->sizeHint();
    const int comboHeight = m_fontBox->sizeHint().height();
    m_fontLabel->setGeometry(10, 15 + (comboHeight - fontLabel.height()) / 2, fontLabel.width(), fontLabel.height());
    const int fontLeft = m_fontLabel->x() + fontLabel.width() + 6;
    m_fontBox->setGeometry(fontLeft, 15, std::max(20, middle - 10 - fontLeft), comboHeight);
    QSize blockLabel = m_blockLabel->sizeHint();
    int blockWidth = m_blockBox->sizeHint().width();
    int blockLeft = pw - 10 - blockWidth;
    int labelLeft = blockLeft - 10 - blockLabel.width();
    // The block set sits at the right edge unless its label would start left of the middle. With
    // pw 536, a label of 90 and a box of 200, the label would start at 226, left of 268, so it
    // moves to 278 and the box shrinks to 148.
    if (labelLeft < middle) {
        labelLeft = middle + 10;
        blockLeft = labelLeft + blockLabel.width() + 10;
        blockWidth = std::max(20, pw - 10 - blockLeft);
    }
    m_blockLabel->setGeometry(labelLeft, m_fontLabel->y(), blockLabel.width(), blockLabel.height());
    m_blockBox->setGeometry(blockLeft, 15, blockWidth, comboHeight);
    const int panelTop = m_fontBox->y() + comboHeight + 10;
    m_panel->setGeometry(10, panelTop, std::max(0, pw - 20), std::max(0, ph - panelTop - 10));
    m_grid->setGeometry(0, 0, m_panel->width(), m_panel->height());
    // Remembered as an index into m_codes, since RebuildGrid may change the column count: index 27
    // is row 2, column 3 with 12 columns but row 2, column 7 with 10. With no cell focused,
    // FocusedCode gives -1, which is not in the list.
    const int focused = m_codes.indexOf(char32_t(FocusedCode()));
    TZelUpdateScope update(*m_grid);
    RebuildGrid();
    if (focused >= 0) {
        int r = focused / m_columns;
        m_grid->FocusCell(m_grid->GetNode(r), m_grid->GetColumns().GetItem(focused - r * m_columns), true);
    }
}
