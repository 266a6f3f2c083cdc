/*
 * Builds the filter panel of the projects tab, a toolbar above a tree of filter conditions, and
 * handles its commands. Each command first asks TZelOrva::IsActionAllowed for its own action name
 * and leaves the filter as it is when refused. JoinText holds how conditions are joined, and the
 * two join buttons only mirror it. buildFilterBox creates the widgets and restores the tree and
 * the join from the settings section "PrjMgr"; SaveFilterLayout writes both back under the same
 * keys.
 */
#include "workspace/prjmgr/ZelPrjMgrProjectsTab.h"

#include "data/ZelOrvaMain.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppKernel.h"
#include "workspace/filter/ZelFilterTree.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("PrjMgr");
const QString kOr = QStringLiteral(" or ");

// Null while there is no application kernel, so callers test the result before reading or writing.
TZelConfigFile *settings() { return AppKernel() ? AppKernel()->Config() : nullptr; }

// The join buttons show the join text in force.
void showJoin(QToolButton *andButton, QToolButton *orButton, const QString &joinText)
{
    // The comparison is exact, spaces included: any text other than " or " presses the And button.
    // setChecked does not emit clicked, so the join handlers are not entered again from here.
    if (andButton && orButton)
        (joinText == kOr ? orButton : andButton)->setChecked(true);
}

} // namespace

void TZelPrjMgrProjectsTab::buildFilterBox(QSplitter *vsplit)
{
    auto *group = new QGroupBox(rsfilterbyparams, vsplit);
    auto *groupBox = new QVBoxLayout(group);
    groupBox->setContentsMargins(2, 2, 2, 2);
    groupBox->setSpacing(0);
    auto *filterBar = new TZelRibbonPanelToolBar;
    filterBar->setFixedHeight(36);
    groupBox->addWidget(filterBar);
    QWidget *last = nullptr;
    // Captures last by reference: each call passes the previous widget on and then replaces it, so
    // the calls below must stay in toolbar order.
    auto button = [&](const char *action, void (TZelPrjMgrProjectsTab::*handler)()) {
        QToolButton *b = AddToolButton(filterBar, QStringLiteral("24x24"), QLatin1String(action), last);
        b->setObjectName(QLatin1String(action));
        connect(b, &QToolButton::clicked, this, handler);
        last = b;
        return b;
    };
    button("ActPrjMgrFilterParam", &TZelPrjMgrProjectsTab::ShowFilterMenu);
    button("ActPrjMgrFilterDelete", &TZelPrjMgrProjectsTab::DeleteFilterItem);
    last = AddToolSeparator(filterBar, last);
    button("ActPrjMgrFilterExpandAll", &TZelPrjMgrProjectsTab::ExpandFilterTree);
    button("ActPrjMgrFilterCollapseAll", &TZelPrjMgrProjectsTab::CollapseFilterTree);
    last = AddToolSeparator(filterBar, last);
    m_joinAnd = button("ActPrjMgrFilterJoinAsAnd", &TZelPrjMgrProjectsTab::JoinFilterAsAnd);
    m_joinOr = button("ActPrjMgrFilterJoinAsOr", &TZelPrjMgrProjectsTab::JoinFilterAsOr);
    auto *joins = new QButtonGroup(filterBar);
    // A QButtonGroup is exclusive by default, so checking one join button releases the other.
    for (QToolButton *b : {m_joinAnd, m_joinOr}) {
        b->setCheckable(true);
        joins->addButton(b);
    }
    m_joinAnd->setChecked(true);

    m_filterTree = new TZelFilterTreeList(group);
    m_filterTree->setObjectName(QStringLiteral("FilterTree"));
    groupBox->addWidget(m_filterTree, 1);
    LoadFilterFields();
    // Restoring the saved join is no command: the text follows the setting directly.
    TZelConfigFile *config = settings();
    // Only a stored false changes the join to " or "; with no settings or no stored value JoinText
    // keeps the value it had.
    if (config && !config->ReadBool(kSection, QStringLiteral("ActPrjMgrFilterJoinAsAnd"), true))
        JoinText = kOr;
    showJoin(m_joinAnd, m_joinOr, JoinText);
}

void TZelPrjMgrProjectsTab::LoadFilterFields()
{
    TZelConfigFile *config = settings();
    // Without settings the tree is loaded with an empty saved state. m_filterTree must already
    // exist.
    ZelLoadFilterFields(m_filterTree, connection(),
                        config ? config->ReadString(kSection, QStringLiteral("FilterTree"), QString()) : QString());
}

void TZelPrjMgrProjectsTab::ShowFilterMenu()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterParam")))
        return;
    m_filterTree->ShowMenu();
}

void TZelPrjMgrProjectsTab::DeleteFilterItem()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterDelete")))
        return;
    m_filterTree->DeleteFocused(); // the two paging rows stay
}

void TZelPrjMgrProjectsTab::ExpandFilterTree()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterExpandAll")))
        return;
    m_filterTree->ExpandAll();
}

void TZelPrjMgrProjectsTab::CollapseFilterTree()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterCollapseAll")))
        return;
    m_filterTree->CollapseAll();
}

void TZelPrjMgrProjectsTab::JoinFilterAsAnd()
{
    if (TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterJoinAsAnd")))
        JoinText = QStringLiteral(" and ");
    // A refused click must not leave its button down over the other join.
    showJoin(m_joinAnd, m_joinOr, JoinText);
}

void TZelPrjMgrProjectsTab::JoinFilterAsOr()
{
    if (TZelOrva::IsActionAllowed(QStringLiteral("ActPrjMgrFilterJoinAsOr")))
        JoinText = kOr;
    // On a refused click JoinText is still, say, " and ", so the And button is pressed again and
    // the group releases Or.
    showJoin(m_joinAnd, m_joinOr, JoinText);
}

void TZelPrjMgrProjectsTab::SaveFilterLayout()
{
    TZelConfigFile *config = settings();
    if (!config || !m_filterTree)
        return;
    config->WriteString(kSection, QStringLiteral("FilterTree"), m_filterTree->SaveToBase64());
    // The button can stand in for JoinText because showJoin runs after each change of it; " or "
    // is stored as false.
    config->WriteBool(kSection, QStringLiteral("ActPrjMgrFilterJoinAsAnd"), m_joinAnd && m_joinAnd->isChecked());
}
