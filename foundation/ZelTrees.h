#pragma once
// The grid under every list window: the nodes of its base tree are the rows, the columns of
// its header control the columns. It holds no cell data: texts, checks, images and editor kinds
// are asked from events when needed, and every change of a cell is handed back through events.
#include "foundation/ZelBaseTrees.h"
#include "foundation/ZelEditor.h"
#include "foundation/ZelHeader.h"

#include <QAbstractScrollArea>
#include <QFlags>
#include <QPixmap>
#include <QStyle>

#include <functional>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

enum TZelTreeListOption { tloFullRowSelect = 0x1, tloHorzLine = 0x2, tloVarNodeHeight = 0x4, tloVertLine = 0x8 };
Q_DECLARE_FLAGS(TZelTreeListOptions, TZelTreeListOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZelTreeListOptions)

enum TZelTLCheckType { ctNone, ctCheckBox, ctRadioButton };

// The height of every row of a list, unless its rows are measured (tloVarNodeHeight); the
// smallest a list takes.
constexpr int ZelDefNodeHeight = 25;

// Cell-drawing parameters handed to OnBeforeCellDraw.
struct TZelTLCellParam
{
    TZelAlignment Alignment = TZelAlignment::Left;
    TZelLayout Layout = TZelLayout::Top;
    int Angle = 0; // tenths of a degree, counter-clockwise
    bool WordWrap = false;
};

// The layout of one cell; rectangles in client pixels.
struct TZelTLCellLayout
{
    TZelRect CellRect;
    TZelRect IndentRect;
    TZelRect ButtonRect;
    QStyle::State ButtonDetails;
    TZelRect ImageRect;
    int ImageIndex = -1;
    TZelTLCheckType CheckType = ctNone;
    TZelRect CheckRect;
    QStyle::State CheckDetails;
    bool CheckState = false;
    TZelRect TextRect;
};

enum TZelRecalcFlag { rfFocusChanged = 1, rfHorzRange = 4, rfNodeHeights = 8, rfVertRange = 16 };

// The scroll-bar requests, whatever device sent them.
enum TZelScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scTop, scBottom, scThumbTrack, scThumbPosition };

// The new position for a scroll request; maxPosition is the last position that can be scrolled
// to, step the row height the thumb-position request moves by (0 for the horizontal bar).
int ZelScrollPosition(TZelScrollCode code, int position, int rangeMin, int maxPosition, int page, int given, int step);

// The lines of a word-wrapped cell text: breaks after the last blank or hyphen that still fits,
// else after the last character that fits, else after the first.
QStringList ZelWrapText(const QString &text, int boxWidth, const QFontMetrics &metrics);

using TZelImageList = QList<QPixmap>;

class TZelCustomTreeList;

// The published face of the header control.
class TZelTreeListHeaderOptions
{
public:
    explicit TZelTreeListHeaderOptions(TZelCustomTreeList *tree) : m_tree(tree) {}
    int Height() const;
    void SetHeight(int value);
    TZelHeaderOptions Options() const;
    void SetOptions(TZelHeaderOptions value);
    void Assign(const TZelTreeListHeaderOptions &source);

private:
    TZelCustomTreeList *m_tree;
};

