/*
 * Builds two tabbed panes in a splitter, tears them down again as one unit, and passes database
 * alerts on to them. InitControls creates the tabs, restores the layout and only then starts the
 * event monitor; DestroyControls stops the monitor, saves the layout and frees the panes, with
 * m_built telling the other methods which state holds. Alerts go from the monitor into a queue and
 * leave it from the event loop, once no busy scope is active. The window class at the end hosts
 * one manager and keeps its own bounds in the same settings object.
 */
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBStatements.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelPrjMgrProjectsTab.h"
#include "workspace/prjmgr/ZelPrjMgrTab.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kSection = QStringLiteral("PrjMgr");

// Looked up on every call and not kept, so a kernel that is absent gives null here; readers then
// fall back to their default and writers drop the value.
TZelConfigFile *settings()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

} // namespace

TZelProjectManager::TZelProjectManager(QWidget *owner, TZelConnection *connection)
    : QWidget(owner), m_connection(connection)
{
}

// SaveLayout is virtual, but when it is reached from here the derived part is already gone, so
// this class's own version runs and not an override.
TZelProjectManager::~TZelProjectManager()
{
    try {
        DestroyControls();
    } catch (...) {
        // A destructor may not throw; the settings are merely not written then.
    }
}

void TZelProjectManager::queueAlert(const QString &name, int count)
{
    // Alerts that came together are handled together: a burst of changes of one kind, by
    // one refresh that reads what all of them changed.
    const bool first = m_pendingAlerts.isEmpty();
    // Only the last entry is compared, which keeps the order between different names: A 1, A 2, B
    // 1, A 1 is queued as A 3, B 1, A 1.
    if (!first && m_pendingAlerts.last().first == name)
        m_pendingAlerts.last().second += count;
    else
        m_pendingAlerts.append({name, count});
    // Only the alert that finds the queue empty starts a timer; the later ones are picked up by
    // the same delivery. During an idle wait no timer is needed, as the end of the wait delivers.
    if (first && !m_alertsWaitForIdle)
        QTimer::singleShot(0, this, &TZelProjectManager::deliverAlerts);
}

void TZelProjectManager::deliverAlerts()
{
    // Returning here leaves the queue untouched, so alerts that come in meanwhile still merge with
    // the ones waiting.
    if (TZelBusyScope::Active()) {
        // A long read lets the window repaint, which delivers alerts too: they wait until the
        // trees are whole again, and come the moment they are.
        if (!m_alertsWaitForIdle) {
            // The flag keeps it to one waiting callback, however often delivery is tried during
            // the same busy time.
            m_alertsWaitForIdle = true;
            ZelWhenNotBusy(this, [this] {
                // Cleared before the retry: if another busy scope is active by then, deliverAlerts
                // must be able to start a new wait, or the queue would be stuck.
                m_alertsWaitForIdle = false;
                deliverAlerts();
            });
        }
        return;
    }
    // The queue is emptied before the first handler runs. An alert that arrives during handling
    // then finds it empty and starts its own timer, and the list walked here does not change under
    // the loop.
    const QList<QPair<QString, int>> alerts = std::exchange(m_pendingAlerts, {});
    for (const auto &[name, count] : alerts)
        EventAlert(name, count);
}

TZelConnection *TZelProjectManager::connection() const
{
    // m_connection may be null by the constructor's contract, so callers get the connection
    // TZelDBStatements settles on and not the bare member.
    return TZelDBStatements(m_connection).Connection();
}

QAction *TZelProjectManager::GetAction(const QString &name)
{
    auto *main = qobject_cast<TZelRibbonMainForm *>(ZelApplicationMainForm());
    return main ? main->FindRegisteredAction(name) : nullptr;
}

bool TZelProjectManager::ReadBoolSetting(const QString &section, const QString &key, bool defaultValue)
{
    const TZelConfigFile *config = settings();
    return config ? config->ReadBool(section, key, defaultValue) : defaultValue;
}

