#pragma once
// A panel that arranges square glyph toggle buttons in rows or columns and moves those that do
// not fit into a "»" overflow menu.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class QToolButton;
class TZelFlowPanel;

class TZelFlowButton : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;

    explicit TZelFlowButton(QWidget *parent = nullptr);
    // Calls the before-destroy hook first when it is still set.
    ~TZelFlowButton() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    const QImage &Glyph() const { return m_glyph; }
    // A null image clears the glyph; any other is copied in.
    void SetGlyph(const QImage &glyph);
    const QImage &GrayGlyph() const { return m_grayGlyph; }
    bool Hover() const { return m_hover; }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &hint) { setToolTip(hint); }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // Set by the flow panel; called once when the button leaves the panel or is destroyed.
    TNotifyEvent BeforeDestroy;

signals:
    // After a click has flipped Down.
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void callBeforeDestroy();

    QString m_caption;
    bool m_down = false;
    bool m_flat = false;
    QImage m_glyph;
    QImage m_grayGlyph;
    bool m_hover = false;
    int m_tag = 0;
    QPointer<TZelFlowPanel> m_hookPanel; // the panel whose hook the button carries
};

enum TZelFlowMode { fmLeftToRight, fmTopToBottom };

class TZelFlowPanel : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;

    explicit TZelFlowPanel(QWidget *parent = nullptr);
    ~TZelFlowPanel() override;

    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int value);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    TZelFlowMode Mode() const { return m_mode; }
    void SetMode(TZelFlowMode mode);
    int Space() const { return m_space; }
    void SetSpace(int value);

    TNotifyEvent OnAfterButtonClick;
    TNotifyEvent OnBeforeButtonDestroy;

    // The flow buttons among the children, in child order.
    QList<TZelFlowButton *> Buttons() const;
    // Places the buttons now (also done on every size change while shown).
    void LayoutButtons();
    QToolButton *OverflowButton() const { return m_overflowButton; }
    QMenu *OverflowMenu() const { return m_menu; }

    QSize sizeHint() const override { return {50, 50}; }

    virtual void OverflowButtonClick();
    virtual void OverflowMenuItemClick(int childIndex);
    // Fills the menu with the hidden buttons; runs before it opens.
    virtual void OverflowMenuPopup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_overflowButton;
    int m_buttonHeight = 24;
    int m_buttonWidth = 24;
    TZelFlowMode m_mode = fmLeftToRight;
    QMenu *m_menu;
    int m_space = 0;
    bool m_layingOut = false;
};
