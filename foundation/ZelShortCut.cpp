/*
 * Converts shortcuts between their 16-bit value, stored text, Qt key sequences and live key
 * events, and runs the dialogs that pick one. One key table serves the conversions in both
 * directions; letters, digits and function keys are computed by range. Text is parsed by comparing
 * it with the names the writer produces, so the two cannot drift apart. In the picker, text is
 * split into a key and shift flags for the panel, a grab window may replace both, and the panel's
 * state is turned back into text on request.
 */
#include "foundation/ZelShortCut.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelResStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// One pairing of a virtual-key code with a Qt key. A code may have several rows: 0x0D is both
// Return and the keypad's Enter. At most one row per code carries a name, and that row also
// supplies the Qt key on the way back.
struct TKeyEntry
{
    std::uint8_t key;
    // Names end up in stored texts, so changing one makes texts written with the old name
    // unreadable. Each must also differ from every other key's name, ignoring case, because
    // parsing takes the first match.
    const char *name; // null: the key is written in the numbered form
    int qtKey;
    // Separates keys that share a Qt key: Qt::Key_Minus is 0x6D on the keypad and 0xBD in the main
    // block.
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

// Finds the named row of a code. Codes whose rows are all unnamed, such as 0x10 for Shift, give
// null just like codes absent from the table, so they have neither a readable name nor a Qt key
// sequence.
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
    // Keypad digits share Qt's digit keys and differ only by the flag: 0x65 becomes Qt::Key_5 with
    // keypad set.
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

// At the end of the text the remainder is empty and no prefix matches, which ends the loop in
// TextToShortCut.
bool startsWithPrefix(const QString &text, int pos, const char *prefix)
{
    return QStringView(text).mid(pos).startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

// The flags have different bit positions in the two forms, so each is translated singly: key 0x41
// with ssCtrl (2) gives 0x4041.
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

// The reverse of ZelMakeShortCut. Bits 0x1F00 belong to neither the key nor a modifier and are
// dropped.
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

// Names must be unique over all 256 codes, since TextToShortCut searches them for the reverse
// conversion. The numbered form at the end guarantees a text for every code.
QString ZelKeyName(std::uint8_t key)
{
    if (key >= 0x30 && key <= 0x39)
        return QString(QChar('0' + (key - 0x30)));
    if (key >= 0x41 && key <= 0x5A)
        return QString(QChar('A' + (key - 0x41)));
    // Named apart from the top-row digits (as "Num *" is), so that each code has its own text.
    if (key >= 0x60 && key <= 0x69)
        return QStringLiteral("Num %1").arg(key - 0x60);
    // Subtracting 0x6F makes the count start at one: 0x70 is F1 and 0x87 is F24.
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F%1").arg(key - 0x6F);
    if (auto *e = findEntry(key))
        return QString::fromLatin1(e->name);
    // The code is written in decimal, so 0x10 becomes Word('16').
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

// For "ctrl+shift+f5" the loop collects 0x4000 and 0x2000, the rest "f5" matches code 0x74, and
// the result is 0x6074. A repeated prefix sets the same bit again and does no harm.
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
    // Modifiers without a key, such as "Ctrl+", are no shortcut, so the collected flags are
    // discarded.
    if (name.isEmpty())
        return 0;
    // Each code's name is generated and compared, which also accepts the numbered form without a
    // parser of its own. The search starts at 1 because 0 means that no key was found.
    for (int key = 1; key <= 0xFF; ++key)
        if (ZelKeyName(static_cast<std::uint8_t>(key)).compare(name, Qt::CaseInsensitive) == 0)
            return flags | static_cast<TZelShortCut>(key);
    return 0;
}

// Keys without a named table row give an empty sequence, even when modifiers are set.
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
    // Without this flag, "Num +" would become the plus of the main block. With it, 0x6B maps to
    // Key_Plus plus KeypadModifier.
    if (keypad)
        mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(qtKey)));
}

// Returns 0 for a Qt key that has no code here. Digits, letters and function keys are computed;
// the rest comes from the table.
std::uint8_t ZelQtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Digit 5 gives 0x65 from the keypad and 0x35 from the top row.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<std::uint8_t>(keypad ? 0x60 + (qtKey - Qt::Key_0) : qtKey);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint8_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint8_t>(0x70 + (qtKey - Qt::Key_F1));
    // A row with the same keypad flag wins; otherwise the first row for the Qt key is used.
    // Key_Minus without the flag meets 0x6D first but goes on to the exact match 0xBD. Key_Left
    // with the flag has just the plain row, so the fallback gives 0x25.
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