int TZelProjectManager::ReadIntegerSetting(const QString &section, const QString &key, int defaultValue)
{
    const TZelConfigFile *config = settings();
    return config ? config->ReadInteger(section, key, defaultValue) : defaultValue;
}

void TZelProjectManager::WriteBoolSetting(const QString &section, const QString &key, bool value)
{
    if (TZelConfigFile *config = settings())
        config->WriteBool(section, key, value);
}

void TZelProjectManager::WriteIntegerSetting(const QString &section, const QString &key, int value)
{
    if (TZelConfigFile *config = settings())
        config->WriteInteger(section, key, value);
}

void TZelProjectManager::InitControls()
{
    // A connection taken from the kernel serves this build only and is not stored in m_connection,
    // so a later rebuild asks the kernel again.
    TZelConnection *c = m_connection;
    if (!c && OrvaKernel())
        c = OrvaKernel()->Connection();
    // Tested before DestroyControls, so a call made while disconnected leaves tabs built earlier
    // as they are.
    if (!c || !c->Connected())
        return;
    DestroyControls();
    // DestroyControls frees the splitter but not the layout, so a rebuild finds the old layout and
    // reuses it; Qt does not accept a second layout on a widget that has one.
    auto *layout = qobject_cast<QHBoxLayout *>(this->layout());
    if (!layout) {
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_splitter = new QSplitter(this);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);
    // A widget created with the splitter as parent becomes its next pane, so the order of creation
    // makes this pane 0 and m_right pane 1. The stretch factors and the sizes in readLayout count
    // on that.
    m_left = new QTabWidget(m_splitter);
    m_projects = new TZelPrjMgrProjectsTab(this, c);
    m_left->addTab(m_projects, QStringLiteral("Проекты"));
    // Without permission m_workcenters stays null and the bin moves from index 2 to index 1. Code
    // that asks which tab is in front therefore compares widgets, not indexes.
    if (TZelWorkcenterTree::Allowed(c)) {
        m_workcenters = new TZelWorkcenterTree(this, c);
        m_left->insertTab(1, m_workcenters, QStringLiteral("Рабочие центры"));
    }
    m_bin = new TZelPrjMgrBinTab(this, c);
    m_left->addTab(m_bin, QStringLiteral("Корзина"));
    m_right = new QTabWidget(m_splitter);
    m_details = new TZelPrjMgrDetails(this, c);
    m_details->Build(m_right);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_projects->Build();
    m_left->setCurrentWidget(m_projects);
    m_right->setCurrentIndex(0);
    readLayout();
    // Connected only after the first tabs are chosen and the layout is read, so that building does
    // not set off the refreshes of a tab change.
    connect(m_left, &QTabWidget::currentChanged, this, [this] { LeftTabChanged(); });
    connect(m_right, &QTabWidget::currentChanged, this, [this] { RightTabChanged(); });
    QStringList events;
    for (const TZelEventHandler &handler : EventHandlers())
        events << QLatin1String(handler.Name);
    m_monitor = new TZelEventMonitor(c, events, this);
    // Connected before Register, so that an alert raised as soon as the registration stands
    // already has a receiver.
    connect(m_monitor, &TZelEventMonitor::EventAlert, this, &TZelProjectManager::queueAlert);
    m_monitor->Register();
    // Set last: until here SaveLayout and the tab handlers return at once, and none of them meets
    // a half-built manager.
    m_built = true;
    update();
}

void TZelProjectManager::DestroyControls()
{
    if (!m_built)
        return;
    // The monitor goes first, so that no alert reaches half-freed trees.
    delete m_monitor;
    m_monitor = nullptr;
    // Has to run while the widgets still exist, since it reads their widths, and while m_built is
    // still true, since it returns at once otherwise.
    SaveLayout();
    delete m_splitter; // both page controls with every tab, tool bar and tree
    delete m_details;
    // The forwarding methods test these pointers and not m_built, so each one must be cleared for
    // them to do nothing after the teardown.
    m_splitter = nullptr;
    m_left = m_right = nullptr;
    m_projects = nullptr;
    m_bin = nullptr;
    m_details = nullptr;
    m_workcenters = nullptr;
    m_built = false;
    update();
}

