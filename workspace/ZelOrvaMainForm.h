#pragma once
// The product's main window: the kernel's main window shell hosting the document workspace, and
// the product's own commands.
#include "kernel/ZelAppMainForm.h"

#include <memory>

class TZelDoc;

// What the active workspace form shows.
class TZelOrvaActiveObject
{
public:
    TZelOrvaActiveObject() { Clear(); }
    void Clear();

    qint64 FileUK = 0;     // key of the open document file (revision); 0 when none
    int Kind = 0;          // 1 object, 2 document, 0 nothing
    TZelDoc *Doc = nullptr; // document control of the active tab; not owned
    QString TypeID;
    qint64 UK = 0;
};

// The workspace's unit-form base: a form that can describe its active object.
class TZelOrvaForm : public TZelAppUnitForm
{
    Q_OBJECT
public:
    using TZelAppUnitForm::TZelAppUnitForm;
    // Writes the empty values by default.
    virtual void DescribeActiveObject(TZelOrvaActiveObject &object);
    // The descriptor when it names a document control, else null.
    std::shared_ptr<TZelOrvaActiveObject> GetActiveObject();
};

// The document workspace; its tabs, commands and project manager come with their own modules.
class TZelProjectForm : public TZelOrvaForm
{
    Q_OBJECT
public:
    explicit TZelProjectForm(QWidget *owner = nullptr);
};

class TZelOrvaMainForm : public TZelAppClientMainForm
{
    Q_OBJECT
public:
    explicit TZelOrvaMainForm(QWidget *owner = nullptr);

    TZelProjectForm *ProjectForm() const { return m_projectForm; }
    // The descriptor the ribbon was last given (null when nothing is shown).
    const std::shared_ptr<TZelOrvaActiveObject> &ActiveObject() const { return m_activeObject; }

    void ActionExecute(QAction *sender) override;
    void ActiveObjectChanged() override;
    void RegisterActions() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RegisterProductActions();

    TZelProjectForm *m_projectForm = nullptr;
    std::shared_ptr<TZelOrvaActiveObject> m_activeObject;
};
