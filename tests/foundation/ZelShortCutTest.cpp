/*
 * Checks shortcuts as numbers, as text and in the forms that let a user pick one. A shortcut holds
 * its key in the low byte and adds 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt. The first
 * tests turn such numbers into text, back again and into Qt key sequences; the later ones drive
 * the combo box, the panel, the picker and the grab window, partly with key events made by hand.
 * Where a form opens another dialog, a hook on the fake UI answers it and has to be set
 * beforehand.
 */
#include "foundation/ZelShortCut.h"

#include <gtest/gtest.h>

TEST(ZelShortCutText, RoundTripsTheStoredForms)
{
    struct Case { TZelShortCut value; const char *text; };
    // 0x6070 splits into 0x2000 + 0x4000 + 0x70, written in the fixed order Shift, Ctrl, Alt, key.
    // A key without a name is written by its decimal code, so 0x40FF gives Ctrl+Word('255').
    const Case cases[] = {
        {0, ""},
        {0x4053, "Ctrl+S"},
        {0xC041, "Ctrl+Alt+A"},
        {0x0070, "F1"},
        {0x407B, "Ctrl+F12"},
        {0x6070, "Shift+Ctrl+F1"},
        {0x002D, "Ins"},
        {0x202E, "Shift+Del"},
        {0x8008, "Alt+BkSp"},
        {0xA008, "Shift+Alt+BkSp"},
        {0x001B, "Esc"},
        {0x000D, "Enter"},
        {0x0020, "Space"},
        {0x0021, "PgUp"},
        {0x0022, "PgDn"},
        {0x0028, "Down"},
        {0x0009, "Tab"},
        {0x0035, "5"},
        {0x0087, "F24"},
        {0x0007, "Word('7')"},
        {0x40FF, "Ctrl+Word('255')"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutToText(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

// A stored keypad key must not come back as the top-row key of the same digit.
TEST(ZelShortCutText, EveryKeyCodeRoundTripsThroughItsText)
{
    EXPECT_EQ(ShortCutToText(0x4065), "Ctrl+Num 5");
    EXPECT_EQ(ShortCutToText(0x0060), "Num 0");
    EXPECT_EQ(ShortCutToText(0x0039), "9");
    // Key 0 is left out because modifiers without a key do not read back: "Ctrl+" and "Shift" both
    // parse to 0. The loops make 255 * 5 = 1275 round trips.
    for (int key = 1; key <= 0xFF; ++key) {
        for (TZelShortCut flags : {0, 0x2000, 0x4000, 0x8000, 0xE000}) {
            const auto value = static_cast<TZelShortCut>(flags | key);
            EXPECT_EQ(TextToShortCut(ShortCutToText(value)), value) << std::hex << value;
        }
    }
}

TEST(ZelShortCutText, ParsesModifiersInAnyOrderAndCase)
{
    EXPECT_EQ(TextToShortCut("alt+ctrl+a"), 0xC041);
    EXPECT_EQ(TextToShortCut("CTRL+SHIFT+f1"), 0x6070);
    EXPECT_EQ(TextToShortCut("del"), 0x002E);
}

TEST(ZelShortCutText, UnknownTextIsNoShortcut)
{
    // One bad part voids the whole text: "Ctrl+Bogus" gives 0, not the 0x4000 of its valid half.
    // F24 still has a name, F25 does not.
    for (const char *text : {"Bogus", "Ctrl+", "Ctrl+Bogus", "Shift", "+", "F25"})
        EXPECT_EQ(TextToShortCut(text), 0) << text;
}

TEST(ZelShortCutText, KeySequencesMatchTheShortcut)
{
    EXPECT_EQ(ZelShortCutToKeySequence(0x4053), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(ZelShortCutToKeySequence(0x6070), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F1));
    EXPECT_EQ(ZelShortCutToKeySequence(0x8008), QKeySequence(Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(ZelShortCutToKeySequence(0x002E), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(ZelShortCutToKeySequence(0).isEmpty());
    // This code has a text form, Word('7'), but no Qt key to match it, so the sequence comes out
    // empty.
    EXPECT_TRUE(ZelShortCutToKeySequence(0x0007).isEmpty());
}

TEST(ZelShortCutText, QtKeysMapToVirtualKeys)
{
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_S), 0x53);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_F5), 0x74);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Escape), 0x1B);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Control), 17);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Shift), 16);
    // The top-row 5 is 0x35 and the keypad's is 0x65, yet Qt names both Key_5, so only the
    // modifiers passed along can tell them apart.
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_5, Qt::KeypadModifier), 0x65);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Minus), 0xBD);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Minus, Qt::KeypadModifier), 0x6D);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_unknown), 0);
    EXPECT_EQ(ZelShiftStateOf(Qt::ControlModifier | Qt::AltModifier), ssCtrl | ssAlt);
}

