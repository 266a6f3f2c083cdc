/*
 * Supplies the helpers and base windows that the administration screens are built from. A list
 * window first builds its tree, then its buttons, and restores its settings last, because
 * restoring works on the trees, splitter and finder that exist by then. ZelLoadListRows fills
 * lists through a short reading operation on the client kernel's connection, while a card holds
 * one writing transaction from its constructor to its destructor. Button handlers run through
 * ZelRunGuarded, with the window that owns the button as the owner of the error box. Settings are
 * written back in the destructors, and only after a restore.
 */
#include "kernel/ZelAppClientForms.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTreesExt.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelConnect.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

TZelConnection &ZelAdminConnection()
{
    // The result is a reference, so it cannot express absence: no client kernel and a kernel
    // without a connection both end in the exception. The kernel keeps ownership, so don't hold
    // the reference beyond its FreeConnection.
    TZelAppClientKernel *kernel = ClientKernel();
    if (!kernel || !kernel->Connection())
        throw TZelException(QStringLiteral("No database connection"));
    return *kernel->Connection();
}

void ZelSetAdminColumns(TZelCustomTreeList *tree, std::initializer_list<TZelAdminColumn> columns)
{
    // The braces below fill the tree's item type by position, so caption, name, width and tag must
    // stay in this order.
    std::vector<TZelColumnsArrayItem> items;
    for (const TZelAdminColumn &c : columns)
        items.push_back({c.Caption, c.Name, c.Width, c.Tag});
    tree->GetColumns().SetColumns(items);
}

void ZelFocusRow(TZelCustomTreeList *tree, TZelBaseNode *node, bool scroll)
{
    // Null is allowed so that the result of a search or a neighbour lookup can be passed on
    // untested, as ZelRemoveRow does after deleting the last row.
    if (!node)
        return;
    tree->FocusCell(node, tree->GetColumns().FirstVisible(), true);
    if (scroll)
        tree->ScrollIntoView();
}

TZelBaseNode *ZelFindRow(const TZelCustomTreeList *tree, const std::function<bool(const TZelBaseNode *)> &test)
{
    for (int i = 0; i < tree->GetCount(); ++i) {
        TZelBaseNode *node = tree->GetNode(i);
        // The parent is checked before the test runs, so the test never sees a child node and may
        // assume the record type of a root row.
        if (node->Parent() == nullptr && test(node))
            return node;
    }
    return nullptr;
}

void ZelRemoveRow(TZelCustomTreeList *tree, TZelBaseNode *node, bool scroll)
{
    // A pointer the list does not hold leaves the list and its focus unchanged.
    if (!node || !tree->Contains(node))
        return;
    // The neighbour is looked up before the deletion, since afterwards the node has no siblings to
    // ask for. With rows A, B, C, removing B focuses C and removing C focuses B; removing a sole
    // row leaves null, and nothing is focused.
    TZelBaseNode *neighbour = tree->GetNextSibling(node);
    if (!neighbour)
        neighbour = tree->GetPrevSibling(node);
    TZelUpdateScope update(*tree);
    tree->DeleteNode(tree->IndexOfNode(node));
    ZelFocusRow(tree, neighbour, scroll);
}

void ZelLoadListRows(TZelCustomTreeList *tree, const QString &sql, const std::function<void(TZelQuery &)> &bind,
                     const std::function<void(TZelQuery &, TZelBaseNode *)> &row)
{
    // Declared before the database operation, so it is destroyed after it: the reading ends first,
    // then the list leaves its update.
    TZelUpdateScope update(*tree);
    tree->Clear();
    if (sql.isEmpty())
        return;
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(sql);
    // Parameters belong to the statement, so they are bound after SetSQL and before Open runs it.
    if (bind)
        bind(q);
    q.Open();
    // AddNode comes before the callback, so in a list set up by ZelBindRecords the record already
    // exists when row fills it. If row or Next throws, the rows added so far stay in the list.
    for (; !q.Eof(); q.Next())
        row(q, tree->AddNode());
}

