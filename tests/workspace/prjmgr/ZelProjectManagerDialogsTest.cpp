/*
 * Drives two modal dialogs and reads back their modal result and field texts. Where a test holds a
 * fake UI scope, the onExec hook runs in place of the modal loop: it plays the user and its return
 * value becomes the result of ShowModal. Tests without that scope show the form for real and send
 * keys to it, which also checks where the focus lies.
 */
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"

#include "support/ZelFakeUi.h"
#include "support/ZelWindowInput.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Delivers the key straight to the target, whatever has the focus. sendEvent returns after the
// handler has run, so the caller can read ModalResult on its next line.
void press(QWidget *target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZelProjectManagerDescriptionForm, OkNeedsTextAndCancelCloses)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelProjectManagerDescriptionForm> form(TZelRibbonForm::Create<TZelProjectManagerDescriptionForm>());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Описание"));
    EXPECT_EQ(form->width(), 400);
    int result = -1;
    ui->onExec = [&](QDialog *) {
        // The field is still empty here, so OK must leave the result at mrNone. It is copied out
        // before the Cancel click overwrites it.
        form->OkClick();
        result = form->ModalResult();
        form->CancelButton()->click();
        return form->ModalResult();
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(result, mrNone);

    ui->onExec = [&](QDialog *) {
        form->Edit()->setText(QStringLiteral("Правка"));
        press(form->Edit(), Qt::Key_Return);
        return form->ModalResult();
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->GetDescription(), QStringLiteral("Правка"));
    // The accepted text is still in the field, so this cancel comes from Escape and not from
    // missing text.
    ui->onExec = [&](QDialog *) {
        press(form->Edit(), Qt::Key_Escape);
        return form->ModalResult();
    };
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST(ZelProjectManagerDescriptionForm, TheTextFieldHasTheKeyboardWhenTheDialogOpens)
{
    // Typed as the user types it, with spaces, through the real modal loop.
    std::unique_ptr<TZelProjectManagerDescriptionForm> form(TZelRibbonForm::Create<TZelProjectManagerDescriptionForm>());
    form->SetDescription(QStringLiteral("Было"));
    bool typed = false;
    // Queued before ShowModal blocks, the call fires once the modal loop runs. With the form as
    // its context it is dropped if the form dies first.
    QTimer::singleShot(0, form.get(), [&] {
        // Lets pending show and activation events arrive before the focus is read.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), form->Edit());
        // Puts the cursor behind the existing text and drops a selection, which typing would
        // otherwise replace.
        ZelTapKey(form.get(), Qt::Key_End);
        ZelTypeText(form.get(), QStringLiteral(": добавлена термообработка"));
        // Read before Return: a space typed while a button had the focus would press that button.
        typed = form->isVisible();
        ZelTapKey(form.get(), Qt::Key_Return);
        if (form->isVisible())
            form->CancelButton()->click(); // keys gone astray: fail, do not wait
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(typed) << "a typed key closed the dialog";
    EXPECT_EQ(form->GetDescription(), QStringLiteral("Было: добавлена термообработка"));
}

TEST(ZelProjectManagerWcrItemForm, TheDesignationFieldHasTheKeyboardWhenTheDialogOpens)
{
    std::unique_ptr<TZelProjectManagerWcrItemForm> form(TZelRibbonForm::Create<TZelProjectManagerWcrItemForm>());
    // Shown without ShowModal, so the test body itself can send the keys.
    ZelShowActive(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->IdEdit);
    ZelTypeText(form.get(), QStringLiteral("Ц 01"));
    ZelTapKey(form.get(), Qt::Key_Tab);
    ZelTypeText(form.get(), QStringLiteral("Механический цех"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->IdEdit->text(), QStringLiteral("Ц 01"));
    EXPECT_EQ(form->NameEdit->text(), QStringLiteral("Механический цех"));
}

TEST(ZelProjectManagerDescriptionForm, DescriptionIsCutToItsFirst150CodePoints)
{
    std::unique_ptr<TZelProjectManagerDescriptionForm> form(TZelRibbonForm::Create<TZelProjectManagerDescriptionForm>());
    // Four UTF-8 bytes become two QChars. A cut at 150 QChars would keep 75 of these; the expected
    // 150 code points take 300.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA7");
    const struct
    {
        QString text, expected;
    } cases[] = {
        {QString(200, QChar(u'ф')), QString(150, QChar(u'ф'))},
        {QString(150, QChar(u'ф')), QString(150, QChar(u'ф'))},
        {emoji.repeated(151), emoji.repeated(150)},
        {QStringLiteral("коротко"), QStringLiteral("коротко")},
    };
    for (const auto &c : cases) {
        form->SetDescription(c.text);
        EXPECT_EQ(form->GetDescription(), c.expected) << c.text.size();
    }
}

TEST(ZelProjectManagerWcrItemForm, EnterConfirmsAndARefusalKeepsTheDialogOpen)
{
    TZelFakeUiScope ui;
    std::unique_ptr<TZelProjectManagerWcrItemForm> form(TZelRibbonForm::Create<TZelProjectManagerWcrItemForm>());
    EXPECT_EQ(form->objectName(), QStringLiteral("PRJMGRFORMWCRITEM"));
    EXPECT_EQ(form->Level, -1);
    EXPECT_EQ(form->width(), 540);
    QStringList seen;
    bool accept = false;
    form->Level = 2;
    // The handler answers through ok and reads accept by reference, so changing accept later turns
    // the refusal into consent.
    form->OnConfirm = [&](TZelProjectManagerWcrItemForm *, const QString &id, const QString &name, int level, bool &ok) {
        seen << id + '|' + name + '|' + QString::number(level);
        ok = accept;
    };
    ui->onExec = [&](QDialog *) {
        form->IdEdit->setText(QStringLiteral("Ц-1"));
        form->NameEdit->setText(QStringLiteral("Цех"));
        press(form->NameEdit, Qt::Key_Return);
        const int refused = form->ModalResult();
        EXPECT_EQ(refused, mrNone);
        EXPECT_EQ(form->IdEdit->text(), QStringLiteral("Ц-1"));
        accept = true;
        // Return in one field and keypad Enter in the other: both keys must reach the handler.
        press(form->IdEdit, Qt::Key_Enter);
        return form->ModalResult();
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Ц-1|Цех|2"), QStringLiteral("Ц-1|Цех|2")}));

    // Without a handler OK does nothing.
    form->OnConfirm = nullptr;
    ui->onExec = [&](QDialog *) {
        form->OkButton()->click();
        return form->ModalResult();
    };
    // mrNone also shows that the mrOk of the previous run does not linger.
    EXPECT_EQ(form->ShowModal(), mrNone);
}
