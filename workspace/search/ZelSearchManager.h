#pragma once
// The control of the search window: the projects part of the project manager alone (type
// buttons, parameter filter, a paged list of root rows) with no other tabs, no event monitor
// and no command that changes data. A pick goes to OnChoose; the caller decides whether it is
// acceptable. Layout and filter are kept in the settings section "SearchForm".
#include "workspace/search/ZelSearchForm.h"

#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QGroupBox;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TZelConnection;
class TZelFilterTreeList;
class TZelFlowButton;
class TZelFlowPanel;
class TZelProjectNode;

class TZelSearchManager : public QWidget
{
    Q_OBJECT
public:
    // A null connection means the kernel's. Nothing is built until SetKinds.
    explicit TZelSearchManager(QWidget *owner = nullptr, TZelConnection *connection = nullptr);
    ~TZelSearchManager() override;

    // kinds: bit n stands for kind n (2 objects, 4 documents, 6 both). False, with nothing
    // changed, without a settings object, without a connected database or without a type of
    // those kinds the employee may view; else rebuilds the controls for them. A failing load
    // of the filter fields or of the saved filter propagates.
    bool SetKinds(int kinds);
    void BuildControls();
    // Saves the layout first; does nothing while nothing is built.
    void DestroyControls();
    virtual void SaveLayout();

    // The reload: one statement per type button down, then the detail columns of every row.
    // Rows only, never children. Raises on a database failure; the rows read so far stay.
    void LoadProjects();
    // The pick of the focused row: straight to OnChoose, or through the revision menu.
    void OpenItem();
    // The pick of a revision menu item (Accept starts True).
    void RevisionItemClick(QObject *sender);

    // The filter tool bar.
    void ShowFilterMenu();
    void DeleteFilterItem();
    void ExpandFilter();
    void CollapseFilter();
    void JoinFilterAsAnd();
    void JoinFilterAsOr();

    bool Built() const { return m_built; }
    int Kinds() const { return m_kinds; }
    QString JoinText = QStringLiteral(" and ");
    bool ShowRevisions = false;
    TZelSearchChooseEvent OnChoose;

    QTreeWidget *ProjectTree() const { return m_projectTree; }
    TZelFilterTreeList *FilterTree() const { return m_filterTree; }
    TZelFlowPanel *FlowPanel() const { return m_flowPanel; }
    QList<TZelFlowButton *> TypeButtons() const;
    QMenu *RevisionMenu() const { return m_revisionMenu; }
    QWidget *TypePanel() const { return m_typePanel; }
    QGroupBox *FilterBox() const { return m_filterBox; }
    // The buttons by their action names ("ActSearchFormProjectOpen", ...); null when not built.
    QToolButton *Button(const QString &actionName) const;
    TZelProjectNode *FocusedNode() const;

    // The settings section of the window.
    static QString Section() { return QStringLiteral("SearchForm"); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TZelConnection *connection() const;
    QToolButton *addButton(QWidget *bar, const QString &actionName, QWidget *previous);
    void buildTypeButtons();
    void buildProjectTree(QWidget *parent);
    void buildFilterBox(QSplitter *parent);
    void syncJoinButtons();
    void freeControls();
    void doubleClicked(QTreeWidgetItem *item);
    bool viewable(int index) const;

    TZelConnection *m_connection;
    bool m_built = false;
    int m_kinds = 0;
    QFrame *m_mainPanel = nullptr;
    QWidget *m_typePanel = nullptr;
    TZelFlowPanel *m_flowPanel = nullptr;
    QSplitter *m_typeSplitter = nullptr;
    QSplitter *m_filterSplitter = nullptr;
    QGroupBox *m_filterBox = nullptr;
    QTreeWidget *m_projectTree = nullptr;
    TZelFilterTreeList *m_filterTree = nullptr;
    QMenu *m_revisionMenu = nullptr;
    QList<QToolButton *> m_buttons;
    QToolButton *m_joinAnd = nullptr;
    QToolButton *m_joinOr = nullptr;
};
