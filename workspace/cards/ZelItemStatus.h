#pragma once
// The life of an item, apart from the tree that shows it: the status change through the revision
// window while the item is locked, and the recycle bin's restore and destroy. The project
// manager's commands call these with the focused node's item; each checks its
// command's right first and raises the reason when it refuses.
#include "data/ZelItemRef.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class QMenu;
class QWidget;
class TZelRevisionMenuItem;

namespace ZelItemStatus {

inline const QString ActSetStatus = QStringLiteral("ActPrjMgrProjectSetStatus");
inline const QString ActRestore = QStringLiteral("ActPrjMgrRecycleBinRestore");
inline const QString ActRestoreAll = QStringLiteral("ActPrjMgrRecycleBinRestoreAll");
inline const QString ActDestroy = QStringLiteral("ActPrjMgrRecycleBinDestroy");
inline const QString ActDestroyAll = QStringLiteral("ActPrjMgrRecycleBinDestroyAll");

// Fills the menu with a document's revisions, each click handed to onOpen; False (the menu
// emptied) for an object, which has none.
bool FillRevisionMenu(const TZelItemRef &item, QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onOpen);
// Locks the item, shows the revision window when it loads, and removes the lock row it added
// on every path; the changes reach the trees through the database events.
void SetItemStatus(QWidget *owner, const TZelItemRef &item);
// Each asks its question; False when the user answered no (nothing changed).
bool RestoreItem(QWidget *owner, const TZelItemRef &item);
bool DestroyItem(QWidget *owner, const TZelItemRef &item);
bool RestoreAllItems(QWidget *owner);
bool DestroyAllItems(QWidget *owner);
// The soft-deleted objects, then documents, of the types the user may view, in one read; the
// server's time after the read comes back as the restore mark the event refresh compares with.
// The rows of the recycle bin.
QList<TZelItemRef> LoadRecycleBinItems(QDateTime *restoreMark = nullptr);

} // namespace ZelItemStatus
