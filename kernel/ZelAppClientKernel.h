#pragma once
// The kernel with the database connection, the built-in login, the rights and the
// administration windows.
#include "kernel/ZelAppKernel.h"

class TZelConnection;
class TZelPasswordPrecheck;
class TZelAppClientEmployeesForm;
class TZelAppClientRolesForm;

class TZelAppClientKernel : public TZelAppKernel
{
    Q_OBJECT
public:
    explicit TZelAppClientKernel(QObject *owner = nullptr);
    ~TZelAppClientKernel() override;

    TZelConnection *Connection() const { return m_connection.get(); }
    QString DatabaseFileName;
    // The program folder + "Database/" + the upper-cased DatabaseFileName; empty without a name.
    QString GetDatabasePath() const;
    // Where the login and database passwords are kept, beside the settings file.
    QString GetSecretsFileName() const;
    // Before the application object: begins the check of the configured password against
    // the form remembered beside the secrets file (TZelSecrets::ReadDigest). Nothing happens
    // without the files.
    static void StartPasswordPrecheck(TZelPasswordPrecheck &precheck, const QString &programDir,
                                      const QString &appName);
    // The login takes the precheck's result where it applies; not owned, outlives the kernel.
    void SetPasswordPrecheck(TZelPasswordPrecheck *precheck) { m_precheck = precheck; }

    // Opens the connection with the configured account; a failure goes to the error list
    // as "Kernel.InitConnect" and gives False.
    virtual bool InitConnect();
    // Logs the configured account in; a refusal goes to the error list as "Kernel.Login".
    void LoginBuiltIn();
    // Starts the connection's login and shows why it did not happen; gives that reason for
    // the error list, empty after a login. A failure of the login check itself raises.
    static QString StartLogin(TZelConnection &connection);
    bool ChangePassword(const QString &password, qint64 employeeKey);
    bool ResetPassword(qint64 employeeKey);
    virtual void ShowPasswordForm(qint64 employeeKey);
    // The administration windows, modal over the main window, freed when closed.
    virtual void ShowAppsList();
    virtual void ShowActionsForm();
    virtual void ShowEmployeesForm();
    virtual void ShowRolesForm();
    // The pages the kernel adds: the employee's roles, the role's rights.
    virtual void AddEmployeePages(TZelAppClientEmployeesForm *window);
    virtual void AddRolePages(TZelAppClientRolesForm *window);
    // The key handler of dialog edits: Enter closes the edit's window with OK, Esc with Cancel.
    void DialogKeyPress(QObject *sender, int &key);

    // Database-stored updates, the last step before the connection is used.
    virtual TZelStartResult ApplyDatabaseUpdates();

    QString GetLastUpdateName() override;
    bool CanInstallUpdates() override { return false; }
    void GetUpdateProductCodes(QStringList &codes) override;
    void AddUpdateName(const QString &) override {}
    void BeforeStart(TZelStartResult &result) override;
    void AfterInit(TZelStartResult &result) override;
    void UpdateTitle() override;
    void InitDirectories() override;
    QStringList GetInfo() const override;

protected:
    // Logout and disconnect; the main window goes first.
    void FreeConnection();

private:
    std::unique_ptr<TZelConnection> m_connection;
    TZelPasswordPrecheck *m_precheck = nullptr;
};

// The one kernel as a client kernel; null when there is none.
TZelAppClientKernel *ClientKernel();
