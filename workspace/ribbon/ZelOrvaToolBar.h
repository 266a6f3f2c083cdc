#pragma once
// The main window's ribbon tabs: the document ("Файл"), edit ("Правка") and add-ins
// ("Расширения") tabs, the product's administration tab, and the kernel's Help tab last. The tabs
// that follow the workspace get the active-object descriptor after every change there.
#include "data/ZelItemRef.h"
#include "foundation/ZelRibbonBar.h"
#include "kernel/ZelAppsList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QToolButton>
#include <memory>

class QComboBox;
class QMenu;
class TZelAppClientMainForm;
class TZelDoc;
class TZelFlowButton;
class TZelOrvaActiveObject;

class TZelBaseErpTab : public TZelRibbonTab
{
    Q_OBJECT
public:
    using TZelRibbonTab::TZelRibbonTab;
    // Null when no document is shown.
    virtual void UpdateActiveObject(const TZelOrvaActiveObject *object) = 0;
};

class TZelDocumentTab : public TZelBaseErpTab
{
    Q_OBJECT
public:
    explicit TZelDocumentTab(QWidget *parent = nullptr);
    void UpdateActiveObject(const TZelOrvaActiveObject *object) override;

    QComboBox *FontNameBox() const { return m_fontName; }
    QComboBox *FontSizeBox() const { return m_fontSize; }
    // By action name: the bold, italic, underline, strike-out, alignment and layout toggles.
    TZelFlowButton *Toggle(const QString &actionName) const;

private:
    void fontBoxChanged(QComboBox *box, const QString &actionName);

    QComboBox *m_fontName = nullptr;
    QComboBox *m_fontSize = nullptr;
    QList<TZelFlowButton *> m_toggles;
};

class TZelEditTab : public TZelBaseErpTab
{
    Q_OBJECT
public:
    explicit TZelEditTab(QWidget *parent = nullptr);
    void UpdateActiveObject(const TZelOrvaActiveObject *) override {}
    void StyleChanged() override;
    // None: nothing; one: runs it; more: pops the menu up at the mouse.
    void ShowExportMenu();
    void ShowImportMenu();

    QMenu *ExportMenu() const { return m_exportMenu; }
    QMenu *ImportMenu() const { return m_importMenu; }

private:
    void showMenu(QMenu *menu);

    QMenu *m_exportMenu = nullptr;
    QMenu *m_importMenu = nullptr;
    QList<QToolButton *> m_captioned;
};

// One plug-in command's button; the active object is recorded as it was when the tab was built.
// A plug-in's command button with the item it was made for.
class TZelOrvaPluginButton : public QToolButton, public TZelItemRef
{
    Q_OBJECT
public:
    explicit TZelOrvaPluginButton(QWidget *parent = nullptr) : QToolButton(parent) {}

    int ItemIndex = -1;
    int LibIndex = -1;
    TZelDoc *Doc = nullptr;
};

class TZelAddInsTab : public TZelBaseErpTab
{
    Q_OBJECT
public:
    explicit TZelAddInsTab(QWidget *parent = nullptr);
    void UpdateActiveObject(const TZelOrvaActiveObject *object) override;
    void PluginButtonClick(TZelOrvaPluginButton *button);
    QList<TZelRibbonGroup *> Groups() const;

private:
    TZelRibbonGroup *groupFor(const QString &caption);
};

class TZelAdminTab : public TZelAppClientKernelAdminTab
{
    Q_OBJECT
public:
    using TZelAppClientKernelAdminTab::TZelAppClientKernelAdminTab;
    void BuildGroups() override;
    TZelRibbonGroup *SchemeGroup() const { return m_scheme; }

private:
    TZelRibbonGroup *m_scheme = nullptr;
};

// Puts the product's tabs on the main window's ribbon bar (the kernel's shell owns the bar and
// its Help tab) and hands them the active object.
class TZelOrvaToolBar : public QObject
{
    Q_OBJECT
public:
    explicit TZelOrvaToolBar(TZelAppClientMainForm *form);

    void SetActiveObject(const TZelOrvaActiveObject *object);

    TZelDocumentTab *DocumentTab() const { return m_document; }
    TZelEditTab *EditTab() const { return m_edit; }
    TZelAddInsTab *AddInsTab() const { return m_addIns; }
    TZelAdminTab *AdminTab() const { return m_admin; }
    TZelRibbonBar *Bar() const { return m_bar; }

private:
    TZelRibbonBar *m_bar = nullptr;
    TZelDocumentTab *m_document = nullptr;
    TZelEditTab *m_edit = nullptr;
    TZelAddInsTab *m_addIns = nullptr;
    TZelAdminTab *m_admin = nullptr;
};

// Upper-cases ASCII letters only: group captions differing in Cyrillic case stay apart.
QString ZelAsciiUpper(const QString &text);
