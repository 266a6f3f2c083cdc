#pragma once
// The roles window, the role card, and the page of the focused role's rights to every command.
#include "kernel/ZelAppClientForms.h"

class TZelButtonPanel;

struct TZelRoleItem
{
    QString ROLE_ID;
    QString ROLE_NAM;
};

class TZelAppClientRolesForm : public TZelAppClientListForm
{
    Q_OBJECT
public:
    explicit TZelAppClientRolesForm(QWidget *owner = nullptr);

    virtual void RolesAdd();
    virtual void RolesDelete();
    virtual void RolesEdit();
    virtual void RolesFind();
    virtual void RolesFindNext();
    virtual void RolesReload();

    // The name of the focused role; empty when none.
    QString SelectedRoleId() const;
    void LoadList();
};

class TZelAppClientRoleForm : public TZelAppClientCardForm
{
    Q_OBJECT
public:
    explicit TZelAppClientRoleForm(QWidget *owner = nullptr);
    // Reads and locks the role for the card's life; false when there is none.
    bool Load(const QString &name);
    void OkClick() override;

    QString LoadedRoleId() const { return m_loadedRoleId; }
    QLineEdit *IdEdit() const { return m_id; }
    QLineEdit *NameEdit() const { return m_name; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }

private:
    QLineEdit *m_id;
    QLineEdit *m_name;
    TZelButtonPanel *m_buttons;
    QString m_loadedRoleId;
};

class TZelAppClientActionsRightsForm : public TZelAppClientRolesRightsForm
{
    Q_OBJECT
public:
    explicit TZelAppClientActionsRightsForm(QWidget *owner = nullptr);
    void Reload() override;

    // Whole-role changes run in one transaction: a failure changes nothing.
    virtual void AcceptAll();
    virtual void AcceptCurrent();
    virtual void ActionAdd();
    virtual void ActionDelete();
    virtual void ActionEdit();
    virtual void InvertRights();
    virtual void ProhibitAll();
    virtual void ProhibitCurrent();

    QString RoleId() const;
    bool FocusAction(const QString &name);

private:
    void setCurrent(bool grant);
    void changeAll(const char *actionName, const std::function<void(TZelTransaction &, const QString &role)> &work);
};