namespace {

// The symbols Shift gives on the keys of the main block (US layout), with the key's own code.
struct TShiftedSymbol
{
    // The symbol as Qt reports it, not the key's unshifted character.
    int qtKey;
    std::uint8_t key;
};
// These codes are a last resort for platforms that do not identify the key themselves; on another
// layout the same symbol may lie elsewhere.
const TShiftedSymbol kShifted[] = {
    {Qt::Key_Exclam, 0x31},     {Qt::Key_At, 0x32},          {Qt::Key_NumberSign, 0x33}, {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35},    {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37},  {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39},  {Qt::Key_ParenRight, 0x30},  {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},
    {Qt::Key_Less, 0xBC},       {Qt::Key_Underscore, 0xBD},  {Qt::Key_Greater, 0xBE},    {Qt::Key_Question, 0xBF},
    {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BraceLeft, 0xDB},   {Qt::Key_Bar, 0xDC},        {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_QuoteDbl, 0xDE},
};

} // namespace

// Works by position, so the result ignores what the layout types there: key code 24 is Q even on a
// layout that types A with it. The row strings can be returned directly because virtual-key codes
// of digits and capital letters equal their character codes.
std::uint8_t ZelX11KeyCodeToVirtualKey(quint32 code)
{
    static const char kRow1[] = "1234567890";   // key codes 10..19
    static const char kRow2[] = "QWERTYUIOP";   // 24..33
    static const char kRow3[] = "ASDFGHJKL";    // 38..46
    static const char kRow4[] = "ZXCVBNM";      // 52..58
    if (code >= 10 && code <= 19)
        return std::uint8_t(kRow1[code - 10]);
    if (code >= 24 && code <= 33)
        return std::uint8_t(kRow2[code - 24]);
    if (code >= 38 && code <= 46)
        return std::uint8_t(kRow3[code - 38]);
    if (code >= 52 && code <= 58)
        return std::uint8_t(kRow4[code - 52]);
    // Punctuation keys sit between and beside the letter rows, and their virtual-key codes are not
    // character codes, so they are listed singly.
    switch (code) {
    case 20: return 0xBD; // -
    case 21: return 0xBB; // =
    case 34: return 0xDB; // [
    case 35: return 0xDD; // ]
    case 47: return 0xBA; // ;
    case 48: return 0xDE; // '
    case 49: return 0xC0; // `
    case 51: return 0xDC; // backslash
    case 59: return 0xBC; // ,
    case 60: return 0xBE; // .
    case 61: return 0xBF; // /
    default: return 0;
    }
}

namespace {

// The key the platform itself names: Windows gives its virtual key, X11 the key code.
std::uint8_t nativeVirtualKey(const QKeyEvent *event)
{
    // The meaning of the native fields depends on the platform plugin, so its name is checked
    // before either is read. Elsewhere the result is 0, which callers take as unknown.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("windows") && event->nativeVirtualKey() > 0 && event->nativeVirtualKey() < 0xFF)
        return std::uint8_t(event->nativeVirtualKey());
    if (platform == QLatin1String("xcb"))
        return ZelX11KeyCodeToVirtualKey(event->nativeScanCode());
    return 0;
}

} // namespace

// Tries three sources in order: the shifted symbols, the Qt key, then the platform's own key. The
// result is 0 if none of them knows the key.
std::uint8_t ZelKeyEventToVirtualKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Keypad presses skip this step, because there "*" and "+" are keys in their own right and
    // must stay 0x6A and 0x6B, not become 8 and "=".
    if (!keypad) {
        // Qt reports the shifted symbol ("!" for Shift+1), which names another key or none.
        for (const TShiftedSymbol &s : kShifted) {
            if (s.qtKey != event->key())
                continue;
            // The platform's answer comes before the US table. On a German layout Shift+2 types a
            // double quote, which the table would call 0xDE, while X11 key code 11 correctly gives
            // 0x32.
            const std::uint8_t native = nativeVirtualKey(event);
            return native ? native : s.key;
        }
    }
    // For letters the typed character decides, not the position: a key that types A is recorded as
    // A on any layout.
    const std::uint8_t key = ZelQtKeyToVirtualKey(event->key(), mods);
    if (key != 0)
        return key;
    // A symbol of another layout: the key it lies on.
    return nativeVirtualKey(event);
}

// Other modifiers, such as Meta and the keypad flag, have no bit in a shortcut and are left out.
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

// ---------------------------------------------------------------------------------------------
// The offered combinations and the picker

