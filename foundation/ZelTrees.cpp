/*
 * Implements a tree shown as a multi-column list: nodes are rows, header columns are cells, and
 * one root column carries the indent and expand glyph. Mutators only raise recalculation flags;
 * Changed() turns them into row heights, scroll ranges and the focus event, and waits while an
 * update scope is open. Painting, measuring, hit handling and the in-place editor share one layout
 * pass, LayoutCell, so what is drawn and what is clicked agree. Cell content, check states and
 * editors come from the owner's On... callbacks. The rest covers navigation, text search, and
 * saving to XML, Base64 or the clipboard.
 */
#include "foundation/ZelTrees.h"

#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelForms.h"
#include "foundation/ZelGraphics.h"
#include "foundation/ZelIfThen.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

// Moves all four edges inward. A rect narrower than twice the amount comes back inverted, so
// callers pass one larger than that.
TZelRect Shrunk(const TZelRect &r, int by)
{
    return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

constexpr int kGlyphSize = 9; // the tree-view expand and collapse glyph

} // namespace

// Maps a scroll request to a new position without touching a scroll bar. Both the vertical bar's
// action handler and Scroll() go through it, so buttons, paging and the wheel obey the same
// limits.
int ZelScrollPosition(TZelScrollCode code, int position, int rangeMin, int maxPosition, int page, int given, int step)
{
    int result = position;
    switch (code) {
    case scLineUp: result = std::max(rangeMin, position - 1); break;
    case scLineDown: result = std::min(maxPosition, position + 1); break;
    case scPageUp: result = std::max(0, position - page); break;
    case scPageDown: result = std::min(maxPosition, position + page); break;
    case scTop: result = rangeMin; break;
    case scBottom: result = maxPosition; break;
    case scThumbTrack: result = given; break;
    // With a step, the requested position gives only the direction and the move is one step: from
    // 40 with a request of 55 and a step of 18 the result is 58, not 55. A step of 0 takes the
    // request as it stands.
    case scThumbPosition:
        if (step > 0 && given != position)
            result = given > position ? position + step : position - step;
        else
            result = given;
        break;
    }
    // Only the thumb codes need this clamp, since their result comes from the caller or from
    // adding a whole step; the other codes are limited in their own case.
    if (code == scThumbTrack || code == scThumbPosition)
        result = std::clamp(result, 0, std::max(0, maxPosition));
    return result;
}

// Splits text into lines narrow enough for the box, breaking after a space or hyphen where it can
// and inside a word where it must. Empty text gives an empty list, while an empty line between two
// breaks stays as an empty entry, so "a", a blank line and "b" count as three. LayoutText derives
// the cell height from that count.
QStringList ZelWrapText(const QString &text, int boxWidth, const QFontMetrics &metrics)
{
    QStringList result;
    if (text.isEmpty())
        return result;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Breaks fall between code points, never inside a surrogate pair.
    const auto inPair = [](const QString &line, int at) {
        return at > 0 && at < line.size() && line[at].isLowSurrogate() && line[at - 1].isHighSurrogate();
    };
    for (QString line : normalized.split('\n')) {
        // True when one code point is left, whether it takes one or two UTF-16 units. Such a line
        // is kept even if too wide, which ends the loop in a box narrower than a character.
        const auto single = [&] { return line.size() == 1 || (line.size() == 2 && inPair(line, 1)); };
        while (metrics.horizontalAdvance(line) > boxWidth && !single()) {
            // Three tries, each used only if the one before found nothing. First the rightmost
            // space or hyphen that fits: with 10 pixels per character and a box of 35, "ab cd"
            // breaks after the space into "ab " and "cd". The separator stays at the end of its
            // line.
            int cut = 0;
            for (int i = int(line.size()) - 1; i >= 0 && cut == 0; --i)
                if ((line[i] == ' ' || line[i] == '-') && metrics.horizontalAdvance(line.left(i + 1)) < boxWidth)
                    cut = i + 1;
            // No separator fits, so the longest prefix that does is cut off in the middle of the
            // word.
            for (int i = int(line.size()) - 1; i >= 1 && cut == 0; --i)
                if (!inPair(line, i) && metrics.horizontalAdvance(line.left(i)) < boxWidth)
                    cut = i;
            // Not even one character fits. Taking one whole code point anyway shortens the line in
            // every round, so the loop cannot hang on a tiny or negative box width.
            if (cut == 0)
                cut = inPair(line, 1) ? 2 : 1;
            result << line.left(cut);
            line = line.mid(cut);
        }
        result << line;
    }
    return result;
}

// One string for the whole program, handed out by reference: Find() writes it and FindNext() reads
// it, so a text searched in one tree is what F3 repeats in another.
QString &ZelTreeSearchText()
{
    static QString text;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Header options

int TZelTreeListHeaderOptions::Height() const
{
    return m_tree && m_tree->HeaderControl() ? m_tree->HeaderControl()->height() : 0;
}

// Changes the height alone; the width follows the viewport and is kept by PlaceHeader().
void TZelTreeListHeaderOptions::SetHeight(int value)
{
    if (m_tree && m_tree->HeaderControl())
        m_tree->HeaderControl()->resize(m_tree->HeaderControl()->width(), value);
}

TZelHeaderOptions TZelTreeListHeaderOptions::Options() const
{
    return m_tree && m_tree->HeaderControl() ? m_tree->HeaderControl()->Options() : TZelHeaderOptions();
}

void TZelTreeListHeaderOptions::SetOptions(TZelHeaderOptions value)
{
    if (m_tree && m_tree->HeaderControl())
        m_tree->HeaderControl()->SetOptions(value);
}

// Copies the header settings of another tree. The update scope folds whatever change events the
// copy causes into one pass over the recalculation flags.
void TZelTreeListHeaderOptions::Assign(const TZelTreeListHeaderOptions &source)
{
    if (!m_tree || !source.m_tree || source.m_tree == m_tree)
        return;
    TZelUpdateScope update(*m_tree);
    m_tree->HeaderControl()->Assign(*source.m_tree->HeaderControl());
}

// ---------------------------------------------------------------------------------------------
// Construction

TZelCustomTreeList::TZelCustomTreeList(QWidget *parent)
    : QAbstractScrollArea(parent), m_editor(new TZelEditor(viewport())), m_header(new TZelHeader(viewport())),
      m_headerOptions(this)
{
    resize(150, 150);
    setFocusPolicy(Qt::StrongFocus);
    // The editor object knows nothing of nodes or columns. These callbacks bring its requests to
    // the tree, which adds the focused node and column and passes them on to the owner's handlers.
    m_editor->OnCreateEditor = [this](QWidget *, QObject *&editor) { EditorCreate(editor); };
    m_editor->OnDestroyEditor = [this](QWidget *, QObject *&editor) { EditorDestroy(editor); };
    m_editor->OnCancel = [this](TZelEditor *) { EditorCancel(); };
    m_editor->OnAccept = [this](TZelEditor *) { EditorAccept(); };
    m_editor->OnGetText = [this](QObject *editor, QString &text) { EditorGetText(editor, text); };
    m_editor->OnSetFont = [this](QFont &font) { EditorSetFont(font); };
    m_editor->OnSetBounds = [this](QObject *editor, const TZelRect &rect) { EditorSetBounds(editor, rect); };
    m_editor->OnSetText = [this](QObject *editor, const QString &text) { EditorSetText(editor, text); };
    // The header reports a column while it is still being deleted, so that ColumnDeleting can drop
    // the focus and selection entries that point to it.
    m_header->Columns().OnObserveDeleting = [this](Column *column) { ColumnDeleting(column); };
    m_header->OnChange = [this](TZelHeader *) { HeaderChanged(); };
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        // Ranges start empty; UpdateHorzRange and UpdateVertRange set the real ones once there is
        // content and a size.
        bar->setSingleStep(1);
        bar->setRange(0, 0);
    }
    // Qt moves the bar itself; the thumb drag keeps its position, the rest follows our rules.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove)
            return;
        // Qt emits this signal before the new slider position reaches value(), so value() is still
        // the old position here, and setSliderPosition replaces the move Qt had planned. At 100
        // with a page of 300 and a maximum of 250, a page down lands on 250.
        QScrollBar *bar = verticalScrollBar();
        int page = bar->pageStep();
        TZelScrollCode code = action == QAbstractSlider::SliderSingleStepSub ? scLineUp
                              : action == QAbstractSlider::SliderSingleStepAdd ? scLineDown
                              : action == QAbstractSlider::SliderPageStepSub   ? scPageUp
                              : action == QAbstractSlider::SliderPageStepAdd   ? scPageDown
                              : action == QAbstractSlider::SliderToMinimum     ? scTop
                                                                               : scBottom;
        bar->setSliderPosition(ZelScrollPosition(code, bar->value(), bar->minimum(), bar->maximum(), page, 0, 0));
    });
    PlaceHeader();
}

