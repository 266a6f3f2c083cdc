#pragma once
// The programs list (read-only) and the administration tab of the ribbon that opens the four
// administration windows.
#include "foundation/ZelRibbonBar.h"
#include "kernel/ZelAppClientForms.h"

class QToolButton;

struct TZelAppsItem
{
    QString APP_ID;
    QString APP_NAME;
};

// The class name is spelled so.
class TZelAppsListFrom : public TZelAppClientListForm
{
    Q_OBJECT
public:
    explicit TZelAppsListFrom(QWidget *owner = nullptr);
    // Runs between creating and showing the window; the list fills on "ActAppsReload".
    void Prepare() {}
    void AppsReload();
};

class TZelAppClientKernelAdminTab : public TZelRibbonTab
{
    Q_OBJECT
public:
    explicit TZelAppClientKernelAdminTab(QWidget *parent = nullptr);
    ~TZelAppClientKernelAdminTab() override;

    // Creates the tab of the class and builds its groups once the whole class is constructed,
    // so that a derived tab's BuildGroups runs (it calls the inherited one first).
    template <class T, class... Args> static T *Create(Args &&...args)
    {
        T *tab = new T(std::forward<Args>(args)...);
        tab->BuildGroups();
        return tab;
    }
    virtual void BuildGroups();

    QToolButton *AppsListButton() const { return m_appsList; }
    QToolButton *ActionsButton() const { return m_actions; }
    QToolButton *EmployeesButton() const { return m_employees; }
    QToolButton *RolesButton() const { return m_roles; }
    TZelRibbonGroup *Group() const { return m_group; }

private:
    QToolButton *m_appsList = nullptr;
    QToolButton *m_actions = nullptr;
    QToolButton *m_employees = nullptr;
    QToolButton *m_roles = nullptr;
    TZelRibbonGroup *m_group = nullptr;
};
