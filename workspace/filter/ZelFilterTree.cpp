#include "workspace/filter/ZelFilterTree.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace {

const char *const kFilterMime = "application/x-zel-cf-zelfiltertree";

// Bounds of a filter read from the settings or the clipboard: far above what a user builds,
// low enough that a hostile text cannot make the window crawl.
constexpr int kMaxRows = 10000;
constexpr size_t kMaxAttributeBytes = 16 * 1024;
constexpr int kMaxColumnWidth = 10000;

enum { ParamTag = 0, ConditionTag = 1, ValueTag = 2 };

const QStringList &conditionCaptions()
{
    static const QStringList captions = {rsconditionlike,      rsconditionequal, rsconditionless,
                                         rsconditionlessequal, rsconditionmore,  rsconditionmoreequal,
                                         rsconditionnotequal};
    return captions;
}

// A paging value: an optional "-" and digits, of 0 or more, within an int.
bool isCountValue(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+$"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0;
}

void setAttr(pugi::xml_node element, const char *name, const QString &value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

QString digit(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

QFrame *newBevel(QWidget *parent)
{
    auto *bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(3);
    return bevel;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Chooser

TZelFilterChooseForm::TZelFilterChooseForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowFlag(Qt::Window);
    m_check = new QCheckBox(rsfilter, this);
    m_edit = new QLineEdit(this);
    m_tree = new TZelTreeList(this);
    m_bevel = newBevel(this);
    m_cancel = new QPushButton(rscancel, this);
    m_ok = new QPushButton(rsok, this);
    for (QPushButton *b : {m_ok, m_cancel})
        b->setAutoDefault(false);

    m_tree->GetColumns().SetColumns({{QStringLiteral("Обозначение"), QStringLiteral("ID"), 150, 0},
                                     {QStringLiteral("Наименование"), QStringLiteral("NAME"), 250, 1},
                                     {QStringLiteral("Формат"), QStringLiteral("FORMAT"), 200, 2}});
    m_tree->Header().SetOptions(m_tree->Header().Options() | hoFullWidth);
    m_tree->SetOptions(m_tree->Options() | tloHorzLine | tloVertLine);
    m_tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        const auto *ref = static_cast<const TZelFilterReferencesItem *>(node->Data);
        if (!ref || !column)
            return;
        text = column->Tag() == 0 ? ref->ID : column->Tag() == 1 ? ref->Name : ref->Format;
    };
    m_tree->OnDblClick = [this](TZelCustomTreeList *) { m_ok->click(); };
    for (QWidget *w : {static_cast<QWidget *>(m_check), static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_tree),
                       static_cast<QWidget *>(m_ok), static_cast<QWidget *>(m_cancel)})
        w->installEventFilter(this);
    connect(m_check, &QCheckBox::clicked, this, [this] { RefreshList(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    AnchorControl(m_check, akLeft, 10, this, asrLeft);
    AnchorControl(m_check, akTop, 10, this, asrTop);
    AnchorControl(m_check, akRight, 10, this, asrRight);
    AnchorControl(m_edit, akLeft, 10, this, asrLeft);
    AnchorControl(m_edit, akRight, 10, this, asrRight);
    AnchorControl(m_edit, akTop, 0, m_check, asrBottom);
    AnchorControl(m_cancel, akRight, 10, this, asrRight);
    AnchorControl(m_cancel, akBottom, 10, this, asrBottom);
    AnchorControl(m_ok, akRight, 10, m_cancel, asrLeft);
    AnchorControl(m_ok, akTop, 0, m_cancel, asrCenter);
    AnchorControl(m_bevel, akLeft, 10, this, asrLeft);
    AnchorControl(m_bevel, akRight, 10, this, asrRight);
    AnchorControl(m_bevel, akBottom, 10, m_cancel, asrTop);
    AnchorControl(m_tree, akLeft, 10, this, asrLeft);
    AnchorControl(m_tree, akRight, 10, this, asrRight);
    AnchorControl(m_tree, akTop, 10, m_edit, asrBottom);
    AnchorControl(m_tree, akBottom, 10, m_bevel, asrTop);

    // The first time it stands in the middle of the screen; later it keeps where it was left.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 800, 600);
    const QSize size(std::min(640, screen.width()), std::min(420, screen.height()));
    setGeometry(QRect(screen.center() - QPoint(size.width() / 2, size.height() / 2), size));
    ZelAlignControls(this);
}

void TZelFilterChooseForm::RefreshList()
{
    const QString wanted = m_check->isChecked() ? m_edit->text().toUpper() : QString();
    TZelUpdateScope update(*m_tree);
    m_tree->Clear();
    for (TZelFilterReferencesItem *ref : std::as_const(m_list)) {
        if (!wanted.isEmpty() && !ref->ID.toUpper().contains(wanted) && !ref->Name.toUpper().contains(wanted)
            && !ref->Format.toUpper().contains(wanted))
            continue;
        m_tree->AddNode()->Data = ref;
    }
}

TZelFilterReferencesItem *TZelFilterChooseForm::GetFocusedReference() const
{
    TZelBaseNode *node = m_tree->FocusedNode();
    return node ? static_cast<TZelFilterReferencesItem *>(node->Data) : nullptr;
}

void TZelFilterChooseForm::OkClick()
{
    if (m_tree->FocusedNode())
        SetModalResult(mrOk);
}

bool TZelFilterChooseForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TZelRibbonForm::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape;
    if (!enter && !escape)
        return TZelRibbonForm::eventFilter(watched, event);
    if (watched == m_edit) {
        if (enter)
            RefreshList();
        else
            m_cancel->click();
        return true;
    }
    if (watched == m_check || watched == m_tree) {
        if (enter)
            m_ok->click();
        else
            m_cancel->click();
        return true;
    }
    if ((watched == m_ok || watched == m_cancel) && escape) {
        SetModalResult(mrCancel);
        return true;
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Construction

TZelCustomFilterTreeList::TZelCustomFilterTreeList(QWidget *parent) : TZelCustomTreeList(parent)
{
    m_chooser = TZelRibbonForm::Create<TZelFilterChooseForm>(this);
    GetColumns().SetColumns({{QStringLiteral("Параметр"), QStringLiteral("PARAM"), 200, ParamTag},
                             {QStringLiteral("Условие"), QStringLiteral("CONDITION"), 100, ConditionTag},
                             {QStringLiteral("Значение"), QStringLiteral("VALUE"), 200, ValueTag}});
    SetRootColumnTag(ParamTag);
    Header().SetOptions(Header().Options() | hoFullWidth);
    SetOptions(Options() | tloHorzLine | tloVertLine);

    OnInitNodeData = [](Tree *, Node *node) {
        auto *item = new TZelFilterItem;
        item->ItemType = 0;
        node->Data = item;
    };
    OnFreeNodeData = [](Tree *, Node *node) {
        delete static_cast<TZelFilterItem *>(node->Data);
        node->Data = nullptr;
    };
    OnGetText = [this](Tree *, Node *node, Column *column, QString &text) {
        const TZelFilterItem *item = Item(node);
        if (!item || !column)
            return;
        text = column->Tag() == ParamTag ? item->Name : column->Tag() == ConditionTag ? item->Condition : item->Value;
    };
    OnSetText = [this](Tree *, Node *node, Column *column, const QString &text) { setText(node, column, text); };
    OnGetCheckType = [this](Tree *, Node *node, Column *column, TZelTLCheckType &type) {
        if (Item(node) && column && column->Tag() == RootColumnTag())
            type = ctCheckBox;
    };
    OnGetCheckState = [this](Tree *, Node *node, Column *column, bool &checked) {
        if (const TZelFilterItem *item = Item(node); item && column && column->Tag() == RootColumnTag())
            checked = item->Checked;
    };
    OnSetCheckState = [this](Tree *, Node *node, Column *column, bool checked) {
        if (column && column->Tag() == RootColumnTag())
            setChecked(node, checked);
    };
    OnGetEditType = [this](Tree *, Node *node, Column *column, TZelEditType &kind) { getEditType(node, column, kind); };
    OnCreateCellEditor = [this](Tree *, Node *node, Column *column, QObject *&editor) {
        createEditor(node, column, editor);
    };
    OnSetCellEditorText = [](Tree *, Node *, Column *, QObject *editor, const QString &text) {
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            const int at = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            list->setCurrentIndex(at < 0 ? 0 : at);
        }
    };
    OnGetCellEditorText = [](Tree *, Node *, Column *, QObject *editor, QString &text) {
        if (auto *list = qobject_cast<QComboBox *>(editor))
            text = list->currentText();
    };
    OnDestroyCellEditor = [this](Tree *, Node *, Column *, QObject *&editor) {
        if (auto *list = qobject_cast<QWidget *>(editor)) {
            // The list may be inside its own key event: hidden now, freed once that is over.
            list->removeEventFilter(this);
            list->hide();
            list->deleteLater();
        }
        editor = nullptr;
    };
    OnBeforeCellDraw = [this](Tree *, Node *node, Column *, QPainter *canvas, TZelTLCellParam &) {
        beforeCellDraw(node, nullptr, canvas);
    };

    AfterLoad();

    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { BuildMenu(); });
}

TZelCustomFilterTreeList::~TZelCustomFilterTreeList()
{
    // The records go while this class's handlers still stand.
    BeginUpdate();
    Editor().DestroyEditor();
    Clear();
    delete m_chooser;
    delete m_menu;
}

TZelFilterItem *TZelCustomFilterTreeList::Item(const Node *node) const
{
    return Contains(node) ? static_cast<TZelFilterItem *>(node->Data) : nullptr;
}

bool TZelCustomFilterTreeList::isPagingRow(const Node *node) const
{
    const int at = IndexOfNode(node);
    return at == 0 || at == 1;
}

// ---------------------------------------------------------------------------------------------
// References

void TZelCustomFilterTreeList::AddReference(const QString &id, const QString &name, const QString &format, bool isMain)
{
    auto &list = isMain ? m_mainParams : m_attributes;
    auto &index = isMain ? m_mainIndex : m_attributeIndex;
    list.push_back(std::make_unique<TZelFilterReferencesItem>(TZelFilterReferencesItem{id, name, format}));
    if (!index.contains(id))
        index.insert(id, int(list.size()) - 1);
}

const std::vector<std::unique_ptr<TZelFilterReferencesItem>> &TZelCustomFilterTreeList::referencesOf(int itemType) const
{
    return itemType == 1 ? m_mainParams : m_attributes;
}

int TZelCustomFilterTreeList::indexOfReference(int itemType, const QString &id) const
{
    if (itemType == 1)
        return IndexOfMainParam(id);
    if (itemType == 2)
        return IndexOfAttribute(id);
    return -1;
}

int TZelCustomFilterTreeList::IndexOfMainParam(const QString &id) const { return m_mainIndex.value(id, -1); }

int TZelCustomFilterTreeList::IndexOfAttribute(const QString &id) const { return m_attributeIndex.value(id, -1); }

QString TZelCustomFilterTreeList::GetValueFormat(int itemType, const QString &id) const
{
    const int at = indexOfReference(itemType, id);
    return at < 0 ? QString() : referencesOf(itemType)[size_t(at)]->Format;
}

bool TZelCustomFilterTreeList::IsKnownCondition(const QString &caption)
{
    return conditionCaptions().contains(caption);
}

int TZelCustomFilterTreeList::FindConditionRow(int itemType, const QString &id) const
{
    const QString wanted = id.toUpper();
    int at = 0;
    for (Node *node = GetFirstNode(); node; node = GetNextNode(node), ++at) {
        const TZelFilterItem *item = Item(node);
        if (item && item->ItemType == itemType && item->ATTR_ID.toUpper() == wanted)
            return at;
    }
    return -1;
}

int TZelCustomFilterTreeList::listMissing(int itemType, QStringList &list) const
{
    list.clear();
    // One pass over the rows, not one search per reference.
    QSet<QString> present;
    for (Node *node = GetFirstNode(); node; node = GetNextNode(node))
        if (const TZelFilterItem *item = Item(node); item && item->ItemType == itemType)
            present.insert(item->ATTR_ID.toUpper());
    for (const auto &ref : referencesOf(itemType))
        if (!present.contains(ref->ID.toUpper()))
            list << ref->ID;
    return int(list.size());
}

int TZelCustomFilterTreeList::ListMissingMainParams(QStringList &list) const { return listMissing(1, list); }

int TZelCustomFilterTreeList::ListMissingAttributes(QStringList &list) const { return listMissing(2, list); }

// ---------------------------------------------------------------------------------------------
// Rows

TZelBaseNode *TZelCustomFilterTreeList::AddCondition(Node *row, int itemType, const QString &value,
                                                     const QString &condition, const QString &name, const QString &id)
{
    const TZelFilterItem *parent = Item(row);
    Node *node = nullptr;
    if (parent && !row->Parent() && IndexOfNode(row) >= 2 && parent->ATTR_ID == id && parent->ItemType == itemType) {
        node = AddChildNode(row);
        row->SetExpanded(true);
    } else {
        node = AddNode();
    }
    TZelFilterItem *item = Item(node);
    item->ItemType = itemType;
    // The id keeps its own letter case: attribute ids are compared as stored.
    item->ATTR_ID = id;
    item->Name = name;
    item->Condition = condition;
    item->Value = value;
    item->Checked = false;
    SetFocusedNode(node);
    SortConditions();
    return node;
}

TZelBaseNode *TZelCustomFilterTreeList::AddConditionRow()
{
    Node *focused = FocusedNode();
    if (!focused || IndexOfNode(focused) < 2)
        return nullptr;
    Node *param = focused->Parent() ? focused->Parent() : focused;
    const TZelFilterItem source = *Item(param);
    Node *node = AddChildNode(param);
    TZelFilterItem *item = Item(node);
    item->Checked = source.Checked;
    item->ItemType = source.ItemType;
    item->ATTR_ID = source.ATTR_ID;
    item->Condition = source.Condition;
    item->Name = rselse;
    item->Value.clear();
    param->SetExpanded(true);
    SetFocusedNode(node);
    return node;
}

void TZelCustomFilterTreeList::SortConditions()
{
    if (GetCount() < 4)
        return;
    TZelUpdateScope update(*this);
    Node *first = GetNextSibling(GetNode(0));
    struct Entry { Node *node; int itemType; int position; };
    std::vector<Entry> rows;
    for (Node *node = first; node; node = GetNextSibling(node)) {
        const TZelFilterItem *item = Item(node);
        rows.push_back({node, item->ItemType, indexOfReference(item->ItemType, item->ATTR_ID)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) {
        return a.itemType != b.itemType ? a.itemType < b.itemType : a.position < b.position;
    });
    // Each row in turn moves, with its conditions, to just before the first row not yet placed.
    Node *slot = first;
    for (const Entry &entry : rows) {
        if (entry.node != slot)
            ExchangeNodes(IndexOfNode(slot), IndexOfNode(entry.node));
        slot = GetNextSibling(entry.node);
    }
}

void TZelCustomFilterTreeList::ClearFilter()
{
    if (GetCount() == 0)
        return;
    TZelUpdateScope update(*this);
    for (int i = 0; i < 2; ++i)
        if (TZelFilterItem *item = ItemAt(i)) {
            item->Checked = false;
            item->Value.clear();
        }
    for (int i = GetCount() - 1; i >= 2; --i)
        DeleteNode(i);
}

void TZelCustomFilterTreeList::DeleteFocused()
{
    Node *node = FocusedNode();
    if (node && IndexOfNode(node) > 1)
        DeleteNode(IndexOfNode(node));
}

void TZelCustomFilterTreeList::setChecked(Node *node, bool checked)
{
    TZelFilterItem *item = Item(node);
    if (!item)
        return;
    item->Checked = checked;
    if (checked) {
        for (Node *up = node->Parent(); up; up = up->Parent())
            if (TZelFilterItem *above = Item(up))
                above->Checked = true;
    } else {
        std::vector<Node *> queue{node};
        for (size_t at = 0; at < queue.size(); ++at)
            for (Node *child : queue[at]->Children()) {
                if (TZelFilterItem *below = Item(child))
                    below->Checked = false;
                queue.push_back(child);
            }
    }
    viewport()->update();
}

QList<TZelFilterItem> TZelCustomFilterTreeList::Items() const
{
    QList<TZelFilterItem> rows;
    rows.reserve(GetCount());
    for (Node *node = GetFirstNode(); node; node = GetNextNode(node)) {
        TZelFilterItem item = *Item(node);
        item.Parent = node->Parent() ? IndexOfNode(node->Parent()) : -1;
        rows << item;
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Normalisation after construction and after every load

void TZelCustomFilterTreeList::AfterLoad()
{
    TZelUpdateScope update(*this);
    Node *count = GetNode(0);
    if (!count) {
        count = AddNode();
        count->SetExpanded(true);
    }
    if (count->GetChildCount() == 0)
        AddChildNode(count);
    for (int i = count->GetChildCount() - 1; i >= 1; --i)
        count->DeleteChild(i);
    const QString names[] = {rsloadrecords, QStringLiteral("Начиная с записи")};
    for (int i = 0; i < 2; ++i) {
        TZelFilterItem *item = ItemAt(i);
        item->Name = names[i];
        item->ItemType = 0;
        item->ATTR_ID.clear();
        item->Condition.clear();
        if (!isCountValue(item->Value))
            item->Value.clear();
    }
    for (int i = GetCount() - 1; i >= 2; --i) {
        Node *node = GetNode(i);
        TZelFilterItem *item = Item(node);
        if (!item || node->GetLevel() > 1) {
            DeleteNode(i);
            continue;
        }
        if (!IsKnownCondition(item->Condition))
            item->Condition = rsconditionlike;
        const int at = item->ItemType == 1 || item->ItemType == 2 ? indexOfReference(item->ItemType, item->ATTR_ID) : -1;
        if (at < 0) {
            DeleteNode(i);
            continue;
        }
        if (Node *parent = node->Parent()) {
            // A condition row stands for its parameter row's parameter and nothing else.
            const TZelFilterItem *param = Item(parent);
            if (param->ItemType != item->ItemType || param->ATTR_ID != item->ATTR_ID) {
                DeleteNode(i);
                continue;
            }
            if (item->Name != rsand && item->Name != rselse)
                item->Name = rselse;
        } else {
            // The caption shown is the one of the parameter the row filters on.
            item->Name = referencesOf(item->ItemType)[size_t(at)]->Name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Editing and drawing

void TZelCustomFilterTreeList::getEditType(Node *node, Column *column, TZelEditType &kind)
{
    kind = edtpNone;
    const TZelFilterItem *item = Item(node);
    if (!item || !column)
        return;
    const int tag = column->Tag();
    if (isPagingRow(node)) {
        if (tag == ValueTag)
            kind = edtpEdit;
        return;
    }
    if (tag == ParamTag) {
        if (node->Parent())
            kind = edtpCustom;
    } else if (tag == ConditionTag) {
        kind = edtpCustom;
    } else if (tag == ValueTag) {
        kind = HasValueFormat(item->ItemType, item->ATTR_ID) ? edtpMask : edtpEdit;
    }
}

void TZelCustomFilterTreeList::DoGetEditMask(Node *node, Column *column, TZelEditor *editor, QString &mask)
{
    if (const TZelFilterItem *item = Item(node); item && column && column->Tag() == ValueTag)
        mask = GetValueFormat(item->ItemType, item->ATTR_ID);
    TZelCustomTreeList::DoGetEditMask(node, column, editor, mask);
}

void TZelCustomFilterTreeList::createEditor(Node *, Column *column, QObject *&editor)
{
    auto *list = new QComboBox(Editor().Owner());
    list->setEditable(false);
    list->addItems(column && column->Tag() == ParamTag ? QStringList{rsand, rselse} : conditionCaptions());
    list->installEventFilter(this);
    list->show();
    list->raise();
    list->setFocus();
    editor = list;
}

bool TZelCustomFilterTreeList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == Editor().Editor() && qobject_cast<QComboBox *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { EndEdit(); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelEdit();
            return true;
        }
    }
    return TZelCustomTreeList::eventFilter(watched, event);
}

void TZelCustomFilterTreeList::setText(Node *node, Column *column, const QString &text)
{
    TZelFilterItem *item = Item(node);
    if (!item || !column)
        return;
    const int tag = column->Tag();
    if (isPagingRow(node)) {
        if (tag == ValueTag && (text.isEmpty() || isCountValue(text)))
            item->Value = text;
        return;
    }
    if (tag == ParamTag) {
        if (node->Parent() && (text == rsand || text == rselse))
            item->Name = text;
    } else if (tag == ConditionTag) {
        if (IsKnownCondition(text))
            item->Condition = text;
    } else if (tag == ValueTag) {
        // A mask left as it opened holds only its separators: that is no value.
        const bool blank = HasValueFormat(item->ItemType, item->ATTR_ID)
                           && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        item->Value = blank ? QString() : text;
    }
}

void TZelCustomFilterTreeList::beforeCellDraw(Node *node, Column *, QPainter *canvas)
{
    const TZelFilterItem *item = Item(node);
    if (!item)
        return;
    QFont font = canvas->font();
    font.setItalic(!item->Checked);
    canvas->setFont(font);
    // On the highlight the tree's highlighted text colour stays: grey or dark text on it cannot be read.
    if (IsDrawingSelected())
        return;
    if (!item->Checked)
        canvas->setPen(ZelColorToQColor(0x808080));
    else if (item->ItemType == 1)
        canvas->setPen(ZelColorToQColor(0x800000));
    else if (item->ItemType == 2)
        canvas->setPen(ZelColorToQColor(0x008000));
}

// ---------------------------------------------------------------------------------------------
// Menu

void TZelCustomFilterTreeList::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ZelShowError(this, ZelAppCaption(), ZelExceptionMessage(e));
    }
}

void TZelCustomFilterTreeList::BuildMenu()
{
    m_menu->clear();
    for (const QPointer<QMenu> &sub : std::as_const(m_subMenus))
        if (sub)
            sub->deleteLater();
    m_subMenus.clear();
    Node *focused = FocusedNode();
    const bool onCondition = focused && IndexOfNode(focused) >= 2;
    bool separatorDue = false;
    auto add = [this, &separatorDue](QMenu *menu, const QString &caption, const std::function<void()> &work) {
        if (separatorDue) {
            m_menu->addSeparator();
            separatorDue = false;
        }
        QAction *action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, work] { guarded(work); });
        return action;
    };
    auto subMenu = [this, &separatorDue](const QString &caption) {
        if (separatorDue) {
            m_menu->addSeparator();
            separatorDue = false;
        }
        auto *menu = new QMenu(caption, m_menu);
        m_menu->addMenu(menu);
        m_subMenus << menu;
        return menu;
    };

    if (onCondition) {
        add(m_menu, rsaddcondition, [this] { AddConditionRow(); });
        separatorDue = true;
    }
    for (int kind : {1, 2}) {
        QStringList missing;
        if (listMissing(kind, missing) == 0)
            continue;
        const int tag = kind == 1 ? MainParamsTag : AttributesTag;
        QMenu *menu = subMenu(kind == 1 ? rsmainparams : rsattrs);
        QAction *choose = add(menu, rschoosefromdictionary, [this, tag] { ChooseReference(tag); });
        choose->setData(tag);
        menu->addSeparator();
        const auto &refs = referencesOf(kind);
        const QSet<QString> wanted(missing.begin(), missing.end());
        for (size_t i = 0; i < refs.size(); ++i) {
            if (!wanted.contains(refs[i]->ID))
                continue;
            const int position = int(i);
            add(menu, refs[i]->Name, [this, kind, position] { addFromMenu(kind, position); })->setData(position);
        }
    }
    QMenu *copy = subMenu(rscopy);
    add(copy, rscopyfilter, [this] { CopyToClipboard(); });
    add(copy, rscopyallrecords, [this] { CopyAllAsText(); });
    if (focused) {
        add(copy, rscopystring, [this] { CopyFocusedRowAsText(); });
        if (FocusedColumn())
            add(copy, rscopycell, [this] { CopyFocusedCellText(); });
    }
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (mime && mime->hasFormat(GetClipboardFormat()))
        add(m_menu, rspastefilter, [this] { pasteFilter(); });
    add(m_menu, rsclear, [this] { ClearFilter(); });
    if (onCondition) {
        if (!m_menu->isEmpty())
            m_menu->addSeparator();
        add(m_menu, rsdelete, [this] { DeleteFocused(); });
    }
}

void TZelCustomFilterTreeList::ShowMenu()
{
    m_menu->popup(QCursor::pos());
}

void TZelCustomFilterTreeList::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(event->globalPos());
}

void TZelCustomFilterTreeList::addFromMenu(int itemType, int position)
{
    const auto &refs = referencesOf(itemType);
    if (position < 0 || size_t(position) >= refs.size())
        return;
    AddCondition(nullptr, itemType, QString(), rsconditionlike, refs[size_t(position)]->Name, refs[size_t(position)]->ID);
}

void TZelCustomFilterTreeList::ChooseReference(int tag)
{
    const int kind = tag == MainParamsTag ? 1 : tag == AttributesTag ? 2 : 0;
    if (kind == 0)
        return;
    m_chooser->List().clear();
    m_chooser->setWindowTitle(kind == 1 ? rsmainparams : rsattrs);
    QStringList missing;
    listMissing(kind, missing);
    const QSet<QString> wanted(missing.begin(), missing.end());
    for (const auto &ref : referencesOf(kind))
        if (wanted.contains(ref->ID))
            m_chooser->List() << ref.get();
    if (m_chooser->List().isEmpty())
        return;
    m_chooser->RefreshList();
    if (m_chooser->ShowModal() != mrOk)
        return;
    if (TZelFilterReferencesItem *ref = m_chooser->GetFocusedReference())
        AddCondition(nullptr, kind, QString(), rsconditionlike, ref->Name, ref->ID);
}

void TZelCustomFilterTreeList::pasteFilter()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(GetClipboardFormat()))
        return;
    // The tree's own paste ignores what it cannot read; the user who chose "paste" is told.
    const QByteArray bytes = mime->data(GetClipboardFormat());
    if (bytes.size() > ZelFilterTextLimit)
        throw TZelException(rsexinvalidfileformat);
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size())))
        throw TZelException(rsexinvalidfileformat);
    const pugi::xml_node root = document.document_element();
    if (QString::fromUtf8(root.name()) != GetClipboardFormatName() ||
        QLatin1String(root.first_child().name()) != QLatin1String("Tree"))
        throw TZelException(rsexinvalidfileformat);
    PasteFromClipboard();
}

