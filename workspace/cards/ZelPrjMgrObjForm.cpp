/*
 * Shows the card in which an item is created (mode 0) or edited (mode 1): a tree of types on the
 * left, the fields on the right. OpenItem takes the lock for an existing item, fills the tree and
 * the lists, loads the row and marks its type; the marked node then decides which fields show and
 * how the designation is made. ValidateAndSave compares the fields with the loaded row, writes,
 * and closes the card. The lock lives from OpenItem until ReleaseItem, which the closing paths and
 * the destructor all call.
 */
#include "workspace/cards/ZelPrjMgrObjForm.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaPurchasing.h"
#include "data/ZelOrvaRefOKEI.h"
#include "data/ZelOrvaRefOKPDII.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelGraphics.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "plugins/ZelOrva_.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

// Throws without a data layer, whereas types() below gives null, so the card can still be built
// with an empty tree.
TZelDB &db()
{
    if (!OrvaRoot)
        throw TZelException(QStringLiteral("Слой данных не создан"));
    return *OrvaRoot->DB();
}

TZelOrvaTypes *types() { return OrvaRoot ? OrvaRoot->GetTypes() : nullptr; }

void warn(QWidget *owner, const QString &text) { ZelShowWarning(owner, TZelAppKernel::GetCaption(), text); }

TZelConnection *connection() { return db().Document()->Connection(); }

// The database writes the time a lock was taken as its own text ("2026-12-24 16:32:48.3280");
// the user reads it in the program's format.
QString withProgramTimes(const QString &text)
{
    // The fraction of a second is optional and is matched only to be dropped: of "16:32:48.3280"
    // the captures keep 16, 32 and 48.
    static const QRegularExpression stamp(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?"));
    const TZelAppKernel *kernel = AppKernel();
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = stamp.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDateTime time(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                             QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
        // Copies the text between the previous stamp and this one unchanged, so only the stamps
        // themselves are rewritten.
        out += text.mid(at, m.capturedStart() - at);
        // Digits that form no real time, such as month 13, fail isValid and stay as they were
        // written.
        out += time.isValid() ? ZelOrva_::ZelFormatDateTime(kernel ? kernel->DateTimeFormat : QString(), time) : m.captured();
        at = m.capturedEnd();
    }
    // The rest after the last stamp; with no stamp at all, "at" is still 0 and the whole text
    // comes back.
    return out + text.mid(at);
}

} // namespace

// Rows.

void TZelOrvaDoc::Clear()
{
    // DOC_UK is left as it is here; Create is the method that zeroes it.
    DOC_ID.clear();
    DOC_NAME.clear();
    DT_ID.clear();
    IS_DELETED = 0;
}

void TZelOrvaDoc::Create()
{
    DOC_UK = 0;
    Clear();
}

bool TZelOrvaDoc::Load(qint64 key)
{
    // Emptied before the read, so a missing row leaves blank fields and not those of the item
    // loaded earlier.
    Clear();
    const auto &d = DOC;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select * from %s where %s = :%s", {d.Name, d.DOC_UK, d.DOC_UK}));
    // The parameter bears the name of the key column, because the SQL above uses that name for
    // both.
    op.Query().ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    op.Query().Open();
    const bool found = !op.Query().Eof();
    if (found) {
        const TZelQuery &q = op.Query();
        DOC_UK = q.FieldByName(p(d.DOC_UK)).AsLargeInt();
        DOC_ID = q.FieldByName(p(d.DOC_ID)).AsString();
        DOC_NAME = q.FieldByName(p(d.DOC_NAME)).AsString();
        DT_ID = q.FieldByName(p(d.DT_ID)).AsString();
        IS_DELETED = q.FieldByName(p(d.IS_DELETED)).AsInteger();
    }
    op.Commit();
    return found;
}

void TZelOrvaObj::Clear()
{
    IS_DELETED = 0;
    // The key is cleared too, unlike in TZelOrvaDoc. Load takes its key by value, so a reload with
    // the object's own OBJ_UK still works after this line.
    OBJ_UK = 0;
    OBJ_ID.clear();
    OBJ_NAME.clear();
    OKEI_ID.clear();
    OKPD_II_ID.clear();
    OT_ID.clear();
    PUR_ID = 0;
}

