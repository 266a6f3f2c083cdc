#pragma once
// The blanks administration window: lists the stored blanks, saves a blank's file, adds a
// blank from a file (or updates the stored one of that id), replaces the file of the selected
// blank and deletes a blank. The server derives everything but the file itself.
#include "foundation/ZelRibbon.h"

#include <QDateTime>
#include <QString>

class QToolButton;
class TZelBaseNode;
class TZelCustomTreeList;
class TZelRibbonPanelToolBar;

struct TZelOrvaBlankRec
{
    QString BnkId;
    QString BnkName;
    QString FileText; // empty with a file, "Null" without one
    int Version = 0;
    QDateTime Updated;
    QString Hash;
};

class TZelOrvaBlanksForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelOrvaBlanksForm(QWidget *owner = nullptr);
    // Saves the bounds and the column widths.
    ~TZelOrvaBlanksForm() override;

    TZelCustomTreeList *Blank() const { return m_list; }
    QToolButton *ReloadButton() const { return m_reload; }
    QToolButton *SaveButton() const { return m_save; }
    QToolButton *AddButton() const { return m_add; }
    QToolButton *ReplaceButton() const { return m_replace; }
    QToolButton *DeleteButton() const { return m_delete; }

    // Raise what fails.
    void ReloadBlanks();
    void SaveBlankFile();
    // Show what fails; nothing of a failed action is stored.
    void AddBlank();
    void ReplaceBlank();
    void DeleteBlank();

    // The first row of that id, letter case ignored; null when none.
    TZelBaseNode *FindBlankNode(const QString &blankId) const;
    static TZelOrvaBlankRec *Rec(const TZelBaseNode *node);
    // The cell text of a row by column tag.
    static QString CellText(const TZelOrvaBlankRec &rec, int tag);

private:
    void runGuarded(const std::function<void()> &work);

    TZelRibbonPanelToolBar *m_toolBar;
    QToolButton *m_reload;
    QToolButton *m_save;
    QToolButton *m_add;
    QToolButton *m_replace;
    QToolButton *m_delete;
    TZelCustomTreeList *m_list;
};

// The kernel's "ActOrvaBlanks": the window, owned by the main window, shown modally and freed.
void ZelOrvaShowBlanksForm();