// ---------------------------------------------------------------------------------------------
// Storage

QString TZelCustomFilterTreeList::GetClipboardFormat() const { return QString::fromLatin1(kFilterMime); }

QString TZelCustomFilterTreeList::GetClipboardFormatName() const { return QStringLiteral("CF_ZELFILTERTREE"); }

void TZelCustomFilterTreeList::CheckXML(pugi::xml_node treeElement)
{
    int position = 0;
    int nodesElements = 0;
    int lastTop = -1;
    for (pugi::xml_node child = treeElement.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || QLatin1String(child.name()) != QLatin1String("Nodes"))
            continue;
        if (++nodesElements > 1)
            throw TZelException(rsexinvalidfileformat);
        for (pugi::xml_node element = child.first_child(); element; element = element.next_sibling()) {
            if (element.type() != pugi::node_element)
                continue;
            if (position >= kMaxRows)
                throw TZelException(rsexinvalidfileformat);
            const int index = GetAttrInt(element, "Index");
            const int parent = GetAttrInt(element, "ParentIndex");
            // Pre-order, one level deep: a row stands where it says, at the top or under the
            // last top-level row before it.
            if (index != position || (parent != -1 && (lastTop < 0 || parent != lastTop)))
                throw TZelException(rsexinvalidfileformat);
            for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
                if (std::strlen(a.value()) > kMaxAttributeBytes)
                    throw TZelException(rsexinvalidfileformat);
            if (parent == -1)
                lastTop = position;
            ++position;
        }
    }
}