bool ZelAskDeleteRecord(QWidget *owner, const QString &name)
{
    // The resource text is the format and the name is only an argument, so a percent sign in the
    // name is printed as it stands. Qt reads %s as UTF-8, hence the conversion of both.
    const QString text = QString::asprintf(qUtf8Printable(rsqudeleterecord), qUtf8Printable(name));
    return ZelAskYesNo(owner, TZelAppKernel::GetCaption(), text);
}

QString ZelTrimCut(const QString &text, int maxChars)
{
    // Trimming comes first, so leading blanks don't use up the limit. The cut itself is not
    // trimmed again: "ab cd" cut to 3 gives "ab " with its blank.
    const QString trimmed = text.trimmed();
    // Counted by code points, so a character outside the BMP is never split.
    int chars = 0;
    // Counts UTF-16 units while chars counts characters. For "a", an emoji and "b" with a limit of
    // 2, i goes 0, 1, 3, and left(3) keeps the letter and the whole emoji. A limit of zero or less
    // skips the loop and gives an empty string.
    qsizetype i = 0;
    while (i < trimmed.size() && chars < maxChars) {
        // A surrogate without its partner counts as one character of one unit, so the loop always
        // advances and never steps past the end.
        i += (trimmed.at(i).isHighSurrogate() && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ++chars;
    }
    return trimmed.left(i);
}

// ---------------------------------------------------------------------------------------------

TZelQueryScope::TZelQueryScope(TZelTransaction &transaction)
    : m_connection(transaction.Connection()), m_query(m_connection->NewQuery(&transaction))
{
}

TZelQueryScope::~TZelQueryScope()
{
    // The query goes back to the connection that made it, so the scope has to end before that
    // connection is destroyed.
    m_connection->FreeQuery(m_query);
}

TZelCardTransaction::TZelCardTransaction(TZelConnection &connection)
    : m_connection(&connection), m_transaction(connection.NewTransaction(TZelTransaction::Writing))
{
}

TZelCardTransaction::~TZelCardTransaction()
{
    // An exception must not leave a destructor, and swallowing it here also lets FreeTransaction
    // run after a failed rollback.
    try {
        Rollback();
    } catch (...) {
    }
    m_connection->FreeTransaction(m_transaction);
}

void TZelCardTransaction::Commit()
{
    // Without an active transaction there is nothing to do, so a repeated call has no effect.
    // Rollback keeps the same rule, which lets the destructor call it after an earlier Commit or
    // Rollback.
    if (m_transaction->Active())
        m_transaction->Commit();
}

void TZelCardTransaction::Rollback()
{
    if (m_transaction->Active())
        m_transaction->Rollback();
}

// ---------------------------------------------------------------------------------------------
// List windows

namespace {

TZelConfigFile *settings()
{
    // Null when no kernel exists; the callers then skip reading or writing settings.
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

const QString kGlyphs = QStringLiteral("24x24");

} // namespace

TZelAppClientListForm::TZelAppClientListForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

TZelAppClientListForm::~TZelAppClientListForm()
{
    // The child widgets still exist at this point, because Qt deletes them later in the base
    // destructors, so the trees and the finder can still be read.
    try {
        SaveSettings();
    } catch (...) {
    }
}

bool TZelAppClientListForm::CanRun(const QString &actionName)
{
    return IsActionEnabled(actionName);
}

TZelTreeList *TZelAppClientListForm::newList(QWidget *sheet, const QString &name, TZelRibbonPanelToolBar **toolBar)
{
    auto *bar = new TZelRibbonPanelToolBar(sheet);
    auto *tree = new TZelTreeList(sheet);
    tree->setObjectName(name);
    tree->SetOptions(tloFullRowSelect | tloHorzLine | tloVertLine);
    AnchorControl(tree, akTop, 0, bar, asrBottom);
    AnchorControl(tree, akLeft, 0, sheet, asrLeft);
    AnchorControl(tree, akRight, 0, sheet, asrRight);
    AnchorControl(tree, akBottom, 0, sheet, asrBottom);
    // RestoreSettings and SaveSettings walk this list, so entering the tree here is what gets its
    // column widths kept.
    m_trees << tree;
    *toolBar = bar;
    return tree;
}

void TZelAppClientListForm::BuildList(const QString &pageControlName, const QString &tabCaption,
                                      const QString &treeName, bool withPages, int listWidth)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_listPages = new TZelPageControl(this);
    m_listPages->setObjectName(pageControlName);
    TZelTabSheet *sheet = AddTabSheet(m_listPages);
    m_listPages->setTabText(0, tabCaption);
    m_tree = newList(sheet, treeName, &m_toolBar);
    // Without pages m_splitter and m_pages stay null, which showEvent, Pages and the settings
    // methods test for. AddPage and BuildSecondList need a window built with pages.
    if (!withPages) {
        layout->addWidget(m_listPages);
        return;
    }
    m_listPages->setMinimumSize(150, 300);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // Added first, so the list is index 0 of the splitter; the stretch factors, the sizes in
    // showEvent and the value read after a drag rely on this.
    m_splitter->addWidget(m_listPages);
    m_pages = new TZelPageControl(m_splitter);
    m_pages->setMinimumWidth(150);
    m_splitter->addWidget(m_pages);
    // The list keeps its width when the window grows; the pages take the rest.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);
    m_listWidth = listWidth;
    // Keeps the last dragged width in m_listWidth, which SaveSettings writes instead of asking the
    // splitter. A window that was never shown thus stores the width it was given.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_listWidth = m_splitter->sizes().value(0); });
}

void TZelAppClientListForm::showEvent(QShowEvent *event)
{
    TZelRibbonForm::showEvent(event);
    // A hidden splitter scales the sizes it is given to its own unlaid width, so the list's
    // width is applied once the window is laid out.
    if (m_splitter && !m_widthApplied) {
        // Set once, so showing the window again after a hide keeps the width the user has dragged
        // to.
        m_widthApplied = true;
        // Runs a pending layout now, so that the splitter's width read below is the real one.
        if (layout())
            layout()->activate();
        // With a splitter 900 wide and a list of 300 this asks for 300 and 600. At 400 wide the
        // rest would be 100, so 150 is asked for, and the splitter scales the pair to the room it
        // has.
        m_splitter->setSizes({m_listWidth, qMax(150, m_splitter->width() - m_listWidth)});
    }
}

TZelTreeList *TZelAppClientListForm::BuildSecondList(const QString &tabCaption, const QString &treeName,
                                                     TZelRibbonPanelToolBar **toolBar)
{
    TZelTabSheet *sheet = AddTabSheet(m_pages);
    m_pages->setTabText(m_pages->indexOf(sheet), tabCaption);
    return newList(sheet, treeName, toolBar);
}

void TZelAppClientListForm::BuildFind()
{
    m_find = new TZelTreeListFind(this);
    // m_tree is read at the moment the finder asks, so BuildFind may be called before or after
    // BuildList. The finder is given the first list, not one from BuildSecondList.
    m_find->OnGetTreeList = [this](TZelTreeListFind *, TZelCustomTreeList *&tree) { tree = m_tree; };
}

QToolButton *TZelAppClientListForm::AddCommand(TZelRibbonPanelToolBar *bar, const QString &name,
                                               const std::function<void()> &handler, const QString &hint)
{
    // The last widget is kept per bar, so two bars can be filled in turn; for the first button of
    // a bar it is null.
    QToolButton *button = AddToolButton(bar, kGlyphs, name, m_lastOnBar.value(bar));
    button->setObjectName(name);
    // A button with a hint is not tied to a right and is enabled outright. Without a hint, a
    // missing action disables the button, and a registered one leaves the state that AddToolButton
    // gave it.
    if (!hint.isEmpty()) {
        button->setToolTip(hint);
        button->setEnabled(true);
    } else if (!FindAction(name)) {
        button->setEnabled(false);
    }
    // The lambda holds its own copy of the handler, because the one passed in may belong to a
    // command table that is gone once the window is built.
    connect(button, &QToolButton::clicked, this, [this, handler] { Guarded(handler); });
    m_lastOnBar[bar] = button;
    m_buttons[name] = button;
    return button;
}

void TZelAppClientListForm::AddCommandSeparator(TZelRibbonPanelToolBar *bar)
{
    // The separator becomes the bar's last widget, so the next button is placed after it.
    m_lastOnBar[bar] = AddToolSeparator(bar, m_lastOnBar.value(bar));
}

void TZelAppClientListForm::AddCommands(TZelRibbonPanelToolBar *bar,
                                        std::initializer_list<TZelAppClientCommand> commands)
{
    for (const TZelAppClientCommand &command : commands) {
        if (command.Name.isEmpty())
            AddCommandSeparator(bar);
        else
            AddCommand(bar, command.Name, command.Handler, command.Hint);
    }
}

void TZelAppClientListForm::Guarded(const std::function<void()> &work)
{
    ZelRunGuarded(this, work);
}

TZelTabSheet *TZelAppClientListForm::newPageSheet()
{
    return AddTabSheet(m_pages);
}

bool TZelAppClientListForm::placePage(TZelTabSheet *sheet, TZelRibbonForm *page)
{
    try {
        // The page turns from a window of its own into a plain child widget, as it has to be to
        // sit in the sheet's layout.
        page->setWindowFlags(Qt::Widget);
        page->setParent(sheet, Qt::Widget);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        // The title is copied once, so the page must have set it by the time its creation ends; a
        // later change does not reach the tab.
        m_pages->setTabText(m_pages->indexOf(sheet), page->windowTitle());
        page->show();
        return true;
    } catch (...) {
        // The page goes first. Once it is a child of the sheet, deleting the sheet would delete it
        // too, and a delete of the page after that would hit freed memory.
        delete page;
        delete sheet;
        return false;
    }
}

QList<TZelRibbonForm *> TZelAppClientListForm::Pages() const
{
    QList<TZelRibbonForm *> pages;
    if (!m_pages)
        return pages;
    // Looks only at direct children of a sheet. A sheet without a ribbon form, such as one left
    // empty when creating its page failed, adds nothing, so list positions need not match tab
    // indexes.
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto *page = m_pages->widget(i)->findChild<TZelRibbonForm *>(QString(), Qt::FindDirectChildrenOnly))
            pages << page;
    return pages;
}

