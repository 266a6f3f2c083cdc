// The find and replace windows: layouts, keys and the values they keep.
#include "document/ZelDocFindForm.h"

#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks the find and replace windows through their dialog objects: first the geometry and texts
// of forms that are never shown, then how clicks and keys end a dialog. For the second part a hook
// stands in for the modal loop, fills in the form, performs one action and hands the form's result
// back to Execute. Key presses are delivered directly to the chosen widget, so they are handled
// before the helper returns.
void pressKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST(DocFindForm, LayoutsDifferByTheReplaceRow)
{
    TZelDocFindDialog find;
    TZelDocReplaceDialog replace;
    TZelDocFindForm *f = find.Form();
    TZelDocFindForm *r = replace.Form();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Поиск"));
    EXPECT_EQ(f->ActionButton()->text(), QStringLiteral("Найти"));
    EXPECT_EQ(r->windowTitle(), QStringLiteral("Найти и заменить"));
    EXPECT_EQ(r->ActionButton()->text(), QStringLiteral("Заменить"));
    // isVisibleTo tells whether the widget would show if the form did; isVisible would be false
    // for both forms here, as neither is shown.
    EXPECT_FALSE(f->ReplaceEdit()->isVisibleTo(f));
    EXPECT_FALSE(f->ReplaceLabel()->isVisibleTo(f));
    EXPECT_TRUE(r->ReplaceEdit()->isVisibleTo(r));
    EXPECT_EQ(f->width(), 500);
    EXPECT_EQ(r->height() - f->height(), r->ReplaceEdit()->geometry().bottom() - f->FindEdit()->geometry().bottom());
    EXPECT_EQ(f->SecondSectionBox()->text(), QStringLiteral("Только средняя секция документа"));
    EXPECT_TRUE(find.SecondSectionOnly());
    EXPECT_TRUE(replace.SecondSectionOnly());
    // The edits start after the longer label; the buttons keep 10 pixels to the edges.
    EXPECT_EQ(f->FindEdit()->x(), f->ReplaceLabel()->geometry().right() + 1 + 10);
    // Qt's right() and bottom() are x + width - 1 and y + height - 1, hence the + 1 to get the
    // true edge.
    EXPECT_EQ(f->CloseButton()->geometry().right() + 1, 500 - 10);
    EXPECT_EQ(f->CloseButton()->geometry().bottom() + 1, f->height() - 10);
    // Two buttons of equal width, 10 pixels between them and 10 to the edge, make up the 20.
    EXPECT_EQ(f->ActionButton()->x(), 500 - 2 * f->ActionButton()->width() - 20);
}

TEST(DocFindForm, KeysAndButtonsDecideTheResult)
{
    TZelFakeUiScope ui;
    struct Case
    {
        const char *name;
        QString text;
        std::function<void(TZelDocFindForm *)> act;
        // What Execute returns, kept apart from whether the form closed: an empty find text gives
        // false with the form still open, cancelling gives false with it closed.
        bool result;
        bool closed;
    };
    const Case cases[] = {
        {"action with empty text", QString(), [](TZelDocFindForm *f) { f->ActionButton()->click(); }, false, false},
        {"action", QStringLiteral("a"), [](TZelDocFindForm *f) { f->ActionButton()->click(); }, true, true},
        {"enter in the replace edit", QStringLiteral("a"),
         [](TZelDocFindForm *f) { pressKey(f->ReplaceEdit(), Qt::Key_Return); }, true, true},
        {"enter on the check box", QStringLiteral("a"),
         [](TZelDocFindForm *f) { pressKey(f->SecondSectionBox(), Qt::Key_Enter); }, true, true},
        {"enter on the close button", QStringLiteral("a"),
         [](TZelDocFindForm *f) { pressKey(f->CloseButton(), Qt::Key_Return); }, false, true},
        {"escape in the find edit", QStringLiteral("a"),
         [](TZelDocFindForm *f) { pressKey(f->FindEdit(), Qt::Key_Escape); }, false, true},
        {"close", QStringLiteral("a"), [](TZelDocFindForm *f) { f->CloseButton()->click(); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TZelDocReplaceDialog dialog;
        dialog.SetFindText(c.text);
        dialog.SetReplaceText(QStringLiteral("b"));
        bool closed = false;
        // Called in place of the modal loop while Execute runs, so capturing the locals of this
        // round by reference is sound.
        ui->onExec = [&](QDialog *d) {
            auto *form = static_cast<TZelDocFindForm *>(d);
            form->FindEdit()->setText(c.text);
            // Unchecked against its default of checked, so the last check below shows that the
            // value was carried back even on cancel.
            form->SecondSectionBox()->setChecked(false);
            c.act(form);
            // A result of 0 means still open. Closing without the action also sets a nonzero
            // result, so this does not tell success from cancel.
            closed = form->result() != 0;
            return form->result();
        };
        EXPECT_EQ(dialog.Execute(), c.result);
        EXPECT_EQ(closed, c.closed);
        // The values entered are kept either way.
        EXPECT_EQ(dialog.FindText(), c.text);
        EXPECT_EQ(dialog.ReplaceText(), QStringLiteral("b"));
        EXPECT_FALSE(dialog.SecondSectionOnly());
    }
}