#include "foundation/ZelButtonPanel.h"
#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QMap>

#include <utility>

TEST(ZelShortCutPicker, OffersOneHundredTenCombinations)
{
    const QList<TZelShortCut> offered = ZelOfferedShortCuts();
    // The groups fix the positions checked below: index 0 is the entry without a key, 1 to 26 are
    // Ctrl with a letter, 27 to 52 Ctrl+Alt with a letter, 53 to 100 the four runs of function
    // keys, and 101 to 109 the last nine.
    ASSERT_EQ(offered.size(), 1 + 26 + 26 + 12 + 12 + 12 + 12 + 9);
    QComboBox list;
    FillShortCuts(&list);
    ASSERT_EQ(list.count(), 110);
    EXPECT_EQ(list.itemText(0), "");
    EXPECT_EQ(list.itemText(1), "Ctrl+A");
    EXPECT_EQ(list.itemText(27), "Ctrl+Alt+A");
    EXPECT_EQ(list.itemText(53), "F1");
    EXPECT_EQ(list.itemText(101), "Ins");
    EXPECT_EQ(list.itemText(107), "Alt+BkSp");
    EXPECT_EQ(list.itemText(108), "Shift+Alt+BkSp");
    EXPECT_EQ(list.itemText(109), "Esc");
    EXPECT_EQ(list.itemData(109).toInt(), 0x1B);
}

TEST(ZelShortCutPicker, PanelListsNamedKeysOnly)
{
    TZelShortCutPanel panel;
    QComboBox *keys = panel.KeyBox();
    EXPECT_EQ(keys->itemText(0), "");
    EXPECT_EQ(keys->itemData(0).toInt(), 0);
    for (int i = 0; i < keys->count(); ++i)
        EXPECT_FALSE(keys->itemText(i).startsWith("Word(")) << keys->itemText(i).toStdString();
    EXPECT_GE(keys->findText("F12"), 0);
    EXPECT_GE(keys->findText("BkSp"), 0);
    EXPECT_EQ(keys->findText("F13") >= 0, true);
    // std::exchange returns what the name held before: false from a fresh map entry at first
    // sight, true at the second, which fails the check.
    QMap<QString, bool> names;
    for (int i = 0; i < keys->count(); ++i)
        EXPECT_FALSE(std::exchange(names[keys->itemText(i)], true)) << "listed twice: "
                                                                    << keys->itemText(i).toStdString();

    EXPECT_EQ(panel.GetShortCut(), 0);
    panel.SetShortCut(0x07, ssCtrl); // a numbered key is appended
    EXPECT_EQ(keys->currentText(), "Word('7')");
    EXPECT_EQ(panel.GetShortCut(), 0x4007);
    panel.SetShortCut(0x65, 0); // a keypad digit stays one
    // A result of 0x35 would mean that the panel had taken the top-row key of the same digit.
    EXPECT_EQ(panel.GetShortCut(), 0x65);
}