void TZelAppClientListForm::ReloadPages()
{
    // Each page is guarded by itself, so an error in one reload does not keep the following pages
    // from theirs.
    for (TZelRibbonForm *page : Pages())
        if (auto *p = qobject_cast<TZelAppClientPageForm *>(page))
            ZelRunGuarded(p, [p] { p->Reload(); });
}

void TZelAppClientListForm::RestoreSettings()
{
    // Until this is set SaveSettings writes nothing, so a window that fails while being built does
    // not overwrite the stored values with half-built ones.
    m_settingsRestored = true;
    TZelConfigFile *config = settings();
    if (!config)
        return;
    config->ReadForm(this);
    for (TZelCustomTreeList *tree : m_trees)
        config->ReadColumnWidths(this, tree);
    // The floor of 150 matches the minimum width from BuildList: a stored 90 becomes 150, and a
    // missing entry keeps the width passed to BuildList. showEvent applies the value, so restore
    // before the first show.
    if (m_splitter) {
        m_listWidth = qMax(150, config->ReadInteger(objectName(), m_listPages->objectName() + QStringLiteral(".Width"),
                                                    m_listWidth));
    }
    if (m_find)
        m_find->FindText = config->ReadString(objectName(), QStringLiteral("Find"), QString());
}

void TZelAppClientListForm::SaveSettings()
{
    TZelConfigFile *config = settings();
    if (!config || !m_settingsRestored)
        return;
    config->WriteForm(this);
    for (TZelCustomTreeList *tree : m_trees)
        config->WriteColumnWidths(this, tree);
    if (m_splitter)
        config->WriteInteger(objectName(), m_listPages->objectName() + QStringLiteral(".Width"), m_listWidth);
    if (m_find)
        config->WriteString(objectName(), QStringLiteral("Find"), m_find->FindText);
}