bool TZelOrvaObj::Load(qint64 key)
{
    Clear();
    const auto &o = OBJ;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select * from %s where %s = :%s", {o.Name, o.OBJ_UK, o.OBJ_UK}));
    op.Query().ParamByName(p(o.OBJ_UK)).SetAsLargeInt(key);
    op.Query().Open();
    const bool found = !op.Query().Eof();
    if (found) {
        const TZelQuery &q = op.Query();
        IS_DELETED = q.FieldByName(p(o.IS_DELETED)).AsInteger();
        OBJ_UK = q.FieldByName(p(o.OBJ_UK)).AsLargeInt();
        OBJ_ID = q.FieldByName(p(o.OBJ_ID)).AsString();
        OBJ_NAME = q.FieldByName(p(o.OBJ_NAME)).AsString();
        OKEI_ID = q.FieldByName(p(o.OKEI_ID)).AsString();
        OKPD_II_ID = q.FieldByName(p(o.OKPD_II_ID)).AsString();
        OT_ID = q.FieldByName(p(o.OT_ID)).AsString();
        PUR_ID = q.FieldByName(p(o.PUR_ID)).AsInteger();
    }
    op.Commit();
    return found;
}

// The card.

TZelPrjMgrObjForm::TZelPrjMgrObjForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(QStringLiteral("Создание/редактирование"));
    resize(800, 420);

    TypeTree = new TZelTreeList(this);
    TypeTree->GetColumns().SetColumns({{QStringLiteral(" ") + QStringLiteral("Тип файла"), QStringLiteral("MAINCOLUMN"), 400, 0}});
    TypeTree->SetRootColumn(QStringLiteral("MAINCOLUMN"));
    if (TZelOrvaTypes *t = types())
        TypeTree->SetImages(&t->Images);

    // The order matters: the layout puts the finished group and the tree into the splitter, and
    // the signals need the buttons that the layout creates.
    buildParamsGroup();
    layOutControls();
    connectControls();
    hookTypeTree();
}

// The fields of the item, top to bottom.
void TZelPrjMgrObjForm::buildParamsGroup()
{
    ParamsGroup = new QGroupBox(QStringLiteral("Параметры"), this);
    DesignationLabel = new QLabel(QStringLiteral("Обозначение"), ParamsGroup);
    AutoIdCheck = new QCheckBox(QStringLiteral("Сформировать обозначение автоматически"), ParamsGroup);
    DesignationEdit = new QLineEdit(ParamsGroup);
    DesignationEdit->setMaximumWidth(350);
    NameLabel = new QLabel(QStringLiteral("Наименование"), ParamsGroup);
    NameEdit = new QLineEdit(ParamsGroup);
    NameEdit->setMaximumWidth(350);
    UnitLabel = new QLabel(QStringLiteral("Ед. изм."), ParamsGroup);
    UnitCombo = new QComboBox(ParamsGroup);
    UnitCombo->setMaximumWidth(100);
    PurchaseLabel = new QLabel(QStringLiteral("Признак покупки"), ParamsGroup);
    PurchaseCombo = new QComboBox(ParamsGroup);
    PurchaseCombo->setMaximumWidth(350);
    OkpdLabel = new QLabel(QStringLiteral("ОКПД2"), ParamsGroup);
    OkpdCombo = new QComboBox(ParamsGroup);
    // The user may type here, so the text can differ from the chosen row; ValidateAndSave
    // therefore compares the text as well as the index.
    OkpdCombo->setEditable(true);
    OkpdCombo->setMaximumWidth(350);

    auto *params = new QVBoxLayout(ParamsGroup);
    params->setSpacing(10);
    for (QWidget *w : std::initializer_list<QWidget *>{DesignationLabel, AutoIdCheck, DesignationEdit, NameLabel, NameEdit,
                                                       UnitLabel, UnitCombo, PurchaseLabel, PurchaseCombo, OkpdLabel, OkpdCombo})
        params->addWidget(w);
    params->addStretch(1);
}

// The type tree beside the fields, the buttons below.
void TZelPrjMgrObjForm::layOutControls()
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(5);
    splitter->addWidget(TypeTree);
    splitter->addWidget(ParamsGroup);
    // The constructor has already set the width to 800, so each side starts with a share of 400.
    splitter->setSizes({width() / 2, width() / 2});

    OkButton = new QPushButton(rsok, this);
    CancelButton = new QPushButton(rscancel, this);
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(bevel);
    layout->addLayout(buttons);
}

