/*
 * Shows the employees as a list, edits one of them in a modal card, and lets roles be ticked for
 * whichever employee is focused. The list keeps one TZelEmployeeItem per row; adding or editing
 * opens a card, and after mrOk the list reads the database again instead of copying the card's
 * fields. The card starts as a new employee and switches to editing only when Load succeeds, which
 * decides between insert and update on OK. Photo commands change only the image held in memory and
 * a changed flag, so nothing reaches the database before OK. The roles page has no key of its own:
 * it asks the open employees window for the focused one each time it reloads or toggles.
 */
#include "kernel/ZelAppClientEmployees.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelDateTime.h"
#include "foundation/ZelException.h"
#include "foundation/ZelGraphics.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTreesExt.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared with STAT_ID as exact text in Load; an employee in this status opens with the status
// box disabled.
const QString kArchived = QStringLiteral("Архив");

// Copies the query's current row into the record. Both the full list and the re-read of one edited
// row pass through here, so the statements behind them must both return all of these columns. The
// caller checks for end of data first.
void readEmployee(TZelQuery &q, TZelEmployeeItem &item)
{
    // A null date becomes 0.0, which ZelEmployeeDateText later turns into an empty cell.
    auto date = [&q](const char *name) {
        const TZelField field = q.FieldByName(QLatin1String(name));
        return field.IsNull() ? 0.0 : ZelQDateTimeToDateTime(field.AsDateTime());
    };
    item.EMP_UK = q.FieldByName(QStringLiteral("EMP_UK")).AsLargeInt();
    item.EMP_ID = q.FieldByName(QStringLiteral("EMP_ID")).AsString();
    item.EMP_IND = q.FieldByName(QStringLiteral("EMP_IND")).AsInteger();
    item.EMP_FULL = q.FieldByName(QStringLiteral("EMP_FULL")).AsString();
    item.EMP_FAM = q.FieldByName(QStringLiteral("EMP_FAM")).AsString();
    item.EMP_NAM = q.FieldByName(QStringLiteral("EMP_NAM")).AsString();
    item.EMP_MID = q.FieldByName(QStringLiteral("EMP_MID")).AsString();
    item.DT_BEG = date("DT_BEG");
    item.DT_END = date("DT_END");
    item.STAT_ID = q.FieldByName(QStringLiteral("STAT_ID")).AsString();
    item.EMP_UUID = q.FieldByName(QStringLiteral("EMP_UUID")).AsString();
}

QString keyText(qint64 key)
{
    return QString::number(key);
}

} // namespace