void TZelProjectManager::paintEvent(QPaintEvent *event)
{
    // Draws a grey field with a crossed box. In a widget of 100 by 50 the corners are (2, 2) and
    // (97, 47), which leaves two pixels free on each side.
    if (!m_built) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        painter.setPen(QPen(Qt::black, 1));
        // The frame inset by 2 pixels: its last pixel lies 3 short of width() and height().
        const QPoint a(2, 2), b(width() - 3, 2), c(width() - 3, height() - 3), d(2, height() - 3);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
        painter.drawLine(c, d);
        painter.drawLine(d, a);
        painter.drawLine(a, c);
        painter.drawLine(b, d);
    }
    QWidget::paintEvent(event);
}

QToolButton *TZelProjectManager::ToolButton(const QString &actionName) const
{
    // The projects bar is asked first, so its button wins if both bars have an action of that
    // name.
    if (QToolButton *button = m_projects ? m_projects->ToolButton(actionName) : nullptr)
        return button;
    return m_bin ? m_bin->ToolButton(actionName) : nullptr;
}

QTreeWidget *TZelProjectManager::ProjectTree() const
{
    return m_projects ? m_projects->Tree() : nullptr;
}

QTreeWidget *TZelProjectManager::BinTree() const
{
    return m_bin ? m_bin->Tree() : nullptr;
}

void TZelProjectManager::readLayout()
{
    m_bin->ReadLayout();
    // With a manager 1000 wide and 210 stored, the sizes become 790 and 210. At a width of 250 the
    // left side would get 40 and is raised to 100; the splitter then scales 100 and 210 to the
    // room there is.
    m_rightWidth = ReadIntegerSetting(kSection, QStringLiteral("Project.Width"), 210);
    // A stored value of zero or less is treated like a missing one, so the right side cannot come
    // back without any width.
    if (m_rightWidth <= 0)
        m_rightWidth = 210;
    // The stretch factors keep these sizes when the window grows: the extra goes to the trees.
    m_splitter->setSizes({qMax(100, width() - m_rightWidth), m_rightWidth});
    m_projects->ReadLayout(size(), m_rightWidth);
}

void TZelProjectManager::SaveLayout()
{
    if (!m_built)
        return;
    m_projects->SaveColumnWidths();
    m_bin->SaveLayout();
    // The work-centre and details trees keep their own widths.
    if (m_workcenters)
        m_workcenters->SaveLayout();
    if (m_details)
        m_details->SaveLayout();
    // Until the window was shown the splitters hold no real sizes yet: what was read stays.
    const bool shown = m_splitter->isVisible();
    // m_rightWidth is set only by readLayout and does not follow the user's dragging. If 300 was
    // read and the window never shown, 300 is written back; if it is visible and was dragged to
    // 260, 260 is written.
    WriteIntegerSetting(kSection, QStringLiteral("Project.Width"), shown ? m_right->width() : m_rightWidth);
    m_projects->SaveLayout(shown);
}

// Null with the work-centre tab in front, as its selection is not a project node; GetCurrentItem
// asks that tab directly.
TZelProjectNode *TZelProjectManager::FocusedListNode() const
{
    if (!m_left)
        return nullptr;
    if (m_left->currentWidget() == m_projects)
        return m_projects->FocusedNode();
    if (m_bin && m_left->currentWidget() == m_bin)
        return m_bin->FocusedNode();
    return nullptr;
}

bool TZelProjectManager::IsTabShown(const QWidget *tab) const
{
    // The test of tab matters: a tab widget without pages has a null current widget, which would
    // otherwise equal a null tab.
    return m_left && tab && m_left->currentWidget() == tab;
}

void TZelProjectManager::ShowListItem(const TZelItemRef &item, bool inBin, TZelQuery &query)
{
    QWidget *tab = inBin ? static_cast<QWidget *>(m_bin) : m_projects;
    QTreeWidget *list = inBin ? BinTree() : ProjectTree();
    if (!m_left || !tab || !list)
        return;
    // If this changes the tab, LeftTabChanged runs before the call returns, so the tab's Shown has
    // been called by the time the row is looked for.
    m_left->setCurrentWidget(tab);
    ZelPrjMgrFocusListItem(*this, list, item, query);
}