void TZelPrjMgrObjForm::connectControls()
{
    // ValidateAndSave refuses by throwing, and Qt does not support exceptions that leave a slot,
    // so the call goes through ZelRunGuarded.
    connect(OkButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ValidateAndSave(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Close(mrCancel); });
    connect(AutoIdCheck, &QCheckBox::clicked, this, [this] { ZelRunGuarded(this, [this] { AutoIdCheckClick(); }); });
    // The filter lets Enter and Escape in a field act as the two buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{DesignationEdit, NameEdit, UnitCombo, PurchaseCombo, OkpdCombo})
        w->installEventFilter(this);
    // A click on a type's name chooses it, as a click on its radio button does.
    TypeTree->viewport()->installEventFilter(this);
}

// How the type tree shows the types and takes a choice.
void TZelPrjMgrObjForm::hookTypeTree()
{
    // Each node owns a heap record that is made here and deleted in OnFreeNodeData. The tree only
    // carries the pointer, so the two handlers must stay a pair.
    TypeTree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = new TZelPrjMgrTypeNodeData; };
    TypeTree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) {
        delete NodeData(node);
        node->Data = nullptr;
    };
    TypeTree->OnGetText = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *, QString &text) {
        if (auto *d = NodeData(node))
            text = d->Text;
    };
    TypeTree->OnGetImageIndex = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *, int &image) {
        if (auto *d = NodeData(node); d && d->TypeItem)
            image = d->TypeItem->ImageIndex;
    };
    // Category rows and other columns get no button. For a new item each type has one; for an
    // existing item only its own type does, which shows the type without offering another.
    TypeTree->OnGetCheckType = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, TZelTLCheckType &type) {
        type = ctNone;
        const auto *d = NodeData(node);
        if (column != TypeColumn() || !d || !d->TypeItem)
            return;
        if (Mode == 0 || d->Marked)
            type = ctRadioButton;
    };
    TypeTree->OnGetCheckState = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *, bool &checked) {
        if (auto *d = NodeData(node))
            checked = d->Marked;
    };
    // The type of an existing item cannot change.
    TypeTree->OnSetCheckState = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *, bool checked) {
        if (Mode == 0 && checked)
            ZelRunGuarded(this, [&] { MarkTypeNode(node); });
    };
    TypeTree->OnBeforeCellDraw = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *, QPainter *canvas,
                                        TZelTLCellParam &) {
        const auto *d = NodeData(node);
        if (!d)
            return;
        QFont font = canvas->font();
        // A row without a type item is a category heading.
        if (!d->TypeItem) {
            font.setBold(true);
            font.setUnderline(true);
        } else {
            font.setItalic(true);
            // For an existing item the own type is set apart from the rest, which cannot be
            // chosen; for a new one only the chosen type leaves the default colour.
            if (Mode == 1)
                canvas->setPen(ZelColorToQColor(d->Marked ? 0x0000C8 : 0x808080));
            else if (d->Marked)
                canvas->setPen(ZelColorToQColor(0x800000));
        }
        canvas->setFont(font);
    };
    TypeTree->OnKeyPress = [this](TZelCustomTreeList *, QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            OkButton->click();
        else if (e->key() == Qt::Key_Escape)
            CancelButton->click();
        else if (e->key() == Qt::Key_Space) {
            // The focused node may be a category, or there may be none, so the same conditions are
            // tested as for a mouse click.
            Node *node = TypeTree->FocusedNode();
            const auto *d = NodeData(node);
            if (Mode == 0 && d && d->TypeItem && !d->Marked) {
                ZelRunGuarded(this, [&] { MarkTypeNode(node); });
                // The mark is kept in the node records, outside the tree's own state, so a repaint
                // is asked for.
                TypeTree->viewport()->update();
            }
        }
    };
}

TZelPrjMgrObjForm::~TZelPrjMgrObjForm()
{
    try {
        // Does nothing when Close or reject has already given the lock back.
        ReleaseItem();
    } catch (...) {
        // A destructor cannot report; the database drops the lock with the connection.
    }
    // The nodes go while the form is still whole: the tree's handlers capture it, and Qt would
    // delete the child widgets only later, in the base destructor.
    TypeTree->Clear();
}

TZelHeaderColumnItem *TZelPrjMgrObjForm::TypeColumn() const
{
    return TypeTree->GetColumns().Count() ? TypeTree->GetColumns().GetItem(0) : nullptr;
}