QString ZelEmployeeDateText(double value)
{
    // The test is on whole days, so a bare time of day is also blank: 0.75 floors to 0 and gives
    // no text, while 45000.5 gives "15.03.2023 12:00:00".
    if (std::floor(value) <= 0)
        return QString();
    return ZelDateTimeToQDateTime(value).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// ---------------------------------------------------------------------------------------------

TZelAppClientEmployeesForm::TZelAppClientEmployeesForm(QWidget *owner) : TZelAppClientListForm(owner)
{
    setWindowTitle(rsemployees);
    setObjectName(QStringLiteral("frmEmps"));
    setMinimumSize(305, 250);
    resize(900, 500);
    BuildList(QStringLiteral("PageCtrlEmps"), rsemployees, QStringLiteral("vTreeEmps"), true, 150);
    BuildFind();
    TZelTreeList *tree = Tree();
    // The last number of each entry is the tag that OnGetText switches on below. A column added or
    // renumbered here needs the matching case there, or its cells stay without text.
    ZelSetAdminColumns(tree, {{QStringLiteral("ID"), QStringLiteral("EMP_UK"), 50, 0},
                              {rslogin, QStringLiteral("EMP_ID"), 150, 1},
                              {rsversion, QStringLiteral("EMP_IND"), 50, 2},
                              {rslastnameandfirstandmiddleshort, QStringLiteral("EMP_FULL"), 150, 3},
                              {rslastname, QStringLiteral("EMP_FAM"), 100, 4},
                              {rsfirstname, QStringLiteral("EMP_NAM"), 100, 5},
                              {rsmiddlename, QStringLiteral("EMP_MID"), 100, 6},
                              {QStringLiteral("Дата начала"), QStringLiteral("DT_BEG"), 80, 7},
                              {rsdate_end, QStringLiteral("DT_END"), 80, 8},
                              {rsstatus, QStringLiteral("STAT_ID"), 80, 9},
                              {QStringLiteral("UUID"), QStringLiteral("EMP_UUID"), 150, 10}});
    ZelBindRecords<TZelEmployeeItem>(tree);
    tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        const TZelEmployeeItem *item = ZelNodeItem<TZelEmployeeItem>(node);
        if (!item || !column)
            return;
        // Choosing by tag rather than by position keeps the text right when columns are shown in
        // another order.
        switch (column->Tag()) {
        case 0: text = keyText(item->EMP_UK); break;
        case 1: text = item->EMP_ID; break;
        case 2: text = QString::number(item->EMP_IND); break;
        case 3: text = item->EMP_FULL; break;
        case 4: text = item->EMP_FAM; break;
        case 5: text = item->EMP_NAM; break;
        case 6: text = item->EMP_MID; break;
        case 7: text = ZelEmployeeDateText(item->DT_BEG); break;
        case 8: text = ZelEmployeeDateText(item->DT_END); break;
        case 9: text = item->STAT_ID; break;
        case 10: text = item->EMP_UUID; break;
        default: break;
        }
    };
    tree->OnDblClick = [this](TZelCustomTreeList *) { Guarded([this] { EmployeesEdit(); }); };
    tree->OnKeyDown = [this](TZelCustomTreeList *, QKeyEvent *event) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            Guarded([this] { EmployeesEdit(); });
        else if (event->key() == Qt::Key_Escape)
            SetModalResult(mrCancel);
    };
    // Pages such as the roles page depend on the focused employee, so they are refreshed whenever
    // the focus moves.
    tree->OnFocusedChanged = [this](TZelCustomTreeList *) { ReloadPages(); };

    TZelRibbonPanelToolBar *bar = ToolBar();
    AddCommands(bar, {
        {QStringLiteral("ActEmployeesReload"), [this] { EmployeesReload(); }},
        {},
        {QStringLiteral("ActEmployeesAdd"), [this] { EmployeesAdd(); }},
        {QStringLiteral("ActEmployeesEdit"), [this] { EmployeesEdit(); }},
        {QStringLiteral("ActEmployeesDelete"), [this] { EmployeesDelete(); }},
        {},
        {QStringLiteral("ActEmployeesFind"), [this] { EmployeesFind(); }},
        {QStringLiteral("ActEmployeesFindNext"), [this] { EmployeesFindNext(); }},
        {},
        {QStringLiteral("ActEmployeesResetPassw"), [this] { EmployeesResetPassw(); }},
        {QStringLiteral("ActEmployeesSetPassw"), [this] { EmployeesSetPassw(); }}
    });
    // Comes last, once the columns and the toolbar commands exist.
    RestoreSettings();
}

TZelEmployeeItem *TZelAppClientEmployeesForm::FocusedItem() const
{
    return ZelNodeItem<TZelEmployeeItem>(Tree()->FocusedNode());
}

qint64 TZelAppClientEmployeesForm::SelectedEmployeeKey() const
{
    const TZelEmployeeItem *item = FocusedItem();
    // -1 stands for "no employee" because 0 is a usable key: the card's Load has a special case
    // for it.
    return item ? item->EMP_UK : -1;
}

// Fills the tree without asking CanRun, so EmployeesAdd can refresh after a save even if the
// reload command itself is not permitted.
void TZelAppClientEmployeesForm::LoadList()
{
    ZelLoadListRows(Tree(), ZelKernelSql::EmployeeList(), {}, [](TZelQuery &q, TZelBaseNode *node) {
        readEmployee(q, *ZelNodeItem<TZelEmployeeItem>(node));
    });
}

// Finds the row by key, not by node, because the nodes from before a LoadList cannot be relied on
// after it.
void TZelAppClientEmployeesForm::focusKey(qint64 key)
{
    ZelFocusRow(Tree(),
                ZelFindRow(Tree(), [key](const TZelBaseNode *n) { return ZelNodeItem<TZelEmployeeItem>(n)->EMP_UK == key; }),
                true);
}

void TZelAppClientEmployeesForm::EmployeesReload()
{
    if (CanRun(QStringLiteral("ActEmployeesReload")))
        LoadList();
}