TZelCustomTreeList::~TZelCustomTreeList()
{
    BeginUpdate(); // never closed: no events fire while the tree goes
    // The editor goes before ClearSelection, because EndEdit there would store the text of an edit
    // still open into a tree that is being torn down.
    m_editor->DestroyEditor();
    ClearSelection();
    Clear();
    // Both callbacks captured this tree. They are detached before the destructor body ends, so a
    // later header event cannot call into a half-destroyed object.
    m_header->Columns().OnObserveDeleting = nullptr;
    m_header->OnChange = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TZelCustomTreeList::SetDefNodeHeight(int value)
{
    if (value < ZelDefNodeHeight || value == m_defNodeHeight)
        return;
    m_defNodeHeight = value;
    Changed();
}

void TZelCustomTreeList::SetOptions(TZelTreeListOptions value)
{
    if (value == m_options)
        return;
    m_options = value;
    // The variable-height option decides both how tall rows are and how UpdateVertRange adds them
    // up, so heights and ranges are all recomputed whichever option changed.
    m_recalcFlags |= rfNodeHeights | rfHorzRange | rfVertRange;
    Changed();
}

void TZelCustomTreeList::SetLevelOffset(int value)
{
    if (value < 0 || value == m_levelOffset)
        return;
    m_levelOffset = value;
    // The indent takes its width from the text box of the root column, so wrapped text may need
    // more lines. From 16 to 20, a node on level 2 loses three steps of 4, or 12 pixels of text
    // width. With fixed heights a repaint is enough.
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights | rfVertRange;
    Changed();
}

// The name is the fallback: RootColumnItem() tries the tag first. Changing it can move the indent
// to another column, which narrows one text box and widens the other, hence the new heights.
void TZelCustomTreeList::SetRootColumn(const QString &value)
{
    if (value == m_rootColumn)
        return;
    m_rootColumn = value;
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights | rfVertRange;
    Changed();
}

// A tag of 0 or more takes precedence over the column name; a negative one leaves the choice to
// the name.
void TZelCustomTreeList::SetRootColumnTag(int value)
{
    if (value == m_rootColumnTag)
        return;
    m_rootColumnTag = value;
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights | rfVertRange;
    Changed();
}

// Keeps the pointer and does not copy the list, so the list must stay alive while the tree uses
// it. Null means no images.
void TZelCustomTreeList::SetImages(const TZelImageList *value)
{
    if (value == m_images)
        return;
    m_images = value;
    Changed();
}

void TZelCustomTreeList::SetGridColor(int value)
{
    if (value == m_gridColor)
        return;
    m_gridColor = value;
    Changed();
}

void TZelCustomTreeList::SetRootColor(int value)
{
    if (value == m_rootColor)
        return;
    m_rootColor = value;
    Changed();
}

void TZelCustomTreeList::SetColumns(const TZelHeaderColumns &columns)
{
    m_header->SetColumns(columns);
}

// ---------------------------------------------------------------------------------------------
// Base tree hooks

void TZelCustomTreeList::InvalidateControl()
{
    viewport()->update();
}

// Settles what the setters left pending. While an update scope is open it returns at once and the
// flags pile up, so a batch of changes costs one recalculation when the scope closes.
void TZelCustomTreeList::Changed()
{
    if (FUpdateCount > 0)
        return;
    if (m_inChanged) // a range change that resized the view; the outer call picks the flags up
        return;
    m_inChanged = true;
    // Heights come first because the vertical range sums them, and the focus event last so that
    // its handler sees current ranges. Each flag is cleared before its step runs, so a step or
    // handler may raise it again for the next round. Four rounds bound a handler that keeps moving
    // the focus; flags still set then wait for the next call.
    for (int round = 0; round < 4 && m_recalcFlags; ++round) {
        if (m_recalcFlags & rfNodeHeights) {
            m_recalcFlags &= ~rfNodeHeights;
            RecalcNodeHeights();
        }
        if (m_recalcFlags & rfHorzRange) {
            m_recalcFlags &= ~rfHorzRange;
            UpdateHorzRange();
        }
        if (m_recalcFlags & rfVertRange) {
            m_recalcFlags &= ~rfVertRange;
            UpdateVertRange();
        }
        if (m_recalcFlags & rfFocusChanged) {
            m_recalcFlags &= ~rfFocusChanged;
            if (OnFocusedChanged)
                OnFocusedChanged(this);
        }
    }
    m_inChanged = false;
    TZelBaseTree::Changed();
}

// Any change to a node can add or hide rows, so both ranges are due again.
void TZelCustomTreeList::NodeChanged(Node *node)
{
    m_recalcFlags |= rfHorzRange | rfVertRange;
    // A row hidden under a collapsed parent takes its editor with it, and keeps what was
    // chosen, as a click on the parent's glyph does; otherwise the editor stayed over the
    // rows that moved up in its place.
    if (IsEditing() && m_focusedNode && !m_focusedNode->Visible())
        EndEdit();
    // The test looks at the node's state, not at a transition, so a change reported for a node
    // that is already expanded raises OnExpand as well.
    if (node->Expanded() && OnExpand)
        OnExpand(this, node);
    TZelBaseTree::NodeChanged(node);
}

// Removes every pointer the tree holds to a node about to go: selection pairs, the last search
// match and the focus. The owner's OnFreeNodeData runs last, when nothing here refers to the node
// any more.
void TZelCustomTreeList::NodeRemoving(Node *node)
{
    if (!Contains(node))
        return;
    std::erase_if(m_selection, [node](const auto &pair) { return pair.first == node; });
    if (node == SearchNode) {
        SearchNode = nullptr;
        SearchColumn = -1;
    }
    if (node == m_focusedNode) {
        // The edit is cancelled, not ended, since its text would go into a dying node. It must
        // happen before the two pointers are cleared, because the editor callbacks pass them to
        // the owner.
        CancelEdit();
        m_recalcFlags |= rfFocusChanged;
        m_focusedColumn = nullptr;
        m_focusedNode = nullptr;
    }
    if (OnFreeNodeData)
        OnFreeNodeData(this, node);
}

// Gives the node the default height, then lets the owner attach its data. Measuring is only
// flagged, so adding a thousand nodes in one update scope leads to one measuring pass and not a
// thousand.
void TZelCustomTreeList::NodeAdded(Node *node)
{
    if (!Contains(node))
        return;
    SetNodeHeight(node, m_defNodeHeight);
    if (OnInitNodeData)
        OnInitNodeData(this, node);
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights;
}

void TZelCustomTreeList::ColumnDeleting(Column *column)
{
    if (column == m_focusedColumn) {
        // Stores the text while the focused pair is still set, since EndEdit writes through it. No
        // Changed() follows here; the focus flag waits for the next one.
        EndEdit();
        m_focusedColumn = nullptr;
        m_focusedNode = nullptr;
        m_recalcFlags |= rfFocusChanged;
    }
    std::erase_if(m_selection, [column](const auto &pair) { return pair.second == column; });
}

// Reacts to a changed header, such as a new column width: wrapped rows may change height, both
// ranges may move, and an open editor has to follow its cell.
void TZelCustomTreeList::HeaderChanged()
{
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights;
    m_recalcFlags |= rfVertRange | rfHorzRange;
    PlaceHeader();
    UpdateEditorBounds();
    Changed();
}

void TZelCustomTreeList::PlaceHeader()
{
    // Setting the geometry only when it differs spares the header needless resize work. Its place
    // never scrolls; horizontal scrolling reaches it through SetOffset.
    if (m_header->width() != viewport()->width() || m_header->pos() != QPoint(0, 0))
        m_header->setGeometry(0, 0, viewport()->width(), m_header->height());
}

// ---------------------------------------------------------------------------------------------
// Focus and selection

void TZelCustomTreeList::Select(Node *node, Column *column, bool selected)
{
    auto it = std::find(m_selection.begin(), m_selection.end(), std::make_pair(node, column));
    if (selected && it == m_selection.end())
        m_selection.emplace_back(node, column);
    else if (!selected && it != m_selection.end())
        m_selection.erase(it);
}

// Moves the focus, and with it the selection of the focused cell. Only the old focused cell is
// deselected; other selected cells stay. A column or node that is not in this tree makes the whole
// call a no-op, and with focus false the pair is cleared.
void TZelCustomTreeList::FocusCell(Node *node, Column *column, bool focus)
{
    if ((column && !HasColumn(column)) || (node && !Contains(node)))
        return;
    // Must run before the pair changes, or the typed text would be stored in the newly focused
    // cell.
    EndEdit();
    if (m_focusedNode && m_focusedColumn)
        Select(m_focusedNode, m_focusedColumn, false);
    if (focus) {
        m_focusedNode = node;
        m_focusedColumn = column;
        if (node && column)
            Select(node, column, true);
    } else {
        m_focusedNode = nullptr;
        m_focusedColumn = nullptr;
    }
    m_recalcFlags |= rfFocusChanged;
    Changed();
}

// Stays in the current column, or takes the first visible one when none is focused. Null is
// ignored, so this cannot be used to clear the focus.
void TZelCustomTreeList::SetFocusedNode(Node *node)
{
    Column *column = m_focusedColumn ? m_focusedColumn : GetColumns().FirstVisible();
    if (node && column)
        FocusCell(node, column, true);
}

// The node's own text is the starting value and OnGetText may replace it for the column. Without
// that handler every column shows the same text.
void TZelCustomTreeList::GetCellText(Node *node, Column *column, QString &text) const
{
    text.clear();
    if (!Contains(node))
        return;
    text = node->Text();
    // The handler takes a non-const tree, while reading a cell is const for callers; the cast
    // bridges the two.
    if (OnGetText)
        OnGetText(const_cast<TZelCustomTreeList *>(this), node, column, text);
}

QString TZelCustomTreeList::CellText(Node *node, Column *column) const
{
    QString text;
    GetCellText(node, column, text);
    return text;
}

// A set-text handler takes over the storing completely: the node's own text is then left alone,
// and the handler's counterpart OnGetText has to deliver the new value. New text may wrap into
// another number of lines, so heights are measured again.
void TZelCustomTreeList::SetCellText(Node *node, Column *column, const QString &text)
{
    if (!Contains(node) || !HasColumn(column))
        return;
    if (OnSetText) {
        OnSetText(this, node, column, text);
        Changed();
    } else {
        node->SetText(text);
    }
    if (m_options & tloVarNodeHeight)
        m_recalcFlags |= rfNodeHeights | rfVertRange;
    Changed();
}

void TZelCustomTreeList::SetCellSelected(Node *node, Column *column, bool selected)
{
    if (!Contains(node) || !HasColumn(column))
        return;
    Select(node, column, selected);
    Changed();
}

bool TZelCustomTreeList::IsCellSelected(const Node *node, const Column *column) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const auto &pair) { return pair.first == node && pair.second == column; });
}

void TZelCustomTreeList::ClearSelection()
{
    TZelUpdateScope update(*this);
    // Needs the focused node and column to store the text, so it comes before they are cleared.
    // The scope above holds the focus event back until all three are empty.
    EndEdit();
    m_focusedNode = nullptr;
    m_focusedColumn = nullptr;
    m_selection.clear();
    m_recalcFlags |= rfFocusChanged;
}

// The column that shows indent, tree lines and expand glyph. The tag wins if it is 0 or more and
// matches a column; otherwise the name decides.
TZelHeaderColumnItem *TZelCustomTreeList::RootColumnItem() const
{
    Column *column = m_rootColumnTag >= 0 ? GetColumns().FindByTag(m_rootColumnTag) : nullptr;
    return column ? column : GetColumns().FindByName(m_rootColumn);
}

// Looks the column up by tag only, unlike RootColumnItem(). Without such a column or without a
// handler the answer is false, which SaveNode then writes as "0".
bool TZelCustomTreeList::GetRootCheckState(Node *node) const
{
    Column *column = GetColumns().FindByTag(m_rootColumnTag);
    bool checked = false;
    if (node && column && OnGetCheckState)
        OnGetCheckState(const_cast<TZelCustomTreeList *>(this), node, column, checked);
    return checked;
}

