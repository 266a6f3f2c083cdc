#pragma once
// What the tabs of the project manager share: their tool buttons, the command rights the
// buttons test, the column widths kept in the settings section "PrjMgr", the server's clock.
#include <QDateTime>
#include <QString>

#include <functional>

class QToolButton;
class QTreeWidget;
class QWidget;
class TZelConnection;
struct TZelItemRef;
class TZelPrjMgrHost;
class TZelQuery;
class TZelRibbonPanelToolBar;

// A button after previous that copies the action's caption, hint and enabled state but is not
// linked to it: the handler runs guarded (failures shown over owner) and tests the right itself.
// The button's object name is the action's.
QToolButton *ZelPrjMgrAddToolButton(TZelRibbonPanelToolBar *bar, const QString &actionName, QWidget *previous,
                                    QWidget *owner, std::function<void()> handler);
// False, showing the refusal over owner, when the main window does not hold the command enabled.
bool ZelPrjMgrCommandAllowed(QWidget *owner, const QString &action, const QString &refusal, bool asWarning);
// The widths of the list's columns under the list's name; a width never saved stays as it is.
void ZelPrjMgrSaveColumnWidths(const QString &name, QTreeWidget *list);
void ZelPrjMgrReadColumnWidths(const QString &name, QTreeWidget *list);
// The refusal of an edit of a row that another user changed or removed since it was read.
QString ZelPrjMgrRowChangedText();
// The server's current time, which the refresh marks compare with the rows' update times.
QDateTime ZelPrjMgrServerTime(TZelConnection *connection);
// Focuses the item's first row of the list in the list's focused column (else its first shown
// one), scrolled into view; a root row is added, read on query through the host, when the list
// has none.
void ZelPrjMgrFocusListItem(TZelPrjMgrHost &host, QTreeWidget *list, const TZelItemRef &item, TZelQuery &query);
