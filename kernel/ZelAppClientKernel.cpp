/*
 * Gives a client application its database connection, its login and its administration windows. At
 * the start BeforeStart opens the connection and applies the database updates, and AfterInit logs
 * in provided the error list is still empty. Failures to connect or log in become entries in that
 * list instead of leaving as exceptions. Connection settings come from the configuration and
 * passwords from the secrets file, whose name is derived from the settings file name. The kernel
 * owns the connection that the windows work on, so it frees the main form before it.
 */
#include "kernel/ZelAppClientKernel.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientActions.h"
#include "kernel/ZelAppClientEmployees.h"
#include "kernel/ZelAppClientRoles.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelAppsList.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelDbUpdates.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelPasswordForm.h"
#include "kernel/ZelSecrets.h"
#include "kernel/ZelSiteUpdates.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

namespace {

const QString kConnectionSection = QStringLiteral("Connection");
// The built-in login's refusal in the error list.
const QString kLoginFailed = QStringLiteral("Ошибка логина или пароля!");

} // namespace

TZelAppClientKernel *ClientKernel()
{
    // Gives null both when there is no kernel and when the running one is not a client kernel, so
    // callers have to test the result.
    return qobject_cast<TZelAppClientKernel *>(AppKernel());
}

TZelAppClientKernel::TZelAppClientKernel(QObject *owner)
    : TZelAppKernel(owner), m_connection(std::make_unique<TZelConnection>())
{
}

TZelAppClientKernel::~TZelAppClientKernel()
{
    // The main form goes while the connection still exists, so anything closing with it can still
    // reach the connection.
    FreeMainForm();
    FreeConnection();
    DatabaseFileName.clear();
}

// Leaves m_connection null, which UpdateTitle tests for. InitConnect, LoginBuiltIn and
// ChangePassword use it untested and must not be called after this.
void TZelAppClientKernel::FreeConnection()
{
    // Disconnecting deletes the employee's login row and frees every open statement.
    m_connection.reset();
}

QString TZelAppClientKernel::GetDatabasePath() const
{
    // Without a file name the path is empty rather than a bare folder. Otherwise only the file
    // name is upper-cased: "data.fdb" gives "Database/DATA.FDB" below the program folder, whose
    // path must end with a separator.
    if (DatabaseFileName.isEmpty())
        return {};
    return ProgramDir() + QStringLiteral("Database/") + DatabaseFileName.toUpper();
}

QString TZelAppClientKernel::GetSecretsFileName() const
{
    return TZelSecrets::FileNameFor(GetSettingsFileName());
}

void TZelAppClientKernel::StartPasswordPrecheck(TZelPasswordPrecheck &precheck, const QString &programDir,
                                                const QString &appName)
{
    // Starts the password check ahead of the login. The digest file is the one LoginBuiltIn writes
    // after an accepted login, so before the first success there is no digest and nothing is
    // started.
    if (programDir.isEmpty() || appName.isEmpty())
        return;
    try {
        const QString secretsFile = TZelSecrets::FileNameFor(SettingsFileNameOf(programDir, appName));
        const QString stored = TZelSecrets::ReadDigest(TZelSecrets::DigestFileNameFor(secretsFile));
        if (stored.isEmpty())
            return;
        TZelSecrets secrets(secretsFile);
        secrets.Load();
        precheck.Start(stored, secrets.LoginPassword());
    } catch (const std::exception &) {
        // The login reads the files again and reports what is wrong with them.
    }
}

bool TZelAppClientKernel::InitConnect()
{
    try {
        // The engine root of the installation; the lock folder is the machine's (see there).
        ZelFirebirdSetRoot(ProgramDir() + QStringLiteral("firebird"));
        // Everything from here to the character set must be in place before Open, which connects
        // with these values. An unreadable secrets file throws and is reported like a failed
        // connection.
        TZelSecrets secrets(GetSecretsFileName());
        secrets.Load();
        m_connection->SetDatabaseName(GetDatabasePath());
        m_connection->SetUserName(
            Config()->ReadString(kConnectionSection, QStringLiteral("UserName"), QStringLiteral("ZelUsr")));
        m_connection->SetPassword(secrets.DatabasePassword());
        m_connection->SetCharSet(QStringLiteral("UTF8"));
        m_connection->Open();
        return true;
    } catch (const std::exception &e) {
        // BeforeStart turns the false below into a stop of the start, so this entry is what tells
        // the reason.
        AddError(QStringLiteral("Kernel.InitConnect"), ZelExceptionMessage(e));
        return false;
    }
}

