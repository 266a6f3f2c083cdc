#pragma once
// The commands and their categories: the categories window with the commands of the focused
// category, the category card and the command card (also used by the role rights page).
#include "kernel/ZelAppClientForms.h"

class QComboBox;
class QPushButton;
class TZelButtonPanel;
class TZelQuery;

struct TZelActionItem
{
    QString ACT_ID;
    QString CATEGORY_ID;
    QString HINT;
    bool CTRL_RIGHT = false;
    QString SHORTCUT;
    QString APP_ID;
    bool Granted = false; // the role's right, on the rights page
};

// The columns of every command list and the text of their cells ("Да"/"Нет" for the flag).
void ZelSetActionColumns(TZelCustomTreeList *tree);
QString ZelActionCellText(const TZelActionItem &item, int tag);
void ZelReadAction(TZelQuery &query, TZelActionItem &item);
// A command's name is the name of its action: a Latin letter or "_" first, then Latin letters,
// digits and "_", at most 32 characters.
bool ZelIsValidActionName(const QString &name);

struct TZelCategoryItem
{
    QString CATEGORY_ID;
};

class TZelAppClientActionsCategoriesForm : public TZelAppClientListForm
{
    Q_OBJECT
public:
    explicit TZelAppClientActionsCategoriesForm(QWidget *owner = nullptr);

    virtual void ActionAdd();
    virtual void ActionDelete();
    virtual void ActionEdit();
    virtual void CategoryAdd();
    virtual void CategoryDelete();
    virtual void CategoryEdit();
    // Reads the categories and focuses the first one.
    virtual void CategoriesReload();

    // Reads the categories with nothing focused (how the window opens).
    void LoadCategories();
    TZelTreeList *ActionsTree() const { return m_actions; }
    TZelRibbonPanelToolBar *ActionsToolBar() const { return m_actionsBar; }
    QString FocusedCategory() const;
    // Names compared in upper case; true when found and focused.
    bool FocusCategory(const QString &name);
    bool FocusAction(const QString &name);

private:
    void loadActions();
    // The command's category (read by its name), then the command in it.
    void focusActionAnywhere(const QString &name);

    TZelTreeList *m_actions = nullptr;
    TZelRibbonPanelToolBar *m_actionsBar = nullptr;
};

class TZelAppClientActionsCategoryForm : public TZelAppClientCardForm
{
    Q_OBJECT
public:
    explicit TZelAppClientActionsCategoryForm(QWidget *owner = nullptr);
    // Errors show the error box and give false.
    bool Load(const QString &name);
    void OkClick() override;

    QLineEdit *Edit() const { return m_edit; }
    QString LoadedCategoryId() const { return m_loadedCategoryId; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }

private:
    QLineEdit *m_edit;
    TZelButtonPanel *m_buttons;
    QString m_loadedCategoryId;
};

class TZelAppClientActionForm : public TZelAppClientCardForm
{
    Q_OBJECT
public:
    explicit TZelAppClientActionForm(QWidget *owner = nullptr);

    // Reads and locks the command for the card's life; false when there is none.
    bool Load(const QString &name);
    virtual void ShortcutClick();
    void OkClick() override;
    // Selects the entry with the text, adding it when it is not offered; the first when empty.
    void SelectShortcut(const QString &text);

    QString LoadedActId() const { return m_loadedActId; }
    bool Editing() const { return m_editing; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *HintEdit() const { return m_hint; }
    QComboBox *ShortcutList() const { return m_shortcut; }
    QPushButton *ShortcutButton() const { return m_dots; }
    QComboBox *AppList() const { return m_app; }
    QComboBox *CategoryList() const { return m_category; }
    QComboBox *CtrlRightList() const { return m_ctrlRight; }
    TZelButtonPanel *ButtonPanel() const { return m_buttons; }

private:
    QLineEdit *m_name;
    QLineEdit *m_hint;
    QComboBox *m_shortcut;
    QPushButton *m_dots;
    QComboBox *m_app;
    QComboBox *m_category;
    QComboBox *m_ctrlRight;
    TZelButtonPanel *m_buttons;
    QString m_loadedActId;
    bool m_editing = false;
};