class TZelCustomTreeList : public QAbstractScrollArea, public TZelBaseTree
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;
    using Column = TZelHeaderColumnItem;
    using Tree = TZelCustomTreeList;

    explicit TZelCustomTreeList(QWidget *parent = nullptr);
    ~TZelCustomTreeList() override;

    // Events; Sender is always the tree.
    std::function<void(Tree *, Node *)> OnInitNodeData;
    std::function<void(Tree *, Node *)> OnFreeNodeData;
    std::function<void(Tree *, Node *, Column *, QString &cellText)> OnGetText;
    std::function<void(Tree *, Node *, Column *, const QString &cellText)> OnSetText;
    std::function<void(Tree *, Node *, Column *, TZelTLCheckType &)> OnGetCheckType;
    std::function<void(Tree *, Node *, Column *, bool &checked)> OnGetCheckState;
    std::function<void(Tree *, Node *, Column *, bool checked)> OnSetCheckState;
    std::function<void(Tree *, Node *, Column *, int &imageIndex)> OnGetImageIndex;
    std::function<void(Tree *, Node *, Column *, TZelEditType &)> OnGetEditType;
    std::function<void(Tree *, Node *, Column *, bool &accept)> OnBeforeCreateEditor;
    std::function<void(Tree *, Node *, Column *, QObject *&editor)> OnCreateCellEditor;
    std::function<void(Tree *, Node *, Column *, QObject *&editor)> OnDestroyCellEditor;
    std::function<void(Tree *, Node *, Column *, QObject *editor, QString &text)> OnGetCellEditorText;
    std::function<void(Tree *, Node *, Column *, QObject *editor, const QString &text)> OnSetCellEditorText;
    std::function<void(Tree *, Node *, Column *, TZelEditor *editor, QString &mask)> OnGetCellEditMask;
    std::function<void(Tree *, Node *, Column *)> OnBeforeDestroyEditor;
    std::function<void(Tree *, Node *, Column *, QPainter *canvas, TZelTLCellParam &)> OnBeforeCellDraw;
    std::function<void(Tree *, Node *, Column *, QPainter *canvas, const TZelRect &cellRect)> OnAfterCellDraw;
    std::function<void(Tree *, Node *)> OnExpand;
    std::function<void(Tree *)> OnFocusedChanged;
    std::function<void(Tree *)> OnClick;
    std::function<void(Tree *)> OnDblClick;
    std::function<void(Tree *, QKeyEvent *)> OnKeyDown;
    std::function<void(Tree *, QKeyEvent *)> OnKeyUp;
    // A key that types a character.
    std::function<void(Tree *, QKeyEvent *)> OnKeyPress;

    // Properties
    int DefNodeHeight() const { return m_defNodeHeight; }
    void SetDefNodeHeight(int value);
    TZelEditor &Editor() { return *m_editor; }
    int SearchColumn = -1;       // column index of the last match of the search
    Node *SearchNode = nullptr; // node of the last match
    Column *FocusedColumn() const { return m_focusedColumn; }
    Node *FocusedNode() const { return m_focusedNode; }
    int GridColor() const { return m_gridColor; }
    void SetGridColor(int value);
    TZelHeader *HeaderControl() const { return m_header; }
    const TZelImageList *Images() const { return m_images; }
    void SetImages(const TZelImageList *value);
    int LevelOffset() const { return m_levelOffset; }
    void SetLevelOffset(int value);
    TZelTreeListOptions Options() const { return m_options; }
    void SetOptions(TZelTreeListOptions value);
    int RootColor() const { return m_rootColor; }
    void SetRootColor(int value);
    const QString &RootColumn() const { return m_rootColumn; }
    void SetRootColumn(const QString &value);
    int RootColumnTag() const { return m_rootColumnTag; }
    void SetRootColumnTag(int value);
    const std::vector<std::pair<Node *, Column *>> &Selection() const { return m_selection; }
    int RecalcFlags() const { return m_recalcFlags; }
    TZelTreeListHeaderOptions &Header() { return m_headerOptions; }
    TZelHeaderColumns &GetColumns() { return m_header->Columns(); }
    const TZelHeaderColumns &GetColumns() const { return m_header->Columns(); }
    void SetColumns(const TZelHeaderColumns &columns);

    // Focus and selection
    void FocusCell(Node *node, Column *column, bool focus);
    void SetFocusedNode(Node *node);
    void GetCellText(Node *node, Column *column, QString &text) const;
    QString CellText(Node *node, Column *column) const;
    void SetCellText(Node *node, Column *column, const QString &text);
    void SetCellSelected(Node *node, Column *column, bool selected);
    bool IsCellSelected(const Node *node, const Column *column) const;
    void ClearSelection();
    bool GetRootCheckState(Node *node) const;
    void SetRootCheckState(Node *node, bool value);

    // Editing
    bool IsEditing() const { return m_editor->IsEditing(); }
    void BeginEdit(Node *node, Column *column);
    void EndEdit();
    void CancelEdit();

    // Expansion
    void ExpandAll();
    void CollapseAll();
    void ExpandToLevel(int level);

    // Geometry, painting and scrolling
    int GetLeftOffset() const;
    int GetTopOffset() const;
    int HeaderHeight() const; // 0 when the header is hidden
    int DataHeight() const;
    TZelRect GetCellRect(Node *node, Column *column) const;
    bool HitTest(int x, int y, Node *&node, Column *&column, TZelRect &cellRect) const;
    // Kinds: 0 focused, 1 first, 2 first on screen, 3 before the focused, 4 after it, 5 last,
    // 6 last on screen.
    Node *GetNavNode(int kind) const;
    Column *GetNavColumn(int kind) const;
    void ScrollIntoView();
    void LayoutCell(QPainter *canvas, Node *node, TZelTLCellLayout &layout, bool measure, Column *column);
    // The parts of LayoutCell, in its order.
    void LayoutIndent(Node *node, TZelTLCellLayout &layout, Column *column);
    void LayoutImage(Node *node, TZelTLCellLayout &layout, Column *column);
    void LayoutCheck(Node *node, TZelTLCellLayout &layout, Column *column);
    void LayoutTextRect(TZelTLCellLayout &layout);
    void LayoutText(QPainter *canvas, Node *node, TZelTLCellLayout &layout, bool measure, Column *column);
    void PaintCellGlyphs(QPainter *canvas, Node *node, const TZelTLCellLayout &layout);
    // The layout of a cell measured on a scratch canvas.
    TZelTLCellLayout MeasureCell(Node *node, Column *column, const TZelRect &cell);
    // The width at which the column shows its caption and every node's text whole, in the font
    // each cell is drawn with (one line per cell; word-wrapped columns are not measured).
    int ContentWidth(Column *column);
    // While a cell is drawn: whether it lies on the highlight (its text then takes the highlighted colour).
    bool IsDrawingSelected() const { return m_drawingSelected; }
    void UpdateEditorBounds();
    void UpdateScrollOffsets();
    void RecalcNodeHeights();
    // Applies a scroll request to one bar.
    void Scroll(Qt::Orientation bar, TZelScrollCode code, int given = 0);

    // Search (the search text is shared by every tree list of the program)
    void Find();
    void FindNext();

    // Text copies
    void CopyFocusedCellText();
    void CopyFocusedRowAsText();
    void CopyAllAsText();

    // Storage
    void CopyToClipboard();
    void PasteFromClipboard();
    void SaveToXML(pugi::xml_document &document, pugi::xml_node *parent);
    // Raises "Неизвестный формат файла!" when a node stands where its index says it does not.
    void LoadFromXML(pugi::xml_document &document, pugi::xml_node treeElement);
    QString SaveToBase64();
    void LoadFromBase64(const QString &text);

    // Virtual operations
    virtual QString GetClipboardFormat() const;
    virtual QString GetClipboardFormatName() const;
    virtual void AfterLoad() {}
    virtual void DoBeforeCreateEditor(Node *node, Column *column, bool &accept);
    virtual void DoBeforeDestroyEditor(Node *node, Column *column);
    virtual void DoGetEditMask(Node *node, Column *column, TZelEditor *editor, QString &mask);
    virtual void LoadColumn(Column *column, pugi::xml_node element);
    virtual void LoadNode(Node *node, pugi::xml_node element);
    virtual void LoadCustom(pugi::xml_node element);
    virtual void SaveColumn(Column *column, pugi::xml_node element);
    virtual void SaveNode(Node *node, pugi::xml_node element);
    virtual void SaveCustom(pugi::xml_document &document, pugi::xml_node treeElement);
    // Looks at a "Tree" element before the load clears anything; raises to refuse it whole.
    virtual void CheckXML(pugi::xml_node) {}
    virtual void EditorCreate(QObject *&editor);
    virtual void EditorDestroy(QObject *&editor);
    virtual void EditorCancel();
    virtual void EditorAccept();
    virtual void EditorGetText(QObject *editor, QString &text);
    virtual void HeaderChanged();
    virtual void EditorSetFont(QFont &font);
    virtual void EditorSetBounds(QObject *editor, const TZelRect &rect);
    virtual void EditorSetText(QObject *editor, const QString &text);

    // Base tree overrides
    void Changed() override;
    void NodeChanged(Node *node) override;
    void NodeRemoving(Node *node) override;
    void NodeAdded(Node *node) override;

