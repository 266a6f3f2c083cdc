/*
 * Lets an administrator maintain commands and their categories in the database through one window
 * with two lists and two modal cards. Focusing a category reloads the command list below it, and
 * both lists keep a record in each node from which cell texts are drawn. Add and edit open a card
 * that checks and writes inside its own transaction and answers mrOk after the commit. The window
 * then copies the stored name out of the card, destroys it, and finds that name again in the
 * lists. Deletes run directly from the window in a writing operation of their own.
 */
#include "kernel/ZelAppClientActions.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelShortCut.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString kImages = QStringLiteral("16x16");

// Upper-casing both sides makes "Tools" and "TOOLS" the same name, so a row is found again even
// when the case of the searched name differs from the stored one.
bool sameName(const QString &a, const QString &b)
{
    return a.toUpper() == b.toUpper();
}

} // namespace

void ZelSetActionColumns(TZelCustomTreeList *tree)
{
    // The last number of each entry is the column's tag, which ZelActionCellText switches on. The
    // two must stay in step: a column added here with tag 6 shows empty cells until the switch has
    // a case for it.
    ZelSetAdminColumns(tree, {{QStringLiteral("Обозначение"), QStringLiteral("ACT_ID"), 150, 0},
                              {QStringLiteral("Наименование"), QStringLiteral("HINT"), 150, 1},
                              {QStringLiteral("Комбинация"), QStringLiteral("SHORTCUT"), 150, 2},
                              {QStringLiteral("ИД программы"), QStringLiteral("APP_ID"), 150, 3},
                              {rscategory, QStringLiteral("CATEGORY_ID"), 150, 4},
                              {QStringLiteral("Контр. права"), QStringLiteral("CTRL_RIGHT"), 80, 5}});
    tree->SetImages(ZelBitmapContainer().GetImageList(kImages));
}

QString ZelActionCellText(const TZelActionItem &item, int tag)
{
    switch (tag) {
    case 0: return item.ACT_ID;
    case 1: return item.HINT;
    case 2: return item.SHORTCUT;
    case 3: return item.APP_ID;
    case 4: return item.CATEGORY_ID;
    case 5: return item.CTRL_RIGHT ? rsyes : rsno;
    default: return QString();
    }
}

// The query must stand on a row and its statement must select all six columns by these names.
// Granted is not touched, so a caller that needs it fills it separately.
void ZelReadAction(TZelQuery &q, TZelActionItem &item)
{
    item.ACT_ID = q.FieldByName(QStringLiteral("ACT_ID")).AsString();
    item.CATEGORY_ID = q.FieldByName(QStringLiteral("CATEGORY_ID")).AsString();
    item.HINT = q.FieldByName(QStringLiteral("HINT")).AsString();
    // The flag is stored as a number, and any value other than 0 counts as true.
    item.CTRL_RIGHT = q.FieldByName(QStringLiteral("CTRL_RIGHT")).AsInteger() != 0;
    item.SHORTCUT = q.FieldByName(QStringLiteral("SHORTCUT")).AsString();
    item.APP_ID = q.FieldByName(QStringLiteral("APP_ID")).AsString();
}

bool ZelIsValidActionName(const QString &name)
{
    // One leading character plus up to 31 more gives the limit of 32, the same length OkClick of
    // the command card cuts to. "_Run2" passes, while "2Run" fails on its first character and
    // "Act-Run" on the hyphen. The expression is static, so it is built once and reused by later
    // calls.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,31}$"));
    return valid.match(name).hasMatch();
}

// ---------------------------------------------------------------------------------------------