// Runs the card in its new-employee mode, simply by not calling Load. After OK the whole list is
// read again and the new row focused.
void TZelAppClientEmployeesForm::EmployeesAdd()
{
    if (!CanRun(QStringLiteral("ActEmployeesAdd")))
        return;
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>(this));
    if (card->ShowModal() != mrOk)
        return;
    // The key must be taken before the card is destroyed on the next line. It is filled in by
    // OkClick after the insert is committed.
    const qint64 key = card->GetKey();
    card.reset();
    LoadList();
    focusKey(key);
}

// Also reached by double click and by Enter in the tree. The record is updated in place, so the
// node, its position and the focus stay as they were.
void TZelAppClientEmployeesForm::EmployeesEdit()
{
    if (!CanRun(QStringLiteral("ActEmployeesEdit")))
        return;
    TZelBaseNode *node = Tree()->FocusedNode();
    TZelEmployeeItem *item = ZelNodeItem<TZelEmployeeItem>(node);
    if (!item)
        return;
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>(this));
    // The card reads the employee from the database by key, not from the list's copy. If the row
    // no longer exists, Load returns false and the card is never shown.
    if (!card->Load(item->EMP_UK) || card->ShowModal() != mrOk)
        return;
    card.reset();
    // Only the edited row is read again.
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelKernelSql::EmployeeListRow());
    op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(item->EMP_UK);
    op.Query().Open();
    // If the row has vanished since the save, the record keeps its old values.
    if (!op.Query().Eof())
        readEmployee(op.Query(), *item);
    op.Commit();
    // The record changed behind the tree's back, so the visible cells have to be repainted
    // explicitly.
    Tree()->viewport()->update();
}

// The checks run in order: permission, focused row, own login, confirmation. Only then is the
// database touched.
void TZelAppClientEmployeesForm::EmployeesDelete()
{
    if (!CanRun(QStringLiteral("ActEmployeesDelete")))
        return;
    TZelBaseNode *node = Tree()->FocusedNode();
    const TZelEmployeeItem *item = ZelNodeItem<TZelEmployeeItem>(node);
    if (!item)
        return;
    // Deleting the employee one is logged in as can leave a database nobody can log in to.
    const TZelConnection &connection = ZelAdminConnection();
    // The key is compared only while the connection is logged in. The exception comes before the
    // question, so the user is not asked to confirm something that will be refused.
    if (connection.Login() && connection.EMP_UK() == item->EMP_UK)
        throw TZelException(QStringLiteral("Нельзя удалить сотрудника \"%1\": под ним выполнен вход в программу.")
                                .arg(item->EMP_ID));
    if (!ZelAskDeleteRecord(this, item->EMP_ID))
        return;
    // The writing transaction starts after the confirmation, so it is not held open while the
    // question is on screen.
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::EmployeeDelete());
    op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(item->EMP_UK);
    op.Query().ExecSQL();
    op.Commit();
    // The row leaves the tree only after the commit; if the delete throws, it stays visible and
    // matches the database.
    ZelRemoveRow(Tree(), node, false);
}

void TZelAppClientEmployeesForm::EmployeesFind()
{
    if (CanRun(QStringLiteral("ActEmployeesFind")))
        Finder()->Find();
}

void TZelAppClientEmployeesForm::EmployeesFindNext()
{
    if (CanRun(QStringLiteral("ActEmployeesFindNext")))
        Finder()->FindNext();
}

void TZelAppClientEmployeesForm::EmployeesResetPassw()
{
    if (!CanRun(QStringLiteral("ActEmployeesResetPassw")))
        return;
    const TZelEmployeeItem *item = FocusedItem();
    TZelAppClientKernel *kernel = ClientKernel();
    if (!item || !kernel)
        return;
    // The employee cannot log in until a new password is set, so one click must not do it.
    const QString question = QString::asprintf(qUtf8Printable(rsquresetpassword), qUtf8Printable(item->EMP_ID));
    if (!ZelAskYesNo(this, TZelAppKernel::GetCaption(), question))
        return;
    // The kernel reports failure by returning false, which is turned into an exception here so
    // that it reaches the user like other errors.
    if (!kernel->ResetPassword(item->EMP_UK))
        throw TZelException(rserrchangepassword);
}

void TZelAppClientEmployeesForm::EmployeesSetPassw()
{
    if (!CanRun(QStringLiteral("ActEmployeesSetPassw")))
        return;
    if (TZelAppClientKernel *kernel = ClientKernel())
        kernel->ShowPasswordForm(SelectedEmployeeKey());
}

