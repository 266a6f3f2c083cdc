#pragma once
// The main window shell: a status bar and one client area hosting unit forms (page-like windows
// without borders, one visible at a time); the client shell registers the commands the employee
// may run and opens the administration windows.
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"

#include <QList>
#include <QPointer>
#include <functional>

class QLabel;
class TZelAppMainForm;

// A page-like window hosted by the main window shell.
class TZelAppUnitForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    // A main window shell as owner hosts the form at once.
    explicit TZelAppUnitForm(QWidget *owner = nullptr);
    ~TZelAppUnitForm() override;

    // True when the form handled the action.
    virtual bool ExecuteAction(QAction *action);
    virtual void DoNotify(int code);
    virtual void DropFiles(QObject *sender, const QStringList &fileNames);
    // Asked before the form is closed; False keeps it.
    virtual bool CloseQuery() { return true; }

    std::function<void(int)> OnNotify;

private:
    friend class TZelAppMainForm;
    QPointer<TZelAppMainForm> m_host;
};

class TZelAppMainForm : public TZelRibbonMainForm
{
    Q_OBJECT
public:
    explicit TZelAppMainForm(QWidget *owner = nullptr);
    ~TZelAppMainForm() override;

    // Hides the hosted forms and hosts a new one of the class (made with this window as owner).
    template <class T, class... Args>
    T *CreateUnitForm(Args &&...args)
    {
        for (TZelAppUnitForm *form : m_unitForms)
            form->hide();
        T *form = TZelRibbonForm::Create<T>(this, std::forward<Args>(args)...);
        AddUnitForm(form);
        return form;
    }
    void AddUnitForm(TZelAppUnitForm *form);
    void RemoveUnitForm(TZelAppUnitForm *form);
    // The first hosted form that is visible, or null.
    TZelAppUnitForm *ActiveUnitForm() const;
    // Shows exactly the given form (null hides all).
    void ShowOnly(TZelAppUnitForm *form);
    bool CloseUnitForm(TZelAppUnitForm *&form);
    bool CloseAllUnitForms();
    const QList<TZelAppUnitForm *> &UnitForms() const { return m_unitForms; }

    // The window's close query: the hosted forms last to first, then the bounds are saved.
    virtual bool CloseQuery();
    void ActionExecute(QAction *sender) override;

    QLabel *LoginLabel() const { return m_loginLabel; }
    QLabel *UserLabel() const { return m_userLabel; }
    QWidget *HostPanel() const { return m_hostPanel; }

    // The window's own close-query event; agrees when unset.
    std::function<bool()> OnCloseQuery;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QList<TZelAppUnitForm *> m_unitForms;
    QLabel *m_loginLabel = nullptr;
    QLabel *m_userLabel = nullptr;
    QWidget *m_hostPanel = nullptr;
};

class TZelAppClientKernelAdminTab;
class TZelRibbonHelpTab;

// The shell with the employee's commands, the ribbon bar with the administration and Help
// tabs, and the administration windows.
class TZelAppClientMainForm : public TZelAppMainForm
{
    Q_OBJECT
public:
    // Registers the commands of the logged-in employee, then builds the ribbon on them.
    explicit TZelAppClientMainForm(QWidget *owner = nullptr);

    void ActionExecute(QAction *sender) override;
    void RegisterActions() override;

    TZelRibbonBar *RibbonBar() const { return m_ribbon; }
    TZelAppClientKernelAdminTab *AdminTab() const { return m_adminTab; }
    TZelRibbonHelpTab *HelpTab() const { return m_helpTab; }
    // A product's tab on the bar; the Help tab stays last.
    template <class T, class... Args> T *AddRibbonTab(Args &&...args)
    {
        T *tab = new T(m_ribbon, std::forward<Args>(args)...);
        KeepHelpLast();
        return tab;
    }
    // Replaces the administration tab (the product's derives from the kernel's).
    void SetAdminTab(TZelAppClientKernelAdminTab *tab);
    void KeepHelpLast();

private:
    TZelRibbonBar *m_ribbon = nullptr;
    TZelAppClientKernelAdminTab *m_adminTab = nullptr;
    TZelRibbonHelpTab *m_helpTab = nullptr;
};

// The kernel's administration commands with their captions.
struct TZelKernelCommand
{
    const char *Name;
    const char *Caption;
};
const QList<TZelKernelCommand> &ZelKernelCommands();