void TZelAppClientKernel::LoginBuiltIn()
{
    // A login that never asked for the begun check leaves no process of it for the session.
    const auto ended = qScopeGuard([this] {
        if (m_precheck)
            m_precheck->End();
    });
    try {
        TZelSecrets secrets(GetSecretsFileName());
        secrets.Load();
        m_connection->SetEMP_ID(Config()->ReadString(kConnectionSection, QStringLiteral("Login"), QStringLiteral("Admin")));
        m_connection->SetEMP_HSH(secrets.LoginPassword());
        // Receives the stored digest that the password matched; it stays empty if the check never
        // succeeds.
        QString accepted;
        m_connection->SetPasswordCheck([this, &accepted](const QString &stored, const QString &password) {
            // Uses the check begun earlier if there is one, otherwise computes the match here and
            // now.
            const bool matches = m_precheck ? m_precheck->Matches(stored, password) : ZelPasswordMatches(stored, password);
            if (matches)
                accepted = stored;
            return matches;
        });
        // The callback refers to the local variable accepted, so it must be removed before that
        // goes. Being declared later, this guard runs first, on an exception too.
        const auto unset = qScopeGuard([this] { m_connection->SetPasswordCheck(nullptr); });
        const QString failure = StartLogin(*m_connection);
        // An empty text means success. Only then is the digest remembered, so a login that was
        // refused or failed later does not replace the one kept for the next early check.
        if (!failure.isEmpty())
            AddError(QStringLiteral("Kernel.Login"), failure);
        else
            TZelSecrets::RememberDigest(TZelSecrets::DigestFileNameFor(GetSecretsFileName()), accepted);
    } catch (const std::exception &e) {
        AddError(QStringLiteral("Kernel.Login"), ZelExceptionMessage(e));
    }
}

QString TZelAppClientKernel::StartLogin(TZelConnection &connection)
{
    // After a TZelLoginError the result is never empty, because kLoginFailed stands in when the
    // connection has no text; LoginBuiltIn relies on that to tell failure from success. Other
    // exceptions pass through and are recorded there.
    try {
        connection.SetLogin(true);
        return {};
    } catch (const TZelLoginError &e) {
        // Both cases show the same message and differ in the title: the connection caption for a
        // refusal, the application's for a failure after the check.
        if (e.Refused())
            ZelShowError(nullptr, rsconnection, e.Message());
        else // the check passed, so the user must learn why the login still failed
            ZelShowError(nullptr, ZelAppCaption(), e.Message());
    }
    // A refused check is the wrong login or password; a failed recording names its cause.
    return connection.LoginError().isEmpty() ? kLoginFailed : connection.LoginError();
}

bool TZelAppClientKernel::ChangePassword(const QString &password, qint64 employeeKey)
{
    const bool changed = m_connection->ChangePassword(password, employeeKey);
    // Shown only after a successful change; a false result goes back to the caller without a
    // message.
    if (changed)
        ZelShowInfo(ZelApplicationMainForm(), GetCaption(), rsthepasswwbchange);
    return changed;
}

bool TZelAppClientKernel::ResetPassword(qint64 employeeKey)
{
    // A reset is a change to an empty password, so it shows the same confirmation.
    return ChangePassword(QString(), employeeKey);
}

void TZelAppClientKernel::ShowPasswordForm(qint64 employeeKey)
{
    // With a key of -1 no form is created.
    if (employeeKey == -1)
        return;
    // The form also has the main form as its parent. Deleting it here first takes it off the
    // parent's list, so it is freed once, also when SetEmployeeKey throws.
    std::unique_ptr<TZelAppClientEmployeePasswordForm> form(
        TZelRibbonForm::Create<TZelAppClientEmployeePasswordForm>(ZelApplicationMainForm()));
    form->SetEmployeeKey(employeeKey);
    form->ShowModal();
}

void TZelAppClientKernel::ShowAppsList()
{
    std::unique_ptr<TZelAppsListFrom> window(TZelRibbonForm::Create<TZelAppsListFrom>(ZelApplicationMainForm()));
    // ShowModal returns only after the window has closed, so preparing comes before it, as loading
    // and adding pages do in the methods below.
    window->Prepare();
    window->ShowModal();
}

void TZelAppClientKernel::ShowActionsForm()
{
    std::unique_ptr<TZelAppClientActionsCategoriesForm> window(
        TZelRibbonForm::Create<TZelAppClientActionsCategoriesForm>(ZelApplicationMainForm()));
    window->LoadCategories();
    window->ShowModal();
}

void TZelAppClientKernel::ShowEmployeesForm()
{
    std::unique_ptr<TZelAppClientEmployeesForm> window(
        TZelRibbonForm::Create<TZelAppClientEmployeesForm>(ZelApplicationMainForm()));
    AddEmployeePages(window.get());
    window->ShowModal();
}

void TZelAppClientKernel::ShowRolesForm()
{
    std::unique_ptr<TZelAppClientRolesForm> window(TZelRibbonForm::Create<TZelAppClientRolesForm>(ZelApplicationMainForm()));
    AddRolePages(window.get());
    // As the reload button would: nothing when the employee may not reload roles.
    window->RolesReload();
    window->ShowModal();
}