// ---------------------------------------------------------------------------------------------

void TZelPhotoView::SetImage(const QImage &image)
{
    m_image = image;
    update();
}

void TZelPhotoView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The fitted size is computed for each paint, so it follows the widget's size, and small
    // pictures are enlarged too. A 400x200 image in a 200x200 box becomes 200x100 and is drawn at
    // (0, 50). The stored image itself is never scaled, so saving keeps the full resolution.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
}

// Builds the card in its state for a new employee: empty fields, blank dates and a locked status.
// Load then overwrites these for an existing one.
TZelAppClientEmployeeForm::TZelAppClientEmployeeForm(QWidget *owner) : TZelAppClientCardForm(owner)
{
    setWindowTitle(rsemployee);
    setObjectName(QStringLiteral("EmployeeForm"));
    setFixedSize(640, 400);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QHBoxLayout();
    body->setContentsMargins(10, 10, 10, 4);
    outer->addLayout(body, 1);

    auto *left = new QWidget(this);
    left->setFixedWidth(400);
    auto *fields = new QVBoxLayout(left);
    fields->setContentsMargins(0, 0, 10, 0);
    fields->setSpacing(1);
    auto addField = [&](const QString &caption, QWidget *control) {
        auto *label = new QLabel(caption, left);
        fields->addWidget(label);
        fields->addWidget(control);
        fields->addSpacing(3);
        return label;
    };
    // Each edit goes through WatchKeys; a field created without this helper would miss that
    // handling.
    auto newEdit = [&] {
        auto *edit = new QLineEdit(left);
        WatchKeys(edit);
        return edit;
    };
    m_login = newEdit();
    m_version = newEdit();
    m_key = newEdit();
    m_full = newEdit();
    m_fam = newEdit();
    m_nam = newEdit();
    m_mid = newEdit();
    // Version and key come from the database and are only displayed. GetKey still reads the key
    // back from this text.
    m_version->setEnabled(false);
    m_key->setEnabled(false);
    addField(rslogin, m_login);
    addField(rsversion, m_version);
    addField(QStringLiteral("ID"), m_key);
    addField(rslastnameandfirstandmiddleshort, m_full);
    addField(rslastname, m_fam);
    addField(rsfirstname, m_nam);
    addField(rsmiddlename, m_mid);
    // The two pointers are taken by reference, so this creates the controls and also sets the
    // members passed in. The row widget is returned for addField.
    auto dateRow = [&](QDateEdit *&date, QTimeEdit *&time) {
        auto *row = new QWidget(left);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        date = new QDateEdit(row);
        time = new QTimeEdit(row);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        time->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(date), static_cast<QAbstractSpinBox *>(time)}) {
            box->setReadOnly(true);
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            rowLayout->addWidget(box);
            WatchKeys(box);
        }
        // Blank until a value is loaded: the least value shows as nothing.
        date->setMinimumDate(QDate(1899, 12, 30));
        // The text is a space because Qt treats an empty special value text as the feature being
        // off, and the least date would then be printed.
        date->setSpecialValueText(QStringLiteral(" "));
        date->setDate(date->minimumDate());
        time->setSpecialValueText(QStringLiteral(" "));
        time->setTime(time->minimumTime());
        return row;
    };
    addField(rsdate_create, dateRow(m_begDate, m_begTime));
    addField(rsdate_end, dateRow(m_endDate, m_endTime));
    m_status = new QComboBox(left);
    WatchKeys(m_status);
    m_statusLabel = addField(rsstatus, m_status);
    m_statusLabel->setEnabled(false);
    fields->addStretch(1);
    body->addWidget(left);

    auto *group = new QGroupBox(rsphoto, this);
    auto *groupLayout = new QVBoxLayout(group);
    m_photoView = new TZelPhotoView(group);
    groupLayout->addWidget(m_photoView, 1);
    auto *barHost = new QWidget(group);
    barHost->setFixedHeight(28);
    auto *bar = new TZelRibbonPanelToolBar(barHost);
    bar->resize(bar->width(), 26);
    groupLayout->addWidget(barHost);
    body->addWidget(group, 1);
    QWidget *previous = nullptr;
    // Creates a button, places it after the previous one and registers it under its command name
    // for PhotoButton. The handler is captured by value because this local helper is gone by the
    // time of a click.
    auto addPhotoCommand = [&](const char *name, void (TZelAppClientEmployeeForm::*handler)()) {
        QToolButton *button = AddToolButton(bar, QStringLiteral("16x16"), QLatin1String(name), previous);
        button->setObjectName(QLatin1String(name));
        connect(button, &QToolButton::clicked, this, [this, handler] { ZelRunGuarded(this, [this, handler] { (this->*handler)(); }); });
        m_photoButtons[QLatin1String(name)] = button;
        previous = button;
    };
    addPhotoCommand("ActEmpPhotoSave", &TZelAppClientEmployeeForm::PhotoSave);
    addPhotoCommand("ActEmpPhotoAdd", &TZelAppClientEmployeeForm::PhotoAdd);
    addPhotoCommand("ActEmpPhotoDelete", &TZelAppClientEmployeeForm::PhotoDelete);
    // The separator becomes the new "previous" item, so the flip and rotate buttons line up after
    // it.
    previous = AddToolSeparator(bar, previous);
    addPhotoCommand("ActEmpPhotoFlipHorizontal", &TZelAppClientEmployeeForm::PhotoFlipHorizontal);
    addPhotoCommand("ActEmpPhotoFlipVertical", &TZelAppClientEmployeeForm::PhotoFlipVertical);
    addPhotoCommand("ActEmpPhotoRotate180", &TZelAppClientEmployeeForm::PhotoRotate180);
    addPhotoCommand("ActEmpPhotoRotateLeft", &TZelAppClientEmployeeForm::PhotoRotateLeft);
    addPhotoCommand("ActEmpPhotoRotateRight", &TZelAppClientEmployeeForm::PhotoRotateRight);

    m_buttons = new TZelButtonPanel(this);
    m_buttons->setFixedHeight(40);
    m_buttons->SetStyles({bpiOk, bpiCancel});
    m_buttons->OnButtonOkClick = [this](TZelButtonPanel *) { OkClick(); };
    m_buttons->OnButtonCancelClick = [this](TZelButtonPanel *) { CancelClick(); };
    outer->addWidget(m_buttons);

    // The statuses; a new employee shows the first one and cannot change it.
    TZelQueryScope q(Transaction().Get());
    q->SetSQL(ZelKernelSql::StatusList());
    q->Open();
    for (; !q->Eof(); q->Next())
        m_status->addItem(q->FieldByName(QStringLiteral("STAT_ID")).AsString());
    // Stays empty when the status table has no rows; the combo box then has no current item.
    m_defaultStatus = m_status->count() > 0 ? m_status->itemText(0) : QString();
    m_status->setCurrentIndex(m_status->count() > 0 ? 0 : -1);
    // Only Load can enable the box, and the insert in OkClick sends no STAT_ID.
    m_status->setEnabled(false);
}

