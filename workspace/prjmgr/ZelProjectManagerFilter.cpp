/*
 * Builds the parameter filter, a tool bar above a tree of conditions, and handles its commands.
 * The choice between "and" and "or" is held twice, in JoinText and in the checked button, and the
 * two Join methods set both so that they agree. The tree pointer is valid only after
 * buildFilterBox has run, and the commands work on the tree's current row.
 */
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The registered main parameters of the filter, as (id, caption).
const char *const kMainFields[][2] = {
    {"OBJ_ID", "Обозначение"}, {"OBJ_NAME", "Наименование"}, {"STAT_ID", "Статус"}, {"OKPD_II_ID", "ОКПД2"},
    {"OKEI_ID", "Ед. изм."}, {"EMP_FULL_CREATE", "Создал"}, {"DT_CREATE", "Дата создания"},
    {"EMP_FULL_UPDATE", "Изменил"}, {"DT_UPDATE", "Дата изменения"}, {"EMP_FULL_EDIT", "Редактирует"},
    {"DT_EDIT", "Дата блокировки"},
};

} // namespace

void TZelProjectManager::buildFilterBox(QSplitter *vsplit)
{
    // Created with the splitter as parent, the group becomes its next pane and is freed with it,
    // along with the bar and the tree inside.
    auto *group = new QGroupBox(QStringLiteral("Фильтр по параметрам"), vsplit);
    auto *groupBox = new QVBoxLayout(group);
    auto *filterBar = new QToolBar(group);
    filterBar->addAction(QStringLiteral("Условие"), this, [this] {
        // The tree is created further down; that is fine, as this runs only on a click. Without a
        // current row the command does nothing.
        if (QTreeWidgetItem *row = m_filterTree->currentItem())
            m_filterTree->AddConditionRow(row);
    })->setObjectName(QStringLiteral("ActPrjMgrFilterParam"));
    filterBar->addAction(QStringLiteral("Удалить"), this, [this] { DeleteFilterItem(); })->setObjectName(QStringLiteral("ActPrjMgrFilterDelete"));
    filterBar->addSeparator();
    m_joinAnd = new QToolButton(filterBar);
    m_joinAnd->setText(QStringLiteral("И"));
    m_joinAnd->setObjectName(QStringLiteral("ActPrjMgrFilterJoinAsAnd"));
    m_joinOr = new QToolButton(filterBar);
    m_joinOr->setText(QStringLiteral("Или"));
    m_joinOr->setObjectName(QStringLiteral("ActPrjMgrFilterJoinAsOr"));
    // A button group is exclusive by default, so checking one of the two clears the other.
    auto *joins = new QButtonGroup(filterBar);
    for (QToolButton *b : {m_joinAnd, m_joinOr}) {
        b->setCheckable(true);
        joins->addButton(b);
        filterBar->addWidget(b);
    }
    // setChecked does not emit clicked, so this only marks the button and does not go through
    // JoinFilterAsAnd.
    m_joinAnd->setChecked(true);
    connect(m_joinAnd, &QToolButton::clicked, this, &TZelProjectManager::JoinFilterAsAnd);
    connect(m_joinOr, &QToolButton::clicked, this, &TZelProjectManager::JoinFilterAsOr);
    groupBox->addWidget(filterBar);
    m_filterTree = new TZelFilterTreeList(group);
    groupBox->addWidget(m_filterTree);
    // Gives every main parameter a row with the "like" condition and an empty value. The ids are
    // plain ASCII, while the Cyrillic captions have to be decoded as UTF-8.
    for (const auto &f : kMainFields)
        m_filterTree->AddCondition(1, QString::fromLatin1(f[0]), QString::fromUtf8(f[1]), rsconditionlike, QString());
}

void TZelProjectManager::JoinFilterAsAnd()
{
    // The spaces belong to the value, so it can stand between two conditions as it is.
    JoinText = QStringLiteral(" and ");
    // Needed when the method is called from code and not by a click; the test covers a call before
    // the box is built.
    if (m_joinAnd)
        m_joinAnd->setChecked(true);
}

void TZelProjectManager::JoinFilterAsOr()
{
    JoinText = QStringLiteral(" or ");
    if (m_joinOr)
        m_joinOr->setChecked(true);
}

void TZelProjectManager::DeleteFilterItem()
{
    if (!m_built)
        return;
    QTreeWidgetItem *row = m_filterTree->currentItem();
    // The two paging rows stay.
    if (!row || row == m_filterTree->LoadCountRow() || row == m_filterTree->StartRecordRow())
        return;
    // Deleting a tree item takes it out of the tree together with its child rows.
    delete row;
}

void TZelProjectManager::SaveFilterLayout() {}