TZelAppClientActionsCategoriesForm::TZelAppClientActionsCategoriesForm(QWidget *owner) : TZelAppClientListForm(owner)
{
    setWindowTitle(rscategory);
    setObjectName(QStringLiteral("TZelAppClientActionsCategoriesForm"));
    setMinimumSize(300, 300);
    resize(900, 500);
    BuildList(QStringLiteral("PageCtrlCtgs"), rscategory, QStringLiteral("TZelAppClientActionsCategoriesForm"), true, 200);
    TZelTreeList *categories = Tree();
    ZelSetAdminColumns(categories, {{QStringLiteral("Обозначение"), QStringLiteral("CATEGORY_ID"), 250, 0}});
    // Binds the record type to the tree's nodes. LoadCategories writes through ZelNodeItem without
    // a null check, so this has to be done before the first rows are loaded.
    ZelBindRecords<TZelCategoryItem>(categories);
    categories->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *, QString &text) {
        // A node without a record leaves the text as it was passed in.
        if (const auto *item = ZelNodeItem<TZelCategoryItem>(node))
            text = item->CATEGORY_ID;
    };
    // This handler is what ties the two lists together: code that focuses a category relies on it
    // to bring in that category's commands. The read goes through Guarded because it queries the
    // database from inside a tree event.
    categories->OnFocusedChanged = [this](TZelCustomTreeList *) { Guarded([this] { loadActions(); }); };

    // The call also hands back the second toolbar through m_actionsBar, so it has to come before
    // the commands are added to that bar.
    m_actions = BuildSecondList(rsactions, QStringLiteral("vTreeActs"), &m_actionsBar);
    ZelSetActionColumns(m_actions);
    ZelBindRecords<TZelActionItem>(m_actions);
    m_actions->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TZelActionItem>(node); item && column)
            text = ZelActionCellText(*item, column->Tag());
    };
    m_actions->OnGetImageIndex = [](TZelCustomTreeList *tree, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                    int &index) {
        const auto *item = ZelNodeItem<TZelActionItem>(node);
        // The picture belongs to the first column and is looked up by the command's name, so an
        // image in the 16x16 set has to be named like the command it stands for.
        if (item && column == tree->GetColumns().GetItem(0))
            index = ZelBitmapContainer().IndexOfImage(kImages, item->ACT_ID);
    };

    // Both lists: Enter and Space edit, Esc closes, Delete (on release) deletes, double-click edits.
    auto keys = [this](TZelTreeList *tree, std::function<void()> edit, std::function<void()> remove) {
        // The handlers capture edit and remove by value. They outlive both this helper and its
        // parameters, so capturing those by reference would leave them dangling once the
        // constructor returns.
        tree->OnDblClick = [this, edit](TZelCustomTreeList *) { Guarded(edit); };
        tree->OnKeyDown = [this, edit](TZelCustomTreeList *, QKeyEvent *event) {
            const int key = event->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                Guarded(edit);
            else if (key == Qt::Key_Escape)
                SetModalResult(mrCancel);
        };
        tree->OnKeyUp = [this, remove](TZelCustomTreeList *, QKeyEvent *event) {
            if (event->key() == Qt::Key_Delete)
                Guarded(remove);
        };
    };
    // The lambdas call the virtual methods when a key or click arrives, so an override in a
    // derived window is the one that runs.
    keys(categories, [this] { CategoryEdit(); }, [this] { CategoryDelete(); });
    keys(m_actions, [this] { ActionEdit(); }, [this] { ActionDelete(); });

    TZelRibbonPanelToolBar *bar = ToolBar();
    AddCommands(bar, {
        {QStringLiteral("ActActionsCategoriesReload"), [this] { CategoriesReload(); }, rsreload},
        {QStringLiteral("ActActionsCategoriesAdd"), [this] { CategoryAdd(); }, rsadd},
        {QStringLiteral("ActActionsCategoriesEdit"), [this] { CategoryEdit(); }, rsedit},
        {QStringLiteral("ActActionsCategoriesDelete"), [this] { CategoryDelete(); }, rsdelete}
    });
    AddCommands(m_actionsBar, {
        {QStringLiteral("ActActionAdd"), [this] { ActionAdd(); }},
        {QStringLiteral("ActActionEdit"), [this] { ActionEdit(); }},
        {QStringLiteral("ActActionDelete"), [this] { ActionDelete(); }}
    });
    // Comes last, when both lists, their columns and their toolbars exist.
    RestoreSettings();
}

// Gives an empty string when no row is focused. A caller that must tell this from a category with
// an empty name checks the focused node itself, as CategoryEdit and loadActions do.
QString TZelAppClientActionsCategoriesForm::FocusedCategory() const
{
    const auto *item = ZelNodeItem<TZelCategoryItem>(Tree()->FocusedNode());
    return item ? item->CATEGORY_ID : QString();
}

