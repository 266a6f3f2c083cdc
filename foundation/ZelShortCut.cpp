#include "foundation/ZelShortCut.h"

namespace {

struct TKeyEntry
{
    std::uint8_t key;
    const char *name; // null: the key is written in the numbered form
    int qtKey;
    bool keypad;
};

// Our own key table. Letters, digits and F-keys are generated below; this lists the rest.
const TKeyEntry kKeys[] = {
    {0x08, "BkSp", Qt::Key_Backspace, false},
    {0x09, "Tab", Qt::Key_Tab, false},
    {0x09, nullptr, Qt::Key_Backtab, false},
    {0x0D, "Enter", Qt::Key_Return, false},
    {0x0D, nullptr, Qt::Key_Enter, true},
    {0x10, nullptr, Qt::Key_Shift, false},
    {0x11, nullptr, Qt::Key_Control, false},
    {0x12, nullptr, Qt::Key_Alt, false},
    {0x13, "Pause", Qt::Key_Pause, false},
    {0x14, "Caps Lock", Qt::Key_CapsLock, false},
    {0x1B, "Esc", Qt::Key_Escape, false},
    {0x20, "Space", Qt::Key_Space, false},
    {0x21, "PgUp", Qt::Key_PageUp, false},
    {0x22, "PgDn", Qt::Key_PageDown, false},
    {0x23, "End", Qt::Key_End, false},
    {0x24, "Home", Qt::Key_Home, false},
    {0x25, "Left", Qt::Key_Left, false},
    {0x26, "Up", Qt::Key_Up, false},
    {0x27, "Right", Qt::Key_Right, false},
    {0x28, "Down", Qt::Key_Down, false},
    {0x2C, "Print Screen", Qt::Key_Print, false},
    {0x2D, "Ins", Qt::Key_Insert, false},
    {0x2E, "Del", Qt::Key_Delete, false},
    {0x5B, nullptr, Qt::Key_Meta, false},
    {0x5B, nullptr, Qt::Key_Super_L, false},
    {0x5C, nullptr, Qt::Key_Super_R, false},
    {0x5D, nullptr, Qt::Key_Menu, false},
    {0x6A, "Num *", Qt::Key_Asterisk, true},
    {0x6B, "Num +", Qt::Key_Plus, true},
    {0x6D, "Num -", Qt::Key_Minus, true},
    {0x6E, "Num Del", Qt::Key_Period, true},
    {0x6F, "Num /", Qt::Key_Slash, true},
    {0x90, "Num Lock", Qt::Key_NumLock, false},
    {0x91, "Scroll Lock", Qt::Key_ScrollLock, false},
    {0xBA, ";", Qt::Key_Semicolon, false},
    {0xBB, "=", Qt::Key_Equal, false},
    {0xBC, ",", Qt::Key_Comma, false},
    {0xBD, "-", Qt::Key_Minus, false},
    {0xBE, ".", Qt::Key_Period, false},
    {0xBF, "/", Qt::Key_Slash, false},
    {0xC0, "`", Qt::Key_QuoteLeft, false},
    {0xDB, "[", Qt::Key_BracketLeft, false},
    {0xDC, "\\", Qt::Key_Backslash, false},
    {0xDD, "]", Qt::Key_BracketRight, false},
    {0xDE, "'", Qt::Key_Apostrophe, false},
};

const TKeyEntry *findEntry(std::uint8_t key)
{
    for (const auto &e : kKeys)
        if (e.key == key && e.name)
            return &e;
    return nullptr;
}

// Qt key of a virtual-key code, with the keypad flag; Qt::Key_unknown when there is none.
int qtKeyOf(std::uint8_t key, bool &keypad)
{
    keypad = false;
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return key; // Qt's codes of digits and letters are the same
    if (key >= 0x60 && key <= 0x69) {
        keypad = true;
        return Qt::Key_0 + (key - 0x60);
    }
    if (key >= 0x70 && key <= 0x87)
        return Qt::Key_F1 + (key - 0x70);
    if (auto *e = findEntry(key)) {
        keypad = e->keypad;
        return e->qtKey;
    }
    return Qt::Key_unknown;
}

bool startsWithPrefix(const QString &text, int pos, const char *prefix)
{
    return QStringView(text).mid(pos).startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

TZelShortCut ZelMakeShortCut(std::uint8_t key, TZelShiftState shift)
{
    TZelShortCut result = key;
    if (shift & ssShift)
        result |= scShift;
    if (shift & ssCtrl)
        result |= scCtrl;
    if (shift & ssAlt)
        result |= scAlt;
    return result;
}

void ZelSplitShortCut(TZelShortCut shortCut, std::uint8_t &key, TZelShiftState &shift)
{
    key = static_cast<std::uint8_t>(shortCut & scKeyMask);
    shift = 0;
    if (shortCut & scShift)
        shift |= ssShift;
    if (shortCut & scCtrl)
        shift |= ssCtrl;
    if (shortCut & scAlt)
        shift |= ssAlt;
}

QString ZelKeyName(std::uint8_t key)
{
    if (key >= 0x30 && key <= 0x39)
        return QString(QChar('0' + (key - 0x30)));
    if (key >= 0x41 && key <= 0x5A)
        return QString(QChar('A' + (key - 0x41)));
    if (key >= 0x60 && key <= 0x69)
        return QString(QChar('0' + (key - 0x60)));
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F%1").arg(key - 0x6F);
    if (auto *e = findEntry(key))
        return QString::fromLatin1(e->name);
    return QStringLiteral("Word('%1')").arg(key);
}

QString ShortCutToText(TZelShortCut shortCut)
{
    if (shortCut == 0)
        return {};
    QString result;
    if (shortCut & scShift)
        result += QStringLiteral("Shift+");
    if (shortCut & scCtrl)
        result += QStringLiteral("Ctrl+");
    if (shortCut & scAlt)
        result += QStringLiteral("Alt+");
    return result + ZelKeyName(static_cast<std::uint8_t>(shortCut & scKeyMask));
}

TZelShortCut TextToShortCut(const QString &text)
{
    TZelShortCut flags = 0;
    int pos = 0;
    for (;;) {
        if (startsWithPrefix(text, pos, "Shift+")) {
            flags |= scShift;
            pos += 6;
        } else if (startsWithPrefix(text, pos, "Ctrl+")) {
            flags |= scCtrl;
            pos += 5;
        } else if (startsWithPrefix(text, pos, "Alt+")) {
            flags |= scAlt;
            pos += 4;
        } else {
            break;
        }
    }
    const QString name = text.mid(pos);
    if (name.isEmpty())
        return 0;
    for (int key = 1; key <= 0xFF; ++key)
        if (ZelKeyName(static_cast<std::uint8_t>(key)).compare(name, Qt::CaseInsensitive) == 0)
            return flags | static_cast<TZelShortCut>(key);
    return 0;
}

QKeySequence ZelShortCutToKeySequence(TZelShortCut shortCut)
{
    bool keypad = false;
    const int qtKey = qtKeyOf(static_cast<std::uint8_t>(shortCut & scKeyMask), keypad);
    if (shortCut == 0 || qtKey == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers mods;
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (keypad)
        mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(qtKey)));
}

std::uint8_t ZelQtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<std::uint8_t>(keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint8_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint8_t>(0x70 + (qtKey - Qt::Key_F1));
    const TKeyEntry *fallback = nullptr;
    for (const auto &e : kKeys) {
        if (e.qtKey != qtKey)
            continue;
        if (e.keypad == keypad)
            return e.key;
        if (!fallback)
            fallback = &e;
    }
    return fallback ? fallback->key : 0;
}

TZelShiftState ZelShiftStateOf(Qt::KeyboardModifiers modifiers)
{
    TZelShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    return s;
}
