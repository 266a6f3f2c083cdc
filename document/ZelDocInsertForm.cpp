/*
 * Builds and runs a window of two trees over one insertion plan. Each tree node's Data points at a
 * small row kept in a deque, and the tree callbacks use that row to read captions, ticks and
 * styles and to write ticks straight into the plan. The plan is therefore the only place where
 * choices live, and the trees are just repainted after a change. Rows refer to records and fields
 * by index, so the record tree must be rebuilt whenever another plan is shown or the plan is
 * refilled.
 */
#include "document/ZelDocInsertForm.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"

#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>

namespace {

// Both trees use this column as their root column, and the record tree's check type callback finds
// it by this name, so the name given to addColumn must match.
const QString selectColumn = QStringLiteral("SELECT");

// The text of a field group: its lines joined, a hard line break as CR LF.
QString groupText(const TZelVirtualField *field)
{
    if (!field)
        return {};
    // Goes back to the head of the continuation group, so that any part of a continued field gives
    // the same text.
    while (field->Prev)
        field = field->Prev;
    // Only a list field in a body list section is followed through Next; for any other field the
    // text is the head's own lines.
    const bool flow = field->BlankField->Style() == fsList && field->Record->Section->Mode() == smPageBodyList;
    QString text;
    for (const TZelVirtualField *f = field; f; f = flow ? f->Next : nullptr)
        for (const TZelVirtualLine &line : f->Lines) {
            text += line.Text;
            // Lines without a hard break are joined directly: "ab" without UseCF and then "cd"
            // with it give "abcd" and one CR LF.
            if (line.UseCF)
                text += QLatin1String("\r\n");
        }
    return text;
}

void addColumn(TZelTreeList *tree, const QString &caption, const QString &name, int width)
{
    TZelHeaderColumnItem *column = tree->GetColumns().Add();
    column->SetLines({caption});
    column->SetName(name);
    column->SetWidth(width);
    column->SetAlignment(TZelAlignment::Center);
}

} // namespace

// Only the option tree gets its rows here; the record tree stays empty until SetPlan or Fill
// supplies records.
TZelDocInsertForm::TZelDocInsertForm(QWidget *owner) : TZelRibbonForm(owner)
{
    // A paste or a drop names no source: the window keeps its own title, not the program's.
    setWindowTitle(rsinsertparams);
    SetWindowPosition(poScreenCenter);
    resize(800, 500);

    m_menu = new QMenu(this);
    m_menu->addAction(rsselectall, this, [this] { CheckAll(); });
    m_menu->addAction(rsselectbytemplate, this, [this] { CheckByTemplate(); });
    m_menu->addAction(rsunselectall, this, [this] { UncheckAll(); });

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setHandleWidth(5);
    m_splitter->setChildrenCollapsible(false);
    m_records = new TZelTreeList(m_splitter);
    m_records->SetOptions(tloFullRowSelect | tloHorzLine | tloVertLine);
    m_records->Header().SetOptions(hoFullWidth);
    addColumn(m_records, rsselect, selectColumn, 80);
    addColumn(m_records, rsstringtype, QString(), 300);
    addColumn(m_records, rsvalue, QString(), 300);
    m_records->SetRootColumn(selectColumn);
    m_records->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_records, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_records->mapToGlobal(at)); });

    m_options = new TZelTreeList(m_splitter);
    m_options->SetOptions(tloFullRowSelect | tloHorzLine);
    m_options->Header().SetOptions(hoFullWidth);
    addColumn(m_options, rsinsertparams, selectColumn, 800);
    m_options->SetRootColumn(selectColumn);
    m_splitter->addWidget(m_records);
    m_splitter->addWidget(m_options);
    // 500 is the height given to resize; the records start with 170 and the options with 270.
    // QSplitter takes these as relative weights when they do not add up to its real height.
    m_splitter->setSizes({500 - 270 - 60, 270});

    m_bevel = new QFrame(this);
    m_bevel->setFrameShape(QFrame::StyledPanel);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_ok = new QPushButton(rsok, this);
    m_cancel = new QPushButton(rscancel, this);
    // In a Qt dialog an auto-default button can be pressed by Enter from another widget; with this
    // off, Enter in a tree does not close the window that way.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    const int buttonHeight = m_ok->sizeHint().height();
    // The buttons stand 8 pixels above the window's bottom, so 16 extra pixels leave 8 above and 8
    // below them: a 24 pixel button gives a 40 pixel panel.
    m_bevel->setFixedHeight(buttonHeight + 16);
    m_ok->setFixedWidth(90);
    m_cancel->setFixedWidth(90);
    AnchorControl(m_bevel, akLeft, 0, this, asrLeft);
    AnchorControl(m_bevel, akRight, 0, this, asrRight);
    AnchorControl(m_bevel, akBottom, 0, this, asrBottom);
    AnchorControl(m_cancel, akRight, 8, this, asrRight);
    AnchorControl(m_cancel, akBottom, 8, this, asrBottom);
    AnchorControl(m_ok, akRight, 8, m_cancel, asrLeft);
    AnchorControl(m_ok, akBottom, 8, this, asrBottom);
    AnchorControl(m_splitter, akLeft, 0, this, asrLeft);
    AnchorControl(m_splitter, akRight, 0, this, asrRight);
    AnchorControl(m_splitter, akTop, 0, this, asrTop);
    AnchorControl(m_splitter, akBottom, 0, m_bevel, asrTop);
    // The panel is a sibling of the buttons, not their parent, so it has to be lowest in the
    // stacking order or it could cover them.
    m_bevel->lower();

    // The callbacks read m_plan when they are called, so a later SetPlan or Fill needs no new
    // wiring.
    wireRecordTree();
    wireOptionTree();
    buildOptionTree();
}