void TZelAppClientActionsCategoriesForm::LoadCategories()
{
    ZelLoadListRows(Tree(), ZelKernelSql::CategoryList(), {}, [](TZelQuery &q, TZelBaseNode *node) {
        ZelNodeItem<TZelCategoryItem>(node)->CATEGORY_ID = q.FieldByName(QStringLiteral("CATEGORY_ID")).AsString();
    });
    // After the reload no category is focused, so the command list is brought in step explicitly
    // instead of waiting for a focus change.
    loadActions();
}

void TZelAppClientActionsCategoriesForm::loadActions()
{
    const QString category = FocusedCategory();
    // The statement is chosen by whether a row is focused, not by the category's text. With no
    // focused row an empty statement is passed in place of the query.
    ZelLoadListRows(
        m_actions, Tree()->FocusedNode() ? ZelKernelSql::CategoryActions() : QString(),
        [&category](TZelQuery &q) { q.ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(category); },
        [](TZelQuery &q, TZelBaseNode *node) { ZelReadAction(q, *ZelNodeItem<TZelActionItem>(node)); });
}

void TZelAppClientActionsCategoriesForm::CategoriesReload()
{
    LoadCategories();
    // Focusing the first row reaches loadActions through OnFocusedChanged, so the commands need no
    // separate call here.
    ZelFocusRow(Tree(), Tree()->GetFirstNode(), false);
}

bool TZelAppClientActionsCategoriesForm::FocusCategory(const QString &name)
{
    TZelBaseNode *node = ZelFindRow(
        Tree(), [&name](const TZelBaseNode *n) { return sameName(ZelNodeItem<TZelCategoryItem>(n)->CATEGORY_ID, name); });
    ZelFocusRow(Tree(), node, true);
    return node != nullptr;
}

bool TZelAppClientActionsCategoriesForm::FocusAction(const QString &name)
{
    // Searches just the commands now loaded, which are those of the focused category. A command of
    // another category gives false here; focusActionAnywhere switches the category first.
    TZelBaseNode *node = ZelFindRow(
        m_actions, [&name](const TZelBaseNode *n) { return sameName(ZelNodeItem<TZelActionItem>(n)->ACT_ID, name); });
    ZelFocusRow(m_actions, node, true);
    return node != nullptr;
}

void TZelAppClientActionsCategoriesForm::CategoryAdd()
{
    std::unique_ptr<TZelAppClientActionsCategoryForm> card(TZelRibbonForm::Create<TZelAppClientActionsCategoryForm>(this));
    // The result is not checked, since finding no row is the normal case for a new category: Load
    // has by then cleared the field and the remembered name.
    card->Load(QString());
    if (card->ShowModal() != mrOk)
        return;
    // OkClick puts the trimmed and cut name back into the field, so this is the name as stored. It
    // is copied before the reset because the field is destroyed with the card.
    const QString name = card->Edit()->text();
    card.reset();
    LoadCategories();
    FocusCategory(name);
}

void TZelAppClientActionsCategoriesForm::CategoryEdit()
{
    const QString current = FocusedCategory();
    // Asks for the node rather than testing the name, because an empty name alone does not prove
    // that nothing is focused.
    if (!Tree()->FocusedNode())
        return;
    std::unique_ptr<TZelAppClientActionsCategoryForm> card(TZelRibbonForm::Create<TZelAppClientActionsCategoryForm>(this));
    // When the row has meanwhile gone or reading fails, Load gives false and the card is never
    // shown.
    if (!card->Load(current) || card->ShowModal() != mrOk)
        return;
    const QString name = card->Edit()->text();
    card.reset();
    LoadCategories();
    FocusCategory(name);
}

void TZelAppClientActionsCategoriesForm::CategoryDelete()
{
    TZelBaseNode *node = Tree()->FocusedNode();
    const auto *item = ZelNodeItem<TZelCategoryItem>(node);
    // The missing record is tested first, so the question is not asked, and the name not read,
    // when no row is focused.
    if (!item || !ZelAskDeleteRecord(this, item->CATEGORY_ID))
        return;
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::CategoryDelete());
    op.Query().ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(item->CATEGORY_ID);
    op.Query().ExecSQL();
    op.Commit();
    // The row is removed after the commit. If the delete or the commit throws, this line is not
    // reached and the list still shows the category that is still in the database.
    ZelRemoveRow(Tree(), node, false);
}