QList<TZelShortCut> ZelOfferedShortCuts()
{
    // Inclusive bounds, with the modifier bits in the high byte. 0x4041 to 0x405A is Ctrl+A to
    // Ctrl+Z, 0xC041 adds Alt, and 0x6070 to 0x607B is Shift+Ctrl+F1 to F12. Both ends of a range
    // must have the same modifiers, since the loop simply counts up. The ranges yield 110 entries.
    static const TZelShortCut ranges[][2] = {
        {0, 0},           {0x4041, 0x405A}, {0xC041, 0xC05A}, {0x0070, 0x007B}, {0x4070, 0x407B}, {0x2070, 0x207B},
        {0x6070, 0x607B}, {0x002D, 0x002D}, {0x202D, 0x202D}, {0x402D, 0x402D}, {0x002E, 0x002E}, {0x202E, 0x202E},
        {0x402E, 0x402E}, {0x8008, 0x8008}, {0xA008, 0xA008}, {0x001B, 0x001B},
    };
    QList<TZelShortCut> result;
    for (const auto &r : ranges)
        for (int v = r[0]; v <= r[1]; ++v)
            result.append(static_cast<TZelShortCut>(v));
    return result;
}

void FillShortCuts(QComboBox *list)
{
    // The value travels as an int, so it is read back with toInt, without parsing the text.
    for (TZelShortCut value : ZelOfferedShortCuts())
        list->addItem(ShortCutToText(value), QVariant::fromValue<int>(value));
}

namespace {

// Recognises the fallback form of ZelKeyName and must change together with it. The panel uses it
// to keep unnamed keys out of its initial list.
bool isNumberedName(const QString &name)
{
    return name.startsWith(QLatin1String("Word('"));
}

// The name of a key without modifiers; the empty text for 0.
QString keyText(std::uint8_t key)
{
    return key == 0 ? QString() : ZelKeyName(key);
}

} // namespace

// Fills the key box from the name table, then chains the controls from left to right: Shift, Alt,
// Ctrl, and the key box taking the remaining width.
TZelShortCutPanel::TZelShortCutPanel(QWidget *parent) : QWidget(parent)
{
    m_keys = new QComboBox(this);
    m_alt = new QCheckBox(QStringLiteral("Alt"), this);
    m_ctrl = new QCheckBox(QStringLiteral("Ctrl"), this);
    m_shift = new QCheckBox(QStringLiteral("Shift"), this);
    // The code is stored as item data, so GetShortCut reads it without parsing the name.
    const auto addKey = [this](int key) {
        const QString name = keyText(static_cast<std::uint8_t>(key));
        if (!isNumberedName(name))
            m_keys->addItem(name, key);
    };
    // The empty entry must come first: SetShortCut falls back to index 0 to show that no key is
    // chosen.
    addKey(0);
    // The codes skipped between and outside the two ranges have no names at present. A name given
    // to one of them in the key table would not appear here until a range covers it.
    for (int key = 8; key <= 145; ++key)
        addKey(key);
    for (int key = 166; key <= 254; ++key)
        addKey(key);
    m_keys->setCurrentIndex(0);

    for (QWidget *w : {static_cast<QWidget *>(m_alt), static_cast<QWidget *>(m_ctrl), static_cast<QWidget *>(m_shift),
                       static_cast<QWidget *>(m_keys)})
        ZelSetAutoSize(w, true);
    AnchorControl(m_shift, akLeft, 10, this, asrLeft);
    AnchorControl(m_shift, akTop, 0, this, asrCenter);
    AnchorControl(m_alt, akLeft, 10, m_shift, asrRight);
    AnchorControl(m_alt, akTop, 0, m_shift, asrCenter);
    AnchorControl(m_ctrl, akLeft, 10, m_alt, asrRight);
    AnchorControl(m_ctrl, akTop, 0, m_shift, asrCenter);
    AnchorControl(m_keys, akLeft, 10, m_ctrl, asrRight);
    AnchorControl(m_keys, akRight, 10, this, asrRight);
    AnchorControl(m_keys, akTop, 0, m_shift, asrCenter);
}

TZelShortCut TZelShortCutPanel::GetShortCut() const
{
    const int index = m_keys->currentIndex();
    const auto key = static_cast<std::uint8_t>(index < 0 ? 0 : m_keys->itemData(index).toInt());
    TZelShiftState shift = 0;
    if (m_shift->isChecked())
        shift |= ssShift;
    if (m_ctrl->isChecked())
        shift |= ssCtrl;
    if (m_alt->isChecked())
        shift |= ssAlt;
    return ZelMakeShortCut(key, shift);
}

// Key 0 selects the empty first entry. The three boxes are set in every case, so ticks from an
// earlier shortcut do not remain.
void TZelShortCutPanel::SetShortCut(std::uint8_t key, TZelShiftState shift)
{
    const QString name = keyText(key);
    const int found = m_keys->findText(name, Qt::MatchExactly);
    if (found >= 0) {
        m_keys->setCurrentIndex(found);
    } else if (isNumberedName(name)) {
        // A shortcut may use a key that the list leaves out, such as 0x5B. Its numbered name is
        // added so that the value survives an edit; a later call with the same key finds this
        // entry and adds no second one.
        m_keys->addItem(name, key);
        m_keys->setCurrentIndex(m_keys->count() - 1);
    } else {
        m_keys->setCurrentIndex(0);
    }
    m_alt->setChecked(shift & ssAlt);
    m_ctrl->setChecked(shift & ssCtrl);
    m_shift->setChecked(shift & ssShift);
}

