/*
 * Backs the project manager's tabs with tool button wiring, command checks, stored column widths
 * and focusing of list items. A click runs its handler through the guard, and the command check is
 * a separate call that the handler has to make itself. Saving and reading widths meet only in the
 * settings, so both build their keys with the same helper. Focusing searches the list first and
 * loads a new root row only when that search fails.
 */
#include "workspace/prjmgr/ZelPrjMgrTab.h"

#include "foundation/ZelClasses.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"

#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString kSection = QStringLiteral("PrjMgr");

// Null while there is no kernel; the width functions then return without touching the list.
TZelConfigFile *settings()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

// For the name "Bin" and column 2 the key is "Bin.Column[2].Width". A changed format would orphan
// the widths already stored.
QString widthKey(const QString &tree, int column)
{
    return QStringLiteral("%1.%2[%3].%4").arg(tree, QStringLiteral("Column")).arg(column).arg(QStringLiteral("Width"));
}

bool focusFirstRow(QTreeWidget *list, const TZelItemRef &item)
{
    int column = list->currentColumn();
    // With no current column (-1) the scan stops at the first one not hidden: if 0 is hidden and 1
    // is shown, it gives 1.
    if (column < 0)
        for (column = 0; column < list->columnCount() && list->isColumnHidden(column); ++column) {
        }
    // The iterator also visits nested rows, parents before children, so the match need not be a
    // root.
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        auto *node = dynamic_cast<TZelProjectNode *>(*it);
        if (node && node->Item.Kind == item.Kind && node->Item.Key == item.Key && node->Item.TypeId == item.TypeId) {
            list->setCurrentItem(node, column);
            list->scrollToItem(node);
            return true;
        }
    }
    return false;
}

} // namespace

QToolButton *ZelPrjMgrAddToolButton(TZelRibbonPanelToolBar *bar, const QString &actionName, QWidget *previous,
                                    QWidget *owner, std::function<void()> handler)
{
    QToolButton *button = AddToolButton(bar, QStringLiteral("24x24"), actionName, previous);
    button->setObjectName(actionName);
    if (button->toolTip().isEmpty() && !button->text().isEmpty())
        button->setToolTip(button->text());
    // With owner as the context object, Qt drops the connection when owner is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(button, &QToolButton::clicked, owner,
                     [owner, handler = std::move(handler)] { ZelRunGuarded(owner, handler); });
    return button;
}

bool ZelPrjMgrCommandAllowed(QWidget *owner, const QString &action, const QString &refusal, bool asWarning)
{
    if (IsActionEnabled(action))
        return true;
    if (asWarning)
        ZelShowWarning(owner, ZelAppCaption(), refusal);
    else
        ZelShowError(owner, ZelAppCaption(), refusal);
    return false;
}

void ZelPrjMgrSaveColumnWidths(const QString &name, QTreeWidget *list)
{
    TZelConfigFile *config = settings();
    if (!list || !config)
        return;
    for (int i = 0; i < list->columnCount(); ++i)
        config->WriteInteger(kSection, widthKey(name, i), list->header()->sectionSize(i));
}

void ZelPrjMgrReadColumnWidths(const QString &name, QTreeWidget *list)
{
    const TZelConfigFile *config = settings();
    if (!list || !config)
        return;
    for (int i = 0; i < list->columnCount(); ++i) {
        // The present size is the default, so a missing key changes nothing. A hidden column is
        // saved as 0, which the test below skips.
        const int width = config->ReadInteger(kSection, widthKey(name, i), list->header()->sectionSize(i));
        if (width > 0)
            list->header()->resizeSection(i, width);
    }
}

QString ZelPrjMgrRowChangedText()
{
    return QStringLiteral("Запись изменена или удалена другим пользователем!");
}

QDateTime ZelPrjMgrServerTime(TZelConnection *connection)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select current_timestamp from rdb$database"));
    op.Query().Open();
    // Read out before Commit ends the transaction.
    const QDateTime time = op.Query().Fields(0).AsDateTime();
    op.Commit();
    return time;
}

void ZelPrjMgrFocusListItem(TZelPrjMgrHost &host, QTreeWidget *list, const TZelItemRef &item, TZelQuery &query)
{
    const TZelTreeBatch batch(list);
    if (focusFirstRow(list, item))
        return;
    auto *node = new TZelProjectNode;
    // Only the reference part is assigned; LoadDetails gets the node with just its identity set.
    static_cast<TZelItemRef &>(node->Item) = item;
    // From here the list owns the node, so a load that throws does not leak it.
    list->addTopLevelItem(node);
    host.LoadDetails(node, query);
    host.LoadChildren(node, query, true);
    focusFirstRow(list, item);
}