// The row deques are members and are destroyed before the QWidget base deletes its children.
// Deleting the splitter first takes both trees with it, as they are its children, and also removes
// it from this window's child list, so it is not deleted twice.
TZelDocInsertForm::~TZelDocInsertForm()
{
    // The trees go before the rows their nodes point at.
    delete m_splitter;
}

void TZelDocInsertForm::SetPlan(TZelDocInsertPlan *plan)
{
    // Null selects the window's own plan, so m_plan is never null and the other methods use it
    // without a test.
    m_plan = plan ? plan : &m_ownPlan;
    buildRecordTree();
    buildOptionTree();
}

bool TZelDocInsertForm::Fill(TZelDocCore *source, TZelDocCore *target, const TZelBlankTransformScheme *scheme)
{
    // Returns to the window's own plan first, so a plan passed earlier to SetPlan is not
    // overwritten.
    m_plan = &m_ownPlan;
    const bool filled = m_ownPlan.Fill(source, target, scheme);
    // Rebuilt even when Fill reports False, because the old rows hold indexes into the previous
    // records.
    buildRecordTree();
    return filled;
}

// For nodes of the record tree only: the option tree's Data points at a TOption, which this cast
// would misread. Null for a null node or one without Data.
const TZelDocInsertForm::TRow *TZelDocInsertForm::row(const TZelBaseNode *node) const
{
    return node ? static_cast<const TRow *>(node->Data) : nullptr;
}

bool TZelDocInsertForm::rowChecked(const TRow &r) const
{
    // The row's indexes are not checked against the plan here, so Records and Fields must not
    // shrink or be reordered without buildRecordTree after it.
    const TZelDocInsertRecord &record = m_plan->Records.at(r.Record);
    return r.Kind == 0 ? record.Checked : record.Fields.at(r.Field).Checked;
}

bool TZelDocInsertForm::rowHasTarget(const TRow &r) const
{
    const TZelDocInsertRecord &record = m_plan->Records.at(r.Record);
    return r.Kind == 0 ? record.HasTarget : record.Fields.at(r.Field).HasTarget;
}

void TZelDocInsertForm::buildRecordTree()
{
    m_records->BeginUpdate();
    // The nodes go before the rows, so that no node is left pointing at a destroyed row.
    m_records->Clear();
    m_rows.clear();
    for (int i = 0; i < m_plan->Records.size(); ++i) {
        // A deque keeps the addresses of its elements when it grows at the end, which the Data
        // pointers depend on; a vector could move them. A first record with two fields gives the
        // rows {0, 0, -1}, {1, 0, 0} and {1, 0, 1}.
        m_rows.push_back({0, i, -1});
        TZelBaseNode *node = m_records->AddNode();
        node->Data = &m_rows.back();
        // Children are added in field order, and FieldNode relies on it when it takes a child by
        // field index.
        for (int k = 0; k < m_plan->Records.at(i).Fields.size(); ++k) {
            m_rows.push_back({1, i, k});
            m_records->AddChildNode(node)->Data = &m_rows.back();
        }
    }
    m_records->EndUpdate();
}