void TZelCustomFilterTreeList::LoadColumn(Column *column, pugi::xml_node element)
{
    // A width no screen shows would only break the header's arithmetic: it is not taken.
    if (GetAttrInt(element, "Width") <= kMaxColumnWidth)
        TZelCustomTreeList::LoadColumn(column, element);
}

void TZelCustomFilterTreeList::SaveColumn(Column *column, pugi::xml_node element)
{
    TZelCustomTreeList::SaveColumn(column, element);
}

void TZelCustomFilterTreeList::LoadNode(Node *node, pugi::xml_node element)
{
    TZelCustomTreeList::LoadNode(node, element);
    TZelFilterItem *item = Item(node);
    const int itemType = GetAttrInt(element, "ItemType");
    item->ItemType = itemType == 1 || itemType == 2 ? itemType : 0;
    item->ATTR_ID = GetAttrStr(element, "ATTR_ID");
    item->Name = GetAttrStr(element, "Name");
    item->Condition = GetAttrStr(element, "Condition");
    item->Value = GetAttrStr(element, "Value");
}

void TZelCustomFilterTreeList::SaveNode(Node *node, pugi::xml_node element)
{
    TZelCustomTreeList::SaveNode(node, element);
    const TZelFilterItem *item = Item(node);
    setAttr(element, "ItemType", QString::number(item->ItemType == 1 || item->ItemType == 2 ? item->ItemType : 0));
    setAttr(element, "ATTR_ID", item->ATTR_ID);
    setAttr(element, "Name", item->Name);
    setAttr(element, "Condition", item->Condition);
    setAttr(element, "Value", item->Value);
}

