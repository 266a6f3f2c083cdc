#pragma once
// What the details tabs and the tabs on the left ask of the project manager that holds them: the
// current item, the list row it stands in, which tab is shown, and a refresh of the details. The
// tabs know this interface only, so the dependency runs one way: the manager builds the tabs,
// never the reverse, and no tab reaches into another's widgets.
#include "data/ZelItemRef.h"

#include <functional>

class QWidget;
class TZelProjectNode;
class TZelQuery;

class TZelPrjMgrHost
{
public:
    // The window the tabs live in: the parent of their dialogs and error boxes.
    virtual QWidget *HostWidget() = 0;
    // The focused item; false (and item empty) when none is focused.
    virtual bool GetCurrentItem(TZelItemRef &item) const = 0;
    // Whether the focused item is a row of the recycle bin's tab.
    virtual bool CurrentItemInBin() const = 0;
    // The focused row of the projects or the bin tab while that tab is shown, else null.
    virtual TZelProjectNode *FocusedListNode() const = 0;
    // Whether the left page control shows that tab.
    virtual bool IsTabShown(const QWidget *tab) const = 0;
    // Brings the projects tab, or the bin's, to the front with the item's row focused; a row is
    // added, read on query, when the list has none.
    virtual void ShowListItem(const TZelItemRef &item, bool inBin, TZelQuery &query) = 0;
    virtual void RefreshDetails() = 0;
    // Runs one refresh of a database event: False when it failed, the first failure of the
    // alert kept to be shown once when the alert is handled.
    virtual bool GuardedRefresh(const std::function<void()> &work) = 0;
    // Shows the failure GuardedRefresh kept, once, for a refresh run outside an alert.
    virtual void ShowRefreshError() = 0;
    // The workspace's open callback: whether there is one, and the item handed to it.
    virtual bool CanOpen() const = 0;
    virtual void OpenItemRef(const TZelItemRef &item) = 0;
    // Fill a row put into one of the trees, as a reload would.
    virtual void LoadDetails(TZelProjectNode *node, TZelQuery &query) = 0;
    virtual void LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse) = 0;

protected:
    ~TZelPrjMgrHost() = default;
};