// Read from the loaded row and not from Key, so after a new item has been saved this is the key
// that the database gave it.
qint64 TZelPrjMgrObjForm::GetKey() const
{
    if (Kind == TZelItemKind::Object)
        return ObjData.OBJ_UK;
    if (Kind == TZelItemKind::Document)
        return DocData.DOC_UK;
    return 0;
}

bool TZelPrjMgrObjForm::OpenItem(TZelItemKind kind, int mode, qint64 key)
{
    // One card serves one item. Loaded is set only at the very end, so an opening that failed may
    // be tried again.
    if (Loaded)
        return false;
    // A new item has no row yet, hence nothing to lock.
    if (mode == 1 && (kind == TZelItemKind::Object || kind == TZelItemKind::Document)) {
        const bool isObject = kind == TZelItemKind::Object;
        // An item that is open is refused before any lock is tried, so there is nothing to undo on
        // this return.
        const bool open = isObject ? db().Object()->IsOpen(key) : db().Document()->IsOpen(key);
        if (open) {
            warn(this, isObject ? QStringLiteral("Объект уже открыт!") : QStringLiteral("Документ уже открыт!"));
            return false;
        }
        try {
            Locked = isObject ? db().Object()->Lock(key) : db().Document()->Lock(key);
        } catch (const TZelDatabaseError &e) {
            // Another copy holds the lock row: the database names the holder, or the row is
            // still in the other copy's open transaction (a conflict) or committed without a
            // name (a duplicate key); the engine's own text means nothing to the user.
            if (!e.RaisedText().isEmpty())
                warn(this, withProgramTimes(e.RaisedText()));
            else if (e.IsLockConflict() || e.SqlState() == QLatin1String("23000"))
                warn(this, QStringLiteral("Запись редактируется другим пользователем!"));
            else
                throw;
            return false;
        }
        // Lock can also fail without an error, by returning false; the card then holds nothing and
        // must not go on.
        if (!Locked) {
            warn(this, isObject ? QStringLiteral("Ошибка блокировки объекта!") : QStringLiteral("Ошибка блокировки документа!"));
            return false;
        }
        // Kept apart from Kind and Key because ValidateAndSave assigns Kind before Close releases
        // the lock.
        m_lockKind = kind;
        m_lockKey = key;
    }
    // From here on the lock may be held, so a failure in any of the steps has to release it before
    // the error goes further.
    try {
        Key = key;
        Kind = kind;
        Mode = mode;
        // The tree and the values both come before the search below: it walks the nodes and
        // compares them with the type id of the loaded row.
        FillTypeTree();
        LoadValues();
        Node *marked = nullptr;
        for (Node *node = TypeTree->GetFirstNode(); node && !marked; node = TypeTree->GetNextNode(node)) {
            const TZelOrvaTypeItem *type = NodeData(node)->TypeItem;
            if (!type)
                continue;
            // A new item starts with the first type in the tree; category headings were skipped
            // above.
            if (mode != 1)
                marked = node;
            else if (type->Mode == kind && type->TypeId == (kind == TZelItemKind::Object ? ObjData.OT_ID : DocData.DT_ID))
                marked = node;
        }
        // The search can end with nothing, for instance when the item's type is not in the tree
        // because the user has no edit right on it.
        if (marked) {
            for (Node *node = TypeTree->GetFirstNode(); node; node = TypeTree->GetNextNode(node))
                NodeData(node)->Marked = false;
            NodeData(marked)->Marked = true;
            TypeTree->FocusCell(marked, TypeColumn(), true);
        }
        // Called after the marking, because the designation is built from the marked type and not
        // from the node passed here.
        UpdateControls(marked);
        // An existing item is edited in its fields; a new one starts with the choice of its type.
        if (mode == 1) {
            for (QLineEdit *edit : {DesignationEdit, NameEdit})
                if (edit->isEnabled()) {
                    edit->setFocus();
                    break;
                }
        } else {
            TypeTree->setFocus();
        }
    } catch (...) {
        // Gives the lock back at once instead of waiting for the destructor, so the item is not
        // held by a card that failed to open.
        ReleaseItem();
        throw;
    }
    Loaded = true;
    return true;
}