void TZelCustomTreeList::SetRootCheckState(Node *node, bool value)
{
    Column *column = GetColumns().FindByTag(m_rootColumnTag);
    if (node && column && OnSetCheckState)
        OnSetCheckState(this, node, column, value);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TZelCustomTreeList::BeginEdit(Node *node, Column *column)
{
    if (!node || !column || node != m_focusedNode || column != m_focusedColumn || !OnGetEditType)
        return;
    TZelTLCellLayout layout = MeasureCell(node, column, GetCellRect(node, column));
    TZelEditType kind = edtpNone;
    OnGetEditType(this, node, column, kind);
    if (kind == edtpNone)
        return;
    bool accept = false;
    DoBeforeCreateEditor(node, column, accept);
    if (!accept)
        return;
    // The kind comes first, then mask and text, and the bounds last, once the editor has its
    // content.
    m_editor->SetEditType(kind);
    if (kind == edtpMask) {
        QString mask;
        DoGetEditMask(node, column, m_editor, mask);
        if (!mask.isEmpty())
            m_editor->SetEditMask(mask);
    }
    m_editor->SetText(CellText(node, column));
    TZelRect bounds = layout.TextRect;
    // LayoutTextRect leaves a gap of 3 pixels before the text; the editor takes it back.
    // UpdateEditorBounds applies the same 3, or the editor would jump on the first scroll.
    bounds.Left -= 3;
    m_editor->SetBounds(bounds);
}

// Closes the editor and stores its text in the focused cell. Nearly every action that moves the
// focus or reads cell text calls this first, and it does nothing when no edit is open.
void TZelCustomTreeList::EndEdit()
{
    if (!IsEditing() || m_endingEdit)
        return;
    // Storing the text runs the owner's handlers and Changed(), which can lead back to EndEdit or
    // CancelEdit. The flag turns those calls into no-ops, so the editor is not destroyed while it
    // is still being read.
    m_endingEdit = true;
    try {
        if (m_focusedNode && m_focusedColumn)
            SetCellText(m_focusedNode, m_focusedColumn, m_editor->GetText());
        DoBeforeDestroyEditor(m_focusedNode, m_focusedColumn);
    } catch (...) {
        // If a handler rejects the text by throwing, the editor is still closed and the flag reset
        // before the exception goes on. Otherwise no later edit could be ended.
        m_endingEdit = false;
        m_editor->DestroyEditor();
        throw;
    }
    m_endingEdit = false;
    m_editor->DestroyEditor();
    // The keyboard focus was in the editor that is now gone; the tree takes it back so that the
    // arrow keys keep working.
    setFocus();
}

// Closes the editor and drops its text. It is ignored while EndEdit is at work, as when the focus
// change caused by closing the editor arrives here.
void TZelCustomTreeList::CancelEdit()
{
    if (!IsEditing() || m_endingEdit)
        return;
    DoBeforeDestroyEditor(m_focusedNode, m_focusedColumn);
    m_editor->DestroyEditor();
    setFocus();
}

void TZelCustomTreeList::DoBeforeCreateEditor(Node *node, Column *column, bool &accept)
{
    accept = true;
    if (OnBeforeCreateEditor) {
        // Without a handler the edit goes ahead, but an installed handler must set accept to true
        // itself: doing nothing in it means no.
        accept = false;
        OnBeforeCreateEditor(this, node, column, accept);
    }
}

void TZelCustomTreeList::DoBeforeDestroyEditor(Node *node, Column *column)
{
    if (OnBeforeDestroyEditor)
        OnBeforeDestroyEditor(this, node, column);
}

void TZelCustomTreeList::DoGetEditMask(Node *node, Column *column, TZelEditor *editor, QString &mask)
{
    if (OnGetCellEditMask)
        OnGetCellEditMask(this, node, column, editor, mask);
}

// The owner builds the editor and returns it through the reference. The focused pair identifies
// the cell because only that cell can be in edit.
void TZelCustomTreeList::EditorCreate(QObject *&editor)
{
    if (OnCreateCellEditor)
        OnCreateCellEditor(this, m_focusedNode, m_focusedColumn, editor);
}

void TZelCustomTreeList::EditorDestroy(QObject *&editor)
{
    if (OnDestroyCellEditor)
        OnDestroyCellEditor(this, m_focusedNode, m_focusedColumn, editor);
}

void TZelCustomTreeList::EditorCancel() { CancelEdit(); }

void TZelCustomTreeList::EditorAccept() { EndEdit(); }

void TZelCustomTreeList::EditorGetText(QObject *editor, QString &text)
{
    // Cleared first, so a missing handler, or one that sets nothing, yields empty text and not
    // whatever the caller had in the string.
    text.clear();
    if (OnGetCellEditorText)
        OnGetCellEditorText(this, m_focusedNode, m_focusedColumn, editor, text);
}

// Lets the cell's drawing handler run against a one-pixel image just to learn which font it picks,
// so the editor shows the text in the cell's own font. Alignment and the other drawing parameters
// set on the way are dropped.
void TZelCustomTreeList::EditorSetFont(QFont &font)
{
    if (!OnBeforeCellDraw)
        return;
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    painter.setFont(this->font());
    TZelTLCellParam param{TZelAlignment::Left, TZelLayout::Top, 0, false};
    OnBeforeCellDraw(this, m_focusedNode, m_focusedColumn, &painter, param);
    font = painter.font();
}

void TZelCustomTreeList::EditorSetBounds(QObject *editor, const TZelRect &rect)
{
    // An editor that is not a widget has no geometry to set and is skipped.
    if (auto *control = qobject_cast<QWidget *>(editor))
        control->setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
}

void TZelCustomTreeList::EditorSetText(QObject *editor, const QString &text)
{
    if (OnSetCellEditorText)
        OnSetCellEditorText(this, m_focusedNode, m_focusedColumn, editor, text);
}

// Runs the layout pass without painting. The scratch image only serves to give the handlers a
// valid painter; the coordinates come from the cell rect passed in, so the result can be compared
// with mouse positions.
TZelTLCellLayout TZelCustomTreeList::MeasureCell(Node *node, Column *column, const TZelRect &cell)
{
    TZelTLCellLayout layout;
    layout.CellRect = cell;
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    LayoutCell(&painter, node, layout, true, column);
    return layout;
}

// The width at which the caption and the text of every row fit, rows under collapsed parents
// included. It covers the indent, image and check glyph of each row; a null column gives 0.
int TZelCustomTreeList::ContentWidth(Column *column)
{
    if (!column)
        return 0;
    int width = 0;
    const QFontMetrics captions(m_header->font());
    for (const QString &line : column->Lines())
        width = std::max(width, captions.horizontalAdvance(line) + 8);
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    // One painter serves all rows, as LayoutText resets its font before each cell and no row
    // inherits the font of the one before.
    for (Node *node = GetFirstNode(); node; node = GetNextNode(node)) {
        TZelTLCellLayout layout;
        layout.CellRect = {0, 0, column->Width(), m_defNodeHeight};
        LayoutCell(&painter, node, layout, true, column);
        // The cell's own font, as its drawing handler set it; the text box is 2 short of its rect.
        const int text = QFontMetrics(painter.font()).horizontalAdvance(CellText(node, column));
        // For a plain cell the text starts 3 pixels in, so a text of 80 needs 3 + 80 + 2 + 3 = 88.
        width = std::max(width, layout.TextRect.Left - layout.CellRect.Left + text + 2 + 3);
    }
    return width;
}

// Keeps an open editor over its cell after scrolling or a header change, by measuring the cell
// again at its new place.
void TZelCustomTreeList::UpdateEditorBounds()
{
    if (!IsEditing() || !m_focusedNode || !m_focusedColumn)
        return;
    TZelTLCellLayout layout = MeasureCell(m_focusedNode, m_focusedColumn, GetCellRect(m_focusedNode, m_focusedColumn));
    TZelRect bounds = layout.TextRect;
    bounds.Left -= 3;
    m_editor->SetBounds(bounds);
}

// ---------------------------------------------------------------------------------------------
// Expansion

void TZelCustomTreeList::ExpandAll()
{
    TZelUpdateScope update(*this);
    CollapseAll();
    // Rows are in pre-order, so the last one cannot have a child and the loop stops before it. A
    // tree with a single row is handled separately, since the loop does not run for it at all.
    int count = GetCount();
    for (int i = 0; i < count - 1; ++i)
        GetNode(i)->SetExpanded(true);
    if (count == 1)
        GetNode(0)->SetExpanded(true);
}

void TZelCustomTreeList::CollapseAll()
{
    TZelUpdateScope update(*this);
    for (int i = 0, count = GetCount(); i < count; ++i)
        GetNode(i)->SetExpanded(false);
}

// Expands nodes whose level is below the given one and collapses the rest: with 1 the roots open
// and their children stay closed, with 0 everything is collapsed.
void TZelCustomTreeList::ExpandToLevel(int level)
{
    TZelUpdateScope update(*this);
    // The levels come from the rows' ancestors kept on a stack (the rows are in pre-order), not
    // from a walk up per row, which would cost the depth of every row.
    std::vector<Node *> ancestors;
    for (int i = 0, count = GetCount(); i < count; ++i) {
        Node *node = GetNode(i);
        // Drops stack entries until the top is this row's parent; the remaining size is the row's
        // level. For root A, its child B, B's child C and then root D, the sizes are 0, 1, 2 and
        // again 0.
        while (!ancestors.empty() && ancestors.back() != node->Parent())
            ancestors.pop_back();
        node->SetExpanded(int(ancestors.size()) < level);
        ancestors.push_back(node);
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry

int TZelCustomTreeList::HeaderHeight() const { return m_header->isVisibleTo(this) ? m_header->height() : 0; }

// The viewport x of the first column's left edge: 0 when unscrolled, negative after scrolling
// right. The header's offset uses the same sign.
int TZelCustomTreeList::GetLeftOffset() const { return -horizontalScrollBar()->value(); }

// The viewport y at which the first row begins. With a header of 20 and a scroll value of 50 it is
// -30, so a row at content offset 60 is drawn at 30.
int TZelCustomTreeList::GetTopOffset() const { return HeaderHeight() - verticalScrollBar()->value(); }

// Goes negative when the viewport is lower than the header, so callers have to limit or test it.
int TZelCustomTreeList::DataHeight() const { return viewport()->height() - HeaderHeight(); }

// The cell in viewport coordinates, which may lie outside the view. Hidden rows or columns, and
// ones foreign to this tree, give an empty rect, which ScrollIntoView tests for.
TZelRect TZelCustomTreeList::GetCellRect(Node *node, Column *column) const
{
    if (!Contains(node) || !node->Visible() || !HasColumn(column) || !column->Visible())
        return {};
    TZelRect columnRect = m_header->GetColumnRect(column);
    // The column rect already contains the header's scroll offset. Taking it out and adding the
    // tree's own keeps the cell right even when the header has not been told of the latest scroll
    // yet.
    int left = GetLeftOffset() + columnRect.Left - m_header->Offset();
    int top = GetTopOffset() + int(Nodes().VisibleHeightBefore(node));
    return {left, top, left + column->Width(), top + node->Height()};
}

// Returns true as soon as a row is hit. The column stays null and the rect empty when the point
// lies right of the last column, so callers must test the column too.
bool TZelCustomTreeList::HitTest(int x, int y, Node *&node, Column *&column, TZelRect &cellRect) const
{
    node = nullptr;
    column = nullptr;
    cellRect = {};
    // Edges belong to the upper row and the left column.
    int64_t offset = int64_t(y) - GetTopOffset();
    if (offset < 0)
        return false;
    int64_t top = 0;
    // Looking one pixel higher gives the shared edge to the upper row. With rows of 20, offset 20
    // asks for 19 and finds the first row, while offset 21 asks for 20 and finds the second.
    node = Nodes().VisibleAtOffset(offset > 0 ? offset - 1 : 0, &top);
    if (!node || offset > top + node->Height())
        return (node = nullptr), false;
    int left = GetLeftOffset();
    for (int i = 0; i < GetColumns().Count(); ++i) {
        Column *c = GetColumns().GetItem(i);
        if (!c->Visible())
            continue;
        // Both edges count as inside, and the search stops at the first hit, which makes a shared
        // edge belong to the left column.
        if (left <= x && x <= left + c->Width()) {
            column = c;
            cellRect = {left, int(GetTopOffset() + top), left + c->Width(), int(GetTopOffset() + top) + node->Height()};
            break;
        }
        left += c->Width();
    }
    return true;
}

// Finds a row by its role for the keyboard code: 0 is the focused one, 1 and 5 the ends of the
// visible rows, 2 and 6 the rows at the top and bottom of the view, 3 and 4 the neighbours of the
// focus. GetNavColumn uses the same numbers for columns.
TZelBaseNode *TZelCustomTreeList::GetNavNode(int kind) const
{
    const TZelFlatList &rows = Nodes();
    switch (kind) {
    case 0: return m_focusedNode;
    case 1: return rows.VisibleAt(0);
    case 2: {
        Node *node = rows.VisibleAtOffset(verticalScrollBar()->value(), nullptr);
        return node ? node : rows.VisibleAt(0);
    }
    case 3:
    case 4: {
        if (!m_focusedNode)
            return nullptr;
        if (m_focusedNode->Visible())
            return rows.VisibleAt(rows.VisibleRowOf(m_focusedNode) + (kind == 3 ? -1 : 1));
        // A hidden focused node: walk the rows to the nearest visible one.
        for (Node *n = kind == 3 ? GetPrevNode(m_focusedNode) : GetNextNode(m_focusedNode); n;
             n = kind == 3 ? GetPrevNode(n) : GetNextNode(n))
            if (n->Visible())
                return n;
        return nullptr;
    }
    case 5: return rows.VisibleAt(rows.VisibleCount() - 1);
    case 6: {
        // The last content pixel in view: scrolled to 100 with 200 pixels of data it is 299. If
        // the rows end higher up, nothing is found there and the last row is taken.
        int64_t bottom = int64_t(verticalScrollBar()->value()) + std::max(0, DataHeight()) - 1;
        Node *node = rows.VisibleAtOffset(bottom, nullptr);
        return node ? node : rows.VisibleAt(rows.VisibleCount() - 1);
    }
    }
    return nullptr;
}

TZelHeaderColumnItem *TZelCustomTreeList::GetNavColumn(int kind) const
{
    const TZelHeaderColumns &columns = GetColumns();
    std::vector<Column *> shown;
    for (int i = 0; i < columns.Count(); ++i)
        if (columns.GetItem(i)->Visible())
            shown.push_back(columns.GetItem(i));
    // With no column shown, only the focused column can still be reported, even though it is
    // hidden itself.
    if (shown.empty())
        return kind == 0 ? m_focusedColumn : nullptr;
    auto at = std::find(shown.begin(), shown.end(), m_focusedColumn);
    int clientWidth = viewport()->width();
    switch (kind) {
    case 0: return m_focusedColumn;
    case 1: return shown.front();
    case 5: return shown.back();
    // A focused column that is hidden or missing has no neighbours, and neither does the end
    // column in its direction. The null makes the caller fall back on another kind.
    case 3: return (at == shown.end() || at == shown.begin()) ? nullptr : *(at - 1);
    case 4: return (at == shown.end() || at + 1 == shown.end()) ? nullptr : *(at + 1);
    case 2:
    case 6: {
        Column *first = nullptr, *last = nullptr;
        int left = GetLeftOffset();
        for (Column *c : shown) {
            // Counts a column that is only partly in view. Columns in view are contiguous, so the
            // first one outside after a hit ends the search.
            if (left < clientWidth && left + c->Width() > 0) {
                if (!first)
                    first = c;
                last = c;
            } else if (first) {
                break;
            }
            left += c->Width();
        }
        return kind == 2 ? first : last;
    }
    }
    return nullptr;
}

// Opens the parents of the focused cell and scrolls just far enough to show it. Without both a
// focused node and a focused column it does nothing.
void TZelCustomTreeList::ScrollIntoView()
{
    if (!m_focusedNode || !m_focusedColumn)
        return;
    {
        TZelUpdateScope update(*this);
        std::vector<Node *> ancestors;
        for (Node *p = m_focusedNode->Parent(); p; p = p->Parent())
            ancestors.push_back(p);
        // From the root downward. The block ends here on purpose: closing the update scope
        // recomputes the scroll ranges, without which setValue would be cut off at the old
        // maximum.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
            (*it)->SetExpanded(true);
    }
    // The ranges are current now, so the new positions are not cut short.
    TZelRect cell = GetCellRect(m_focusedNode, m_focusedColumn);
    if (cell.IsEmpty())
        return;
    TZelRect area{0, HeaderHeight(), viewport()->width(), viewport()->height()};
    if (area.Height() <= 0)
        return;
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    if (cell.Left < area.Left)
        h->setValue(cell.Left - area.Left + h->value());
    else if (cell.Right > area.Right)
        h->setValue(cell.Right + h->value() - area.Right);
    // With the view ending at 300, a cell ending at 340 and a scroll value of 50, the new value is
    // 90. The top is tested first, so a row that sticks out on both sides is aligned by its top.
    if (cell.Top < area.Top)
        v->setValue(cell.Top - area.Top + v->value());
    else if (cell.Bottom > area.Bottom)
        v->setValue(cell.Bottom + v->value() - area.Bottom);
    UpdateScrollOffsets();
}

// Needed after every scroll: neither the header nor the editor is moved by the scroll area, so
// both are put in step with the bars here.
void TZelCustomTreeList::UpdateScrollOffsets()
{
    UpdateEditorBounds();
    m_header->SetOffset(-horizontalScrollBar()->value());
}

void TZelCustomTreeList::UpdateHorzRange()
{
    // One pixel more than the overhang: columns of 500 in a viewport of 400 give a maximum of 101.
    int maximum = std::max(0, m_header->GetTotalWidth() - viewport()->width() + 1);
    QScrollBar *bar = horizontalScrollBar();
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, viewport()->width()));
    // Shrinking the range can pull the bar's value down, so the header is told the value that is
    // now in force.
    m_header->SetOffset(-bar->value());
}

void TZelCustomTreeList::UpdateVertRange()
{
    // With fixed heights a multiplication replaces the sum over rows: 1000 rows of 18 make 18000,
    // and with 400 pixels of data the maximum is 17600. The 64-bit total keeps large trees from
    // overflowing before the clamp to int.
    int64_t total = (m_options & tloVarNodeHeight) ? Nodes().VisibleHeight()
                                                    : int64_t(GetVisibleCount()) * m_defNodeHeight;
    int data = DataHeight();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(std::clamp<int64_t>(total - data, 0, INT_MAX)));
    bar->setPageStep(std::max(1, data));
}

