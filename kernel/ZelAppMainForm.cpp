/*
 * Hosts page-like forms in one client area above a status bar and routes commands, file drops and
 * closing to them. A form joins through AddUnitForm, called by its own constructor or by
 * CreateUnitForm, and leaves when its destructor calls RemoveUnitForm; that pair keeps m_unitForms
 * and the form's m_host in step. Closing asks OnCloseQuery, then the forms, then saves settings,
 * and a refusal stops it there. The client window registers the employee's commands first and
 * builds the ribbon on them, opens the administration windows itself and passes other commands
 * down to the visible form.
 */
#include "kernel/ZelAppMainForm.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelAppsList.h"
#include "kernel/ZelRibbonCustomTabs.h"
#include "kernel/ZelConnect.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

TZelAppUnitForm::TZelAppUnitForm(QWidget *owner) : TZelRibbonForm(owner)
{
    // An owner of another kind leaves the form unhosted, with m_host null. Hosting happens before
    // any derived constructor body has run, so a virtual call made on the form from AddUnitForm
    // reaches the base version.
    if (auto *host = qobject_cast<TZelAppMainForm *>(owner))
        host->AddUnitForm(this);
}

TZelAppUnitForm::~TZelAppUnitForm()
{
    // m_host is a QPointer, so it reads null once the shell is gone, and a form that outlives its
    // shell makes no call into it.
    if (m_host)
        m_host->RemoveUnitForm(this);
}

bool TZelAppUnitForm::ExecuteAction(QAction *)
{
    return false;
}

void TZelAppUnitForm::DoNotify(int code)
{
    // Calling an empty std::function throws, so a form without a handler has to stay silent here.
    if (OnNotify)
        OnNotify(code);
}

void TZelAppUnitForm::DropFiles(QObject *, const QStringList &)
{
}

TZelAppMainForm::TZelAppMainForm(QWidget *owner) : TZelRibbonMainForm(owner)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window);
    setGeometry(0, 0, 800, 600);
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_hostPanel = new QWidget(this);
    auto *hostLayout = new QGridLayout(m_hostPanel);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the client area the spare height, while the status panel added below keeps
    // its own.
    layout->addWidget(m_hostPanel, 1);

    auto *statusPanel = new QFrame(this);
    statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel->setMinimumHeight(25);
    auto *statusLayout = new QHBoxLayout(statusPanel);
    statusLayout->setContentsMargins(15, 3, 3, 3);
    statusLayout->setSpacing(3);
    m_loginLabel = new QLabel(statusPanel);
    m_userLabel = new QLabel(statusPanel);
    auto *bevel = new QFrame(statusPanel);
    bevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    statusLayout->addWidget(m_loginLabel);
    statusLayout->addWidget(bevel);
    statusLayout->addWidget(m_userLabel, 1);
    layout->addWidget(statusPanel);

    // Comes last so that stored settings can replace the default geometry set above. Without a
    // kernel the defaults stay.
    if (TZelAppKernel *kernel = AppKernel())
        kernel->Config()->ReadForm(this);
}

TZelAppMainForm::~TZelAppMainForm()
{
    // The unit forms go while the shell is whole; they tell it when they go.
    while (!m_unitForms.isEmpty())
        delete m_unitForms.last();
}

void TZelAppMainForm::AddUnitForm(TZelAppUnitForm *form)
{
    // A form made by CreateUnitForm arrives twice, first from its own constructor and then from
    // the template, and the second call must change nothing.
    if (!form || m_unitForms.contains(form))
        return;
    m_unitForms.append(form);
    form->m_host = this;
    // Qt::Widget turns the form from a window into a child of the panel. setParent also hides the
    // widget, which is why show follows.
    form->setParent(m_hostPanel, Qt::Widget);
    // Hosted forms share one grid cell and lie on top of each other, so visibility decides which
    // one is seen.
    static_cast<QGridLayout *>(m_hostPanel->layout())->addWidget(form, 0, 0);
    // DoNotify on the form ends up here. The code is dropped, and a handler set earlier is
    // replaced.
    form->OnNotify = [this](int) { ActiveObjectChanged(); };
    form->show();
    form->raise();
}

void TZelAppMainForm::RemoveUnitForm(TZelAppUnitForm *form)
{
    // The form is neither deleted nor taken out of the panel; this just ends the link, and leaves
    // m_host alone when the form was not in the list.
    if (m_unitForms.removeAll(form) > 0)
        form->m_host = nullptr;
}

TZelAppUnitForm *TZelAppMainForm::ActiveUnitForm() const
{
    // isVisibleTo disregards whether the shell itself is shown, so a form is still found while the
    // main window is hidden.
    for (TZelAppUnitForm *form : m_unitForms)
        if (form->isVisibleTo(const_cast<TZelAppMainForm *>(this)))
            return form;
    return nullptr;
}