void TZelPrjMgrObjForm::FillTypeTree()
{
    // Groups the changes of the tree for as long as this method runs.
    TZelUpdateScope update(*TypeTree);
    TypeTree->Clear();
    const TZelOrvaTypes *cache = types();
    if (!cache)
        return;
    Node *category = nullptr;
    for (int i = 0; i < cache->Count(); ++i) {
        const TZelOrvaTypeItem *type = cache->Type(i);
        // Types without the edit right are left out, so they can be neither chosen for a new item
        // nor marked for an existing one.
        if (!type->RightEdit)
            continue;
        Node *node = nullptr;
        // Only document types with a category go under a heading; objects, and documents whose
        // CategoryUK is -1, stand at the top level.
        if (type->Mode != TZelItemKind::Document || type->CategoryUK == -1) {
            node = TypeTree->AddNode();
        } else {
            // A heading is opened when the category differs from the last one opened, so types of
            // one category must follow each other in the cache. Categories 3, 3, 7 give two
            // headings; another 3 after them would open a third. Top-level types in between do not
            // end a category.
            if (!category || NodeData(category)->CategoryUK != type->CategoryUK) {
                category = TypeTree->AddNode();
                NodeData(category)->CategoryUK = type->CategoryUK;
                NodeData(category)->Text = type->CategoryName;
                category->SetExpanded(true);
            }
            node = TypeTree->AddChildNode(category);
        }
        // This is the cache's own item and not a copy, so it has to stay alive for as long as the
        // tree shows it.
        NodeData(node)->TypeItem = type;
        NodeData(node)->Text = type->Name;
    }
}

void TZelPrjMgrObjForm::LoadValues()
{
    PurchaseCombo->clear();
    UnitCombo->clear();
    OkpdCombo->clear();
    // Rows are added in the order of the reference, so a combo index is also an index into the
    // reference; saving relies on that to get the id back.
    if (const TZelOrvaPurchasing *purchasing = OrvaRoot->GetPurchasing())
        for (int i = 0; i < purchasing->Count(); ++i)
            PurchaseCombo->addItem(purchasing->GetPurName(i));
    PurchaseCombo->setCurrentIndex(PurchaseCombo->count() ? 0 : -1);
    if (const TZelOrvaRefOKEI *units = OrvaRoot->GetRefOKEI()) {
        const QString ids = units->GetIdsText(false);
        // Splitting an empty text would give one empty string, and with it a blank unit in the
        // list.
        if (!ids.isEmpty())
            UnitCombo->addItems(ids.split(QStringLiteral("\r\n")));
    }
    // Pieces are the default unit; without them the first unit is taken, and an empty list leaves
    // nothing chosen.
    const int pieces = UnitCombo->findText(QStringLiteral("шт"), Qt::MatchExactly);
    UnitCombo->setCurrentIndex(pieces >= 0 ? pieces : (UnitCombo->count() ? 0 : -1));
    // Only the index leads back to the code: the "code - name" text is for reading and is not
    // taken apart again on saving.
    if (const TZelOrvaRefOKPDII *codes = OrvaRoot->GetRefOKPDII())
        for (int i = 0; i < codes->Count(); ++i)
            OkpdCombo->addItem(QStringLiteral("%1 - %2").arg(codes->GetOkpdId(i), codes->GetOkpdName(i)));
    OkpdCombo->setCurrentIndex(-1);

    // The row is read only after the lists are filled, since its values are shown by choosing
    // among their entries. In mode 0 the defaults above stay.
    if (Mode == 1 && Kind == TZelItemKind::Object && ObjData.Load(Key)) {
        DesignationEdit->setText(ObjData.OBJ_ID);
        NameEdit->setText(ObjData.OBJ_NAME);
        // The unit is saved through UpperLikeDatabase, so the list text has to go through it as
        // well before it is compared. When no entry matches, the default unit remains shown.
        for (int i = 0; i < UnitCombo->count(); ++i)
            if (TZelDBStatements::UpperLikeDatabase(UnitCombo->itemText(i)) == ObjData.OKEI_ID)
                UnitCombo->setCurrentIndex(i);
        if (const TZelOrvaPurchasing *purchasing = OrvaRoot->GetPurchasing())
            PurchaseCombo->setCurrentIndex(purchasing->IndexOfPurId(ObjData.PUR_ID));
        if (const TZelOrvaRefOKPDII *codes = OrvaRoot->GetRefOKPDII())
            OkpdCombo->setCurrentIndex(ObjData.OKPD_II_ID.isEmpty() ? -1 : codes->IndexOfOkpdId(ObjData.OKPD_II_ID));
    } else if (Mode == 1 && Kind == TZelItemKind::Document && DocData.Load(Key)) {
        DesignationEdit->setText(DocData.DOC_ID);
        NameEdit->setText(DocData.DOC_NAME);
    }
    // Taken last, once the defaults and the stored values are both in place. The designation is
    // what unticking the automatic box returns to; the rest tells ValidateAndSave which lists the
    // user has touched.
    OriginalDesignation = DesignationEdit->text();
    m_shownUnit = UnitCombo->currentIndex();
    m_shownPurchase = PurchaseCombo->currentIndex();
    m_shownOkpd = OkpdCombo->currentIndex();
    m_shownOkpdText = OkpdCombo->currentText();
}