void TZelCustomTreeList::Scroll(Qt::Orientation orientation, TZelScrollCode code, int given)
{
    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    if (bar->maximum() == 0)
        return;
    // Vertical thumb-position requests move by a row height. Horizontally the step is 0, so
    // ZelScrollPosition takes the requested position directly.
    int step = orientation == Qt::Vertical ? m_defNodeHeight : 0;
    int position =
        ZelScrollPosition(code, bar->value(), bar->minimum(), bar->maximum(), bar->pageStep(), given, step);
    if (position != bar->value() || code == scThumbTrack || code == scThumbPosition) {
        bar->setValue(position);
        UpdateScrollOffsets();
        viewport()->update();
    }
}

// Replaces the usual shifting of pixels with a full repaint, because the header is a child of the
// same viewport and must stay where it is.
void TZelCustomTreeList::scrollContentsBy(int, int)
{
    UpdateScrollOffsets();
    viewport()->update();
}

void TZelCustomTreeList::RecalcNodeHeights()
{
    int count = GetCount();
    // Without the option, or without a handler to tell which cells are memos, all rows get the
    // default height. This also resets measured heights after the option is switched off.
    if (!(m_options & tloVarNodeHeight) || !OnGetEditType) {
        for (int i = 0; i < count; ++i)
            SetNodeHeight(GetNode(i), m_defNodeHeight);
        return;
    }
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    for (int i = 0; i < count; ++i) {
        Node *node = GetNode(i);
        int height = m_defNodeHeight;
        for (int c = 0; c < GetColumns().Count(); ++c) {
            Column *column = GetColumns().GetItem(c);
            TZelEditType kind = edtpNone;
            OnGetEditType(this, node, column, kind);
            // Only a memo cell can make its row taller, and only OnBeforeCellDraw can turn word
            // wrap on, so other cells need no measuring.
            if (kind != edtpMemo || !OnBeforeCellDraw)
                continue;
            TZelTLCellLayout layout;
            layout.CellRect = {0, 0, column->Width(), m_defNodeHeight};
            LayoutCell(&painter, node, layout, true, column);
            // The tallest cell sets the row. If one memo wraps into 48 pixels and the default is
            // 18, the row becomes 48; it never gets lower than the default.
            height = std::max(height, layout.CellRect.Height());
        }
        SetNodeHeight(node, height);
    }
}

// ---------------------------------------------------------------------------------------------
// Laying out and painting

void TZelCustomTreeList::LayoutCell(QPainter *canvas, Node *node, TZelTLCellLayout &layout, bool measure,
                                    Column *column)
{
    LayoutIndent(node, layout, column);
    LayoutImage(node, layout, column);
    LayoutCheck(node, layout, column);
    LayoutTextRect(layout);
    LayoutText(canvas, node, layout, measure, column);
    if (measure)
        return;
    PaintCellGlyphs(canvas, node, layout);
}