void TZelDocInsertForm::buildOptionTree()
{
    m_options->BeginUpdate();
    m_options->Clear();
    m_optionRows.clear();
    auto group = [&](const QString &text, std::initializer_list<std::pair<int, QString>> options, int style) {
        // The heading row has option 0 and style 0, which gives it no check box and a bold
        // caption.
        m_optionRows.push_back({0, text, 0});
        TZelBaseNode *node = m_options->AddNode();
        node->Data = &m_optionRows.back();
        for (const auto &[option, caption] : options) {
            m_optionRows.push_back({option, caption, style});
            m_options->AddChildNode(node)->Data = &m_optionRows.back();
        }
        node->SetExpanded(true);
    };
    // The numbers 1 to 7 are the ones OptionChecked and SetOptionChecked switch on, and 1 to 4 are
    // also stored as Position; captions may move, but the numbers must stay in step.
    group(rscustominsertparam,
          {{1, rsaddasfirst}, {2, rsaddbeforeselected}, {3, rsaddafterselected}, {4, rsaddaslast}}, 2);
    group(rscustomcopyparam, {{5, rscopyfromdocheader}, {6, rscopyfromdocfooter}, {7, rscopyfontparam}}, 1);
    m_options->EndUpdate();
}

void TZelDocInsertForm::wireRecordTree()
{
    // A missing column becomes -1, for which RecordCellText returns an empty text.
    m_records->OnGetText = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                  QString &text) { text = RecordCellText(node, column ? column->Index() : -1); };
    m_records->OnGetCheckType = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                       TZelTLCheckType &type) {
        const TRow *r = row(node);
        // Rows without a target get no check box, whatever their Checked flag says.
        type = r && column && column->Name() == selectColumn && rowHasTarget(*r) ? ctCheckBox : ctNone;
    };
    m_records->OnGetCheckState = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                        bool &checked) {
        if (const TRow *r = row(node))
            checked = rowChecked(*r);
    };
    m_records->OnSetCheckState = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                        bool checked) {
        const TRow *r = row(node);
        if (!r)
            return;
        if (r->Kind == 0)
            m_plan->SetRecordChecked(r->Record, checked);
        else
            m_plan->SetFieldChecked(r->Record, r->Field, checked);
        // One tick can change other rows: a record's tick may spread to its fields, and a field's
        // tick may set its record. So the whole view is repainted, not one cell.
        m_records->viewport()->update();
    };
    m_records->OnBeforeCellDraw = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                         QPainter *canvas, TZelTLCellParam &) {
        const TRow *r = row(node);
        if (!r)
            return;
        QFont font = canvas->font();
        // The missing target is tested before the tick: CheckAll also sets Checked on a record
        // without a target, yet it is still drawn grey and italic, not bold.
        if (!rowHasTarget(*r)) {
            font.setItalic(true);
            canvas->setPen(ZelColorToQColor(0x808080));
        } else if (rowChecked(*r)) {
            font.setBold(true);
        }
        canvas->setFont(font);
    };
    m_records->OnBeforeCreateEditor = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *,
                                         bool &accept) { accept = false; };
}

void TZelDocInsertForm::wireOptionTree()
{
    // The callbacks outlive this function, so they capture this helper by value; a reference to it
    // would dangle.
    auto option = [](const TZelBaseNode *node) {
        return node ? static_cast<const TOption *>(node->Data) : nullptr;
    };
    m_options->OnGetText = [option](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                    QString &text) {
        if (const TOption *o = option(node))
            text = o->Text;
    };
    m_options->OnGetCheckType = [option](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                         TZelTLCheckType &type) {
        const TOption *o = option(node);
        // Style 0 gives no mark, 1 a check box and any other value a radio button.
        type = !o || o->Style == 0 ? ctNone : o->Style == 1 ? ctCheckBox : ctRadioButton;
    };
    m_options->OnGetCheckState = [this, option](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                                bool &checked) {
        if (const TOption *o = option(node))
            checked = m_plan->OptionChecked(o->Option);
    };
    m_options->OnSetCheckState = [this, option](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                                bool checked) {
        if (const TOption *o = option(node))
            m_plan->SetOptionChecked(o->Option, checked);
        // Radio buttons exclude each other only through the plan's single Position: going from 1
        // to 3 also clears row 1, which has to be redrawn.
        m_options->viewport()->update();
    };
    m_options->OnBeforeCellDraw = [option](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *,
                                           QPainter *canvas, TZelTLCellParam &) {
        const TOption *o = option(node);
        if (o && o->Option == 0) {
            QFont font = canvas->font();
            font.setBold(true);
            canvas->setFont(font);
        }
    };
    m_options->OnBeforeCreateEditor = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *,
                                         bool &accept) { accept = false; };
}

