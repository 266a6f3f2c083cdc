#pragma once
// The life of an item, apart from the tree that shows it: the status change through the revision
// window while the item is locked, and the recycle bin's restore and destroy. The project
// manager's commands call these with the focused node's kind (1 object, 2 document), key and
// type id; each checks its command's right first and raises the reason when it refuses.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class QMenu;
class QWidget;
class TZelRevisionMenuItem;

namespace ZelItemStatus {

// One row of the recycle bin.
struct TZelBinItem
{
    int Kind = 0; // 1 object, 2 document
    qint64 Key = 0;
    QString TypeId;
};

inline const QString ActSetStatus = QStringLiteral("ActPrjMgrProjectSetStatus");
inline const QString ActRestore = QStringLiteral("ActPrjMgrRecycleBinRestore");
inline const QString ActRestoreAll = QStringLiteral("ActPrjMgrRecycleBinRestoreAll");
inline const QString ActDestroy = QStringLiteral("ActPrjMgrRecycleBinDestroy");
inline const QString ActDestroyAll = QStringLiteral("ActPrjMgrRecycleBinDestroyAll");

// Fills the menu with a document's revisions, each click handed to onOpen; False (the menu
// emptied) for an object, which has none.
bool FillRevisionMenu(int kind, qint64 key, QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onOpen);
// Locks the item, shows the revision window when it loads, and removes the lock row it added
// on every path; the changes reach the trees through the database events.
void SetItemStatus(QWidget *owner, int kind, qint64 key, const QString &typeId);
// Each asks its question; False when the user answered no (nothing changed).
bool RestoreItem(QWidget *owner, int kind, qint64 key, const QString &typeId);
bool DestroyItem(QWidget *owner, int kind, qint64 key, const QString &typeId);
bool RestoreAllItems(QWidget *owner);
bool DestroyAllItems(QWidget *owner);
// The soft-deleted objects, then documents, of the types the user may view, in one read; the
// server's time after the read comes back as the restore mark the event refresh compares with.
QList<TZelBinItem> LoadRecycleBinItems(QDateTime *restoreMark = nullptr);

} // namespace ZelItemStatus