// Tree lines and the expand glyph.
void TZelCustomTreeList::LayoutIndent(Node *node, TZelTLCellLayout &layout, Column *column)
{
    const TZelRect cell = layout.CellRect;
    // An empty indent rect is how the later steps recognise a column that is not the root column.
    layout.IndentRect = {cell.Left, cell.Top, cell.Left, cell.Top};
    layout.ButtonRect = layout.IndentRect;
    if (column && column == RootColumnItem()) {
        layout.IndentRect.Left = cell.Left + 3;
        // One step for the node's own level plus one for each level above: on level 2 with an
        // offset of 16 and the cell at 0, the indent runs from 3 to 51.
        layout.IndentRect.Right = layout.IndentRect.Left + (LevelOf(node) + 1) * m_levelOffset;
        layout.IndentRect.Bottom = cell.Bottom;
        if (node->GetChildCount() > 0) {
            layout.ButtonDetails = QStyle::State_Children | QStyle::State_Item;
            if (node->Expanded())
                layout.ButtonDetails |= QStyle::State_Open;
            int top = cell.Top + (cell.Height() - kGlyphSize) / 2;
            // The glyph ends at the right edge of the indent; in that example it spans 42 to 51. A
            // node without children keeps the empty rect set above, so no click can hit it.
            layout.ButtonRect = {layout.IndentRect.Right - kGlyphSize, top, layout.IndentRect.Right, top + kGlyphSize};
        }
    }
}

void TZelCustomTreeList::LayoutImage(Node *node, TZelTLCellLayout &layout, Column *column)
{
    const TZelRect cell = layout.CellRect;
    layout.ImageIndex = -1;
    layout.ImageRect = {};
    if (m_images && OnGetImageIndex) {
        int index = -1;
        OnGetImageIndex(this, node, column, index);
        // An index outside the list counts as no image, which keeps the later access to the list
        // within bounds.
        layout.ImageIndex = index >= 0 && index < m_images->size() ? index : -1;
    }
    if (layout.ImageIndex >= 0) {
        // The size of the first image is used for every index, so the text starts at the same
        // place whatever image a row shows.
        QSize size = m_images->at(0).size();
        int left = (layout.IndentRect.IsEmpty() ? cell.Left : layout.IndentRect.Right) + 3;
        // Centred, but never above the cell: an image of 24 in a row of 18 starts at the row's top
        // instead of 3 pixels up in its neighbour.
        int top = std::max(cell.Top, cell.Top + (cell.Height() - size.height()) / 2);
        layout.ImageRect = {left, top, left + size.width(), top + size.height()};
    }
}

// The check glyph.
void TZelCustomTreeList::LayoutCheck(Node *node, TZelTLCellLayout &layout, Column *column)
{
    const TZelRect cell = layout.CellRect;
    QStyle *style = this->style();
    layout.CheckType = ctNone;
    layout.CheckState = false;
    layout.CheckRect = {};
    // The glyph follows the last thing laid out before it: the image, else the indent, else the
    // cell's edge.
    int checkStart = layout.ImageIndex >= 0              ? layout.ImageRect.Right
                     : !layout.IndentRect.IsEmpty() ? layout.IndentRect.Right
                                                         : cell.Left;
    if (OnGetCheckType) {
        OnGetCheckType(this, node, column, layout.CheckType);
        if (layout.CheckType != ctNone && OnGetCheckState)
            OnGetCheckState(this, node, column, layout.CheckState);
    }
    if (layout.CheckType != ctNone) {
        bool box = layout.CheckType == ctCheckBox;
        // Sizes come from the widget style, with separate metrics for check boxes and radio
        // buttons, so the click area in mouseReleaseEvent matches what the style paints.
        int w = style->pixelMetric(box ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth);
        int h = style->pixelMetric(box ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight);
        int left = checkStart + 3;
        int top = cell.Top + (cell.Height() - h) / 2;
        layout.CheckRect = {left, top, left + w, top + h};
        layout.CheckDetails = QStyle::State_Enabled | (layout.CheckState ? QStyle::State_On : QStyle::State_Off);
    }
}

// Repeats the order of the other steps to find where text may begin. With the image ending at 19
// and a check glyph of 13, the glyph takes 22 to 35 and the text starts at 19 + 3 + 13 + 3 = 38.
void TZelCustomTreeList::LayoutTextRect(TZelTLCellLayout &layout)
{
    const TZelRect cell = layout.CellRect;
    layout.TextRect = cell;
    layout.TextRect.Left = cell.Left + 3;
    if (!layout.IndentRect.IsEmpty())
        layout.TextRect.Left = layout.IndentRect.Right + 3;
    if (layout.ImageIndex >= 0)
        layout.TextRect.Left = layout.ImageRect.Right + 3;
    if (layout.CheckType != ctNone)
        layout.TextRect.Left += layout.CheckRect.Width() + 3;
}

// The drawing parameters, then the text box: one line, or the wrapped lines, which set the
// cell's height.
void TZelCustomTreeList::LayoutText(QPainter *canvas, Node *node, TZelTLCellLayout &layout, bool measure,
                                    Column *column)
{
    // Font and pen are set before the handler runs, so a handler that changes nothing gets the
    // defaults and one that does has the last word. The selected text colour depends on
    // m_drawingSelected, which paintEvent sets around the call.
    canvas->setFont(font());
    canvas->setPen(palette().color(QPalette::Active, m_drawingSelected ? QPalette::HighlightedText : QPalette::Text));
    TZelTLCellParam param{column ? column->TextAlignment() : TZelAlignment::Left,
                          column ? column->TextLayout() : TZelLayout::Center, 0, false};
    if (OnBeforeCellDraw)
        OnBeforeCellDraw(this, node, column, canvas, param);
    QString text = CellText(node, column);
    QFontMetrics metrics(canvas->font());
    int lineHeight = metrics.height();
    int boxWidth = layout.TextRect.Width() - 2;
    int boxHeight = layout.TextRect.Height();
    auto drawLine = [&](const QString &line, QPoint pos) {
        canvas->save();
        // Intersecting keeps the clip of paintEvent in force, so a row scrolled half under the
        // header does not draw its text over it.
        canvas->setClipRect(layout.TextRect.ToQRect(), Qt::IntersectClip);
        QPointF origin(layout.TextRect.Left + pos.x(), layout.TextRect.Top + pos.y());
        canvas->translate(origin);
        // Angle is in tenths of a degree and counterclockwise, while the painter turns clockwise,
        // hence the sign: 900 becomes a turn of -90. The line turns about its own top left corner.
        if (param.Angle != 0)
            canvas->rotate(-param.Angle / 10.0);
        canvas->drawText(QPointF(0, metrics.ascent()), line);
        canvas->restore();
    };
    if (!param.WordWrap) {
        if (!measure && !text.isEmpty()) {
            int w = metrics.horizontalAdvance(text);
            drawLine(text, CalcTextLinePos(boxWidth, boxHeight, w, lineHeight, w, 0, 1, param.Alignment, param.Layout,
                                      param.Angle));
        }
    } else {
        QStringList lines = ZelWrapText(text, boxWidth, metrics);
        // Three lines of 16 make a cell of 48; an empty text has no lines and keeps the default
        // height. The layout rects grow with it, which is how RecalcNodeHeights learns the height
        // it needs.
        int height = std::max(int(lines.size()) * lineHeight, m_defNodeHeight);
        layout.CellRect.Bottom = layout.CellRect.Top + height;
        layout.TextRect.Bottom = layout.TextRect.Top + height;
        if (!measure) {
            // The widest line goes into each position along with the line's own width, so the
            // block can be placed as a whole and each line within it.
            int widest = 0;
            for (const QString &line : lines)
                widest = std::max(widest, metrics.horizontalAdvance(line));
            for (int i = 0; i < lines.size(); ++i)
                drawLine(lines[i], CalcTextLinePos(boxWidth, height, metrics.horizontalAdvance(lines[i]), lineHeight,
                                              widest, i, int(lines.size()), param.Alignment, param.Layout,
                                              param.Angle));
        }
    }
}

// Grid, tree lines, image and check glyph.
void TZelCustomTreeList::PaintCellGlyphs(QPainter *canvas, Node *node, const TZelTLCellLayout &layout)
{
    QStyle *style = this->style();
    const TZelRect &c = layout.CellRect;
    canvas->setPen(QPen(ZelColorToQColor(m_gridColor), 1));
    // The lines lie on the last pixel row and column inside the cell, so the background of the
    // next cell does not paint over them.
    if (m_options & tloHorzLine)
        canvas->drawLine(c.Left, c.Bottom - 1, c.Right, c.Bottom - 1);
    if (m_options & tloVertLine)
        canvas->drawLine(c.Right - 1, c.Top, c.Right - 1, c.Bottom);
    if (!layout.IndentRect.IsEmpty())
        DrawTreeLines(canvas, node, layout);
    if (layout.ImageIndex >= 0)
        canvas->drawPixmap(layout.ImageRect.Left, layout.ImageRect.Top, m_images->at(layout.ImageIndex));
    if (layout.CheckType != ctNone) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = layout.CheckRect.ToQRect();
        option.state = layout.CheckDetails;
        style->drawPrimitive(layout.CheckType == ctCheckBox ? QStyle::PE_IndicatorCheckBox
                                                            : QStyle::PE_IndicatorRadioButton,
                             &option, canvas, this);
    }
}