QString TZelDocInsertForm::RecordCellText(TZelBaseNode *node, int column) const
{
    const TRow *r = row(node);
    // Column 0 holds just the check box, so it has no text.
    if (!r || column < 1)
        return {};
    const TZelDocInsertRecord &record = m_plan->Records.at(r->Record);
    if (column == 1) {
        if (r->Kind == 0)
            return record.Source ? record.Source->Section->Caption() : QString();
        const TZelVirtualField *field = record.Fields.at(r->Field).Source;
        return field ? field->BlankField->Hint() : QString();
    }
    if (column != 2)
        return {};
    if (r->Kind == 1)
        return groupText(record.Fields.at(r->Field).Source);
    // An expanded record leaves its value empty, since its field rows show theirs; a collapsed one
    // shows a summary of them.
    if (node->Expanded())
        return {};
    QStringList texts;
    for (const TZelDocInsertField &field : record.Fields) {
        const QString text = groupText(field.Source);
        // Empty fields are skipped so that no bare separators appear: "A", "" and "B" give "A ||
        // B".
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral(" || "));
}

TZelBaseNode *TZelDocInsertForm::RecordNode(int record) const
{
    // Visits top-level nodes only; field rows carry the same record index and would otherwise
    // match as well.
    for (TZelBaseNode *node = m_records->GetFirstNode(); node; node = m_records->GetNextSibling(node))
        if (const TRow *r = row(node); r && r->Record == record)
            return node;
    return nullptr;
}

TZelBaseNode *TZelDocInsertForm::FieldNode(int record, int field) const
{
    TZelBaseNode *node = RecordNode(record);
    return node ? node->GetChild(field) : nullptr;
}

TZelBaseNode *TZelDocInsertForm::OptionNode(int option) const
{
    for (int i = 0; i < m_options->GetCount(); ++i) {
        TZelBaseNode *node = m_options->GetNode(i);
        // Headings have option 0, so 0 finds a heading, and a number outside 0 to 7 gives null.
        if (node->Data && static_cast<const TOption *>(node->Data)->Option == option)
            return node;
    }
    return nullptr;
}

void TZelDocInsertForm::CheckAll()
{
    m_records->BeginUpdate();
    // The order of the records does not matter, as SetRecordChecked changes nothing outside its
    // own record.
    for (int i = int(m_plan->Records.size()) - 1; i >= 0; --i)
        m_plan->SetRecordChecked(i, true);
    m_records->EndUpdate();
    m_records->viewport()->update();
}

void TZelDocInsertForm::UncheckAll()
{
    m_records->BeginUpdate();
    for (int i = int(m_plan->Records.size()) - 1; i >= 0; --i)
        m_plan->SetRecordChecked(i, false);
    m_records->EndUpdate();
    m_records->viewport()->update();
}

void TZelDocInsertForm::CheckByTemplate()
{
    // A field row stores its record's index too, so there is no need to climb to the parent node.
    // Without a focused row nothing changes.
    const TRow *r = row(m_records->FocusedNode());
    if (!r)
        return;
    m_records->BeginUpdate();
    m_plan->CheckByTemplate(r->Record);
    m_records->EndUpdate();
    m_records->viewport()->update();
}

int TZelDocInsertForm::InsertPosition() const
{
    // 1 to 4 as in the option tree, or 0 when none of the four is chosen.
    return m_plan->Position;
}

bool TZelDocInsertForm::CopyHeader() const
{
    return m_plan->CopyHeader;
}

bool TZelDocInsertForm::CopyFooter() const
{
    return m_plan->CopyFooter;
}

bool TZelDocInsertForm::CopyFont() const
{
    return m_plan->CopyFont;
}

bool ZelDocInsertDialog(TZelDocCore *target, TZelDocInsertPlan &plan, const QString &caption)
{
    // A target that is not a widget makes the cast null, and the window then has no owner.
    TZelDocInsertForm form(dynamic_cast<QWidget *>(target));
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    // Ticks go into the caller's plan as they are made, so after Cancel it holds them too; the
    // caller must go by the result.
    form.SetPlan(&plan);
    return form.ShowModal() == mrOk;
}
