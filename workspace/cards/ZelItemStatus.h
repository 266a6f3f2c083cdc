#pragma once
// The life of an item, apart from the tree that shows it: the status change through the revision
// window while the item is locked, and the recycle bin's restore and destroy. The project
// manager's commands call these with the focused node's kind (1 object, 2 document), key and
// type id; each checks its command's right first and raises the reason when it refuses.
#include <QString>

class QWidget;

namespace ZelItemStatus {

inline const QString ActSetStatus = QStringLiteral("ActPrjMgrProjectSetStatus");
inline const QString ActRestore = QStringLiteral("ActPrjMgrRecycleBinRestore");
inline const QString ActRestoreAll = QStringLiteral("ActPrjMgrRecycleBinRestoreAll");
inline const QString ActDestroy = QStringLiteral("ActPrjMgrRecycleBinDestroy");
inline const QString ActDestroyAll = QStringLiteral("ActPrjMgrRecycleBinDestroyAll");

// Locks the item, shows the revision window when it loads, and removes the lock row it added
// on every path; the changes reach the trees through the database events.
void SetItemStatus(QWidget *owner, int kind, qint64 key, const QString &typeId);
// Each asks its question; False when the user answered no (nothing changed).
bool RestoreItem(QWidget *owner, int kind, qint64 key, const QString &typeId);
bool DestroyItem(QWidget *owner, int kind, qint64 key, const QString &typeId);
bool RestoreAllItems(QWidget *owner);
bool DestroyAllItems(QWidget *owner);

} // namespace ZelItemStatus