// Fills the card through its own transaction. Returning false leaves m_editing unset, so OK would
// still mean insert; callers must not show the card in that case.
bool TZelAppClientEmployeeForm::Load(qint64 key)
{
    TZelQueryScope q(Transaction().Get());
    q->SetSQL(ZelKernelSql::EmployeeRow());
    q->ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key);
    q->Open();
    if (q->Eof())
        return false;
    m_login->setText(q->FieldByName(QStringLiteral("EMP_ID")).AsString());
    m_version->setText(q->FieldByName(QStringLiteral("EMP_IND")).AsString());
    m_key->setText(q->FieldByName(QStringLiteral("EMP_UK")).AsString());
    m_full->setText(q->FieldByName(QStringLiteral("EMP_FULL")).AsString());
    m_fam->setText(q->FieldByName(QStringLiteral("EMP_FAM")).AsString());
    m_nam->setText(q->FieldByName(QStringLiteral("EMP_NAM")).AsString());
    m_mid->setText(q->FieldByName(QStringLiteral("EMP_MID")).AsString());
    for (auto [name, date, time] : {std::tuple{"DT_BEG", m_begDate, m_begTime}, std::tuple{"DT_END", m_endDate, m_endTime}}) {
        const TZelField field = q->FieldByName(QLatin1String(name));
        // A null date leaves the pair blank as the constructor set it.
        if (field.IsNull())
            continue;
        // The blank text has to be switched off before a real value is shown. Otherwise a time of
        // 00:00:00, which is the least time, would appear as nothing.
        date->setSpecialValueText(QString());
        time->setSpecialValueText(QString());
        date->setDate(field.AsDateTime().date());
        time->setTime(field.AsDateTime().time());
    }
    const QString status = q->FieldByName(QStringLiteral("STAT_ID")).AsString();
    // A stored status missing from the list is added, so it is displayed and written back
    // unchanged instead of being replaced by another one.
    if (m_status->findText(status) < 0)
        m_status->addItem(status);
    m_status->setCurrentIndex(m_status->findText(status));
    const TZelField photo = q->FieldByName(QStringLiteral("EMP_PHOTO"));
    if (!photo.IsNull()) {
        QByteArray bytes = photo.AsBytes();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        if (image.isNull()) {
            // The card still opens; the stored photo stays as it is unless it is changed here.
            ZelShowWarning(this, TZelAppKernel::GetCaption(), rsexinvalidfileformat);
        } else {
            m_photoView->SetImage(image);
            // Remembered so that a rotated or flipped photo is encoded in the format it was stored
            // in. An unreadable photo leaves the default PNG.
            m_photoFormat = format.toUpper();
        }
    }
    // For key 0 both the login and the status are locked, whatever its status is. For other keys
    // the status box is enabled unless the employee is archived.
    if (key == 0) {
        m_login->setEnabled(false);
        m_status->setEnabled(false);
    } else {
        m_status->setEnabled(status != kArchived);
    }
    // Set last, after the row has been found and read; from here on OkClick updates instead of
    // inserting.
    m_editing = true;
    return true;
}

