/*
 * Joins the document workspace, its command set and the ribbon in one window, and keeps the ribbon
 * matched to the active form. A change of active form passes through ActiveObjectChanged, which
 * stores the form's descriptor and gives it to the ribbon. A triggered action arrives in
 * ActionExecute and is told apart by its object name. The constructor builds the workspace form
 * before the commands that work on it.
 */
#include "workspace/ZelOrvaMainForm.h"

#include "document/ZelDocIntf.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/commands/ZelWorkspaceCommands.h"
#include "workspace/ribbon/ZelOrvaToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QShowEvent>

TZelOrvaMainForm::TZelOrvaMainForm(QWidget *owner) : TZelAppClientMainForm(owner)
{
    // Called directly because a virtual call made during the base constructor cannot reach this
    // class's RegisterActions.
    RegisterProductActions();
    m_projectForm = CreateUnitForm<TZelProjectForm>();
    m_commands = new TZelWorkspaceCommands(m_projectForm);
    m_ribbon = new TZelOrvaToolBar(this);
    // Closing frees the workspace and its documents: while a plug-in call runs (it may process
    // events, waiting for a lock) the window closes only once the call has returned.
    OnCloseQuery = [this] {
        // A close is already waiting, so a repeated attempt is refused without queuing a second
        // callback.
        if (m_closeDeferred)
            return false;
        m_closeDeferred = ZelDocAfterLends(nullptr, this, [this] {
            // Cleared before close(), which asks OnCloseQuery again; left set, it would refuse
            // every later close.
            m_closeDeferred = false;
            close();
        });
        return !m_closeDeferred;
    };
    // Earlier notifications found no ribbon to update, so the current state is passed on now.
    ActiveObjectChanged();
}

void TZelOrvaMainForm::RegisterActions()
{
    TZelAppClientMainForm::RegisterActions();
    RegisterProductActions();
}

void TZelOrvaMainForm::RegisterProductActions()
{
    // Only where the employee's rights list them; registering again keeps the row's action.
    const std::pair<const char *, const QString *> commands[] = {
        {"ActOrvaDocCategory", &rsdoccategories}, {"ActOrvaDocTypes", &rsdoctypes},
        {"ActOrvaDocTypesBlanks", &rsdoctypesblanks}, {"ActOrvaBlanks", &rsblanks},
        {"ActOrvaBlanksReload", &rsreload},       {"ActOrvaBlanksAdd", &rsadd},
        {"ActOrvaBlanksDelete", &rsdelete},       {"ActOrvaBlanksReplace", &rsreplace},
        {"ActOrvaBlanksSave", &rssave},
    };
    for (const auto &[name, caption] : commands)
        if (FindRegisteredAction(QLatin1String(name)))
            AddAction(QLatin1String(name), *caption, QString(), QString());
}

// A null sender gives an empty name, which matches no branch. The base handler runs last in every
// case, even for names handled here.
void TZelOrvaMainForm::ActionExecute(QAction *sender)
{
    const QString name = sender ? sender->objectName() : QString();
    if (name == QLatin1String("ActOrvaDocCategory") || name == QLatin1String("ActOrvaDocTypes") ||
        name == QLatin1String("ActOrvaDocTypesBlanks"))
        ZelUi().MessageBox(this, TZelAppKernel::GetCaption(), name, QMessageBox::NoIcon, QMessageBox::Ok,
                           QMessageBox::Ok);
    else if (m_ribbon && m_commands && name == QLatin1String("ActDocumentFontName"))
        // The workspace reads the chosen name from the box.
        m_commands->Execute(m_ribbon->DocumentTab()->FontNameBox());
    else if (m_ribbon && m_commands && name == QLatin1String("ActDocumentFontSize"))
        m_commands->Execute(m_ribbon->DocumentTab()->FontSizeBox());
    else if (name == QLatin1String("ActOrvaBlanks")) {
        if (TZelORVAKernel *kernel = OrvaKernel())
            kernel->ShowBlanksForm();
    }
    TZelAppClientMainForm::ActionExecute(sender);
}

void TZelOrvaMainForm::ActiveObjectChanged()
{
    TZelAppClientMainForm::ActiveObjectChanged();
    auto *form = qobject_cast<TZelOrvaForm *>(ActiveUnitForm());
    // The member shares ownership of the descriptor because the ribbon receives only a raw
    // pointer. A form of another type, or none, clears both.
    m_activeObject = form ? form->GetActiveObject() : nullptr;
    if (m_ribbon)
        m_ribbon->SetActiveObject(m_activeObject.get());
}

void TZelOrvaMainForm::showEvent(QShowEvent *event)
{
    TZelAppClientMainForm::showEvent(event);
    TZelAppKernel *kernel = AppKernel();
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // and do not open the log again.
    if (kernel && !event->spontaneous() && kernel->Params.IndexOf(QStringLiteral("-dbg")) >= 0)
        kernel->LogForm()->show();
}