TEST(ZelShortCutPicker, TextRoundTripsThroughTheForm)
{
    std::unique_ptr<TZelShortCutForm> form(TZelRibbonForm::Create<TZelShortCutForm>());
    EXPECT_EQ(form->windowTitle(), "Выбор комбинации клавиш");
    EXPECT_EQ(form->size(), QSize(420, 100));
    EXPECT_EQ(form->ButtonPanel()->GetButton(2)->text(), "Захватить клавишу");
    for (const char *text : {"Ctrl+S", "Shift+Ctrl+F1", "Alt+BkSp", "Esc", "Ctrl+Alt+Z", ""}) {
        // One form serves all the texts, so each call must also clear the boxes the previous one
        // ticked; otherwise "Esc" after "Alt+BkSp" would read back with Alt.
        form->SetShortCutText(text);
        EXPECT_EQ(form->GetShortCutText(), QString::fromLatin1(text)) << text;
    }
    form->SetShortCutText("Ctrl+S");
    EXPECT_EQ(form->Panel()->KeyBox()->currentText(), "S");
    EXPECT_TRUE(form->Panel()->CtrlBox()->isChecked());
    EXPECT_FALSE(form->Panel()->AltBox()->isChecked());
    EXPECT_FALSE(form->Panel()->ShiftBox()->isChecked());
    // Unknown text counts as no shortcut and replaces the Ctrl+S set before it, so the Ctrl box is
    // cleared along with the key.
    form->SetShortCutText("Nonsense");
    EXPECT_EQ(form->Panel()->KeyBox()->currentIndex(), 0);
    EXPECT_FALSE(form->Panel()->CtrlBox()->isChecked());
    EXPECT_EQ(form->GetShortCutText(), "");
}

TEST(ZelShortCutPicker, EnterAndEscapeInTheBoxesPressOkAndCancel)
{
    std::unique_ptr<TZelShortCutForm> form(TZelRibbonForm::Create<TZelShortCutForm>());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The events go to the boxes and not to the form, so the results show that the form acts on
    // keys its children receive. The second result overwrites the first.
    QApplication::sendEvent(form->Panel()->CtrlBox(), &enter);
    EXPECT_EQ(form->ModalResult(), mrOk);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form->Panel()->KeyBox(), &escape);
    EXPECT_EQ(form->ModalResult(), mrCancel);
}