qint64 TZelAppClientEmployeeForm::GetKey() const
{
    bool ok = false;
    const qint64 key = m_key->text().toLongLong(&ok);
    // A new card has an empty key field, which does not parse as a number and so gives -1.
    return ok ? key : -1;
}

// Turns the current picture into bytes for the EMP_PHOTO blob. Callers test for a null photo first
// and clear the parameter instead.
QByteArray TZelAppClientEmployeeForm::encodedPhoto() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = m_photoFormat.isEmpty() ? QByteArray("PNG") : m_photoFormat;
    // PNG is tried only when the first format fails. Qt can read GIF but not write it, for
    // instance, so a rotated GIF is stored as PNG. If both fail, the exception stops the save.
    if (!Photo().save(&buffer, format.constData()) && !Photo().save(&buffer, "PNG"))
        throw TZelException(QStringLiteral("Cannot encode the photo"));
    return bytes;
}

// Inserts or updates inside Save, depending on m_editing. The modal result is set after the
// commit, so a failure on the way does not close the card as accepted.
void TZelAppClientEmployeeForm::OkClick()
{
    Save([this] {
        TZelQueryScope q(Transaction().Get());
        // Shared by both statements. It must be called after SetSQL, because the parameters belong
        // to the statement that is set.
        const auto names = [&q, this] {
            q->ParamByName(QStringLiteral("EMP_FULL")).SetAsString(ZelTrimCut(m_full->text(), 60));
            q->ParamByName(QStringLiteral("EMP_FAM")).SetAsString(ZelTrimCut(m_fam->text(), 60));
            q->ParamByName(QStringLiteral("EMP_NAM")).SetAsString(ZelTrimCut(m_nam->text(), 60));
            q->ParamByName(QStringLiteral("EMP_MID")).SetAsString(ZelTrimCut(m_mid->text(), 60));
        };
        if (!m_editing) {
            // Trimmed and cut once, so the text checked for duplicates is exactly the text
            // inserted.
            const QString login = ZelTrimCut(m_login->text(), 32);
            q->SetSQL(ZelKernelSql::LoginCount());
            q->ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
            q->Open();
            const int count = q->Fields(0).AsInteger();
            // The same query object is reused for the insert, so the count's result is closed
            // first.
            q->Close();
            if (count != 0) {
                // Puts the cursor in the offending field before the exception shows its message.
                m_login->setFocus();
                throw TZelException(rsexinvalidparam);
            }
            q->SetSQL(ZelKernelSql::EmployeeInsert());
            // No key is supplied; the statement returns the new one as a result column, which is
            // why it is opened rather than executed.
            q->ParamByName(QStringLiteral("EMP_UK")).Clear();
            q->ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
            names();
            if (Photo().isNull())
                q->ParamByName(QStringLiteral("EMP_PHOTO")).Clear();
            else
                q->ParamByName(QStringLiteral("EMP_PHOTO")).SetAsBlob(encodedPhoto());
            q->Open();
            const QString key = q->FieldByName(QStringLiteral("EMP_UK")).AsString();
            q->Close();
            Transaction().Commit();
            // Filled only after the commit, so GetKey does not report a key whose insert was not
            // committed. EmployeesAdd uses it to focus the new row.
            m_key->setText(key);
        } else {
            // The flag selects whether the statement includes the photo, and the parameter is
            // bound under the same flag below; the two must agree. Unchanged photos are not sent,
            // deleted ones are cleared to null, and changed ones are encoded again.
            q->SetSQL(ZelKernelSql::EmployeeUpdate(m_photoChanged));
            names();
            q->ParamByName(QStringLiteral("STAT_ID")).SetAsString(m_status->currentText());
            if (m_photoChanged) {
                if (Photo().isNull())
                    q->ParamByName(QStringLiteral("EMP_PHOTO")).Clear();
                else
                    q->ParamByName(QStringLiteral("EMP_PHOTO")).SetAsBlob(encodedPhoto());
            }
            q->ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(GetKey());
            q->ExecSQL();
            Transaction().Commit();
        }
        SetModalResult(mrOk);
    });
}

