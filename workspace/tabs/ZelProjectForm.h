#pragma once
// The document workspace: one tab per open document, each with its document control, zoom and
// status strip; opening, locking, saving revisions and unlocking; read-only tabs follow the
// database through its events.
#include "foundation/ZelPageCtrl.h"
#include "workspace/base/ZelOrvaForm.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/tabs/ZelTabState.h"

#include <functional>
#include <memory>

class QMenu;
class TZelConnection;
class TZelDBBlank;
class TZelDBDocument;
class TZelDoc;
class TZelEventMonitor;
class TZelProjectManagerForm;
class TZelRevisionMenuItem;

class TZelProjectForm : public TZelOrvaForm
{
    Q_OBJECT
public:
    // The statements run on the connection (the kernel's when null); working files go below
    // the local data folder (the kernel's when empty).
    explicit TZelProjectForm(QWidget *owner = nullptr, TZelConnection *connection = nullptr,
                             const QString &localDataDir = QString());
    ~TZelProjectForm() override;

    bool CloseQuery() override;
    void ApplyStyle() override;
    // The commands of the tabs; errors are shown here. True when the command is the workspace's.
    bool ExecuteAction(QAction *action) override;
    void DropFiles(QObject *sender, const QStringList &fileNames) override;
    void DescribeActiveObject(TZelOrvaActiveObject &object) override;

    // A new tab in view mode for a document, else null.
    virtual TZelTabSheet *NewTab(TZelItemKind kind);
    virtual bool CanEditTab(TZelTabSheet *tab);
    virtual void CloseTab();
    virtual void ShowCloseMenu();
    virtual void CloseAllTabsAction();
    // True when every tab closed; stops at the first tab that stays.
    bool CloseAllTabs();

    // The project manager's open callback.
    void OpenItem(QObject *sender, const TZelItemRef &item);
    bool OpenRevisionInTab(TZelTabSheet *tab, qint64 fileKey);
    void ShowRevisionMenu();
    void RevisionItemClick(TZelRevisionMenuItem *item);

    // Each raises the system's message on a refusal.
    bool LockTab(TZelTabSheet *tab);
    void LockTabAction();
    bool SaveTab(TZelTabSheet *tab);
    void SaveTabAction();
    void SaveTabAs();
    // Shows its own error; False leaves the tab in edit mode.
    bool UnlockTab(TZelTabSheet *tab);
    void UnlockTabAction();

    // Tab helpers.
    TZelTabSheet *ActiveTab() const;
    static TZelTabData *TabData(TZelTabSheet *tab);
    static TZelItemKind TabKind(TZelTabSheet *tab);
    TZelTabSheet *FindTab(TZelItemKind kind, qint64 key) const;
    static TZelTabSheet *TabOfDoc(TZelDoc *doc);
    bool ReadTabState(TZelTabSheet *tab);
    bool LoadTabFile(TZelTabSheet *tab);
    bool RemoveOpenMark(TZelTabSheet *tab);
    // Every read-only tab re-read, reloaded when stale, the active one repainted.
    void RefreshViewTabs();
    void EventAlert(const QString &name, int count);

    TZelPageControl *PageControl = nullptr;
    QMenu *CommandMenu = nullptr;
    QMenu *DocumentMenu = nullptr;
    TZelProjectManagerForm *ProjectManagerForm = nullptr;
    TZelEventMonitor *EventMonitor = nullptr; // null without a connection
    int RecordInsertMode = 0;
    // The dispatcher of the document commands: asked for every command the tabs do not handle.
    std::function<bool(QObject *sender)> OnCommand;
    // Called once a new tab holds its document control, for the owner's document hooks.
    std::function<void(TZelTabSheet *tab)> OnTabCreated;
    // Fills DocumentMenu for a request at a point of the active document control; the menu pops
    // up only when it then holds something.
    std::function<void(const QPoint &at)> OnDocumentPopup;
    bool ManagerWasVisible = false;

    // The type rights asked by the tabs: the process-wide lookup, or the rights procedure of
    // the connection the form was given.
    TZelTypeRightLookup TypeRights;

    TZelDBDocument &Documents() const { return *m_documents; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void TabInserted(TZelPageControl *sender, QWidget *page);
    void TabRemoved(TZelPageControl *sender, QWidget *page);
    void PageChange();
    // Removes a tab whose document never came, with its open mark.
    void DiscardTab(TZelTabSheet *tab);
    // Saves and, when that did not happen, tells the user; True when saved.
    bool SaveOrTell(TZelTabSheet *tab);
    void UpdateVisibility();
    void runDeferred(const std::function<void()> &work);

    std::unique_ptr<TZelDBDocument> m_documents;
    std::unique_ptr<TZelDBBlank> m_blanks;
    TZelConnection *m_connection = nullptr;
    // The last save ended because the user closed the description dialog without OK.
    bool m_saveCancelled = false;
};
