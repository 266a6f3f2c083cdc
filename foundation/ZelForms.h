/*
 * Asks the user for a text to search for: SetFindText can preset the field, and FindText reads it
 * back once the dialog has ended with mrOk.
 */
#pragma once
// The search text dialog of the tree lists.
#include "foundation/ZelRibbon.h"

class QLabel;
class QLineEdit;
class TZelButtonPanel;

class TZelFindForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelFindForm(QWidget *owner = nullptr);
    ~TZelFindForm() override;

    QString FindText() const;
    void SetFindText(const QString &text);

    TZelButtonPanel *ButtonPanel() const { return m_panel; }
    QLineEdit *Edit() const { return m_edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findClick();

    TZelButtonPanel *m_panel;
    QLineEdit *m_edit;
    QLabel *m_label;
};