void TZelAppClientEmployeeForm::PhotoAdd()
{
    QImage image;
    // The dialog starts from the last file used, or from a mask such as "*.png" when there is
    // none. An empty result means nothing was chosen, and the card stays untouched.
    const QString chosen =
        OpenPictureDialog(image, m_photoFileName.isEmpty() ? QLatin1Char('*') + m_photoExt : m_photoFileName);
    if (chosen.isEmpty())
        return;
    m_photoView->SetImage(image);
    const QFileInfo info(chosen);
    // Only the last suffix counts: "team.photo.jpg" gives ".jpg".
    m_photoExt = QLatin1Char('.') + info.suffix();
    m_photoFileName = chosen;
    // The image is encoded again on save rather than copied from the file, so the target format is
    // recorded here.
    m_photoFormat = PictureFormatForFile(chosen);
    m_photoChanged = true;
}

// Exports the picture as currently shown, including unsaved turns. It updates the remembered file
// name and extension but not the changed flag or the storage format, so exporting never affects
// what OK writes.
void TZelAppClientEmployeeForm::PhotoSave()
{
    if (Photo().isNull())
        return;
    const QString chosen =
        SavePictureDialog(Photo(), m_photoFileName.isEmpty() ? QLatin1Char('*') + m_photoExt : m_photoFileName);
    if (chosen.isEmpty())
        return;
    m_photoExt = QLatin1Char('.') + QFileInfo(chosen).suffix();
    m_photoFileName = chosen;
}

// The null image together with the changed flag is what makes OkClick clear the column. The file
// name and extension return to their initial values, so the next dialog starts from "*.png".
void TZelAppClientEmployeeForm::PhotoDelete()
{
    m_photoView->SetImage(QImage());
    m_photoExt = QStringLiteral(".png");
    m_photoFileName.clear();
    m_photoChanged = true;
}

// Common path of the flip and rotate commands. Without a photo it does nothing and does not mark
// the card as changed.
void TZelAppClientEmployeeForm::changePhoto(void (*transform)(QImage *))
{
    if (Photo().isNull())
        return;
    // Photo() gives read-only access to the view's image, so the transform works on a copy. QImage
    // shares its pixels until one side is modified, and SetImage then replaces the original and
    // repaints.
    QImage image = Photo();
    transform(&image);
    m_photoView->SetImage(image);
    m_photoChanged = true;
}

void TZelAppClientEmployeeForm::PhotoFlipHorizontal() { changePhoto(&FlipHorizontal); }
void TZelAppClientEmployeeForm::PhotoFlipVertical() { changePhoto(&FlipVertical); }
void TZelAppClientEmployeeForm::PhotoRotate180() { changePhoto(&Rotate180); }
void TZelAppClientEmployeeForm::PhotoRotateLeft() { changePhoto(&RotateLeft); }
void TZelAppClientEmployeeForm::PhotoRotateRight() { changePhoto(&RotateRight); }

// ---------------------------------------------------------------------------------------------

