/*
 * Checks the in-place editor that opens one input widget at a time, chosen by its edit type.
 * Built-in kinds are Qt widgets, while the custom kind is created, filled, placed and destroyed
 * through callbacks. Keys are sent straight to the open widget to follow how accepting or
 * cancelling ends the editing.
 */
#include "foundation/ZelEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// sendEvent delivers at once, so the effect of the key can be checked on the next line without an
// event loop.
void Key(QObject *target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZelEditor, BoundsShrinkByOnePixelOnEverySide)
{
    QWidget owner;
    TZelEditor editor(&owner);
    editor.SetEditType(edtpEdit);
    editor.SetBounds({10, 20, 110, 45});
    // The input is left, top, right, bottom: 110 - 10 = 100 wide and 45 - 20 = 25 high. One pixel
    // off each side leaves 98 by 23, starting at 11,21.
    EXPECT_EQ(static_cast<QWidget *>(editor.Editor())->geometry(), QRect(11, 21, 98, 23));
}

TEST(ZelEditor, ANewKindReplacesTheOpenEditor)
{
    QWidget owner;
    TZelEditor editor(&owner);
    editor.SetEditType(edtpEdit);
    // Becomes null when the widget is deleted, which shows below that the replaced editor is not
    // leaked.
    QPointer<QObject> first = editor.Editor();
    editor.SetEditMask("999"); // not a mask editor: nothing
    EXPECT_TRUE(qobject_cast<QLineEdit *>(first.data())->inputMask().isEmpty());
    editor.SetEditType(edtpMemo);
    EXPECT_NE(editor.Editor(), first.data());
    EXPECT_TRUE(qobject_cast<QPlainTextEdit *>(editor.Editor()));
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    editor.SetEditType(edtpNone);
    EXPECT_FALSE(editor.IsEditing());
}

TEST(ZelEditor, CustomEditorsGoThroughTheOwnersCallbacks)
{
    QWidget owner;
    TZelEditor editor(&owner);
    editor.SetEditType(edtpCustom); // no handler: nothing open
    EXPECT_FALSE(editor.IsEditing());
    QObject custom;
    QString text;
    TZelRect bounds;
    bool destroyed = false;
    // The callback hands over its object through the reference; leaving it null would mean no
    // editor.
    editor.OnCreateEditor = [&](QWidget *, QObject *&e) { e = &custom; };
    editor.OnDestroyEditor = [&](QWidget *, QObject *&) { destroyed = true; };
    editor.OnSetText = [&](QObject *, const QString &t) { text = t; };
    // The added mark proves that GetText asks the callback and does not return a remembered text.
    editor.OnGetText = [&](QObject *, QString &t) { t = text + "!"; };
    editor.OnSetBounds = [&](QObject *, const TZelRect &r) { bounds = r; };
    editor.SetEditType(edtpCustom);
    ASSERT_EQ(editor.Editor(), &custom);
    editor.SetText("abc");
    EXPECT_EQ(editor.GetText(), "abc!");
    editor.SetBounds({0, 0, 10, 10});
    // Custom editors get the bounds already shrunk by one pixel, as the built-in ones do.
    EXPECT_EQ(bounds, (TZelRect{1, 1, 9, 9}));
    // Closed explicitly because custom and the captured variables are declared after editor and so
    // are gone before its destructor runs.
    editor.DestroyEditor();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(editor.IsEditing());
}

TEST(ZelEditor, EnterAcceptsAndEscapeCancelsButAMemoNeedsCtrl)
{
    QWidget owner;
    TZelEditor editor(&owner);
    QStringList calls;
    // Reads the text inside the callback, so the editor must still be open when accepting is
    // announced and close only afterwards.
    editor.OnAccept = [&](TZelEditor *e) { calls << "accept " + e->GetText(); };
    editor.OnCancel = [&](TZelEditor *) { calls << "cancel"; };
    editor.SetEditType(edtpEdit);
    editor.SetText("one");
    Key(editor.Editor(), Qt::Key_Return);
    EXPECT_FALSE(editor.IsEditing());
    editor.SetEditType(edtpMask);
    Key(editor.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(editor.IsEditing());
    editor.SetEditType(edtpMemo);
    editor.SetText("a");
    // Kept for both key presses, since a plain Enter must leave the same memo open.
    QObject *memo = editor.Editor();
    Key(memo, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(editor.IsEditing());
    EXPECT_EQ(editor.GetText(), "\na"); // the caret stands at the start
    Key(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(editor.IsEditing());
    EXPECT_EQ(calls, QStringList({"accept one", "cancel", "accept \na"}));
}