TZelPrjMgrObjForm::Node *TZelPrjMgrObjForm::MarkedNode() const
{
    // A category heading never counts, as it has no type item.
    for (Node *node = TypeTree->GetFirstNode(); node; node = TypeTree->GetNextNode(node))
        if (NodeData(node)->Marked && NodeData(node)->TypeItem)
            return node;
    return nullptr;
}

const TZelOrvaTypeItem *TZelPrjMgrObjForm::MarkedType() const
{
    Node *node = MarkedNode();
    return node ? NodeData(node)->TypeItem : nullptr;
}

void TZelPrjMgrObjForm::MarkTypeNode(Node *node)
{
    // Choosing a category leaves the present choice untouched.
    if (!NodeData(node) || !NodeData(node)->TypeItem)
        return;
    // Unmarking all nodes first keeps the choice single, as radio buttons require.
    for (Node *n = TypeTree->GetFirstNode(); n; n = TypeTree->GetNextNode(n))
        NodeData(n)->Marked = false;
    NodeData(node)->Marked = true;
    UpdateControls(node);
}

// For a type with AutoId, a new item gets the box ticked, and so does an existing item whose
// designation is empty; an existing item with "A-1" gets it unticked and keeps its text. A null
// node leaves the tick as it was.
void TZelPrjMgrObjForm::UpdateControls(Node *node)
{
    const TZelOrvaTypeItem *type = NodeData(node) ? NodeData(node)->TypeItem : nullptr;
    // An existing designation is replaced by the automatic one only when the user ticks the box.
    if (type)
        AutoIdCheck->setChecked(type->AutoId && (Mode != 1 || OriginalDesignation.isEmpty()));
    for (QWidget *w : std::initializer_list<QWidget *>{DesignationLabel, DesignationEdit, NameLabel, NameEdit, AutoIdCheck})
        w->setEnabled(type != nullptr);
    // Unit, purchase and OKPD2 belong to objects alone; they are hidden for a document type and
    // when no type is marked.
    const bool object = type && type->Mode == TZelItemKind::Object;
    for (QWidget *w : std::initializer_list<QWidget *>{UnitLabel, UnitCombo, PurchaseLabel, PurchaseCombo, OkpdLabel, OkpdCombo})
        w->setVisible(object);
    // Has to come last: the loop above enables the designation field again, and this call disables
    // it when the box is ticked.
    FillAutoDesignation();
}

void TZelPrjMgrObjForm::AutoIdCheckClick()
{
    FillAutoDesignation();
}

void TZelPrjMgrObjForm::FillAutoDesignation()
{
    // A generated designation is not typed over; the field opens again once the box is unticked.
    DesignationEdit->setEnabled(!AutoIdCheck->isChecked());
    const TZelOrvaTypeItem *type = MarkedType();
    if (!type)
        return;
    // An item opened with "A-1" shows the generated text while ticked and "A-1" again when
    // unticked. For a new item the original is empty, so the generated text is removed.
    if (!AutoIdCheck->isChecked()) {
        if (!DesignationEdit->text().isEmpty())
            DesignationEdit->setText(OriginalDesignation);
        return;
    }
    const bool object = type->Mode == TZelItemKind::Object;
    // The next designation is read over every item of the type: on a large database, a while.
    TZelBusyScope busy;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    // The two procedures name their result column differently; the alias ID lets the code below
    // read either one.
    if (object)
        op.Query().SetSQL(ZelSql("select %s ID from %s(:%s)", {GET_AUTO_OBJ_ID.OBJ_ID, GET_AUTO_OBJ_ID.Name, GET_AUTO_OBJ_ID.OT_ID}));
    else
        op.Query().SetSQL(ZelSql("select %s ID from %s(:%s)", {GET_AUTO_DOC_ID.DOC_ID, GET_AUTO_DOC_ID.Name, GET_AUTO_DOC_ID.DT_ID}));
    op.Query().ParamByName(object ? p(GET_AUTO_OBJ_ID.OT_ID) : p(GET_AUTO_DOC_ID.DT_ID)).SetAsString(type->TypeId);
    op.Query().Open();
    // When the procedure returns no row, the field keeps its text.
    if (!op.Query().Eof()) {
        const QString id = op.Query().FieldByName(QStringLiteral("ID")).AsString();
        // Setting an equal text would still reset the cursor and the undo history of the field.
        if (DesignationEdit->text() != id)
            DesignationEdit->setText(id);
    }
    op.Commit();
}

