#pragma once
// Value help for a field being typed into: Ctrl+Space in the control's text editor asks the
// control's owner (OnFieldHelpData) for values, which appear in a small borderless list under
// the editor. The list narrows itself to the entries containing what was typed since the
// field's last separator, and puts the chosen value into the editor.
#include "document/ZelDocIntf.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
class TZelDoc;

struct TZelHelpItem
{
    // Put into the field when chosen; the Text when empty.
    QString Value;
    // Shown, filtered and found by IndexOf.
    QString Text;
    QString UpperText;
};

// Every run of spaces reduced to one.
QString ZelHelpNormalizeFilter(const QString &text);

class TZelHelpForm : public QWidget
{
public:
    // Owned by the editor it serves.
    explicit TZelHelpForm(QWidget *editor);
    ~TZelHelpForm() override;

    int Color = 0xF0FBFF;
    int BorderWidth = 1;
    int TextInset = 1;
    static constexpr int GripSize = 7;
    static constexpr int MinWidth = 200;
    static constexpr int MinHeight = 100;

    std::function<QString()> OnGetFilterText;
    std::function<void(const QString &text)> OnInputText;
    std::function<void(const QString &value, const QString &text)> OnSelectItem;
    // A failure of the input handlers, which may not leave the popup's event handlers.
    std::function<void(const QString &message)> OnError;

    void BeginUpdate();
    // The outermost one refreshes the list, also when the batch is left by an exception.
    void EndUpdate();
    void AddItem(const QString &value, const QString &text);
    // Position among all items of the last one whose text equals text, letter case ignored
    // (full Unicode upper case); -1 when none or for an empty text.
    int IndexOf(const QString &text) const;
    void Clear();
    int Count() const { return int(m_items.size()); }
    int VisibleCount() const { return int(m_visible.size()); }
    const TZelHelpItem *VisibleItem(int index) const;
    QString FilterText() const;
    void Refresh();

    int ItemIndex() const { return m_itemIndex; }
    int TopIndex() const;
    int RowHeight() const { return m_rowHeight; }
    int VisibleRows() const;
    QWidget *Editor() const { return m_editor.data(); }
    QScrollBar *ScrollBar() const { return m_scroll; }

    // Shows the list at a screen position in a font: first entry highlighted, height cut to
    // whole rows.
    void Popup(const QPoint &at, const QFont &font);
    void MoveDown();
    void MoveUp();
    void SelectHighlighted();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void updateScrollBar();
    void scrollTo(int top);
    void keepHighlightInView();
    QRect clientRect() const;
    QRect gripRect() const;
    int cutHeight(int height) const;
    int rowAt(const QPoint &point) const;

    std::vector<std::unique_ptr<TZelHelpItem>> m_items;
    QList<const TZelHelpItem *> m_visible;
    QString m_filterUpper;
    int m_itemIndex = 0;
    int m_rowHeight = 0;
    int m_updateCount = 0;
    bool m_resizing = false;
    int m_resizeOffsetX = 0;
    int m_resizeOffsetY = 0;
    QScrollBar *m_scroll = nullptr;
    QPointer<QWidget> m_editor;
};

// The value-help request handed to plug-ins; holds the control and the popup weakly.
class TZelDocHelpData : public TZelInterfacedObject<IZelDocHelpData>
{
public:
    TZelDocHelpData(TZelDoc *doc, TZelHelpForm *form, int page, int part, int record, const QString &fieldName);

    TZelResult ZEL_STDCALL GetDocument(IZelDoc **result) noexcept override;
    TZelResult ZEL_STDCALL GetFieldName(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetValue(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetPage(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetRecordIndex(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetRecord(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetSectionName(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetPart(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL IndexOf(const TZelVariant *text, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL AddItem(const TZelVariant *value, const TZelVariant *text) noexcept override;

private:
    QPointer<TZelDoc> m_doc;
    QPointer<TZelHelpForm> m_form;
    int m_page;
    int m_part;
    // Position in the part for parts 0 and 2, absolute index for part 1.
    int m_record;
    QString m_fieldName;
};

// The value help of one control: made on first use, owned by the control, and answering its
// Ctrl+Space.
class TZelDocFieldHelp : public QObject
{
public:
    static TZelDocFieldHelp *Of(TZelDoc *doc);

    // Asked for the values of the active field; an exception passes to the control, which
    // reports it.
    std::function<void(TZelDoc *sender, IZelDocHelpData *data)> OnFieldHelpData;

    TZelHelpForm *HelpForm() const { return m_form.data(); }
    void Open(QWidget *editor);
    void Close();

private:
    explicit TZelDocFieldHelp(TZelDoc *doc);

    TZelDoc *m_doc;
    QPointer<TZelHelpForm> m_form;
};
