#pragma once
// The command surface: the ribbon bar with its tabs (a strip of headers, one page of groups
// below), the groups of command buttons, separators, and the tool-bar panel of list windows.
// Everything paints itself from the active style's picture atlas, so a style switch repaints
// the whole ribbon.
#include "foundation/ZelRect.h"
#include "foundation/ZelRibbon.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

class QMenu;
class QToolButton;
class TZelFlowButton;
class TZelRibbonTab;

class TZelRibbonBar : public QWidget, public IZelObserver
{
    Q_OBJECT
public:
    // Placed at the top of its parent, full width, always BarHeight high.
    explicit TZelRibbonBar(QWidget *parent = nullptr);
    ~TZelRibbonBar() override;

    const QList<TZelRibbonTab *> &Tabs() const { return m_tabs; }
    // The tab headers' rectangles and the page bounds of every tab.
    void LayoutTabs();
    // The client width less the overflow button when some tab does not fit.
    int StripWidth() const;
    // A tab's header fits when its right edge and those of all tabs before it lie within the strip.
    bool TabFits(int index) const;
    bool HasOverflow() const;
    // Rebuilds the overflow menu (one item per tab that does not fit); the count of items.
    int BuildTabMenu();
    QMenu *TabMenu() const { return m_menu; }
    virtual void TabMenuItemClick(QObject *sender);

    void ObserverUpdate(void *observed, TZelObserverChange kind, void *data) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class TZelRibbonTab;
    void join(TZelRibbonTab *tab);
    void leave(TZelRibbonTab *tab);
    void select(TZelRibbonTab *tab);
    void placeTab(TZelRibbonTab *tab);

    QMenu *m_menu;
    QList<TZelRibbonTab *> m_tabs; // not owned
    int m_destroying = 0;
};

class TZelRibbonTab : public QWidget, public IZelObserver
{
    Q_OBJECT
public:
    explicit TZelRibbonTab(QWidget *parent = nullptr);
    ~TZelRibbonTab() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // Position in the bar's tabs, or -1 outside a bar.
    int TabIndex() const;
    // A different valid position moves the tab there; other values are ignored.
    void SetTabIndex(int index);
    // The header in the bar's strip (bar coordinates).
    TZelRect TabRect() const { return m_tabRect; }
    TZelRibbonBar *Bar() const { return m_bar; }

    // In a bar, showing a tab selects it; hiding the selected tab directly is refused.
    void setVisible(bool visible) override;
    virtual void StyleChanged();
    void ObserverUpdate(void *observed, TZelObserverChange kind, void *data) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class TZelRibbonBar;
    void parentChanged();

    QString m_caption;
    TZelRect m_tabRect;
    QPointer<TZelRibbonBar> m_bar;
};

class TZelRibbonGroup : public QWidget, public IZelObserver
{
    Q_OBJECT
public:
    explicit TZelRibbonGroup(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    // Vertical gap between stacked buttons.
    int RowSpace() const { return m_rowSpace; }
    void SetRowSpace(int value) { m_rowSpace = value; }
    // Gap above the first row.
    int TopSpace() const { return m_topSpace; }
    void SetTopSpace(int value) { m_topSpace = value; }

    virtual void StyleChanged();
    void ObserverUpdate(void *observed, TZelObserverChange kind, void *data) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitCaption();
    QString m_caption;
    int m_rowSpace = 3;
    int m_topSpace = 4;
};

class TZelRibbonSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit TZelRibbonSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The thin tool bar above a list window's list.
class TZelRibbonPanelToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit TZelRibbonPanelToolBar(QWidget *parent = nullptr);
};

// Tabs and groups.
TZelRibbonGroup *AddGroup(TZelRibbonTab *tab);
// A flat picture button linked to the registered action of that name (when there is one); its
// glyph is the container's picture under the action's name.
QToolButton *AddButton(TZelRibbonGroup *group, int width, int height, const QString &actionName,
                       const QString &glyphGroupName);
TZelFlowButton *AddFlowButton(TZelRibbonGroup *group, int width, int height, const QString &actionName,
                              const QString &glyphGroupName);
TZelRibbonSeparator *AddSeparator(TZelRibbonGroup *group, QWidget *previous);
void PlaceFirst(TZelRibbonGroup *group, QWidget *control);
void PlaceBelow(TZelRibbonGroup *group, QWidget *above, QWidget *control);
void PlaceAfter(TZelRibbonGroup *group, QWidget *previous, QWidget *control);
void PlaceBeside(QWidget *previous, QWidget *control);

// Tool-bar panels: the button copies the action's caption, hint and enabled state once; the
// caller assigns the click handler.
QToolButton *AddToolButton(TZelRibbonPanelToolBar *panel, const QString &glyphGroupName, const QString &actionName,
                           QWidget *previous);
TZelRibbonSeparator *AddToolSeparator(TZelRibbonPanelToolBar *panel, QWidget *previous);
