#pragma once
// Shortcut values and their stored text form, and the picker windows of a command's shortcut.
// A shortcut is a 16-bit value: the low byte is the virtual-key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt. The stored texts use our own key-name table, never Qt's key names, so that texts
// written by earlier versions keep their meaning.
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
