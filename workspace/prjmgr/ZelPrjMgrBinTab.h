#pragma once
// The "Корзина" tab of the project manager: the deleted objects and documents of the types the
// user may view, one root row each, and the commands that restore or destroy them. The other
// tabs follow a restore or a destruction through the database events.
#include "data/ZelItemRef.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

class QToolButton;
class QTreeWidget;
class TZelConnection;
class TZelPrjMgrHost;
class TZelProjectNode;
class TZelQuery;

class TZelPrjMgrBinTab : public QWidget
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    TZelPrjMgrBinTab(TZelPrjMgrHost *host, TZelConnection *connection);

    // Reads every row afresh and moves RestoreMark to the time of the reading.
    void LoadRecycleBin();
    // The tab came to the front: an empty bin is read when the user may reload it.
    void Shown();
    // Commands on the focused row or on all; each checks its own right and shows its own failure.
    void RestoreItem();
    void DestroyItem();
    void RestoreAllItems();
    void DestroyAllItems();

    // Refresh on database events; a failure is kept by the host for the alert's one message.
    // An item was destroyed: the bin is read again, as its Reload button would, and RestoreMark
    // moves to the server's time.
    void ReloadOnAlert();
    // The rows of items no longer deleted leave.
    bool RefreshRecycleBinDocs();
    bool RefreshRecycleBinObjs();
    // Parts of the manager's refresh routines, on the routine's query: the rows of that kind
    // whose item the query no longer lists as deleted leave; the rows of those items leave;
    // the deleted documents (key, type) not shown yet come in, when the user may view the type.
    void DropRestored(TZelItemKind kind, TZelQuery &query);
    void RemoveItems(TZelItemKind kind, const QSet<qint64> &keys);
    void AddDeletedDocuments(const QList<QPair<qint64, QString>> &rows, TZelQuery &query);
    // The rows of those items, in display order.
    QList<TZelProjectNode *> Nodes(TZelItemKind kind, const QSet<qint64> &keys) const;

    // The column widths in the settings section "PrjMgr".
    void ReadLayout();
    void SaveLayout();

    QTreeWidget *Tree() const { return m_tree; }
    TZelProjectNode *FocusedNode() const;
    // A button of the tab's tool bar, by its action's name.
    QToolButton *ToolButton(const QString &actionName) const;

    // The server time of the last whole reading: objects restored since then are looked for.
    QDateTime RestoreMark;

private:
    TZelConnection *connection() const;
    void reloadCommand();
    bool refreshDeleted(TZelItemKind kind, const QString &sql);

    TZelPrjMgrHost *m_host;
    TZelConnection *m_connection;
    QTreeWidget *m_tree = nullptr;
    QList<QToolButton *> m_buttons;
};