// A saved command may have been moved to another category on its card, so the category is read
// from the database instead of taken from the list. For example, a command moved from "File" to
// "Tools" is found by focusing "Tools" and then searching its commands.
void TZelAppClientActionsCategoriesForm::focusActionAnywhere(const QString &name)
{
    QString category;
    {
        // The block closes this reading operation before the focus change below starts a read of
        // its own.
        TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Reading);
        op.Query().SetSQL(ZelKernelSql::ActionCategory());
        op.Query().ParamByName(QStringLiteral("ACT_ID")).SetAsString(name);
        op.Query().Open();
        // The command may be gone again by now; the focus then stays where it was.
        if (op.Query().Eof())
            return;
        category = op.Query().Fields(0).AsString();
        op.Commit();
    }
    // Focusing the category reads its commands again.
    if (FocusCategory(category))
        FocusAction(name);
}

void TZelAppClientActionsCategoriesForm::ActionAdd()
{
    // Checked here as well as on the toolbar button, because the method can also be called
    // directly. The name must match the one given to AddCommands.
    if (!CanRun(QStringLiteral("ActActionAdd")))
        return;
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>(this));
    if (card->ShowModal() != mrOk)
        return;
    const QString name = card->NameEdit()->text();
    card.reset();
    // The new command may belong to a category other than the focused one, since its card offers
    // them all.
    focusActionAnywhere(name);
}

void TZelAppClientActionsCategoriesForm::ActionEdit()
{
    // Enter, Space and double-click call this method without going through the toolbar, so the
    // check has to be made here.
    if (!CanRun(QStringLiteral("ActActionEdit")))
        return;
    const auto *item = ZelNodeItem<TZelActionItem>(m_actions->FocusedNode());
    if (!item)
        return;
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>(this));
    // Load receives the name as listed and reads the rest from the database, so the card shows
    // current values even when the list is stale.
    if (!card->Load(item->ACT_ID) || card->ShowModal() != mrOk)
        return;
    const QString name = card->NameEdit()->text();
    card.reset();
    focusActionAnywhere(name);
}

void TZelAppClientActionsCategoriesForm::ActionDelete()
{
    // The Delete key arrives here directly, past the toolbar button.
    if (!CanRun(QStringLiteral("ActActionDelete")))
        return;
    TZelBaseNode *node = m_actions->FocusedNode();
    const auto *item = ZelNodeItem<TZelActionItem>(node);
    if (!item || !ZelAskDeleteRecord(this, item->ACT_ID))
        return;
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::ActionDelete());
    op.Query().ParamByName(QStringLiteral("ACT_ID")).SetAsString(item->ACT_ID);
    op.Query().ExecSQL();
    op.Commit();
    // As with categories, the row disappears from the list after the commit, so a failed delete
    // leaves it in place.
    ZelRemoveRow(m_actions, node, false);
}

// ---------------------------------------------------------------------------------------------

TZelAppClientActionsCategoryForm::TZelAppClientActionsCategoryForm(QWidget *owner) : TZelAppClientCardForm(owner)
{
    setWindowTitle(rscategory);
    setFixedSize(300, 120);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    WatchKeys(m_edit);
    auto *field = new QVBoxLayout();
    field->setContentsMargins(10, 10, 10, 0);
    field->addWidget(m_edit);
    layout->addLayout(field);
    layout->addStretch(1);
    m_buttons = new TZelButtonPanel(this);
    m_buttons->setFixedHeight(40);
    m_buttons->SetStyles({bpiOk, bpiCancel});
    m_buttons->OnButtonOkClick = [this](TZelButtonPanel *) { OkClick(); };
    m_buttons->OnButtonCancelClick = [this](TZelButtonPanel *) { CancelClick(); };
    layout->addWidget(m_buttons);
}

bool TZelAppClientActionsCategoryForm::Load(const QString &name)
{
    // Cleared before the query, so that a row not found or an error leaves the card in the state
    // of a new category instead of keeping a name from an earlier load.
    m_loadedCategoryId.clear();
    m_edit->clear();
    try {
        TZelQueryScope q(Transaction().Get());
        q->SetSQL(ZelKernelSql::CategoryRow());
        q->ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(name.trimmed());
        q->Open();
        if (q->Eof())
            return false;
        // Takes the spelling from the row, not from the argument. OkClick later uses this value as
        // the old name when it renames.
        m_loadedCategoryId = q->FieldByName(QStringLiteral("CATEGORY_ID")).AsString();
        m_edit->setText(m_loadedCategoryId);
        return true;
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
        return false;
    }
}