// Refuses by throwing, so Close at the end is reached only after success and the card stays open
// with the user's input. The checks run before the first write in each branch.
void TZelPrjMgrObjForm::ValidateAndSave()
{
    const TZelOrvaTypeItem *type = MarkedType();
    if (!type)
        return;
    const QString designation = DesignationEdit->text();
    const QString name = NameEdit->text();
    // Emptiness is judged on the text after TrimInput, not as typed.
    const QString trimmedDesignation = TZelDBStatements::TrimInput(designation);
    const QString trimmedName = TZelDBStatements::TrimInput(name);
    if (trimmedName.isEmpty())
        throw TZelException(QStringLiteral("Отсутствует наименование объекта"));
    TZelBusyScope busy;
    const QString docExists = QStringLiteral("Документ с указанным обозначением существует!");
    const QString objExists = QStringLiteral("Объект с указанными параметрами существует!");
    const QString unit = TZelDBStatements::UpperLikeDatabase(UnitCombo->currentText());
    const int okpdIndex = OkpdCombo->currentIndex();
    // With nothing chosen the code is an empty string, and the purchase id below is -1.
    const QString okpdId = okpdIndex >= 0 && OrvaRoot->GetRefOKPDII() ? OrvaRoot->GetRefOKPDII()->GetOkpdId(okpdIndex) : QString();
    const int purIndex = PurchaseCombo->currentIndex();
    const int purId = purIndex >= 0 && OrvaRoot->GetPurchasing() ? OrvaRoot->GetPurchasing()->GetPurId(purIndex) : -1;
    TZelDBDocument &docs = *db().Document();
    TZelDBObject &objs = *db().Object();

    // A document needs a designation, and it must be free within its type. Each of the four
    // branches below handles one pair of mode and kind.
    if (Mode == 0 && type->Mode == TZelItemKind::Document) {
        if (trimmedDesignation.isEmpty())
            throw TZelException(QStringLiteral("Отсутствует обозначение документа"));
        if (docs.FindDocument(designation, type->TypeId) != 0)
            throw TZelException(docExists);
        // A key of 0 means that no row was added, and it is reported with the same message as a
        // designation found by the check above.
        const qint64 key = docs.AddDocument(trimmedDesignation, type->TypeId, trimmedName);
        if (key == 0)
            throw TZelException(docExists);
        // Reads the new row back, so that DocData holds what was stored and GetKey gives the new
        // key.
        DocData.Load(key);
    } else if (Mode == 0 && type->Mode == TZelItemKind::Object) {
        // Objects are looked up by designation and name together, and an empty designation is not
        // refused here.
        if (objs.FindByMdv(designation, name) != 0)
            throw TZelException(objExists);
        const qint64 key = objs.AddObject(type->TypeId, designation, name, unit, purId, okpdId);
        if (key == 0)
            throw TZelException(QStringLiteral("Ошибка создания объекта"));
        ObjData.Load(key);
    } else if (Mode == 1 && Kind == TZelItemKind::Document) {
        // An unchanged card writes nothing (no new update stamp, no event to the other copies).
        if (designation != DocData.DOC_ID || name != DocData.DOC_NAME) {
            // The lookup is made only when the designation has changed, and it leaves out the
            // document itself; a card where only the name changed goes straight to Rename.
            if (designation != DocData.DOC_ID && docs.FindOtherDocument(designation, type->TypeId, DocData.DOC_UK) != 0)
                throw TZelException(docExists);
            docs.Rename(trimmedDesignation, trimmedName, DocData.DOC_UK);
            DocData.Load(DocData.DOC_UK);
        }
    } else if (Mode == 1 && Kind == TZelItemKind::Object) {
        // A list the user left as shown keeps the stored value, even one the list cannot show.
        const QString newUnit = UnitCombo->currentIndex() == m_shownUnit ? ObjData.OKEI_ID : unit;
        // Suppose the stored purchase id is not in the list and nothing is shown, index -1: purId
        // would be -1, but as the index has not moved the stored id is kept.
        const int newPurId = PurchaseCombo->currentIndex() == m_shownPurchase ? ObjData.PUR_ID : purId;
        // The field is editable, so an unmoved index alone does not prove that the user left it as
        // shown.
        const QString newOkpdId = OkpdCombo->currentIndex() == m_shownOkpd && OkpdCombo->currentText() == m_shownOkpdText
                                      ? ObjData.OKPD_II_ID
                                      : okpdId;
        // Compared after the stored values were put back for untouched lists, so those cannot
        // cause a write by themselves.
        if (designation != ObjData.OBJ_ID || name != ObjData.OBJ_NAME || newUnit != ObjData.OKEI_ID ||
            newPurId != ObjData.PUR_ID || newOkpdId != ObjData.OKPD_II_ID) {
            // Leaves out the object's own key; otherwise a change of unit alone would find the
            // object itself and be refused.
            if (objs.FindOtherByMdv(designation, name, ObjData.OBJ_UK) != 0)
                throw TZelException(objExists);
            objs.UpdateObject(ObjData.OBJ_UK, designation, name, newUnit, newPurId, newOkpdId);
            ObjData.Load(ObjData.OBJ_UK);
        }
    } else {
        throw TZelException(QStringLiteral("Неизвестный режим"));
    }
    // Set before Close, because a new card takes its kind from the chosen type and GetKey uses
    // Kind to pick the row to read.
    Kind = type->Mode;
    Close(mrOk);
}