namespace {
// Sends one key press straight to the widget, which needs no keyboard focus for it. sendEvent
// returns after the event has been handled, so the caller can check the result at once and the
// event can live on the stack.
void press(QWidget *w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(ZelShortCutPicker, GrabWindowIgnoresModifiersAloneAndRecordsTheRest)
{
    std::unique_ptr<TZelShortCutGrabForm> grab(TZelRibbonForm::Create<TZelShortCutGrabForm>());
    EXPECT_EQ(grab->windowTitle(), "Нажмите клавишу...");
    press(grab.get(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(grab->ModalResult(), mrNone);
    press(grab.get(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(grab->ModalResult(), mrNone);
    // Escape cancels only when pressed alone. With Ctrl held it is a key to record, here as 0x1B
    // with ssCtrl.
    press(grab.get(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(grab->ModalResult(), mrOk);
    EXPECT_EQ(grab->Key(), 0x1B);
    EXPECT_EQ(grab->Shift(), ssCtrl);

    std::unique_ptr<TZelShortCutGrabForm> other(TZelRibbonForm::Create<TZelShortCutGrabForm>());
    press(other.get(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(other->ModalResult(), mrCancel);
    EXPECT_EQ(other->Key(), 0);
}

namespace {
// Works like press, but also fills in the native codes and the typed text, so that a case can
// choose what the platform reports.
void pressNative(QWidget *w, int key, Qt::KeyboardModifiers mods, quint32 scanCode, quint32 virtualKey,
                 const QString &text)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, virtualKey, 0, text);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Qt reports the shifted symbol ("!" for Shift+1); the key recorded is the key pressed.
TEST(ZelShortCutPicker, GrabWindowRecordsShiftedDigitsAndPunctuationByTheirKey)
{
    struct Case
    {
        int qtKey;
        Qt::KeyboardModifiers mods;
        quint32 scanCode;   // X11 key code, 0 where the platform gives none
        quint32 virtualKey; // Windows virtual key, or the X11 key symbol
        const char *text;
        std::uint8_t key;
        TZelShiftState shift;
    } cases[] = {
        {Qt::Key_Exclam, Qt::ShiftModifier, 0, 0, "!", 0x31, ssShift},
        {Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, 0, 0, "", 0x31, ssShift | ssCtrl},
        {Qt::Key_Colon, Qt::ShiftModifier, 0, 0, ":", 0xBA, ssShift},
        {Qt::Key_Plus, Qt::ShiftModifier, 0, 0, "+", 0xBB, ssShift},       // not "Num +"
        {Qt::Key_Asterisk, Qt::ShiftModifier, 0, 0, "*", 0x38, ssShift},   // not "Num *"
        {Qt::Key_ParenRight, Qt::ShiftModifier, 0, 0, ")", 0x30, ssShift},
        {Qt::Key_Question, Qt::ShiftModifier | Qt::AltModifier, 0, 0, "?", 0xBF, ssShift | ssAlt},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, 0, "+", 0x6B, 0},            // the keypad's own
    };
    // The native codes are 0 in these rows, so the key has to come from the rest of the event:
    // Key_Exclam with Shift gives 0x31, the code of the 1 key. Key_Plus gives 0xBB with Shift but
    // 0x6B with the keypad modifier.
    for (const Case &c : cases) {
        std::unique_ptr<TZelShortCutGrabForm> grab(TZelRibbonForm::Create<TZelShortCutGrabForm>());
        pressNative(grab.get(), c.qtKey, c.mods, c.scanCode, c.virtualKey, QString::fromUtf8(c.text));
        EXPECT_EQ(grab->ModalResult(), mrOk) << c.qtKey;
        EXPECT_EQ(grab->Key(), c.key) << c.qtKey;
        EXPECT_EQ(grab->Shift(), c.shift) << c.qtKey;
    }
}

// Under X11 the key code tells the key, also where another layout types another symbol on it.
TEST(ZelShortCutText, X11KeyCodesNameTheKeysOfTheMainBlock)
{
    // Codes 10 to 19 follow the digit row from left to right, where 0 stands after 9, so 19 gives
    // 0x30 and not 0x31 + 9 = 0x3A.
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(10), 0x31);
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(11), 0x32);
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(19), 0x30);
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(39), 'S');
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(47), 0xBA);
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(61), 0xBF);
    EXPECT_EQ(ZelX11KeyCodeToVirtualKey(67), 0); // F1 is named by Qt
}

TEST(ZelShortCutPicker, GrabbedKeyReachesThePicker)
{
    // Declared before the form so that it outlives it. The handler receives the dialog being run,
    // and returning d->result() hands back what the key press led to.
    TZelFakeUiScope ui;
    std::unique_ptr<TZelShortCutForm> form(TZelRibbonForm::Create<TZelShortCutForm>());
    ui->onExec = [](QDialog *d) {
        press(d, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        return d->result();
    };
    form->ButtonPanel()->GetButton(2)->click();
    EXPECT_EQ(form->GetShortCutText(), "Shift+Ctrl+P");
    ui->onExec = [](QDialog *d) {
        press(d, Qt::Key_Escape, Qt::NoModifier);
        return d->result();
    };
    // The form still holds the first grab's text, so a cancelled grab that wrote its key 0 back
    // would show here.
    form->GrabKeyClick();
    EXPECT_EQ(form->GetShortCutText(), "Shift+Ctrl+P") << "a cancelled grab changes nothing";
}
