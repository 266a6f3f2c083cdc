#pragma once
// The find and replace windows of the document control: one modal window in find or replace
// layout, and the two components that own it and expose its inputs.
#include "foundation/ZelRibbon.h"

#include <QObject>
#include <QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TZelDocFindForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelDocFindForm(QWidget *owner = nullptr);
    ~TZelDocFindForm() override;

    // False: find layout (as created); True: replace layout.
    bool ReplaceLayout() const { return m_replace; }
    void SetReplaceLayout(bool value);

    QLineEdit *FindEdit() const { return m_findEdit; }
    QLineEdit *ReplaceEdit() const { return m_replaceEdit; }
    QLabel *FindLabel() const { return m_findLabel; }
    QLabel *ReplaceLabel() const { return m_replaceLabel; }
    QCheckBox *SecondSectionBox() const { return m_secondSection; }
    QPushButton *ActionButton() const { return m_action; }
    QPushButton *CloseButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLayout();
    void actionClick();

    bool m_replace = false;
    QLabel *m_findLabel;
    QLabel *m_replaceLabel;
    QLineEdit *m_findEdit;
    QLineEdit *m_replaceEdit;
    QCheckBox *m_secondSection;
    QPushButton *m_action;
    QPushButton *m_close;
    QFrame *m_bevel;
};

class TZelDocFindDialog : public QObject
{
    Q_OBJECT
public:
    explicit TZelDocFindDialog(QObject *owner = nullptr, QWidget *windowOwner = nullptr);
    ~TZelDocFindDialog() override;

    QString FindText() const;
    void SetFindText(const QString &value);
    bool SecondSectionOnly() const;
    void SetSecondSectionOnly(bool value);
    // True when the window closed through the action button with a text to find; the
    // properties keep what was entered either way.
    bool Execute();
    TZelDocFindForm *Form() const { return m_form; }

protected:
    TZelDocFindDialog(QObject *owner, QWidget *windowOwner, bool replace);

private:
    // Owned; its window owner may free it first.
    QPointer<TZelDocFindForm> m_form;
};

class TZelDocReplaceDialog : public TZelDocFindDialog
{
    Q_OBJECT
public:
    explicit TZelDocReplaceDialog(QObject *owner = nullptr, QWidget *windowOwner = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString &value);
};
