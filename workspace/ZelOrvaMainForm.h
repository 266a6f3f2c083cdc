#pragma once
// The product's main window: the kernel's main window shell hosting the document workspace, and
// the product's own commands.
#include "workspace/tabs/ZelProjectForm.h"

#include <memory>

class TZelOrvaToolBar;
class TZelWorkspaceCommands;

class TZelOrvaMainForm : public TZelAppClientMainForm
{
    Q_OBJECT
public:
    explicit TZelOrvaMainForm(QWidget *owner = nullptr);

    TZelProjectForm *ProjectForm() const { return m_projectForm; }
    // The descriptor the ribbon was last given (null when nothing is shown).
    const std::shared_ptr<TZelOrvaActiveObject> &ActiveObject() const { return m_activeObject; }
    TZelOrvaToolBar *Ribbon() const { return m_ribbon; }
    TZelWorkspaceCommands *Commands() const { return m_commands; }

    void ActionExecute(QAction *sender) override;
    void ActiveObjectChanged() override;
    void RegisterActions() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RegisterProductActions();

    TZelProjectForm *m_projectForm = nullptr;
    std::shared_ptr<TZelOrvaActiveObject> m_activeObject;
    TZelOrvaToolBar *m_ribbon = nullptr;
    TZelWorkspaceCommands *m_commands = nullptr;
    bool m_closeDeferred = false; // a close waits for a plug-in call to return
};