void TZelCustomFilterTreeList::LoadCustom(pugi::xml_node element)
{
    if (QLatin1String(element.name()) != QLatin1String("Form"))
        return;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 800, 600);
    QRect bounds = m_chooser->windowState() & Qt::WindowMaximized ? m_chooser->normalGeometry() : m_chooser->geometry();
    int left = GetAttrInt(element, "Left");
    int top = GetAttrInt(element, "Top");
    int width = GetAttrInt(element, "Width");
    int height = GetAttrInt(element, "Height");
    if (left < 0 || left > screen.width())
        left = 0;
    if (top < 0 || top > screen.height())
        top = 0;
    width = std::min(width, screen.width());
    height = std::min(height, screen.height());
    // A size of nothing would leave a window no one can find: it keeps the size it has.
    bounds = QRect(left, top, width > 0 ? width : bounds.width(), height > 0 ? height : bounds.height());
    m_chooser->setWindowState(Qt::WindowNoState);
    m_chooser->setGeometry(bounds);
    if (GetAttrBool(element, "FullScreen"))
        m_chooser->setWindowState(Qt::WindowMaximized);
    m_chooser->FilterCheck()->setChecked(GetAttrBool(element, "Checked"));
    m_chooser->FilterEdit()->setText(GetAttrStr(element, "Filter"));
}

