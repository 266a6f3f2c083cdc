#pragma once
// The dialog that sets an employee's password: the password twice, then the change.
#include "foundation/ZelRibbon.h"

class QLabel;
class QLineEdit;
class TZelButtonPanel;

class TZelAppClientEmployeePasswordForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelAppClientEmployeePasswordForm(QWidget *owner = nullptr);

    qint64 EmployeeKey() const { return m_employeeKey; }
    void SetEmployeeKey(qint64 key) { m_employeeKey = key; }
    QLineEdit *PasswordEdit() const { return m_password; }
    QLineEdit *ConfirmEdit() const { return m_confirm; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }

    // OK: checks both edits and changes the password; a failure is shown and the dialog stays.
    void OkClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 m_employeeKey = -1;
    QLabel *m_passwordLabel;
    QLineEdit *m_password;
    QLabel *m_confirmLabel;
    QLineEdit *m_confirm;
    TZelButtonPanel *m_buttons;
};