void TZelCustomTreeList::DrawTreeLines(QPainter *canvas, Node *node, const TZelTLCellLayout &layout)
{
    const TZelRect &indent = layout.IndentRect;
    const TZelRect &cell = layout.CellRect;
    canvas->setPen(QPen(ZelColorToQColor(m_rootColor), 1));
    // The middle of the last indent step, where this node's vertical line runs.
    int x = indent.Right - m_levelOffset / 2;
    int y = indent.Top + indent.Height() / 2;
    // Lines are dotted, a point on every second pixel. Starting from an odd y everywhere keeps the
    // dots in phase, so a line passes from row to row without a double dot or gap. A y of 30
    // becomes 29; the ancestors' lines start from an odd top below for the same reason.
    if (y % 2 == 0)
        --y;
    bool hasButton = node->GetChildCount() > 0;
    // Leaves out the points that would fall on the expand glyph.
    auto dot = [&](int px, int py) {
        if (hasButton && PointInRect(px, py, layout.ButtonRect))
            return;
        canvas->drawPoint(px, py);
    };
    if (!hasButton) {
        for (int px = x; px < indent.Right; px += 2)
            dot(px, y);
    } else {
        QStyleOption option;
        option.initFrom(this);
        option.rect = layout.ButtonRect.ToQRect();
        option.state = layout.ButtonDetails | QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, canvas, this);
    }
    // The upper half connects to a parent or an earlier sibling, the lower half to a later one, so
    // the first root has nothing above it and a last child nothing below.
    if (node->Parent() || HasPrevSibling(node))
        for (int py = y; py >= cell.Top; py -= 2)
            dot(x, py);
    if (HasNextSibling(node))
        for (int py = y; py < cell.Bottom; py += 2)
            dot(x, py);
    int top = cell.Top % 2 == 0 ? cell.Top - 1 : cell.Top;
    const int level = LevelOf(node);
    const int viewRight = viewport()->width();
    // The ancestor of level L has its line (level - L) steps left of the node's. While painting,
    // the ancestors stand on the row path by level, so only those whose line falls on the view
    // are visited: a row costs the width of the view, not the depth of the node.
    if (m_paintRow == node && int(m_paintPath.size()) == level) {
        const int x0 = x - level * m_levelOffset; // the line of level 0
        // Skips the levels whose line lies left of the view. With level 0 at -100 and an offset of
        // 16 it starts at level 5; levels 5 and 6 fall on -20 and -4 and are dropped by the test
        // below, and level 7 at 12 is the first one drawn.
        const int first = m_levelOffset > 0 ? std::max(0, -x0 / m_levelOffset - 1) : 0;
        for (int l = first; l < level; ++l) {
            const int lx = x0 + l * m_levelOffset;
            if (lx >= viewRight)
                break;
            if (lx >= 0 && HasNextSibling(m_paintPath[size_t(l)]))
                for (int py = top; py < cell.Bottom; py += 2)
                    canvas->drawPoint(lx, py);
        }
        return;
    }
    // Used when the node is not the row being painted, so no path is at hand: the parents are
    // walked upward until their lines leave the view on the left.
    for (Node *ancestor = node->Parent(); ancestor; ancestor = ancestor->Parent()) {
        x -= m_levelOffset;
        if (x < 0)
            break;
        if (x < viewRight && HasNextSibling(ancestor))
            for (int py = top; py < cell.Bottom; py += 2)
                canvas->drawPoint(x, py);
    }
}

// During painting the level is the length of the kept ancestor path, which spares a walk to the
// root for each cell. Outside painting m_paintRow is null and the node is asked.
int TZelCustomTreeList::LevelOf(Node *node) const
{
    if (m_paintRow == node)
        return int(m_paintPath.size());
    return node->GetLevel();
}

bool TZelCustomTreeList::HasNextSibling(Node *node) const
{
    // A root has a next root unless it is the last one: known once per paint, where asking the
    // tree would walk down the root's whole subtree.
    if (!node->Parent() && m_paintLastRoot)
        return node != m_paintLastRoot;
    return GetNextSibling(node) != nullptr;
}

bool TZelCustomTreeList::HasPrevSibling(Node *node) const
{
    // Any row above a root belongs to an earlier root.
    if (!node->Parent())
        return IndexOfNode(node) > 0;
    return GetPrevSibling(node) != nullptr;
}

void TZelCustomTreeList::DrawFocusMark(QPainter *canvas, const TZelRect &cell, bool onHighlight)
{
    // The classic dotted focus rectangle, in the colour that stands out from what lies under it.
    // Not the style's focus frame: Fusion draws none outside keyboard navigation and, when asked,
    // fills the cell over its text.
    canvas->save();
    canvas->setPen(QPen(palette().color(QPalette::Active, onHighlight ? QPalette::HighlightedText : QPalette::Text), 1,
                        Qt::DotLine));
    canvas->setBrush(Qt::NoBrush);
    // Leaves one pixel free on every side. An outline of width w covers w + 1 pixels, so in a cell
    // of 100 a rect of 97 from 1 reaches pixel 98, and the grid line on 99 stays visible.
    canvas->drawRect(QRect(cell.Left + 1, cell.Top + 1, cell.Width() - 3, cell.Height() - 3));
    canvas->restore();
}

void TZelCustomTreeList::paintEvent(QPaintEvent *)
{
    // In the middle of a batch heights and ranges may not fit the nodes yet; the end of the batch
    // leads to a fresh repaint.
    if (FUpdateCount > 0)
        return;
    QPainter painter(viewport());
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    QRect client = viewport()->rect();
    painter.fillRect(client, Qt::white);
    // Rows are confined to the area under the header.
    TZelRect clip{0, HeaderHeight(), client.width(), client.height()};
    int left = GetLeftOffset();
    int total = m_header->GetTotalWidth();
    std::vector<Column *> shown;
    for (int i = 0; i < GetColumns().Count(); ++i)
        if (GetColumns().GetItem(i)->Visible())
            shown.push_back(GetColumns().GetItem(i));
    // Start at the row under the top of the data area: the loop never sees the rows above it.
    int64_t firstTop = 0;
    Node *node = Nodes().VisibleAtOffset(std::max(0, verticalScrollBar()->value()), &firstTop);
    int row = Nodes().VisibleRowOf(node);
    int top = int(GetTopOffset() + firstTop);
    // The ancestors of the row being painted, by level: walked up once for the first row, then
    // kept in step (the next visible row's parent is the row before or one of its ancestors).
    m_paintPath.clear();
    if (node)
        for (Node *p = node->Parent(); p; p = p->Parent())
            m_paintPath.push_back(p);
    std::reverse(m_paintPath.begin(), m_paintPath.end());
    // The last row belongs to the last root, so climbing from it finds that root without visiting
    // the others.
    m_paintLastRoot = GetNode(GetCount() - 1);
    while (m_paintLastRoot && m_paintLastRoot->Parent())
        m_paintLastRoot = m_paintLastRoot->Parent();
    // Clears the paint state on every way out, including an exception from a drawing handler. Left
    // behind, the pointers would mislead LevelOf and HasNextSibling outside of painting and could
    // outlive their nodes.
    struct TPaintEnd
    {
        TZelCustomTreeList *tree;
        ~TPaintEnd()
        {
            tree->m_paintRow = nullptr;
            tree->m_paintLastRoot = nullptr;
            tree->m_paintPath.clear();
        }
    } paintEnd{this};
    for (; node; node = Nodes().VisibleAt(++row)) {
        // After this the path ends with the row's parent, or is empty for a root. The previous row
        // was appended at the end of its round, so a first child needs no pop at all.
        while (!m_paintPath.empty() && m_paintPath.back() != node->Parent())
            m_paintPath.pop_back();
        if (m_paintPath.empty() && node->Parent()) { // not the rows' order after all: walk up
            for (Node *p = node->Parent(); p; p = p->Parent())
                m_paintPath.push_back(p);
            std::reverse(m_paintPath.begin(), m_paintPath.end());
        }
        TZelRect rowRect{left, top, left + total, top + node->Height()};
        if (rowRect.Top >= clip.Bottom)
            break;
        // Set only now that the path belongs to this node, since LevelOf takes the path's length
        // as the node's level.
        m_paintRow = node;
        if (RectsOverlap(rowRect, clip)) {
            bool focused = node == m_focusedNode;
            bool selected = std::any_of(m_selection.begin(), m_selection.end(),
                                        [node](const auto &pair) { return pair.first == node; });
            // The palette's highlight: the styles' item-view panel draws nothing outside an item
            // view, which left the selection invisible.
            auto selectedBackground = [&](const TZelRect &r) { painter.fillRect(r.ToQRect(), highlight); };
            // Either the whole row gets one highlight or, further down, single cells do; never
            // both, as each test requires the opposite state of the option.
            const bool rowSelected = (m_options & tloFullRowSelect) && (focused || selected);
            if (rowSelected)
                selectedBackground(rowRect);
            int x = left;
            for (Column *column : shown) {
                TZelRect cell{x, top, x + column->Width(), top + node->Height()};
                x += column->Width();
                if (!RectsOverlap(cell, clip))
                    continue;
                // Saved and restored per cell, so a font, pen or clip changed by the owner's
                // drawing handlers does not leak into the next one.
                painter.save();
                painter.setClipRect(clip.ToQRect());
                const bool cellSelected = !(m_options & tloFullRowSelect) && (focused || selected) &&
                                          (column == m_focusedColumn || IsCellSelected(node, column));
                if (cellSelected)
                    selectedBackground(cell);
                TZelTLCellLayout layout;
                layout.CellRect = cell;
                // Tells LayoutText to use the highlighted text colour. It is reset right after,
                // because measuring goes through the same code and must not see it.
                m_drawingSelected = rowSelected || cellSelected;
                LayoutCell(&painter, node, layout, false, column);
                m_drawingSelected = false;
                if (focused && column == m_focusedColumn)
                    DrawFocusMark(&painter, cell, rowSelected || cellSelected);
                if (OnAfterCellDraw)
                    OnAfterCellDraw(this, node, column, &painter, cell);
                painter.restore();
            }
        }
        m_paintRow = nullptr;
        // Appended for every row, drawn or not, since the next visible row may be its child.
        m_paintPath.push_back(node);
        top += node->Height();
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse

void TZelCustomTreeList::FocusAndShow(Node *node, Column *column)
{
    if (!node || !column)
        return;
    FocusCell(node, column, true);
    ScrollIntoView();
}

// With Ctrl only the view moves and the focus stays, even out of sight. Otherwise the focus moves
// by about one view height; with nothing focused it goes to the first or last row.
void TZelCustomTreeList::PageKey(bool up, bool ctrl)
{
    int data = DataHeight();
    if (ctrl) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(up ? std::max(0, bar->value() - data) : bar->value() + data);
        UpdateScrollOffsets();
        viewport()->update();
        return;
    }
    if (!m_focusedNode) {
        FocusAndShow(up ? GetNavNode(1) : GetNavNode(5), GetNavColumn(1));
        return;
    }
    if (data <= 0)
        return;
    Node *target = nullptr;
    int remaining = data;
    // Hidden rows take no space: walk the visible rows only, so a key costs a screen of rows
    // however many collapsed ones lie between.
    Node *n = m_focusedNode;
    // If the focused row is hidden under a collapsed parent, the walk begins at the nearest
    // visible row in the direction of the key.
    while (n && !n->Visible())
        n = up ? GetPrevNode(n) : GetNextNode(n);
    // Subtracts row heights, the focused row's included, until the view is used up. With 100
    // pixels and rows of 20, the fifth row counted is the target, four rows away, so the old row
    // can stay in view at the other edge.
    for (int row = Nodes().VisibleRowOf(n); n; n = Nodes().VisibleAt(row += up ? -1 : 1)) {
        if (n->Height() >= remaining) {
            target = n;
            break;
        }
        remaining -= n->Height();
    }
    // The rows ran out before the view was filled: go to the end of the tree. Paging down on the
    // last row leaves the target null, and nothing happens.
    if (!target) {
        if (up)
            target = GetNode(0);
        else if (GetNavNode(5) != m_focusedNode)
            target = GetNavNode(5);
    }
    Column *column = GetNavColumn(0) ? GetNavColumn(0) : GetNavColumn(2);
    FocusAndShow(target, column);
}

// The owner's handlers see the key first, but the tree still acts on it afterwards.
void TZelCustomTreeList::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown)
        OnKeyDown(this, event);
    if (OnKeyPress && !event->text().isEmpty())
        OnKeyPress(this, event);
    bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Returns the first choice if there is one, else the second. Up on the first row thus falls
    // back to the top row in view, and Left in the first column to the first column in view.
    auto either = [this](int a, int b) { return GetNavNode(a) ? GetNavNode(a) : GetNavNode(b); };
    auto eitherColumn = [this](int a, int b) { return GetNavColumn(a) ? GetNavColumn(a) : GetNavColumn(b); };
    switch (event->key()) {
    case Qt::Key_Up:
        FocusAndShow(either(3, 2), eitherColumn(0, 2));
        return;
    case Qt::Key_Down:
        FocusAndShow(m_focusedNode ? GetNavNode(4) : GetNavNode(6), eitherColumn(0, 2));
        return;
    case Qt::Key_Left:
        FocusAndShow(either(0, 2), eitherColumn(3, 2));
        return;
    case Qt::Key_Right:
        FocusAndShow(either(0, 2), eitherColumn(4, 6));
        return;
    case Qt::Key_Home:
        FocusAndShow(ctrl ? GetNavNode(1) : GetNavNode(0), GetNavColumn(1));
        break;
    case Qt::Key_End:
        FocusAndShow(ctrl ? GetNavNode(5) : GetNavNode(0), GetNavColumn(5));
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        PageKey(event->key() == Qt::Key_PageUp, ctrl);
        break;
    case Qt::Key_Plus:
        // Only the keypad's plus and minus change the expansion; the same signs typed on the main
        // keys pass through.
        if ((event->modifiers() & Qt::KeypadModifier) && m_focusedNode && !m_focusedNode->Expanded())
            m_focusedNode->SetExpanded(true);
        break;
    case Qt::Key_Minus:
        if ((event->modifiers() & Qt::KeypadModifier) && m_focusedNode && m_focusedNode->Expanded())
            m_focusedNode->SetExpanded(false);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BeginEdit(m_focusedNode, m_focusedColumn);
        return;
    default:
        break;
    }
    // Goes to QWidget directly. The scroll area's own handler would scroll on the paging keys a
    // second time, after PageKey has already moved the view.
    QWidget::keyPressEvent(event);
}