void TZelAppMainForm::ShowOnly(TZelAppUnitForm *form)
{
    for (TZelAppUnitForm *hosted : m_unitForms)
        hosted->setVisible(hosted == form);
}

bool TZelAppMainForm::CloseUnitForm(TZelAppUnitForm *&form)
{
    // A form that is null, not hosted here or hidden is left alone, and the call still returns
    // true.
    if (form && m_unitForms.contains(form) && form->isVisibleTo(this)) {
        if (!form->CloseQuery())
            return false;
        // The form's destructor takes it out of m_unitForms, so the list read below no longer
        // holds it. The caller's own pointer is cleared through the reference.
        delete form;
        form = nullptr;
    }
    ShowOnly(m_unitForms.isEmpty() ? nullptr : m_unitForms.first());
    return true;
}

bool TZelAppMainForm::CloseAllUnitForms()
{
    // Counts down because a deletion shortens the list, and the lower indexes stay valid.
    for (int i = int(m_unitForms.size()) - 1; i >= 0; --i) {
        // A form's closing may take others with it. If closing index 2 of three forms leaves one,
        // index 1 no longer exists and is skipped, and the loop goes on to 0.
        if (i >= m_unitForms.size())
            continue;
        TZelAppUnitForm *form = m_unitForms[i];
        if (!CloseUnitForm(form)) {
            // A form that refused was not deleted, so the pointer still holds; it is brought
            // forward to show the user what keeps the window open.
            form->show();
            form->raise();
            return false;
        }
    }
    return true;
}

bool TZelAppMainForm::CloseQuery()
{
    if (OnCloseQuery && !OnCloseQuery())
        return false;
    if (!CloseAllUnitForms())
        return false;
    // Reached when nobody refused, so a cancelled close writes no settings.
    if (TZelAppKernel *kernel = AppKernel()) {
        TZelConfigFile *config = kernel->Config();
        config->WriteForm(this);
        const TZelRibbonStyleManager &styles = ZelRibbonStyleManager();
        config->WriteInteger(QStringLiteral("Styles"), QStringLiteral("DefaultHelpWidth"), styles.HelpFormDefaultWidth());
        config->WriteInteger(QStringLiteral("Styles"), QStringLiteral("DefaultHelpHeight"), styles.HelpFormDefaultHeight());
    }
    return true;
}

void TZelAppMainForm::closeEvent(QCloseEvent *event)
{
    // No exception may leave an event handler: a failing close query keeps the window.
    bool agreed = false;
    try {
        agreed = CloseQuery();
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    }
    // Qt delivers a close event already accepted, so a refusal has to be set explicitly.
    if (agreed)
        event->accept();
    else
        event->ignore();
}

void TZelAppMainForm::reject()
{
    // Escape does not close the main window.
}

void TZelAppMainForm::ActionExecute(QAction *sender)
{
    // The form's answer is not used, and with no visible form the command does nothing.
    if (TZelAppUnitForm *form = ActiveUnitForm())
        form->ExecuteAction(sender);
}

void TZelAppMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Looks just for the presence of URLs; whether they are local files is sorted out at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TZelAppMainForm::dropEvent(QDropEvent *event)
{
    TZelAppUnitForm *form = ActiveUnitForm();
    if (!form)
        return;
    // Web links are left out: one local file and one link give a list of one. A drop of links
    // alone still reaches DropFiles, with an empty list.
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    try {
        form->DropFiles(this, files);
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    }
}

const QList<TZelKernelCommand> &ZelKernelCommands()
{
    // Built on the first call and shared by reference afterwards. Captions are UTF-8 bytes, so
    // they must be read with fromUtf8.
    static const QList<TZelKernelCommand> commands = {
        {"ActAppsList", "Список программ"},
        {"ActActions", "Действия"},
        {"ActAcceptAll", "Разрешить все"},
        {"ActAcceptCurrent", "Разрешить текущий"},
        {"ActAcceptHorizontal", "Разрешить все для строки"},
        {"ActAcceptVertical", "Разрешить все для столбца"},
        {"ActAcceptWithChild", "Разрешить включая подчиненные"},
        {"ActInvertRights", "Инвертировать права"},
        {"ActActionAdd", "Добавить"},
        {"ActActionDelete", "Удалить"},
        {"ActActionEdit", "Редактировать"},
        {"ActProhibitAll", "Запретить все"},
        {"ActProhibitCurrent", "Запретить текущий"},
        {"ActProhibitHorizontal", "Запретить все для строки"},
        {"ActProhibitVertical", "Запретить все для столбца"},
        {"ActRoles", "Роли"},
        {"ActRolesAdd", "Добавить"},
        {"ActRolesDelete", "Удалить"},
        {"ActRolesEdit", "Редактировать"},
        {"ActRolesFind", "Найти"},
        {"ActRolesFindNext", "Найти далее"},
        {"ActRolesReload", "Обновить"},
        {"ActEmployees", "Сотрудники"},
        {"ActEmployeesAdd", "Добавить"},
        {"ActEmployeesDelete", "Удалить"},
        {"ActEmployeesEdit", "Редактировать"},
        {"ActEmployeesFind", "Найти"},
        {"ActEmployeesFindNext", "Найти далее"},
        {"ActEmployeesReload", "Обновить"},
        {"ActEmployeesResetPassw", "Сбросить пароль"},
        {"ActEmployeesSetPassw", "Установить пароль"},
    };
    return commands;
}