void TZelAppClientActionsCategoryForm::OkClick()
{
    // The work runs inside Save, and a refused input leaves it by an exception. The modal result
    // is set on the last line, so any earlier exit does not report mrOk.
    Save([this] {
        const QString name = ZelTrimCut(m_edit->text(), 50);
        // An empty name, or one of blanks that trimming empties, writes nothing and sets no modal
        // result.
        if (name.isEmpty())
            return;
        TZelQueryScope q(Transaction().Get());
        q->SetSQL(ZelKernelSql::CategoryCount());
        q->ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(m_loadedCategoryId);
        q->Open();
        // Whether to rename or insert is decided by the database, not by a flag on the card. If
        // "Tools" was loaded and its count is 1, the row is renamed; if the count is 0, the
        // entered name is inserted as a new category.
        const bool existing = q->Fields(0).AsInteger() >= 1;
        // One query object serves up to three statements in turn, so each result is closed before
        // the next statement is set.
        q->Close();
        if (existing) {
            q->SetSQL(ZelKernelSql::CategoryRenameCheck());
            q->ParamByName(QStringLiteral("CATEGORY_ID_NEW")).SetAsString(name);
            q->ParamByName(QStringLiteral("CATEGORY_ID_OLD")).SetAsString(m_loadedCategoryId);
        } else {
            q->SetSQL(ZelKernelSql::CategoryCreateCheck());
            q->ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(name);
        }
        q->Open();
        // Both check statements are read the same way: any row returned means that the name is
        // taken.
        const bool duplicate = !q->Eof();
        q->Close();
        if (duplicate)
            throw TZelException(rserrrecisexists);
        if (existing) {
            q->SetSQL(ZelKernelSql::CategoryRename());
            q->ParamByName(QStringLiteral("CATEGORY_ID_NEW")).SetAsString(name);
            q->ParamByName(QStringLiteral("CATEGORY_ID_OLD")).SetAsString(m_loadedCategoryId);
        } else {
            q->SetSQL(ZelKernelSql::CategoryInsert());
            q->ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(name);
        }
        q->ExecSQL();
        Transaction().Commit();
        // Card and database agree again from here on. The callers read the field after the card
        // closes, so it must hold the stored name and not what was typed: "  Tools " becomes
        // "Tools".
        m_loadedCategoryId = name;
        m_edit->setText(name);
        SetModalResult(mrOk);
    });
}

// ---------------------------------------------------------------------------------------------

