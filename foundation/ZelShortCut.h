#pragma once
// Shortcut values and their stored text form, and the picker windows of a command's shortcut.
// A shortcut is a 16-bit value: the low byte is the virtual-key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt. The stored texts use our own key-name table, never Qt's key names, so that texts
// written by earlier versions keep their meaning.
#include "foundation/ZelRibbon.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QList>
#include <cstdint>

using TZelShortCut = std::uint16_t;

constexpr TZelShortCut scShift = 0x2000;
constexpr TZelShortCut scCtrl = 0x4000;
constexpr TZelShortCut scAlt = 0x8000;
constexpr TZelShortCut scKeyMask = 0x00FF;

// The modifier flags of a shortcut (the platform's shift state).
enum TZelShiftFlag : std::uint8_t { ssShift = 1, ssCtrl = 2, ssAlt = 4 };
using TZelShiftState = std::uint8_t;

TZelShortCut ZelMakeShortCut(std::uint8_t key, TZelShiftState shift);
void ZelSplitShortCut(TZelShortCut shortCut, std::uint8_t &key, TZelShiftState &shift);

// Name of a key code without modifiers: "A", "F5", "Del", ...; "Word('n')" for a key without a name.
QString ZelKeyName(std::uint8_t key);
// "Shift+", "Ctrl+", "Alt+" in this order, then the key's name; empty for 0.
QString ShortCutToText(TZelShortCut shortCut);
// The inverse: modifier prefixes in any order and letter case, then a key name in any letter case.
// Text that names no key gives 0.
TZelShortCut TextToShortCut(const QString &text);

// Bridges to Qt: the key sequence an action carries, and the virtual-key code of a Qt key.
QKeySequence ZelShortCutToKeySequence(TZelShortCut shortCut);
std::uint8_t ZelQtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
TZelShiftState ZelShiftStateOf(Qt::KeyboardModifiers modifiers);
// The key of a key press as the grab window records it: with Shift, the key pressed, not the
// symbol it typed (Shift+1 is the key 1, not "!").
class QKeyEvent;
std::uint8_t ZelKeyEventToVirtualKey(const QKeyEvent *event);
// The key of the main block under an X11 key code (evdev numbering), whatever the layout; 0 for
// the other keys.
std::uint8_t ZelX11KeyCodeToVirtualKey(quint32 code);

// The offered combinations, range by range; the first is the empty one (no shortcut).
QList<TZelShortCut> ZelOfferedShortCuts();
class QComboBox;
// Appends every offered combination as (text, value as the item's data).
void FillShortCuts(QComboBox *list);

class QCheckBox;
class TZelButtonPanel;
class QLabel;

// A key box and the "Shift", "Alt", "Ctrl" boxes.
class TZelShortCutPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TZelShortCutPanel(QWidget *parent = nullptr);

    // From the selected key (0 when none) and the three boxes.
    TZelShortCut GetShortCut() const;
    void SetShortCut(std::uint8_t key, TZelShiftState shift);

    QComboBox *KeyBox() const { return m_keys; }
    QCheckBox *AltBox() const { return m_alt; }
    QCheckBox *CtrlBox() const { return m_ctrl; }
    QCheckBox *ShiftBox() const { return m_shift; }

private:
    QComboBox *m_keys;
    QCheckBox *m_alt;
    QCheckBox *m_ctrl;
    QCheckBox *m_shift;
};

// The window that records the next key pressed.
class TZelShortCutGrabForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelShortCutGrabForm(QWidget *owner = nullptr);

    std::uint8_t Key() const { return m_key; }
    TZelShiftState Shift() const { return m_shift; }
    QLabel *Label() const { return m_label; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_label;
    std::uint8_t m_key = 0;
    TZelShiftState m_shift = 0;
};

// The picker of a command's key combination.
class TZelShortCutForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelShortCutForm(QWidget *owner = nullptr);
    ~TZelShortCutForm() override;

    QString GetShortCutText() const;
    // Text that names no key selects the first entry and ticks no box.
    void SetShortCutText(const QString &text);

    TZelShortCutPanel *Panel() const { return m_panel; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }

    // Opens the grab window; on OK takes its key and shift state.
    virtual void GrabKeyClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TZelShortCutPanel *m_panel;
    TZelButtonPanel *m_buttons;
};
