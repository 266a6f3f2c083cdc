#pragma once
// The project manager's small modal windows: one line of description (of a new document
// revision), and the designation and name of a department, section or work centre.
#include "foundation/ZelRibbon.h"

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TZelProjectManagerDescriptionForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelProjectManagerDescriptionForm(QWidget *owner = nullptr);

    // Closes with OK only when the edit box holds text.
    virtual void OkClick();
    // At most 150 code points.
    QString GetDescription() const;
    void SetDescription(const QString &text);

    QLineEdit *Edit() const { return m_edit; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Enter presses OK and Escape Cancel; True when the key was taken.
    static bool EditKeyPress(QWidget *form, QPushButton *ok, QPushButton *cancel, int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *m_bevel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    QLineEdit *m_edit = nullptr;
};

class TZelProjectManagerWcrItemForm;
using TZelWcrItemConfirmEvent = std::function<void(TZelProjectManagerWcrItemForm *sender, const QString &id,
                                                   const QString &name, int level, bool &ok)>;

class TZelProjectManagerWcrItemForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    // Restores the bounds saved under the window's name.
    explicit TZelProjectManagerWcrItemForm(QWidget *owner = nullptr);
    // Saves the bounds.
    ~TZelProjectManagerWcrItemForm() override;

    // Closes with OK only when the confirmation sets ok.
    virtual void OkClick();

    QLineEdit *IdEdit = nullptr;
    QLineEdit *NameEdit = nullptr;
    int Level = -1;
    TZelWcrItemConfirmEvent OnConfirm;

    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *m_bevel = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    QLabel *m_idLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
};