TZelShortCutGrabForm::TZelShortCutGrabForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rspressakey);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
    setMinimumSize(300, 120);
    resize(300, 120);
    m_label = new QLabel(rsyoucanpressctrlp, this);
    ZelSetAutoSize(m_label, true);
    AnchorControl(m_label, akLeft, 0, this, asrCenter);
    AnchorControl(m_label, akTop, 0, this, asrCenter);
}

// Closes the window at the first key that is not in the ignored list. For Ctrl+P the press of Ctrl
// arrives first as 17 and is passed over; then P arrives as 0x50 with ssCtrl and is recorded.
void TZelShortCutGrabForm::keyPressEvent(QKeyEvent *event)
{
    const std::uint8_t key = ZelKeyEventToVirtualKey(event);
    const TZelShiftState shift = ZelShiftStateOf(event->modifiers());
    // Modifier and system keys pressed alone.
    static const QList<int> ignored = {0, 16, 17, 18, 31, 91, 92, 160, 161, 162, 163, 164, 165, 231, 255};
    // Code 0 is in the list too, so a key that cannot be identified leaves the window waiting
    // instead of recording an empty shortcut.
    if (ignored.contains(key))
        return;
    // Plain Esc cancels and so cannot be recorded here, though the panel's key box offers it. With
    // a modifier it is recorded like other keys.
    if (key == 0x1B && shift == 0) {
        SetModalResult(mrCancel);
        return;
    }
    m_key = key;
    m_shift = shift;
    SetModalResult(mrOk);
}

TZelShortCutForm::TZelShortCutForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rsselectshortcut);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
    setMinimumSize(420, 100);
    resize(420, 100);

    m_buttons = new TZelButtonPanel(this);
    // The order of styles fixes the button indices used elsewhere: 0 is OK, 1 is Cancel and 2 is
    // the custom button that opens the grab window.
    m_buttons->SetStyles({bpiOk, bpiCancel, bpiCustom});
    m_buttons->OnButtonCustomClick = [this](TZelButtonPanel *) { GrabKeyClick(); };
    QPushButton *grab = m_buttons->GetButton(2);
    grab->setText(rsgrabkey);
    // Widens the button if its caption needs more room, but never makes it narrower than it was.
    grab->resize(std::max(grab->sizeHint().width(), grab->width()), grab->height());
    ZelAlignControls(m_buttons);
    m_panel = new TZelShortCutPanel(this);
    AnchorControl(m_buttons, akLeft, 0, this, asrLeft);
    AnchorControl(m_buttons, akRight, 0, this, asrRight);
    AnchorControl(m_buttons, akBottom, 0, this, asrBottom);
    AnchorControl(m_panel, akLeft, 0, this, asrLeft);
    AnchorControl(m_panel, akRight, 0, this, asrRight);
    AnchorControl(m_panel, akTop, 0, this, asrTop);
    AnchorControl(m_panel, akBottom, 0, m_buttons, asrTop);
    // Key presses go to the focused child first, so the form watches these four controls to see
    // Enter and Escape before they do.
    for (QWidget *w : {static_cast<QWidget *>(m_panel->KeyBox()), static_cast<QWidget *>(m_panel->AltBox()),
                       static_cast<QWidget *>(m_panel->CtrlBox()), static_cast<QWidget *>(m_panel->ShiftBox())})
        w->installEventFilter(this);
}

TZelShortCutForm::~TZelShortCutForm() = default;

QString TZelShortCutForm::GetShortCutText() const
{
    return ShortCutToText(m_panel->GetShortCut());
}

void TZelShortCutForm::SetShortCutText(const QString &text)
{
    std::uint8_t key = 0;
    TZelShiftState shift = 0;
    // "Ctrl+F5" parses to 0x4074 and splits into key 0x74 and ssCtrl.
    ZelSplitShortCut(TextToShortCut(text), key, shift);
    m_panel->SetShortCut(key, shift);
}

void TZelShortCutForm::GrabKeyClick()
{
    // The grab window must outlive ShowModal, because its key and shift state are read afterwards;
    // the pointer then deletes it. Any result other than OK leaves the panel unchanged.
    std::unique_ptr<TZelShortCutGrabForm> grab(TZelRibbonForm::Create<TZelShortCutGrabForm>(this));
    if (grab->ShowModal() == mrOk)
        m_panel->SetShortCut(grab->Key(), grab->Shift());
}

// Makes Enter and Escape act as OK and Cancel wherever the focus is among the watched controls.
// Returning true keeps the key from the control itself; all other events take the base class's
// path.
bool TZelShortCutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_buttons->GetButton(0)->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_buttons->GetButton(1)->click();
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}