protected:
    void InvalidateControl() override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool HasColumn(const Column *column) const { return column && GetColumns().IndexOfColumn(column) >= 0; }
    Column *RootColumnItem() const;
    void Select(Node *node, Column *column, bool selected);
    void FocusFromMouse(int x, int y);
    void FocusAndShow(Node *node, Column *column);
    void PageKey(bool up, bool ctrl);
    void UpdateHorzRange();
    void UpdateVertRange();
    void PlaceHeader();
    void ColumnDeleting(Column *column);
    void DrawTreeLines(QPainter *canvas, Node *node, const TZelTLCellLayout &layout);
    void DrawFocusMark(QPainter *canvas, const TZelRect &cell, bool onHighlight);
    int LevelOf(Node *node) const;
    bool HasNextSibling(Node *node) const;
    bool HasPrevSibling(Node *node) const;

    int m_defNodeHeight = ZelDefNodeHeight;
    TZelEditor *m_editor;
    Column *m_focusedColumn = nullptr;
    Node *m_focusedNode = nullptr;
    int m_gridColor = 15062992;
    TZelHeader *m_header;
    const TZelImageList *m_images = nullptr;
    int m_levelOffset = 18;
    TZelTreeListOptions m_options;
    int m_rootColor = 8421504;
    QString m_rootColumn;
    int m_rootColumnTag = -1;
    std::vector<std::pair<Node *, Column *>> m_selection;
    int m_recalcFlags = 0;
    TZelTreeListHeaderOptions m_headerOptions;
    bool m_inChanged = false;
    bool m_drawingSelected = false; // the cell being drawn lies on the highlight
    bool m_rightPressFocused = false; // the right button's press already focused its cell
    // While painting: the row being painted, its ancestors by level, and the last root.
    Node *m_paintRow = nullptr;
    std::vector<Node *> m_paintPath;
    Node *m_paintLastRoot = nullptr;
    bool m_endingEdit = false;
};

// The published tree list the windows create.
class TZelTreeList : public TZelCustomTreeList
{
    Q_OBJECT
public:
    using TZelCustomTreeList::TZelCustomTreeList;
};

// The search text shared by every tree list of the program; the start-up loads it from the
// settings and the shutdown saves it back.
QString &ZelTreeSearchText();

// Shows the find window with the text; true and the new text when it closes with OK.
bool ZelAskTreeSearchText(QWidget *owner, QString &text);

// The search rule of the built-in search and of TZelTreeListFind: from after the last match
// (column, node), the first cell whose upper-cased text holds the upper-cased search text is
// focused and scrolled into view. Without a match the last match is reset and the user is asked
// whether to go on from the top; the question's caption and owner come from the caller.
void ZelSearchTreeList(TZelCustomTreeList *tree, const QString &text, int &searchColumn, TZelNodeRef &searchNode,
                       const QString &caption, QWidget *owner);
// The same with a plain pointer, for a caller that resets it when the node goes.
void ZelSearchTreeList(TZelCustomTreeList *tree, const QString &text, int &searchColumn, TZelBaseNode *&searchNode,
                       const QString &caption, QWidget *owner);