void TZelCustomTreeList::keyReleaseEvent(QKeyEvent *event)
{
    if (OnKeyUp)
        OnKeyUp(this, event);
    // The keypad modifier is dropped so that it does not spoil the comparison with the exact
    // modifiers.
    Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    try {
        if (event->key() == Qt::Key_F && mods == Qt::ControlModifier)
            Find();
        else if (event->key() == Qt::Key_F3 && mods == Qt::NoModifier)
            FindNext();
    } catch (const std::exception &e) {
        ZelShowError(this, QApplication::applicationName(), ZelExceptionMessage(e));
    }
    QWidget::keyReleaseEvent(event);
}

// Makes the cell under the mouse the only selected and focused one. A click outside the rows just
// clears both. The scope turns the clearing and the new focus into a single focus event.
void TZelCustomTreeList::FocusFromMouse(int x, int y)
{
    TZelUpdateScope update(*this);
    if (IsEditing())
        EndEdit();
    ClearSelection();
    Node *node;
    Column *column;
    TZelRect cell;
    if (HitTest(x, y, node, column, cell)) {
        // Neighbouring cells share their edges, so the cell is shrunk before testing for overlap:
        // 0 to 100 becomes 1 to 99 and no longer touches the column that starts at 100. Only the
        // clicked cell gets selected.
        TZelRect area = Shrunk(cell, 1);
        int64_t rowTop = 0;
        Node *n = Nodes().VisibleAtOffset(std::max<int64_t>(0, area.Top - GetTopOffset()), &rowTop);
        for (int row = Nodes().VisibleRowOf(n); n; n = Nodes().VisibleAt(++row)) {
            int top = int(GetTopOffset() + rowTop);
            if (top >= area.Bottom)
                break;
            int left = GetLeftOffset();
            for (int i = 0; i < GetColumns().Count(); ++i) {
                Column *c = GetColumns().GetItem(i);
                if (!c->Visible())
                    continue;
                if (RectsOverlap({left, top, left + c->Width(), top + n->Height()}, area))
                    Select(n, c, true);
                left += c->Width();
            }
            rowTop += n->Height();
        }
        // Set directly and not through FocusCell, because the selection and the old edit have been
        // dealt with above.
        m_focusedNode = node;
        m_focusedColumn = column;
        m_recalcFlags |= rfFocusChanged;
    }
}

void TZelCustomTreeList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (!hasFocus()) {
            setFocus();
            viewport()->update();
        }
        FocusFromMouse(int(event->position().x()), int(event->position().y()));
    } else if (event->button() == Qt::RightButton) {
        // On X11 the popup is asked for right after the press: the row under the mouse is
        // focused first, so that a menu acts on it.
        FocusFromMouse(int(event->position().x()), int(event->position().y()));
        // Tells the release that the row is already focused, so the selection is not rebuilt under
        // a menu that opened on the press.
        m_rightPressFocused = true;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TZelCustomTreeList::mouseReleaseEvent(QMouseEvent *event)
{
    int x = int(event->position().x());
    int y = int(event->position().y());
    if (event->button() == Qt::LeftButton) {
        Node *node;
        Column *column;
        TZelRect cell;
        // The release acts only on the cell the press had focused, and only if no editor is open.
        // Dragging to another cell before letting go therefore does nothing.
        if (m_selection.size() == 1 && !IsEditing() && HitTest(x, y, node, column, cell) && node == m_focusedNode &&
            column && column == m_focusedColumn) {
            // Measured anew for the glyph positions. The check box is tried first, then the expand
            // glyph, and the remaining text area starts an edit.
            TZelTLCellLayout layout = MeasureCell(node, column, cell);
            if (layout.CheckType != ctNone && PointInRect(x, y, layout.CheckRect)) {
                if (OnSetCheckState)
                    OnSetCheckState(this, node, column, !layout.CheckState);
                viewport()->update();
            } else if (node->GetChildCount() > 0 && PointInRect(x, y, layout.ButtonRect)) {
                node->SetExpanded(!node->Expanded());
            } else if (PointInRect(x, y, layout.TextRect)) {
                BeginEdit(node, column);
            }
        }
        QAbstractScrollArea::mouseReleaseEvent(event);
        m_header->update();
        if (OnClick)
            OnClick(this);
        return;
    }
    // The exchange reads the flag and resets it for the next click. Focusing here covers a release
    // whose press did not reach this widget.
    if (event->button() == Qt::RightButton && !std::exchange(m_rightPressFocused, false))
        FocusFromMouse(x, y);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so the cell
// is focused at this point as well.
void TZelCustomTreeList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FocusFromMouse(int(event->position().x()), int(event->position().y()));
    if (OnDblClick)
        OnDblClick(this);
}

void TZelCustomTreeList::wheelEvent(QWheelEvent *event)
{
    // One row height per wheel line, as the thumb-position request moves.
    int lines = event->angleDelta().y() / 120 * QApplication::wheelScrollLines();
    QScrollBar *bar = verticalScrollBar();
    // One notch of 120 with three lines per notch makes three steps of one row height each. The
    // position passed gives only the direction, and ZelScrollPosition keeps the result within the
    // range.
    for (int i = 0; i < std::abs(lines); ++i)
        Scroll(Qt::Vertical, scThumbPosition, lines > 0 ? bar->value() - m_defNodeHeight : bar->value() + m_defNodeHeight);
    event->accept();
}

void TZelCustomTreeList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TZelCustomTreeList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The tree's own editor taking the focus is the edit starting, not ending.
    QWidget *to = QApplication::focusWidget();
    auto *editor = qobject_cast<QWidget *>(m_editor->Editor());
    // An editor built from several widgets gives the focus to one of its children, which counts as
    // the editor too.
    bool toEditor = to && editor && (to == editor || editor->isAncestorOf(to));
    if (!toEditor)
        CancelEdit();
    viewport()->update();
}

void TZelCustomTreeList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The header takes the new width first; both ranges depend on the viewport's size and are then
    // computed again.
    PlaceHeader();
    m_recalcFlags |= rfVertRange | rfHorzRange;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// Text copies