// ---------------------------------------------------------------------------------------------
// Cards

TZelAppClientCardForm::TZelAppClientCardForm(QWidget *owner)
    : TZelRibbonForm(owner), m_transaction(std::make_unique<TZelCardTransaction>(ZelAdminConnection()))
{
    // The transaction is made in the initializer list above, so without a connection the
    // constructor throws before a derived card builds its fields.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
}

TZelAppClientCardForm::~TZelAppClientCardForm()
{
    // Rolled back first: a card that goes keeps no row lock and no half-written change.
    m_transaction.reset();
}

void TZelAppClientCardForm::CancelClick()
{
    // Guarded separately from the closing below: a failed rollback is reported, and the card still
    // closes.
    ZelRunGuarded(this, [this] { m_transaction->Rollback(); });
    SetModalResult(mrCancel);
}

void TZelAppClientCardForm::WatchKeys(QWidget *field)
{
    // The card then sees the field's events before the field does, in eventFilter.
    field->installEventFilter(this);
}

bool TZelAppClientCardForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true below consumes the key, so neither the field nor the dialog's own key
    // handling acts on it again. Return is the main key and Enter the one on the keypad.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelClick();
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

void TZelAppClientCardForm::Save(const std::function<void()> &work)
{
    // Save neither commits nor closes the card. The work has to do both, with closing as its last
    // step, so that an exception skips it and the input stays on screen.
    try {
        work();
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Pages

TZelAppClientPageForm::TZelAppClientPageForm(QWidget *owner) : TZelRibbonForm(owner) {}

TZelAppClientPageForm::~TZelAppClientPageForm()
{
    TZelConfigFile *config = settings();
    // Written only after a restore, as in the list windows, and only if BuildList has made a tree.
    if (config && m_settingsRestored && m_tree)
        config->WriteColumnWidths(this, m_tree);
}

void TZelAppClientPageForm::BuildList(const QString &treeName)
{
    // Unlike in a list window, the bar and the tree sit directly on the form; the tab around them
    // belongs to the window that places the page.
    m_toolBar = new TZelRibbonPanelToolBar(this);
    m_tree = new TZelTreeList(this);
    m_tree->setObjectName(treeName);
    m_tree->SetOptions(tloFullRowSelect | tloHorzLine | tloVertLine);
    AnchorControl(m_tree, akTop, 0, m_toolBar, asrBottom);
    AnchorControl(m_tree, akLeft, 0, this, asrLeft);
    AnchorControl(m_tree, akRight, 0, this, asrRight);
    AnchorControl(m_tree, akBottom, 0, this, asrBottom);
}

QToolButton *TZelAppClientPageForm::AddCommand(const QString &name, const std::function<void()> &handler)
{
    QToolButton *button = AddToolButton(m_toolBar, kGlyphs, name, m_last);
    button->setObjectName(name);
    // Pages have no hint case: a button without a registered action is disabled, and AddCommands
    // does not pass a command's hint on.
    if (!FindAction(name))
        button->setEnabled(false);
    connect(button, &QToolButton::clicked, this, [this, handler] { Guarded(handler); });
    m_last = button;
    m_buttons[name] = button;
    return button;
}

void TZelAppClientPageForm::AddCommandSeparator()
{
    m_last = AddToolSeparator(m_toolBar, m_last);
}

void TZelAppClientPageForm::AddCommands(std::initializer_list<TZelAppClientCommand> commands)
{
    for (const TZelAppClientCommand &command : commands) {
        if (command.Name.isEmpty())
            AddCommandSeparator();
        else
            AddCommand(command.Name, command.Handler);
    }
}

void TZelAppClientPageForm::Guarded(const std::function<void()> &work)
{
    ZelRunGuarded(this, work);
}

void TZelAppClientPageForm::RestoreSettings()
{
    // Call this after BuildList; without a tree only the flag is set and no widths are read.
    m_settingsRestored = true;
    if (TZelConfigFile *config = settings(); config && m_tree)
        config->ReadColumnWidths(this, m_tree);
}
