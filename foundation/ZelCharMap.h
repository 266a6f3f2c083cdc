#pragma once
// The insert-symbol window: every character a font maps, as a grid of cells drawn in that font,
// grouped by Unicode block, with the code and the name of the focused character; the chosen
// character goes to the owner through OnInsertUnicodeSymbol.
#include "foundation/ZelRibbon.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TZelTreeList;

// The codes of a font's "cmap" table: the first Unicode (platform 0) subtable, format 4 only,
// every code of every segment up to the first one at 0xFFFF. Reads are bounded by the table:
// damaged or hostile data lists nothing. Another format raises "Unknown format %d".
QList<char32_t> ZelReadCmapCodes(const QByteArray &cmap);
// The codes a font maps; nothing for a font without TrueType outlines or a readable table.
QList<char32_t> ZelFontCodes(const QString &family);
// "U+<decimal> ($<hex>) <name>" with 2, 4, 6 or 8 hexadecimal digits.
QString ZelCharStatusText(char32_t code, const QString &name);

class TZelCharmapForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using TZelInsertUnicodeSymbolEvent = std::function<void(TZelCharmapForm *sender, const QString &symbol)>;

    explicit TZelCharmapForm(QWidget *owner = nullptr);
    ~TZelCharmapForm() override;

    // Selects an installed font and reloads the map; False (and no change) for another name.
    bool SelectFont(const QString &name);
    bool RightFontSelect() const { return m_rightFontSelect; }
    void SetRightFontSelect(bool value);
    TZelInsertUnicodeSymbolEvent OnInsertUnicodeSymbol;

    const QList<char32_t> &Codes() const { return m_codes; }
    TZelTreeList *Grid() const { return m_grid; }
    QComboBox *FontBox() const { return m_fontBox; }
    QComboBox *BlockBox() const { return m_blockBox; }
    QLabel *Status() const { return m_status; }
    QPushButton *InsertButton() const { return m_insert; }
    // Columns of the grid now.
    int GridColumns() const { return m_columns; }
    // The code of the focused cell, -1 when it holds none.
    int FocusedCode() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadFont();
    void FillBlocks();
    void RebuildGrid();
    void BlockChanged();
    void FocusChanged();
    void Insert();
    void LayoutControls();
    void LayoutPage();
    int CodeIndexAt(int row, int column) const;

    QPushButton *m_close;
    QPushButton *m_insert;
    QList<char32_t> m_codes;
    QTabWidget *m_pages;
    QWidget *m_page;
    QLabel *m_fontLabel;
    QComboBox *m_fontBox;
    QLabel *m_blockLabel;
    QComboBox *m_blockBox;
    QWidget *m_panel;
    TZelTreeList *m_grid;
    QLabel *m_status;
    bool m_rightFontSelect = true;
    int m_columns = 1;
    bool m_loading = false;
    bool m_layingOut = false;
};