void TZelCustomTreeList::CopyFocusedCellText()
{
    if (!m_focusedNode || !m_focusedColumn)
        return;
    // Stores what has been typed so far, so the copy holds the text the user sees. The copies
    // below do the same.
    if (IsEditing())
        EndEdit();
    QString text = CellText(m_focusedNode, m_focusedColumn);
    // An empty cell leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Visible columns only, in column order and separated by tabs, the form spreadsheets accept on
// pasting.
void TZelCustomTreeList::CopyFocusedRowAsText()
{
    if (!m_focusedNode)
        return;
    if (IsEditing())
        EndEdit();
    QStringList texts;
    for (int i = 0; i < GetColumns().Count(); ++i)
        if (GetColumns().GetItem(i)->Visible())
            texts << CellText(m_focusedNode, GetColumns().GetItem(i));
    QString text = texts.join('\t');
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Takes every row, those under collapsed parents included, with tabs between cells and a line
// break after each row.
void TZelCustomTreeList::CopyAllAsText()
{
    if (IsEditing())
        EndEdit();
    QString text;
    for (int n = 0, count = GetCount(); n < count; ++n) {
        QStringList texts;
        for (int i = 0; i < GetColumns().Count(); ++i)
            if (GetColumns().GetItem(i)->Visible())
                texts << CellText(GetNode(n), GetColumns().GetItem(i));
        text += texts.join('\t');
        // Nothing is added while the text is still empty, so with one visible column, empty rows
        // before the first filled one leave no blank lines.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
    }
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Search

void ZelSearchTreeList(TZelCustomTreeList *tree, const QString &text, int &searchColumn, TZelBaseNode *&searchNode,
                       const QString &caption, QWidget *owner)
{
    TZelNodeRef ref(searchNode);
    ZelSearchTreeList(tree, text, searchColumn, ref, caption, owner);
    searchNode = ref.Get();
}

void ZelSearchTreeList(TZelCustomTreeList *tree, const QString &text, int &searchColumn, TZelNodeRef &searchRef,
                       const QString &caption, QWidget *owner)
{
    // Case is ignored by comparing both sides in upper case. Empty text would match every cell;
    // FindNext keeps it from getting here.
    const QString wanted = text.toUpper();
    const int columns = tree->GetColumns().Count();
    for (;;) {
        int startColumn = 0;
        int startIndex = 0;
        // The last match may have been freed since (the component keeps no watch on its tree),
        // and a new node may stand at its address: the reference tells them apart.
        TZelBaseNode *searchNode = searchRef.Get();
        if (searchNode && tree->Contains(searchNode)) {
            startIndex = tree->IndexOfNode(searchNode);
            // Resumes one cell after the last match. With three columns, a match in row 5, column
            // 2 continues at row 6, column 0; after the last cell the search begins at the top.
            startColumn = searchColumn + 1;
            if (startColumn >= columns) {
                startColumn = 0;
                ++startIndex;
            }
            if (startIndex >= tree->GetCount()) {
                startIndex = 0;
                startColumn = 0;
            }
        }
        for (int n = startIndex, count = tree->GetCount(); n < count; ++n) {
            TZelBaseNode *node = tree->GetNode(n);
            // Only the first row starts at the resume column; all later rows are searched from
            // column 0.
            for (int c = n == startIndex ? startColumn : 0; c < columns; ++c) {
                TZelHeaderColumnItem *column = tree->GetColumns().GetItem(c);
                if (!tree->CellText(node, column).toUpper().contains(wanted))
                    continue;
                searchColumn = c;
                // The match is remembered before the cell is focused. ScrollIntoView then opens
                // the parents, as a match may lie in a collapsed branch.
                searchRef = TZelNodeRef(node);
                tree->setFocus();
                tree->FocusCell(node, column, true);
                tree->ScrollIntoView();
                return;
            }
        }
        // Forgetting the match makes the next round of the outer loop start at the first cell. It
        // runs only if the user agrees; if there is still no match, the question comes again.
        searchColumn = -1;
        searchRef = TZelNodeRef();
        QString question = QString(rssearchedstrnotfound_format).replace(QStringLiteral("%s"), text) +
                           QStringLiteral("\r\n") + rsresume;
        if (!ZelAskYesNo(owner, caption, question))
            return;
    }
}

// The caller's text changes only when the dialog is confirmed; on cancel it keeps its value and
// the result is false.
bool ZelAskTreeSearchText(QWidget *owner, QString &text)
{
    TZelFindForm form(owner);
    form.SetFindText(text);
    if (form.ShowModal() != mrOk)
        return false;
    text = form.FindText();
    return true;
}

void TZelCustomTreeList::Find()
{
    if (GetCount() == 0)
        return;
    QString text = ZelTreeSearchText();
    if (!ZelAskTreeSearchText(this, text))
        return;
    ZelTreeSearchText() = text;
    // A new search begins at the first cell. Cancelling the dialog above leaves both the text and
    // the last match alone, so F3 can go on from there.
    SearchColumn = -1;
    SearchNode = nullptr;
    FindNext();
}

void TZelCustomTreeList::FindNext()
{
    // With nothing to look for yet, F3 asks for the text first. Find() calls back into this method
    // once it has one.
    if (ZelTreeSearchText().isEmpty()) {
        Find();
        return;
    }
    ZelSearchTreeList(this, ZelTreeSearchText(), SearchColumn, SearchNode, ZelAppCaption(),
                      nullptr);
}

// ---------------------------------------------------------------------------------------------
// Storage

namespace {

const char *const kClipboardMime = "application/x-zel-cf-zeltree";

// Collects the output in memory; pugixml hands it over in pieces, so each call appends.
struct TStringWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), qsizetype(size)); }
};

// Written as UTF-8 without indentation or line breaks, since it is read back by a program and not
// by people.
QByteArray WriteDocument(const pugi::xml_document &document)
{
    TStringWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

QString Digit(bool value) { return IfThenStr(value, QStringLiteral("1"), QStringLiteral("0")); }

// Appends without looking for an attribute of the same name, so each name may be set once per
// element. The UTF-8 buffer is temporary, which is fine as pugixml copies the value.
void SetAttr(pugi::xml_node element, const char *name, const QString &value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

} // namespace

QString TZelCustomTreeList::GetClipboardFormat() const { return QString::fromLatin1(kClipboardMime); }

QString TZelCustomTreeList::GetClipboardFormatName() const { return QStringLiteral("CF_ZELTREE"); }

// Writes the nodes as a flat list in row order, each with its own and its parent's index. In
// pre-order a parent comes before its children, which LoadFromXML needs to attach them in one
// pass.
void TZelCustomTreeList::SaveToXML(pugi::xml_document &document, pugi::xml_node *parent)
{
    pugi::xml_node tree = parent ? parent->append_child("Tree") : document.append_child("Tree");
    pugi::xml_node columns = tree.append_child("Columns");
    for (int i = 0; i < GetColumns().Count(); ++i)
        SaveColumn(GetColumns().GetItem(i), columns.append_child("Column"));
    pugi::xml_node nodes = tree.append_child("Nodes");
    for (int i = 0, count = GetCount(); i < count; ++i)
        SaveNode(GetNode(i), nodes.append_child("Node"));
    // Comes last, so a derived class can add its own elements to the tree element. On loading,
    // children with unfamiliar names are handed to LoadCustom.
    SaveCustom(document, tree);
}

void TZelCustomTreeList::LoadFromXML(pugi::xml_document &document, pugi::xml_node treeElement)
{
    if (!document || !treeElement || QString::fromUtf8(treeElement.name()) != QLatin1String("Tree"))
        return;
    // Runs before Clear, so if it throws, the present content is still there.
    CheckXML(treeElement);
    TZelUpdateScope update(*this);
    Clear();
    for (pugi::xml_node child = treeElement.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = QString::fromUtf8(child.name());
        if (name == QLatin1String("Columns")) {
            // Columns are matched by tag and only get their stored settings back. None are
            // created, and a tag with no column here is skipped.
            for (pugi::xml_node element = child.child("Column"); element; element = element.next_sibling("Column"))
                if (Column *column = GetColumns().FindByTag(GetAttrInt(element, "Tag")))
                    LoadColumn(column, element);
        } else if (name == QLatin1String("Nodes")) {
            for (pugi::xml_node element = child.first_child(); element; element = element.next_sibling()) {
                if (element.type() != pugi::node_element)
                    continue;
                int index = GetAttrInt(element, "Index");
                int parentIndex = GetAttrInt(element, "ParentIndex");
                Node *node = parentIndex == -1 ? AddNode() : AddChildNode(GetNode(parentIndex));
                // The new node must land on the row it was saved from. Root 0, its child 1 and
                // root 2 come out in that order; an entry out of sequence would get another index,
                // and every later ParentIndex would point to the wrong row, so loading stops with
                // an exception. The old content is gone by then.
                if (IndexOfNode(node) != index)
                    throw TZelException(rsexinvalidfileformat);
                LoadNode(node, element);
            }
        } else {
            LoadCustom(child);
        }
    }
    AfterLoad();
}

void TZelCustomTreeList::LoadColumn(Column *column, pugi::xml_node element)
{
    column->SetWidth(GetAttrInt(element, "Width"));
}

void TZelCustomTreeList::LoadNode(Node *node, pugi::xml_node element)
{
    // Without a handler there is nowhere to put the check state. The children come later in the
    // file, so the node has none yet when its expansion is set.
    if (OnSetCheckState)
        SetRootCheckState(node, GetAttrBool(element, "Checked"));
    node->SetExpanded(GetAttrBool(element, "Expanded"));
}

void TZelCustomTreeList::LoadCustom(pugi::xml_node) {}

void TZelCustomTreeList::SaveColumn(Column *column, pugi::xml_node element)
{
    SetAttr(element, "Tag", QString::number(column->Tag()));
    SetAttr(element, "Width", QString::number(column->Width()));
}

void TZelCustomTreeList::SaveNode(Node *node, pugi::xml_node element)
{
    SetAttr(element, "Index", QString::number(IndexOfNode(node)));
    // A root is marked by -1, which LoadFromXML tests before looking up a parent.
    SetAttr(element, "ParentIndex", QString::number(node->Parent() ? IndexOfNode(node->Parent()) : -1));
    SetAttr(element, "Checked", Digit(GetRootCheckState(node)));
    SetAttr(element, "Expanded", Digit(node->Expanded()));
}

void TZelCustomTreeList::SaveCustom(pugi::xml_document &, pugi::xml_node) {}

QString TZelCustomTreeList::SaveToBase64()
{
    pugi::xml_document document;
    SaveToXML(document, nullptr);
    return QString::fromLatin1(WriteDocument(document).toBase64());
}

void TZelCustomTreeList::LoadFromBase64(const QString &text)
{
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // Empty input leaves the tree unchanged.
    if (bytes.isEmpty())
        return;
    pugi::xml_document document;
    pugi::xml_parse_result result = document.load_buffer(bytes.constData(), size_t(bytes.size()));
    // Malformed XML is reported by exception before LoadFromXML clears anything, so the present
    // content survives. A well-formed document with another root element is ignored without a
    // message.
    if (!result)
        throw TZelException(QString::fromUtf8(result.description()));
    pugi::xml_node root = document.document_element();
    if (QString::fromUtf8(root.name()) == QLatin1String("Tree"))
        LoadFromXML(document, root);
}

void TZelCustomTreeList::CopyToClipboard()
{
    if (IsEditing())
        EndEdit();
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    pugi::xml_document document;
    // The tree is wrapped in an element named after the clipboard format, and PasteFromClipboard
    // checks that name before it loads.
    pugi::xml_node root = document.append_child(GetClipboardFormatName().toUtf8().constData());
    SaveToXML(document, &root);
    auto *mime = new QMimeData;
    mime->setData(GetClipboardFormat(), WriteDocument(document));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    clipboard->setMimeData(mime);
}

void TZelCustomTreeList::PasteFromClipboard()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(GetClipboardFormat()))
        return;
    QByteArray bytes = mime->data(GetClipboardFormat());
    pugi::xml_document document;
    // Unlike LoadFromBase64, a parse error is passed over silently: a paste that cannot be read
    // changes nothing.
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size())))
        return;
    pugi::xml_node root = document.document_element();
    // The wrapper's first child should be the tree element; LoadFromXML checks that itself and
    // then replaces the whole content, so this is not an insertion into the existing nodes.
    if (QString::fromUtf8(root.name()) == GetClipboardFormatName())
        LoadFromXML(document, root.first_child());
}
