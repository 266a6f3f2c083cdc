#pragma once
// AnchorControl, the one routine by which windows built in code place their controls, and the
// row of standard dialog buttons at the bottom of dialogs.
//
// Anchoring: a side of a control is tied to a side (near, far or centre) of its parent or of a
// sibling and keeps a spacing from it. Between siblings the gap is the larger of the two facing
// border spacings; from a parent's edge it is the larger of the control's border spacing and the
// parent's inner margin. Tied on two opposite sides a control stretches; tied to a centre it is
// centred on the reference. The parent re-lays its children when it is resized while shown;
// ZelAlignControls does it on demand (also for windows never shown).
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QWidget>
#include <functional>

enum TZelAnchorKind { akTop = 0, akLeft = 1, akRight = 2, akBottom = 3 };
// Near is the top or left side, far the bottom or right side.
enum TZelAnchorSideReference { asrTop = 0, asrBottom = 1, asrCenter = 2 };
inline constexpr TZelAnchorSideReference asrLeft = asrTop;
inline constexpr TZelAnchorSideReference asrRight = asrBottom;

// Sets the control's border spacing for the side, ties the side to the reference side of the
// sibling (the parent or a widget with the same parent) and lays the parent's children out.
void AnchorControl(QWidget *control, TZelAnchorKind side, int spacing, QWidget *sibling,
                   TZelAnchorSideReference reference);
// Unties a side (its spacing stays).
void ZelUnanchorControl(QWidget *control, TZelAnchorKind side);
void ZelSetBorderSpacing(QWidget *control, TZelAnchorKind side, int spacing);
int ZelBorderSpacing(const QWidget *control, TZelAnchorKind side);
// The least distance of an anchored child from the parent's edges.
void ZelSetInnerMargins(QWidget *parent, int left, int top, int right, int bottom);
// An auto-sized control takes its size hint in every layout, unless stretched on that axis.
void ZelSetAutoSize(QWidget *control, bool autoSize);
// Lays out the anchored children of the parent now.
void ZelAlignControls(QWidget *parent);
// The controls in this order in the window's focus chain, the first with the focus when the
// window opens: windows built in code otherwise start on whatever control was made first.
void ZelFocusFirst(std::initializer_list<QWidget *> chain);
// Resizes the parent to hold its anchored children (their far sides plus spacing), then lays
// them out. Children stretched to the parent count with their least width or height.
void ZelAutoSizeToContent(QWidget *parent);

enum TZelButtonPanelItemStyle { bpiOk, bpiYes, bpiFind, bpiFindReplace, bpiFindNext, bpiCancel, bpiNo, bpiHelp,
                                bpiDots, bpiCustom };

// A set of TZelButtonPanelItemStyle.
class TZelButtonPanelItemStyles
{
public:
    TZelButtonPanelItemStyles() = default;
    TZelButtonPanelItemStyles(std::initializer_list<TZelButtonPanelItemStyle> items)
    {
        for (auto i : items)
            m_bits |= 1u << i;
    }
    bool Contains(TZelButtonPanelItemStyle s) const { return m_bits & (1u << s); }
    friend bool operator==(TZelButtonPanelItemStyles, TZelButtonPanelItemStyles) = default;

private:
    unsigned m_bits = 0;
};

class TZelButtonPanel : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TZelButtonPanel *sender)>;

    explicit TZelButtonPanel(QWidget *parent = nullptr);
    ~TZelButtonPanel() override;

    TZelButtonPanelItemStyles Styles() const { return m_styles; }
    // A different set frees every button and creates the buttons anew.
    void SetStyles(TZelButtonPanelItemStyles styles);
    // The index-th button in creation order, or null.
    QPushButton *GetButton(int index) const;
    bool ShowTopLine() const { return !m_topLine->isHidden(); }
    void SetShowTopLine(bool show) { m_topLine->setVisible(show); }

    TNotifyEvent OnButtonCancelClick;
    TNotifyEvent OnButtonCustomClick;
    TNotifyEvent OnButtonDotsClick;
    TNotifyEvent OnButtonFindAndReplaceClick;
    TNotifyEvent OnButtonFindClick;
    TNotifyEvent OnButtonFindNextClick;
    TNotifyEvent OnButtonHelpClick;
    TNotifyEvent OnButtonNoClick;
    TNotifyEvent OnButtonOkClick;
    TNotifyEvent OnButtonYesClick;

    // The click of each kind: the event when assigned, else the default modal result.
    virtual void ButtonCancelClick();
    virtual void ButtonCustomClick();
    virtual void ButtonDotsClick();
    virtual void ButtonFindReplaceClick();
    virtual void ButtonFindClick();
    virtual void ButtonFindNextClick();
    virtual void ButtonHelpClick();
    virtual void ButtonNoClick();
    virtual void ButtonOkClick();
    virtual void ButtonYesClick();

private:
    void createButtons();
    void click(const TNotifyEvent &event, int modalResult);

    QFrame *m_topLine;
    QList<QPushButton *> m_buttons;
    TZelButtonPanelItemStyles m_styles;
};