TZelAppClientEmployeeRolesForm::TZelAppClientEmployeeRolesForm(QWidget *owner) : TZelAppClientEmployeesRightsForm(owner)
{
    setWindowTitle(rsroles);
    setObjectName(QStringLiteral("frmEmployeeRoles"));
    BuildList(QStringLiteral("Tree"));
    TZelTreeList *tree = Tree();
    ZelSetAdminColumns(tree, {{QStringLiteral("Обозначение"), QStringLiteral("ROLE_ID"), 150, 0},
                              {QStringLiteral("Наименование"), QStringLiteral("ROLE_NAM"), 150, 1}});
    ZelBindRecords<TZelEmployeeRoleItem>(tree);
    tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        const auto *item = ZelNodeItem<TZelEmployeeRoleItem>(node);
        if (item && column)
            text = column->Tag() == 0 ? item->ROLE_ID : item->ROLE_NAM;
    };
    // Only the first column gets a check box; the name column stays plain text.
    tree->OnGetCheckType = [](TZelCustomTreeList *tree, TZelBaseNode *, TZelHeaderColumnItem *column,
                              TZelTLCheckType &type) {
        if (column && column == tree->GetColumns().GetItem(0))
            type = ctCheckBox;
    };
    tree->OnGetCheckState = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *, bool &checked) {
        if (const auto *item = ZelNodeItem<TZelEmployeeRoleItem>(node))
            checked = item->Checked;
    };
    // The requested state is ignored: Toggle derives the new state from the record and changes it
    // only after the database has accepted it.
    tree->OnSetCheckState = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *, bool) {
        Toggle(node);
    };
    // Space toggles the focused row from the keyboard, by the same route as a click on the box.
    tree->OnKeyUp = [this](TZelCustomTreeList *tree, QKeyEvent *event) {
        if (event->key() == Qt::Key_Space)
            Toggle(tree->FocusedNode());
    };
    RestoreSettings();
}

qint64 TZelAppClientEmployeeRolesForm::employeeKey() const
{
    auto *window = FindListWindow<TZelAppClientEmployeesForm>();
    // Gives -1 both when the employees window is not found and when it has no focused row.
    return window ? window->SelectedEmployeeKey() : -1;
}

void TZelAppClientEmployeeRolesForm::Reload()
{
    const qint64 key = employeeKey();
    // Without an employee no role statement is passed, so no other employee's roles are queried.
    ZelLoadListRows(
        Tree(), key == -1 ? QString() : ZelKernelSql::EmployeeRoles(),
        [key](TZelQuery &q) { q.ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key); },
        [](TZelQuery &q, TZelBaseNode *node) {
            auto *item = ZelNodeItem<TZelEmployeeRoleItem>(node);
            item->ROLE_ID = q.FieldByName(QStringLiteral("ROLE_ID")).AsString();
            item->ROLE_NAM = q.FieldByName(QStringLiteral("ROLE_NAM")).AsString();
            // The query returns roles with a count for this employee; any count above 0 means the
            // role is held.
            item->Checked = q.FieldByName(QStringLiteral("COUNT")).AsInteger() > 0;
        });
}

// The employee key is looked up at the moment of the click, so the change applies to the employee
// focused then. Without a record or an employee nothing happens.
void TZelAppClientEmployeeRolesForm::Toggle(TZelBaseNode *node)
{
    auto *item = ZelNodeItem<TZelEmployeeRoleItem>(node);
    const qint64 key = employeeKey();
    if (!item || key == -1)
        return;
    const bool grant = !item->Checked;
    try {
        TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
        op.Query().SetSQL(grant ? ZelKernelSql::EmployeeRoleGrant() : ZelKernelSql::EmployeeRoleRevoke());
        op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key);
        op.Query().ParamByName(QStringLiteral("ROLE_ID")).SetAsString(item->ROLE_ID);
        op.Query().ExecSQL();
        op.Commit();
        // Reached only after the commit, so a failed grant or revoke leaves the check mark as it
        // was.
        item->Checked = grant;
        Tree()->viewport()->update();
    } catch (const std::exception &e) {
        // The name is copied because Reload below replaces the rows, after which item must not be
        // used.
        const QString role = item->ROLE_ID;
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
        // What the database really holds, not a guess.
        Guarded([this] { Reload(); });
        // The reload built new rows, so the same role is looked up by name to put the focus back
        // on it.
        ZelFocusRow(Tree(), ZelFindRow(Tree(), [&role](const TZelBaseNode *n) {
                        return ZelNodeItem<TZelEmployeeRoleItem>(n)->ROLE_ID == role;
                    }), false);
    }
}
