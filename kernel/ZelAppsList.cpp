/*
 * Fills a read-only list of programs from the database and builds the ribbon tab whose four
 * buttons lead to the administration windows. The list starts out empty and is read again in full
 * on each reload command, one tree node for each row. The tab builds its group in BuildGroups,
 * which Create calls after construction.
 */
#include "kernel/ZelAppsList.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QToolButton>

TZelAppsListFrom::TZelAppsListFrom(QWidget *owner) : TZelAppClientListForm(owner)
{
    setWindowTitle(rsappslist);
    setObjectName(QStringLiteral("TZelAppsListFrom"));
    setMinimumSize(300, 300);
    resize(500, 400);
    BuildList(QStringLiteral("PageCtrl"), rslist, QStringLiteral("TZelAppsListFrom"), false, 0);
    TZelTreeList *tree = Tree();
    ZelSetAdminColumns(tree, {{QStringLiteral("Обозначение"), QStringLiteral("APP_ID"), 150, 0},
                              {QStringLiteral("Наименование"), QStringLiteral("APP_NAME"), 250, 1}});
    ZelBindRecords<TZelAppsItem>(tree);
    // Cells are drawn from the node's record when asked for: tag 0 shows APP_ID, another tag
    // APP_NAME.
    tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TZelAppsItem>(node); item && column)
            text = column->Tag() == 0 ? item->APP_ID : item->APP_NAME;
    };
    AddCommand(ToolBar(), QStringLiteral("ActAppsReload"), [this] { AppsReload(); }, rsreload);
    RestoreSettings();
}

void TZelAppsListFrom::AppsReload()
{
    TZelTreeList *tree = Tree();
    TZelUpdateScope update(*tree);
    tree->Clear();
    // The operation only reads and is never committed; its destructor ends the transaction. The
    // tree is already cleared here, so a failing query leaves the list empty.
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelKernelSql::AppList());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto *item = ZelNodeItem<TZelAppsItem>(tree->AddNode());
        item->APP_ID = q.FieldByName(QStringLiteral("APP_ID")).AsString();
        item->APP_NAME = q.FieldByName(QStringLiteral("APP_NAME")).AsString();
    }
}

// ---------------------------------------------------------------------------------------------

TZelAppClientKernelAdminTab::TZelAppClientKernelAdminTab(QWidget *parent) : TZelRibbonTab(parent)
{
    SetCaption(rssettings);
}

TZelAppClientKernelAdminTab::~TZelAppClientKernelAdminTab() = default;

// Two columns of two buttons with a separator between them: programs above actions, then roles
// above employees. Each Place call refers to a button placed before it, so the order matters.
void TZelAppClientKernelAdminTab::BuildGroups()
{
    m_group = AddGroup(this);
    m_group->SetCaption(rssettings);
    const QString glyphs = QStringLiteral("24x24");
    m_appsList = AddButton(m_group, 28, 28, QStringLiteral("ActAppsList"), glyphs);
    m_actions = AddButton(m_group, 28, 28, QStringLiteral("ActActions"), glyphs);
    m_roles = AddButton(m_group, 28, 28, QStringLiteral("ActRoles"), glyphs);
    m_employees = AddButton(m_group, 28, 28, QStringLiteral("ActEmployees"), glyphs);
    m_appsList->setObjectName(QStringLiteral("ActAppsList"));
    m_actions->setObjectName(QStringLiteral("ActActions"));
    m_roles->setObjectName(QStringLiteral("ActRoles"));
    m_employees->setObjectName(QStringLiteral("ActEmployees"));
    PlaceFirst(m_group, m_appsList);
    PlaceBelow(m_group, m_appsList, m_actions);
    TZelRibbonSeparator *separator = AddSeparator(m_group, m_appsList);
    PlaceAfter(m_group, separator, m_roles);
    PlaceBelow(m_group, m_roles, m_employees);
    // Sized last, when every button has its place.
    ZelAutoSizeToContent(m_group);
}