void TZelPrjMgrObjForm::ReleaseItem()
{
    // Makes repeated calls harmless: after Close has released the lock, the destructor calls this
    // again and nothing happens.
    if (!Locked)
        return;
    // Reset before the unlocking, so an Unlock that throws is not tried a second time from the
    // destructor.
    Locked = false;
    // Only the lock row the card took: the card adds no open mark, and the workspace's mark of
    // a tab this user has open must stay.
    if (m_lockKind == TZelItemKind::Object)
        db().Object()->Unlock(m_lockKey);
    else if (m_lockKind == TZelItemKind::Document)
        db().Document()->Unlock(m_lockKey);
}

void TZelPrjMgrObjForm::Close(int result)
{
    // The lock is released before the modal result is set, so it does not outlast the dialog's
    // answer.
    ZelRunGuarded(this, [this] { ReleaseItem(); });
    SetModalResult(result);
}

// Closing that arrives here without the Cancel button skips Close, so the lock has to be released
// here as well.
void TZelPrjMgrObjForm::reject()
{
    ZelRunGuarded(this, [this] { ReleaseItem(); });
    TZelRibbonForm::reject();
}

bool TZelPrjMgrObjForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only a new item takes a choice by mouse, as the type of an existing one is fixed.
    if (watched == TypeTree->viewport() && event->type() == QEvent::MouseButtonRelease && Mode == 0) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        Node *node = nullptr;
        TZelHeaderColumnItem *column = nullptr;
        TZelRect cell;
        // The release must fall on the focused node, in the type column, on a type not yet marked;
        // a release over a row without the focus chooses nothing.
        if (mouse->button() == Qt::LeftButton &&
            TypeTree->HitTest(int(mouse->position().x()), int(mouse->position().y()), node, column, cell) &&
            node == TypeTree->FocusedNode() && column == TypeColumn() && NodeData(node) && NodeData(node)->TypeItem &&
            !NodeData(node)->Marked) {
            const TZelTLCellLayout layout = TypeTree->MeasureCell(node, column, cell);
            // The expand button keeps its own meaning; the radio button is the tree's.
            if (!PointInRect(int(mouse->position().x()), int(mouse->position().y()), layout.ButtonRect)) {
                ZelRunGuarded(this, [&] { MarkTypeNode(node); });
                TypeTree->viewport()->update();
            }
        }
        // The event is passed on in either case, so the tree still does its own work with the
        // release.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!qobject_cast<QPushButton *>(watched))
                OkButton->click();
            // The key is consumed here; passed on, it could reach the dialog's own handling of
            // Enter and press a button a second time.
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Goes through the button, so Escape in a field takes the same path, and releases the
            // lock in the same way, as a click on Cancel.
            CancelButton->click();
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}