void TZelCustomFilterTreeList::SaveCustom(pugi::xml_document &, pugi::xml_node treeElement)
{
    pugi::xml_node form = treeElement.append_child("Form");
    const bool maximized = m_chooser->windowState() & Qt::WindowMaximized;
    const QRect bounds = maximized ? m_chooser->normalGeometry() : m_chooser->geometry();
    setAttr(form, "FullScreen", digit(maximized));
    setAttr(form, "Height", QString::number(bounds.height()));
    setAttr(form, "Left", QString::number(bounds.left()));
    setAttr(form, "Top", QString::number(bounds.top()));
    setAttr(form, "Width", QString::number(bounds.width()));
    setAttr(form, "Checked", digit(m_chooser->FilterCheck()->isChecked()));
    setAttr(form, "Filter", m_chooser->FilterEdit()->text());
}

// ---------------------------------------------------------------------------------------------

void ZelLoadFilterFields(TZelFilterTreeList *tree, TZelConnection *connection, const QString &savedFilter)
{
    using namespace ZelDB;
    static const char *const mainFields[][3] = {
        {"OBJ_ID", "Обозначение", ""},
        {"OBJ_NAME", "Наименование", ""},
        {"STAT_ID", "Статус", ""},
        {"OKPD_II_ID", "ОКПД2", ""},
        {"OKEI_ID", "Ед. изм.", ""},
        {"EMP_FULL_CREATE", "Создал", ""},
        {"DT_CREATE", "Дата создания", "00.00.0000 00:00:00"},
        {"EMP_FULL_UPDATE", "Изменил", ""},
        {"DT_UPDATE", "Дата изменения", "00.00.0000 00:00:00"},
        {"EMP_FULL_EDIT", "Редактирует", ""},
        {"DT_EDIT", "Дата блокировки", "00.00.0000 00:00:00"},
    };
    for (const auto &f : mainFields)
        tree->AddReference(QString::fromLatin1(f[0]), QString::fromUtf8(f[1]), QString::fromLatin1(f[2]), true);
    TZelDbOperation op(TZelDBStatements(connection).Connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select * from %s a order by a.%s ", {ATTRS.Name, ATTRS.ATTR_NAME}));
    op.Query().Open();
    for (; !op.Query().Eof(); op.Query().Next())
        tree->AddReference(op.Query().FieldByName(QString::fromLatin1(ATTRS.ATTR_ID)).AsString(),
                           op.Query().FieldByName(QString::fromLatin1(ATTRS.ATTR_NAME)).AsString(), QString(), false);
    op.Commit();
    if (savedFilter.isEmpty() || savedFilter.size() > ZelFilterTextLimit)
        return;
    // A saved filter that cannot be read must not keep the window from opening: the tree
    // starts over with its paging rows.
    try {
        tree->LoadFromBase64(savedFilter);
    } catch (const std::exception &) {
        TZelUpdateScope update(*tree);
        tree->Clear();
        tree->AfterLoad();
    }
}