TZelAppClientActionForm::TZelAppClientActionForm(QWidget *owner) : TZelAppClientCardForm(owner)
{
    setWindowTitle(rsaction);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(1);
    // Captures by reference, which is sound because the helper is used inside this constructor and
    // is not stored.
    auto addField = [&](const QString &caption, QWidget *control) {
        layout->addWidget(new QLabel(caption, this));
        layout->addWidget(control);
        layout->addSpacing(4);
        WatchKeys(control);
    };
    m_name = new QLineEdit(this);
    m_hint = new QLineEdit(this);
    addField(QStringLiteral("Обозначение"), m_name);
    addField(QStringLiteral("Наименование"), m_hint);

    auto *shortcutRow = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(shortcutRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_shortcut = new QComboBox(shortcutRow);
    m_shortcut->setEditable(true);
    // Text typed by the user does not become an entry of its own. New entries come in through
    // SelectShortcut, which also stores the key code with them.
    m_shortcut->setInsertPolicy(QComboBox::NoInsert);
    m_shortcut->setFixedWidth(150);
    // addField watches the row widget it is given, not what lies inside it, so the combo's inner
    // edit is watched separately.
    WatchKeys(m_shortcut->lineEdit());
    m_dots = new QPushButton(rsdotdotdot, shortcutRow);
    m_dots->setFixedWidth(30);
    // Enter on the picker button neither opens it nor presses OK.
    m_dots->setAutoDefault(false);
    connect(m_dots, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ShortcutClick(); }); });
    rowLayout->addWidget(m_shortcut);
    rowLayout->addWidget(m_dots);
    rowLayout->addStretch(1);
    addField(QStringLiteral("Комбинация"), shortcutRow);
    m_app = new QComboBox(this);
    m_app->setFixedWidth(150);
    addField(QStringLiteral("ИД программы"), m_app);
    m_category = new QComboBox(this);
    m_category->setFixedWidth(150);
    addField(rscategory, m_category);
    m_ctrlRight = new QComboBox(this);
    m_ctrlRight->setFixedWidth(80);
    // The order matters: index 0 is no and index 1 is yes. Load and OkClick convert between index
    // and flag by these positions.
    m_ctrlRight->addItems({rsno, rsyes});
    addField(QStringLiteral("Контр. права"), m_ctrlRight);
    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(bevel);
    m_buttons = new TZelButtonPanel(this);
    m_buttons->setFixedHeight(40);
    m_buttons->SetShowTopLine(false);
    m_buttons->SetStyles({bpiOk, bpiCancel});
    m_buttons->OnButtonOkClick = [this](TZelButtonPanel *) { OkClick(); };
    m_buttons->OnButtonCancelClick = [this](TZelButtonPanel *) { CancelClick(); };
    layout->addWidget(m_buttons);

    // The lists are filled before Load can run, because Load selects among the entries and appends
    // a value that it does not find.
    FillShortCuts(m_shortcut);
    m_shortcut->setCurrentIndex(0);
    // Both lists are read in the card's own transaction, each with its own query. The first column
    // of each row becomes an entry.
    for (auto [list, sql] : {std::pair{m_app, ZelKernelSql::AppIds()}, std::pair{m_category, ZelKernelSql::CategoryIds()}}) {
        TZelQueryScope q(Transaction().Get());
        q->SetSQL(sql);
        q->Open();
        for (; !q->Eof(); q->Next())
            list->addItem(q->Fields(0).AsString());
        // With entries the first one is preselected; an empty list gets -1, which is no selection.
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    }
    m_ctrlRight->setCurrentIndex(0);
    // The height comes from the layout, so it is taken after every field has been added.
    setFixedSize(500, sizeHint().height());
}