void TZelAppClientKernel::AddEmployeePages(TZelAppClientEmployeesForm *window)
{
    // AddPage keeps errors to itself and returns null, which is ignored here: if the page fails,
    // the employees window opens without it.
    window->AddPage<TZelAppClientEmployeeRolesForm>();
}

void TZelAppClientKernel::AddRolePages(TZelAppClientRolesForm *window)
{
    window->AddPage<TZelAppClientActionsRightsForm>();
}

void TZelAppClientKernel::DialogKeyPress(QObject *sender, int &key)
{
    // Acts only for a line edit inside a dialog; for other senders the key does nothing here.
    auto *edit = qobject_cast<QLineEdit *>(sender);
    if (!edit)
        return;
    auto *window = qobject_cast<QDialog *>(edit->window());
    if (!window)
        return;
    // Accepts Qt key codes as well as the character codes 13 and 27, so key presses and typed
    // characters are handled alike. The key is passed by reference but left unchanged.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == 13)
        window->done(QDialog::Accepted);
    else if (key == Qt::Key_Escape || key == 27)
        window->done(QDialog::Rejected);
}

TZelStartResult TZelAppClientKernel::ApplyDatabaseUpdates()
{
    // Expects an open connection; BeforeStart calls this only after InitConnect has succeeded. The
    // callbacks capture this, so the context must not outlive the kernel.
    TZelDbUpdateContext context;
    context.Connection = m_connection.get();
    context.AppID = AppID();
    context.ProgramDir = ProgramDir();
    context.ProgramFile = ProgramFile();
    context.PublicKeyOf = [this] { return UpdatePublicKey(); };
    // The same bound as the site download and the update utility take.
    context.MaxArchiveBytes =
        ZelMaxArchiveBytesOf(Config()->ReadInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), 0));
    context.SetStatus = [this](const QString &text) { SetStatus(text); };
    context.MayRestart = !ReplaceFailed();
    // The leading colons are needed: inside the class the plain name finds this method, which
    // takes no argument, and the call would not compile.
    return ::ApplyDatabaseUpdates(context);
}

QString TZelAppClientKernel::GetLastUpdateName()
{
    return ZelNewestDatabaseUpdateName(m_connection.get(), AppID());
}

void TZelAppClientKernel::GetUpdateProductCodes(QStringList &codes)
{
    TZelAppKernel::GetUpdateProductCodes(codes);
    ZelAddDatabaseProductCodes(m_connection.get(), codes);
}

void TZelAppClientKernel::BeforeStart(TZelStartResult &result)
{
    TZelAppKernel::BeforeStart(result);
    SetStatus(rsinitconnect);
    // Updates run only on an open connection; otherwise the start stops, with the cause already in
    // the error list.
    result = InitConnect() ? ApplyDatabaseUpdates() : zsrStop;
}

void TZelAppClientKernel::AfterInit(TZelStartResult &result)
{
    TZelAppKernel::AfterInit(result);
    // An error recorded so far cancels the login, so LoginBuiltIn is not tried on a start that has
    // already failed.
    if (GetErrorCount() != 0)
        return;
    SetStatus(rslogin);
    LoginBuiltIn();
}

void TZelAppClientKernel::UpdateTitle()
{
    TZelAppKernel::UpdateTitle();
    auto *mainForm = qobject_cast<TZelAppMainForm *>(ZelApplicationMainForm());
    // The title may be updated before the main form exists or after the connection is freed; the
    // labels are then left alone.
    if (!mainForm || !m_connection)
        return;
    // Both values go into one arg call, which replaces them in a single pass, so a "%1" or "%2"
    // inside a caption or login is not replaced again.
    mainForm->LoginLabel()->setText(QStringLiteral("%1: %2").arg(rslogin, m_connection->EMP_ID()));
    mainForm->UserLabel()->setText(QStringLiteral("%1: %2").arg(rsusername, m_connection->EMP_FULL()));
}

void TZelAppClientKernel::InitDirectories()
{
    // A failure becomes an error entry instead of ending the start here; recorded before
    // AfterInit, it keeps that from logging in.
    try {
        TZelAppKernel::InitDirectories();
    } catch (const std::exception &e) {
        AddError(QStringLiteral("Kernel.InitDirectories"), ZelExceptionMessage(e));
    }
}

QStringList TZelAppClientKernel::GetInfo() const
{
    QStringList lines = TZelAppKernel::GetInfo();
    // Appended below the base kernel's lines, set off by an empty line, a heading and a rule of 32
    // dashes.
    lines << QString() << QStringLiteral("Client kernel") << QString(32, QLatin1Char('-'))
          << QStringLiteral("Databasename=") + DatabaseFileName;
    return lines;
}