TZelAppClientMainForm::TZelAppClientMainForm(QWidget *owner) : TZelAppMainForm(owner)
{
    // Not the virtual: derived windows register their own commands after their base is built.
    TZelAppClientMainForm::RegisterActions();
    // The ribbon on top of the shell; its buttons link to the actions registered above.
    auto *host = new QWidget(this);
    host->setFixedHeight(TZelRibbonStyleManager::BarHeight);
    // Index 0 puts the ribbon above the client area. The cast relies on the base constructor
    // having installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, host);
    m_ribbon = new TZelRibbonBar(host);
    m_adminTab = TZelAppClientKernelAdminTab::Create<TZelAppClientKernelAdminTab>(m_ribbon);
    m_helpTab = new TZelRibbonHelpTab(m_ribbon);
    m_adminTab->show();
}

void TZelAppClientMainForm::SetAdminTab(TZelAppClientKernelAdminTab *tab)
{
    // Handing in the current tab again must stop here, or the delete below would destroy it and
    // leave m_adminTab dangling.
    if (tab == m_adminTab)
        return;
    // Read before the delete, so that the new tab takes the old one's place. A null tab is allowed
    // and leaves the bar without an administration tab.
    const int index = m_adminTab ? m_adminTab->TabIndex() : 0;
    delete m_adminTab;
    m_adminTab = tab;
    if (tab) {
        tab->setParent(m_ribbon);
        tab->SetTabIndex(index);
    }
    KeepHelpLast();
}

void TZelAppClientMainForm::KeepHelpLast()
{
    // Positions count from 0, so with three tabs Help goes to 2.
    if (m_helpTab && m_ribbon)
        m_helpTab->SetTabIndex(int(m_ribbon->Tabs().size()) - 1);
}

void TZelAppClientMainForm::RegisterActions()
{
    TZelAppClientKernel *kernel = ClientKernel();
    if (!kernel)
        return;
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        q.SetSQL(ZelKernelSql::ActionsRights());
        // Both names must match the parameters that ActionsRights puts into its text.
        q.ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(kernel->Connection()->EMP_UK());
        q.ParamByName(QStringLiteral("APP_ID")).SetAsString(kernel->AppID());
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const QString name = q.FieldByName(QStringLiteral("ACT_ID")).AsString();
            // The try covers a single row, so the loop still moves on after a bad one. Errors from
            // opening the query or stepping through it are not caught here.
            try {
                AddAction(name, q.FieldByName(QStringLiteral("HINT")).AsString(),
                          q.FieldByName(QStringLiteral("CATEGORY_ID")).AsString(),
                          q.FieldByName(QStringLiteral("SHORTCUT")).AsString());
            } catch (const TZelException &e) {
                // One bad command name must not cost everyone granted it the main window.
                const QString line = QStringLiteral("Command skipped: %1").arg(e.Message());
                // The text is passed as an argument, so a percent sign in it is not taken for a
                // format.
                qWarning("%s", qUtf8Printable(line));
                if (kernel->LogForm())
                    kernel->LogForm()->AddLines({line});
            }
        }
        op.Commit();
    }
    // The kernel's own commands exist only where a rights row already registered them, and
    // registering them again keeps the row's caption, category and shortcut.
    for (const TZelKernelCommand &command : ZelKernelCommands()) {
        const QString name = QString::fromLatin1(command.Name);
        if (FindRegisteredAction(name))
            AddAction(name, QString::fromUtf8(command.Caption), QString(), QString());
    }
}

void TZelAppClientMainForm::ActionExecute(QAction *sender)
{
    TZelAppClientKernel *kernel = ClientKernel();
    // Commands are told apart by the action's object name. A null sender gives an empty name,
    // which matches no branch and goes to the base, as do commands such as ActRolesAdd that the
    // visible form has to handle.
    const QString name = sender ? sender->objectName() : QString();
    if (kernel && name == QLatin1String("ActAppsList"))
        kernel->ShowAppsList();
    else if (kernel && name == QLatin1String("ActActions"))
        kernel->ShowActionsForm();
    else if (kernel && name == QLatin1String("ActRoles"))
        kernel->ShowRolesForm();
    else if (kernel && name == QLatin1String("ActEmployees"))
        kernel->ShowEmployeesForm();
    else
        TZelAppMainForm::ActionExecute(sender);
}