void TZelAppClientActionForm::SelectShortcut(const QString &text)
{
    // A stored or picked combination need not be among the offered ones. With 40 entries and an
    // unknown text, the text is appended at index 40 and the second search below finds it there.
    // The case-sensitive flag is needed because a fixed-string match ignores case by default.
    if (!text.isEmpty() && m_shortcut->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        m_shortcut->addItem(text, int(TextToShortCut(text)));
    const int index = text.isEmpty() ? -1 : m_shortcut->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // Empty text gives -1 and falls back to entry 0, which OkClick reads as no shortcut.
    m_shortcut->setCurrentIndex(index >= 0 ? index : 0);
}

// Errors are not caught here, unlike in the category card's Load, and go up to the caller. The
// edit state is set at the end, so a missing command leaves the card set up for a new one.
bool TZelAppClientActionForm::Load(const QString &name)
{
    TZelQueryScope q(Transaction().Get());
    q->SetSQL(ZelKernelSql::ActionLock());
    q->ParamByName(QStringLiteral("ACT_ID")).SetAsString(name);
    q->Open();
    if (q->Eof())
        return false;
    TZelActionItem item;
    ZelReadAction(*q, item);
    m_name->setText(item.ACT_ID);
    m_hint->setText(item.HINT);
    SelectShortcut(item.SHORTCUT);
    // A value that is no longer offered is added to the list. Otherwise a command whose program is
    // missing from the list would show another one, and saving would quietly change it.
    auto select = [](QComboBox *list, const QString &text) {
        if (list->findText(text) < 0)
            list->addItem(text);
        list->setCurrentIndex(list->findText(text));
    };
    select(m_app, item.APP_ID);
    select(m_category, item.CATEGORY_ID);
    m_ctrlRight->setCurrentIndex(item.CTRL_RIGHT ? 1 : 0);
    // Keeps the name as loaded, since the name field may be edited. The update and the uniqueness
    // checks identify the old row by it.
    m_loadedActId = item.ACT_ID;
    m_editing = true;
    return true;
}

void TZelAppClientActionForm::ShortcutClick()
{
    std::unique_ptr<TZelShortCutForm> picker(TZelRibbonForm::Create<TZelShortCutForm>(this));
    picker->SetShortCutText(m_shortcut->currentText());
    // The result goes through SelectShortcut, so a combination outside the offered list can be
    // picked too. Cancelling leaves the selection as it was.
    if (picker->ShowModal() == mrOk)
        SelectShortcut(picker->GetShortCutText());
}

void TZelAppClientActionForm::OkClick()
{
    Save([this] {
        const QString name = ZelTrimCut(m_name->text(), 32);
        // The shortened text is shown in the field, and ActionAdd and ActionEdit read the stored
        // name from there once the card closes.
        if (name != m_name->text())
            m_name->setText(name);
        // Tested before the pattern, which would refuse an empty name as well, so that this case
        // gets its own message.
        if (name.isEmpty()) {
            m_name->setFocus();
            throw TZelException(rsexprjmgrobjparam);
        }
        // The name becomes an action's name; one the registry refuses would stop the main window.
        if (!ZelIsValidActionName(name)) {
            m_name->setFocus();
            throw TZelException(rserractionname);
        }
        const QString hint = ZelTrimCut(m_hint->text(), 255);
        if (hint != m_hint->text())
            m_hint->setText(hint);
        // Entry 0 stands for no shortcut and is stored as an empty text.
        const QString shortcut = m_shortcut->currentIndex() > 0 ? m_shortcut->currentText() : QString();
        TZelQueryScope q(Transaction().Get());
        // Uniqueness applies to real combinations; any number of commands may have none.
        if (!shortcut.isEmpty()) {
            // The statement differs between adding and editing, and the old name is supplied as a
            // parameter just for editing.
            q->SetSQL(ZelKernelSql::ShortcutCount(m_editing));
            q->ParamByName(QStringLiteral("SHORTCUT")).SetAsString(shortcut);
            if (m_editing)
                q->ParamByName(QStringLiteral("ACT_ID_OLD")).SetAsString(m_loadedActId);
            q->Open();
            const int used = q->Fields(0).AsInteger();
            q->Close();
            if (used > 0)
                throw TZelException(rserrshortcutisused);
        }
        // An edited command that keeps its name is not checked, because its own row would be
        // counted: "ActOpen" saved as "ActOpen" would find 1 and be refused. A new command or a
        // changed name is checked.
        if (!m_editing || name != m_loadedActId) {
            q->SetSQL(ZelKernelSql::ActionCount());
            q->ParamByName(QStringLiteral("ACT_ID")).SetAsString(name);
            q->Open();
            const int taken = q->Fields(0).AsInteger();
            q->Close();
            if (taken > 0) {
                m_name->setFocus();
                throw TZelException(rsexprjmgrobjparam);
            }
        }
        // The branches set the statement and the names that identify the row. The parameters set
        // after them are common to both statements, so a new column has to be added to the update
        // and the insert alike.
        if (m_editing) {
            q->SetSQL(ZelKernelSql::ActionUpdate());
            q->ParamByName(QStringLiteral("ACT_ID_NEW")).SetAsString(name);
            // The update finds its row by the name as loaded, which is how a command can be
            // renamed in the same step.
            q->ParamByName(QStringLiteral("ACT_ID_OLD")).SetAsString(m_loadedActId);
        } else {
            q->SetSQL(ZelKernelSql::ActionInsert());
            q->ParamByName(QStringLiteral("ACT_ID")).SetAsString(name);
        }
        q->ParamByName(QStringLiteral("CATEGORY_ID")).SetAsString(m_category->currentText());
        q->ParamByName(QStringLiteral("HINT")).SetAsString(hint);
        q->ParamByName(QStringLiteral("CTRL_RIGHT")).SetAsInteger(m_ctrlRight->currentIndex() == 1 ? 1 : 0);
        q->ParamByName(QStringLiteral("SHORTCUT")).SetAsString(shortcut);
        q->ParamByName(QStringLiteral("APP_ID")).SetAsString(m_app->currentText());
        q->ExecSQL();
        // The commit precedes the modal result, so a commit that throws does not close the card as
        // saved.
        Transaction().Commit();
        SetModalResult(mrOk);
    });
}
