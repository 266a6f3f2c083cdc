/*
 * Asks for a new password twice and passes it to the kernel for the employee whose key was set on
 * the form. The OK button and the Return key in either edit both lead to OkClick, which checks the
 * edits and calls ChangePassword; Escape cancels without checks. OkClick sets mrOk only after that
 * call succeeds. SetEmployeeKey belongs before OK, as the key is -1 until then.
 */
#include "kernel/ZelPasswordForm.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TZelAppClientEmployeePasswordForm::TZelAppClientEmployeePasswordForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rschangepassword);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    SetWindowPosition(poScreenCenter);
    resize(350, 170);

    auto *client = new QWidget(this);
    m_buttons = new TZelButtonPanel(this);
    m_buttons->SetStyles({bpiOk, bpiCancel});
    m_buttons->OnButtonOkClick = [this](TZelButtonPanel *) { OkClick(); };
    AnchorControl(m_buttons, akLeft, 0, this, asrLeft);
    AnchorControl(m_buttons, akRight, 0, this, asrRight);
    AnchorControl(m_buttons, akBottom, 0, this, asrBottom);
    AnchorControl(client, akLeft, 0, this, asrLeft);
    AnchorControl(client, akRight, 0, this, asrRight);
    AnchorControl(client, akTop, 0, this, asrTop);
    // The edits' area ends where the button row begins, so it takes the height the buttons leave.
    AnchorControl(client, akBottom, 0, m_buttons, asrTop);

    m_passwordLabel = new QLabel(rsinputthepassword, client);
    m_password = new QLineEdit(client);
    m_confirmLabel = new QLabel(rsconfirmthepassword, client);
    m_confirm = new QLineEdit(client);
    QWidget *above = nullptr;
    // The list order is the order on screen, as each control hangs from the one before it: an edit
    // sits 3 below its label, the next label 10 below that edit.
    for (QWidget *control : {static_cast<QWidget *>(m_passwordLabel), static_cast<QWidget *>(m_password),
                             static_cast<QWidget *>(m_confirmLabel), static_cast<QWidget *>(m_confirm)}) {
        ZelSetAutoSize(control, control == m_passwordLabel || control == m_confirmLabel);
        AnchorControl(control, akLeft, 10, client, asrLeft);
        AnchorControl(control, akRight, 10, client, asrRight);
        const bool editBelowLabel = qobject_cast<QLineEdit *>(control) != nullptr;
        if (above)
            AnchorControl(control, akTop, editBelowLabel ? 3 : 10, above, asrBottom);
        else
            AnchorControl(control, akTop, 10, client, asrTop);
        above = control;
    }
    for (QLineEdit *edit : {m_password, m_confirm}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->installEventFilter(this);
    }
    ZelAlignControls(this);
    ZelAlignControls(client);
    // The button row is made first; the user types the password at once.
    ZelFocusFirst({m_password, m_confirm});
}

// Sees keys before the edits do; returning true keeps a handled key from both the edit and the
// base form.
bool TZelAppClientEmployeePasswordForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_password || watched == m_confirm)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            SetModalResult(mrCancel);
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

void TZelAppClientEmployeePasswordForm::OkClick()
{
    try {
        if (m_password->text().isEmpty()) {
            // Focus moves before the throw, so the field to correct is already chosen when the
            // message appears.
            m_password->setFocus();
            throw TZelException(rserrfieldisempty);
        }
        if (m_confirm->text() != m_password->text()) {
            m_confirm->setFocus();
            throw TZelException(rserrpassword);
        }
        TZelAppClientKernel *kernel = ClientKernel();
        // A missing kernel counts as a refused change; a std::exception thrown by ChangePassword
        // ends in the same catch.
        if (!kernel || !kernel->ChangePassword(m_password->text(), m_employeeKey))
            throw TZelException(rserrchangepassword);
        SetModalResult(mrOk);
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    }
}
