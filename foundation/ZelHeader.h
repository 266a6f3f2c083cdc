#pragma once
// The column header of the tree list: its column collection is the tree list's set of columns.
// The user resizes columns by dragging their right edges and, when allowed, the header's height
// by dragging its bottom edge.
#include "foundation/ZelRect.h"
#include "foundation/ZelTextUtils.h"

#include <QFlags>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

enum TZelHeaderOption { hoMultiline = 0x1, hoVariableHeight = 0x2, hoFullWidth = 0x4 };
Q_DECLARE_FLAGS(TZelHeaderOptions, TZelHeaderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZelHeaderOptions)

class TZelHeader;
class TZelHeaderColumns;

class TZelHeaderColumnItem
{
public:
    explicit TZelHeaderColumnItem(TZelHeaderColumns *collection);
    TZelHeaderColumnItem(const TZelHeaderColumnItem &) = delete;
    TZelHeaderColumnItem &operator=(const TZelHeaderColumnItem &) = delete;

    TZelAlignment Alignment() const { return m_alignment; }
    const QFont &Font() const { return m_font; }
    TZelLayout Layout() const { return m_layout; }
    const QStringList &Lines() const { return m_lines; }
    const QString &Name() const { return m_name; }
    int Tag() const { return m_tag; }
    TZelAlignment TextAlignment() const { return m_textAlignment; }
    TZelLayout TextLayout() const { return m_textLayout; }
    bool Visible() const { return m_visible; }
    int Width() const { return m_width; } // pixels
    int ID() const { return m_id; }
    TZelHeaderColumns *Collection() const { return m_collection; }
    int Index() const;

    void SetAlignment(TZelAlignment value);
    void SetFont(const QFont &value);
    void SetLayout(TZelLayout value);
    void SetLines(const QStringList &value);
    // Trimmed; an empty result is ignored; a name another column has (in any letter case)
    // raises "Invalid column name!".
    void SetName(const QString &value);
    void SetTag(int value);
    void SetTextAlignment(TZelAlignment value);
    void SetTextLayout(TZelLayout value);
    void SetVisible(bool value);
    // Values of 4 or less are refused.
    void SetWidth(int value);
    // Copies everything but Name and Visible.
    void Assign(const TZelHeaderColumnItem &source);

private:
    friend class TZelHeaderColumns;
    void Changed();

    TZelHeaderColumns *m_collection;
    int m_id = 0;
    TZelAlignment m_alignment = TZelAlignment::Left;
    QFont m_font;
    TZelLayout m_layout = TZelLayout::Top;
    QStringList m_lines;
    QString m_name;
    int m_tag = -1;
    TZelAlignment m_textAlignment = TZelAlignment::Left;
    TZelLayout m_textLayout = TZelLayout::Center;
    bool m_visible = true;
    int m_width = 30;
};

// One record of the column list given to SetColumns; line breaks in Caption make its lines.
struct TZelColumnsArrayItem
{
    QString Caption;
    QString Name;
    int Width = 30;
    int Tag = -1;
};

class TZelHeaderColumns
{
public:
    explicit TZelHeaderColumns(TZelHeader *owner);
    ~TZelHeaderColumns();
    TZelHeaderColumns(const TZelHeaderColumns &) = delete;
    TZelHeaderColumns &operator=(const TZelHeaderColumns &) = delete;

    TZelHeader *Owner() const { return m_owner; }
    std::function<void(TZelHeaderColumnItem *)> OnItemDeleting;
    // Nil item: the collection as a whole changed.
    std::function<void(TZelHeaderColumnItem *)> OnItemChanged;
    // The tree list's watch on deleted columns (called before the item goes).
    std::function<void(TZelHeaderColumnItem *)> OnObserveDeleting;

    int Count() const { return int(m_items.size()); }
    TZelHeaderColumnItem *Add();
    TZelHeaderColumnItem *GetItem(int index) const;
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    void SetColumns(const std::vector<TZelColumnsArrayItem> &columns);
    TZelHeaderColumnItem *FindByName(const QString &name) const;
    TZelHeaderColumnItem *FindByTag(int tag) const;
    TZelHeaderColumnItem *FirstVisible() const;
    int IndexOfColumn(const TZelHeaderColumnItem *column) const;
    // Replaces the items by copies of the source's items.
    void Assign(const TZelHeaderColumns &source);

    // An item (or, with nil, the whole collection) changed.
    void Update(TZelHeaderColumnItem *item);

private:
    TZelHeader *m_owner;
    std::vector<std::unique_ptr<TZelHeaderColumnItem>> m_items;
    int m_nextId = 0;
    int m_updateCount = 0;
};

class TZelHeader : public QWidget
{
    Q_OBJECT
public:
    enum TZelMouseState { msSizingColumn = 1, msSizingHeight = 2 };

    explicit TZelHeader(QWidget *parent = nullptr);
    ~TZelHeader() override;

    TZelHeaderColumns &Columns() { return *m_columns; }
    const TZelHeaderColumns &Columns() const { return *m_columns; }
    void SetColumns(const TZelHeaderColumns &columns);
    TZelHeaderColumnItem *DragColumn() const { return m_dragColumn; }
    int Offset() const { return m_offset; }
    void SetOffset(int x);
    TZelHeaderOptions Options() const { return m_options; }
    void SetOptions(TZelHeaderOptions value) { m_options = value; }
    int MouseState() const { return m_mouseState; }
    std::function<void(TZelHeader *sender)> OnChange;

    int GetTotalWidth() const;
    TZelHeaderColumnItem *ColumnAt(int x, int y) const;
    TZelRect GetColumnRect(const TZelHeaderColumnItem *column) const;
    void BeginUpdate();
    void EndUpdate();
    void UpdateLayout();
    // Copies the columns, the height and the options of another header.
    void Assign(const TZelHeader &source);

    QSize sizeHint() const override { return QSize(150, 25); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class TZelHeaderColumns;
    void EndDrag();

    std::unique_ptr<TZelHeaderColumns> m_columns;
    TZelHeaderColumnItem *m_dragColumn = nullptr;
    int m_offset = 0;
    TZelHeaderOptions m_options;
    int m_mouseState = 0;
    int m_updateCount = 0;
};