void TZelProjectManager::RefreshDetails()
{
    if (m_details)
        m_details->Refresh();
}

bool TZelProjectManager::GetCurrentItem(TZelItemRef &item) const
{
    // Reset first, so a caller that ignores a false result does not go on with the item of an
    // earlier call.
    item = TZelItemRef();
    if (!m_left)
        return false;
    if (m_workcenters && m_left->currentWidget() == m_workcenters)
        return m_workcenters->GetCurrentItem(item);
    TZelProjectNode *node = FocusedListNode();
    if (!node)
        return false;
    // Only these three are taken from the node; anything else in the reference keeps its default.
    item.Kind = node->Item.Kind;
    item.Key = node->Item.Key;
    item.TypeId = node->Item.TypeId;
    return true;
}

bool TZelProjectManager::CurrentItemInBin() const
{
    // The bin being in front is not enough: without a focused row there is no current item, and
    // the answer is false.
    return m_bin && m_left && m_left->currentWidget() == m_bin && m_bin->FocusedNode();
}

void TZelProjectManager::LoadDetails(TZelProjectNode *node, TZelQuery &query)
{
    if (m_projects)
        m_projects->LoadDetails(node, query);
}

void TZelProjectManager::LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse)
{
    if (m_projects)
        m_projects->LoadChildren(node, query, recurse);
}

void TZelProjectManager::OpenItemRef(const TZelItemRef &item)
{
    // Calling an empty std::function throws, hence the test; CanOpen lets the tabs ask beforehand.
    if (OnOpen)
        OnOpen(this, item);
}

void TZelProjectManager::LeftTabChanged()
{
    if (!m_built)
        return;
    // The tab and the details run under separate guards, so that a failure in the tab's Shown does
    // not keep the details from following the tab now in front.
    ZelRunGuarded(this, [this] {
        QWidget *shown = m_left->currentWidget();
        if (shown == m_projects) {
            m_projects->Shown();
        } else if (shown == m_bin) {
            m_bin->Shown();
        } else if (m_workcenters && shown == m_workcenters) {
            m_workcenters->Shown();
        }
    });
    ZelRunGuarded(this, [this] { RefreshDetails(); });
}

void TZelProjectManager::RightTabChanged()
{
    if (m_built)
        ZelRunGuarded(this, [this] { RefreshDetails(); });
}

TZelProjectManagerForm::TZelProjectManagerForm(QWidget *owner, TZelConnection *connection) : TZelRibbonForm(owner)
{
    // The bounds are stored under this name, so it has to be set before ReadForm below.
    setObjectName(QStringLiteral("PRJMGRFORM"));
    // A window of its own beside the main window, not a dialog: it keeps the place it was left at.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    const QString shortCaption = TZelAppKernel::GetCaption();
    setWindowTitle(QStringLiteral("%1 - %2").arg(shortCaption, QStringLiteral("Менеджер проектов")));
    // Wide enough at first for the warehouse tab's figures beside the list (ReadForm fits it to
    // the screen, and the user's own bounds replace it).
    setGeometry(0, 0, 1000, 700);
    if (TZelConfigFile *config = settings())
        config->ReadForm(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Manager = new TZelProjectManager(this, connection);
    // The layout has not placed the manager yet, but InitControls computes the splitter sizes from
    // its width, so it gets the form's size beforehand.
    Manager->resize(size());
    layout->addWidget(Manager);
    Manager->InitControls();
}

TZelProjectManagerForm::~TZelProjectManagerForm()
{
    if (TZelConfigFile *config = settings())
        config->WriteForm(this);
    // Deleted here and not left to QWidget's clean-up of children, so that the tabs are torn down
    // while the form around them is still whole.
    delete Manager;
    Manager = nullptr;
}

