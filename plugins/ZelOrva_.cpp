/*
 * Gives plug-ins message boxes, log lines, shared windows and database access through
 * reference-counted interfaces. Control runs down a chain: the application object hands out a
 * database entry, which starts transactions, which make queries. Each link holds a reference to
 * the one above, so a plug-in may drop its own references in whatever order it likes. The
 * interface methods are noexcept and run their bodies inside ZelGuardedCall, because an exception
 * leaving them would end the process. Transactions and queries also keep a weak pointer to the
 * kernel's connection, which tells whether that object still exists. A query is used in the order
 * SetSQL, parameters, Open, then field reads and Next until Eof.
 */
#include "plugins/ZelOrva_.h"

#include "data/ZelOrvaSchema.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelConnect.h"
#include "plugins/ZelDocCheckedForm.h"
#include "plugins/ZelOrvaDbHelpers.h"
#include "plugins/ZelOrvaWarehouse.h"
#include "plugins/ZelSelectForm.h"

#include <QLocale>
#include <QMessageBox>

namespace ZelOrva_ {

namespace {

// The unit-of-measure reference that GetOkeiId reads, from the schema's identifier table.
constexpr const auto &REF_OKEI = ZelDB::REF_OKEI;

// Besides the button set, the buttons go into order from left to right as Windows numbers them.
// The returned flags carry no sequence, so ShowMessageBox needs that list to resolve a
// default-button index. Every branch puts at least one button in the list, which order.first()
// relies on.
QMessageBox::StandardButtons buttonsOf(int flags, QList<QMessageBox::StandardButton> &order)
{
    // The low four bits are one number, not separate bits: 3 means Yes/No/Cancel and is not a mix
    // of 1 and 2. Values not listed fall back to a lone Ok.
    switch (flags & 0xF) {
    case 1: order = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case 2: order = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}; break;
    case 3: order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case 4: order = {QMessageBox::Yes, QMessageBox::No}; break;
    case 5: order = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    default: order = {QMessageBox::Ok}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton b : order)
        buttons |= b;
    return buttons;
}

QMessageBox::Icon iconOf(int flags)
{
    // The icon is likewise a number held in bits 4 to 7. 0x30 is Warning, although it contains the
    // bits of both 0x10 and 0x20, so testing single bits would pick the wrong icon.
    switch (flags & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Known only inside the program: it hands a helper the wrapper behind an interface.
constexpr TZelGUID kHostWrapperIID = ZelGuid("{6C1F3E52-0B7A-4D2E-9F41-3A8D5B2C7E90}");

// Turns an interface pointer back into the program's own class by asking for an identifier that
// the wrappers answer in QueryOther. The void pointer is cast straight to Wrapper, so QueryOther
// must have produced it from a pointer of exactly that class. A null object, a refusal or an empty
// answer raises an exception that names the expected kind.
template <typename Wrapper, typename I>
Wrapper &hostWrapper(I *object, const char *what)
{
    void *found = nullptr;
    if (!object || object->QueryInterface(kHostWrapperIID, &found) != ZEL_S_OK || !found)
        throw TZelException(QStringLiteral("Not a %1 of this program").arg(QLatin1String(what)));
    // The plug-in holds the object for the call; the reference QueryInterface added goes again.
    auto *wrapper = static_cast<Wrapper *>(found);
    // The returned reference carries no ownership: it is valid only while the caller still holds
    // the interface it passed in.
    wrapper->Release();
    return *wrapper;
}

int codeOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return ZEL_IDOK;
    case QMessageBox::Cancel: return ZEL_IDCANCEL;
    case QMessageBox::Abort: return ZEL_IDABORT;
    case QMessageBox::Retry: return ZEL_IDRETRY;
    case QMessageBox::Ignore: return ZEL_IDIGNORE;
    case QMessageBox::Yes: return ZEL_IDYES;
    case QMessageBox::No: return ZEL_IDNO;
    default: return ZEL_IDCANCEL; // closed without a button
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Application object

TZelApp::TZelApp()
    : m_checkedForm(TZelRibbonForm::Create<TZelDocCheckedForm>()), m_selectForm(TZelRibbonForm::Create<TZelSelectForm>())
{
    // In Qt, closing the last visible primary window that has this attribute can end the
    // application. Turning it off for both windows keeps closing a plug-in's window from doing
    // that.
    m_checkedForm->setAttribute(Qt::WA_QuitOnClose, false);
    m_selectForm->setAttribute(Qt::WA_QuitOnClose, false);
}

TZelApp::~TZelApp()
{
    // The windows are held by weak pointers, so one that has already been destroyed elsewhere
    // reads as null here, and deleting null does nothing.
    delete m_selectForm.data();
    delete m_checkedForm.data();
}

// Static, so the transaction and query wrappers can log from their catch blocks and destructors
// without an application object. A text that arrives while the log window is hidden or absent is
// dropped, not queued for later.
void TZelApp::AddLog(const QString &text)
{
    TZelAppKernel *kernel = AppKernel();
    if (text.isEmpty() || !kernel || !kernel->LogForm() || !kernel->LogForm()->isVisible())
        return;
    kernel->LogForm()->AddLines({text});
}

// Splits one flags value into three parts. For example, 0x124 has 4 in its low digit (Yes and No),
// 0x20 for the question icon and 1 in bits 8 to 11, which makes the second button, No, the
// default.
int TZelApp::ShowMessageBox(QWidget *owner, const QString &text, int flags)
{
    QList<QMessageBox::StandardButton> order;
    const QMessageBox::StandardButtons buttons = buttonsOf(flags, order);
    const int defaultIndex = (flags >> 8) & 0xF;
    // An index past the end of the list, such as 2 with only Yes and No, selects the first button.
    const QMessageBox::StandardButton defaultButton = order.value(defaultIndex, order.first());
    return codeOf(ZelUi().MessageBox(owner, TZelAppKernel::GetCaption(), text, iconOf(flags), buttons, defaultButton));
}

// Each call creates a new view, but all views of one application object work on the same window:
// lines added through one are counted and cleared through another.
TZelResult ZEL_STDCALL TZelApp::GetCheckForm(IZelCheckForm **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelCheckForm>(result, new TZelCheckForm(this)); });
}

TZelResult ZEL_STDCALL TZelApp::GetDB(IZelDB **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelDB>(result, new TZelDB(this)); });
}

TZelResult ZEL_STDCALL TZelApp::GetMainWindowHandle(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        // Without a kernel or a main form the caller gets handle 0 and the call does not raise.
        // The value is put as 64 bits because a window handle can be as wide as a pointer.
        QWidget *main = AppKernel() ? AppKernel()->MainForm() : nullptr;
        ZelPutInt64(result, main ? static_cast<int64_t>(main->winId()) : 0);
    });
}

TZelResult ZEL_STDCALL TZelApp::MessageBox(const TZelVariant *text, const TZelVariant *flags, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        const QString message = ZelArgText(text);
        const int value = ZelArgInt(flags);
        // The result is set to 0, which is no Windows button code, before the box opens, so a
        // failure while showing it does not leave an old value behind. Both arguments are read
        // first, so a variant passed as argument and result alike is still read intact.
        ZelPutInt(result, 0);
        QWidget *main = AppKernel() ? AppKernel()->MainForm() : nullptr;
        ZelPutInt(result, ShowMessageBox(main, message, value));
    });
}

TZelResult ZEL_STDCALL TZelApp::GetProgressBar(IZelProgressBar **result) noexcept
{
    return ZelGuardedCall([&] {
        TZelAppKernel *kernel = AppKernel();
        // A progress bar can only come from the kernel, so its absence raises here, whereas the
        // window handle methods above simply treat a missing kernel as no window.
        if (!kernel)
            throw TZelException(QStringLiteral("No application kernel"));
        ZelPutInterface<IZelProgressBar>(result, kernel->CreateProgressBar()->ProgressBarInterface());
    });
}

TZelResult ZEL_STDCALL TZelApp::GetSelectForm(IZelSelectForm **result) noexcept
{
    return ZelGuardedCall([&] {
        // Unlike the check window, the selection window supplies its interface itself, so repeated
        // calls lead to the same window and whatever state it holds. If the window is already
        // gone, the caller receives a null interface.
        ZelPutInterface<IZelSelectForm>(result, m_selectForm ? m_selectForm->SelectFormInterface() : nullptr);
    });
}

TZelResult ZEL_STDCALL TZelApp::AddLogMessage(const TZelVariant *text) noexcept
{
    return ZelGuardedCall([&] { AddLog(ZelArgText(text)); });
}

// ---------------------------------------------------------------------------------------------
// Check window view

TZelCheckForm::TZelCheckForm(TZelApp *app) : m_app(app), m_appRef(app) {}

TZelResult ZEL_STDCALL TZelCheckForm::AddError(const TZelVariant *page, const TZelVariant *part, const TZelVariant *row,
                                               const TZelVariant *field, const TZelVariant *message) noexcept
{
    return ZelGuardedCall([&] {
        const QString line = FormatError(ZelArgInt(page), ZelArgInt(part), ZelArgInt(row), ZelArgText(field),
                                         ZelArgText(message));
        // The window can be destroyed before the application object that this view keeps alive, so
        // it is looked up on each call. When it is gone, the error line is dropped silently, Clear
        // and ShowModal do nothing, and GetCount answers 0.
        if (TZelDocCheckedForm *form = m_app->CheckedForm())
            form->AddLine(line);
    });
}

TZelResult ZEL_STDCALL TZelCheckForm::GetCount(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt(result, m_app->CheckedForm() ? m_app->CheckedForm()->Count() : 0); });
}

TZelResult ZEL_STDCALL TZelCheckForm::Clear() noexcept
{
    return ZelGuardedCall([&] {
        if (TZelDocCheckedForm *form = m_app->CheckedForm())
            form->ClearLines();
    });
}

TZelResult ZEL_STDCALL TZelCheckForm::ShowModal() noexcept
{
    return ZelGuardedCall([&] {
        if (TZelDocCheckedForm *form = m_app->CheckedForm())
            form->ShowModal();
    });
}

// ---------------------------------------------------------------------------------------------
// Database

TZelDB::TZelDB(TZelApp *app) : m_app(app), m_appRef(app) {}

// The connection is looked up afresh on every call and not cached, so a new transaction or query
// uses whatever the kernel has open at that moment. Kernel, connection object and connected state
// are tested in that order, since each test depends on the one before.
TZelConnection &TZelDB::Connection()
{
    TZelAppClientKernel *kernel = ClientKernel();
    if (!kernel || !kernel->Connection() || !kernel->Connection()->Connected())
        throw TZelException(QStringLiteral("The database connection is not open"));
    return *kernel->Connection();
}

TZelResult ZEL_STDCALL TZelDB::EscapeQuotes(const TZelVariant *text, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutText(result, QuoteApostrophes(ZelArgText(text))); });
}

TZelResult ZEL_STDCALL TZelDB::GetDbDoc(IZelDbDoc **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelDbDoc>(result, new TZelDbDoc(this)); });
}

TZelResult ZEL_STDCALL TZelDB::GetDbObj(IZelDbObj **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelDbObj>(result, new TZelDbObj(this)); });
}

TZelResult ZEL_STDCALL TZelDB::GetWarehouse(IZelWarehouse **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelWarehouse>(result, new TZelWarehouse(this)); });
}

// Looks up the identifier for a unit code in a short read transaction of its own, independent of
// any transaction the plug-in has open. Text that is not an integer returns empty without touching
// the database, and so does a code with no matching row.
QString TZelDB::GetOkeiId(const QString &okeiCode)
{
    if (!IsInteger(okeiCode))
        return QString();
    // These locals are released in reverse order, on a normal return as well as on an exception:
    // the query goes first, then its transaction, then the database entry.
    TZelInterfacePtr<TZelDB> db(new TZelDB(m_app));
    TZelInterfacePtr<TZelTransaction> transaction(new TZelTransaction(db.get(), false));
    TZelInterfacePtr<TZelQuery> query(new TZelQuery(transaction.get()));
    ::TZelQuery &q = *query->Query();
    // The names fill the placeholders from left to right. OKEI_CODE appears twice, first as the
    // column and then as the parameter name, so the ParamByName call below must use the same
    // constant.
    q.SetSQL(ZelSql("select %s from %s where (%s = :%s)",
                    {REF_OKEI.OKEI_ID, REF_OKEI.Name, REF_OKEI.OKEI_CODE, REF_OKEI.OKEI_CODE}));
    q.ParamByName(QLatin1String(REF_OKEI.OKEI_CODE)).SetAsString(okeiCode);
    q.Open();
    return q.Eof() ? QString() : q.FieldByName(QLatin1String(REF_OKEI.OKEI_ID)).AsString();
}

TZelResult ZEL_STDCALL TZelDB::GetOkeiId(const TZelVariant *okeiCode, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        const QString code = ZelArgText(okeiCode);
        // Emptied before the lookup, so a failure does not leave an earlier value in the result. A
        // database error here fails the call; it is not logged and swallowed as in the field
        // readers.
        ZelPutText(result, QString());
        const QString id = GetOkeiId(code);
        ZelPutText(result, id);
    });
}

TZelResult ZEL_STDCALL TZelDB::StartTransaction(const TZelVariant *readWrite, IZelTransaction **result) noexcept
{
    return ZelGuardedCall([&] {
        const bool write = ZelArgBool(readWrite);
        ZelPutInterface<IZelTransaction>(result, new TZelTransaction(this, write));
    });
}

// ---------------------------------------------------------------------------------------------
// Transactions

TZelTransaction::TZelTransaction(TZelDB *db, bool readWrite)
    : m_transaction(TZelDB::Connection().NewTransaction(readWrite ? ::TZelTransaction::Writing : ::TZelTransaction::Reading)),
      m_connection(&TZelDB::Connection()), m_db(db), m_dbRef(db)
{
}

TZelTransaction::~TZelTransaction()
{
    // Rolled back when still active; nothing when the connection is already gone.
    if (TZelConnection *connection = m_connection.data()) {
        // Destructors are noexcept by default, so an exception from FreeTransaction would end the
        // process if it left this one. It is logged here and goes no further.
        try {
            connection->FreeTransaction(m_transaction);
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    }
}

::TZelTransaction &TZelTransaction::Checked() const
{
    // The weak pointer becomes null when the connection object is destroyed, not when it is merely
    // closed. A closed connection that still exists passes this test, and the error then has to
    // come from the operation itself.
    if (!m_connection)
        throw TZelException(QStringLiteral("The database connection is not open"));
    return *m_transaction;
}

// The cast is made from this class's own pointer, and hostWrapper casts back to the same class.
// Handing out a base or interface pointer here instead would make that round trip undefined.
void *TZelTransaction::QueryOther(const TZelGUID &iid) noexcept
{
    return iid == kHostWrapperIID ? static_cast<void *>(this) : nullptr;
}

TZelTransaction &HostTransaction(IZelTransaction *transaction)
{
    return hostWrapper<TZelTransaction>(transaction, "transaction");
}

// Shared body of the four commit and rollback methods. The result starts as False and becomes True
// only after work returns without an exception. A failed commit therefore does not fail the call:
// callers must look at the result value, not only at the return code.
template <typename Work>
TZelResult TZelTransaction::Ending(TZelVariant *result, Work &&work) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutBool(result, false);
        // This test stands outside the inner try on purpose of its effect: a connection that is
        // gone fails the whole call, while an error from the commit or rollback itself is only
        // logged.
        if (!m_connection)
            throw TZelException(QStringLiteral("The database connection is not open"));
        try {
            work(*m_transaction);
            ZelPutBool(result, true);
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    });
}

TZelResult ZEL_STDCALL TZelTransaction::Commit(TZelVariant *result) noexcept
{
    return Ending(result, [](::TZelTransaction &t) { t.Commit(); });
}

TZelResult ZEL_STDCALL TZelTransaction::CommitRetaining(TZelVariant *result) noexcept
{
    return Ending(result, [](::TZelTransaction &t) { t.CommitRetaining(); });
}

TZelResult ZEL_STDCALL TZelTransaction::GetActive(TZelVariant *result) noexcept
{
    // A destroyed connection counts as not active, and the short-circuit keeps the transaction
    // pointer from being touched in that case.
    return ZelGuardedCall([&] { ZelPutBool(result, m_connection && m_transaction->Active()); });
}

TZelResult ZEL_STDCALL TZelTransaction::Rollback(TZelVariant *result) noexcept
{
    return Ending(result, [](::TZelTransaction &t) { t.Rollback(); });
}

TZelResult ZEL_STDCALL TZelTransaction::RollbackRetaining(TZelVariant *result) noexcept
{
    return Ending(result, [](::TZelTransaction &t) { t.RollbackRetaining(); });
}

TZelResult ZEL_STDCALL TZelTransaction::NewQuery(IZelQuery **result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInterface<IZelQuery>(result, new TZelQuery(this)); });
}

TZelResult ZEL_STDCALL TZelTransaction::AddParam(const TZelVariant *text) noexcept
{
    return ZelGuardedCall([&] {
        if (!m_connection)
            throw TZelException(QStringLiteral("The database connection is not open"));
        m_transaction->AddParam(ZelArgText(text));
    });
}

TZelResult ZEL_STDCALL TZelTransaction::ClearParams() noexcept
{
    return ZelGuardedCall([&] {
        // With the connection gone there is nothing left to clear, so this does nothing, while
        // AddParam raises in the same situation because its text would be lost.
        if (m_connection)
            m_transaction->ClearParams();
    });
}

// ---------------------------------------------------------------------------------------------
// Queries

TZelQuery::TZelQuery(TZelTransaction *transaction)
    : m_query(TZelDB::Connection().NewQuery(transaction->Transaction())), m_connection(&TZelDB::Connection()),
      m_transaction(transaction), m_transactionRef(transaction)
{
}

TZelQuery::~TZelQuery()
{
    // The destructor body runs before the members are released, so the statement is freed while
    // m_transactionRef still holds its transaction. Freeing it after that reference had gone could
    // leave it on a transaction that no longer exists.
    if (TZelConnection *connection = m_connection.data()) {
        try {
            connection->FreeQuery(m_query);
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    }
}

::TZelQuery &TZelQuery::Checked() const
{
    if (!m_connection)
        throw TZelException(QStringLiteral("The database connection is not open"));
    return *m_query;
}

void *TZelQuery::QueryOther(const TZelGUID &iid) noexcept
{
    return iid == kHostWrapperIID ? static_cast<void *>(this) : nullptr;
}

TZelQuery &HostQuery(IZelQuery *query)
{
    return hostWrapper<TZelQuery>(query, "query");
}

// Shared body of the field readers. Checked() is called inside the inner try, so even a lost
// connection is logged and answered with empty text, unlike in Ending. An empty result can thus
// mean a failed read, for instance a misspelt field name, and only the log tells the difference.
template <typename Read>
TZelResult TZelQuery::Reading(TZelVariant *result, Read &&read) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutText(result, QString());
        try {
            const QString text = read(Checked());
            ZelPutText(result, text);
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    });
}

TZelResult ZEL_STDCALL TZelQuery::GetEof(TZelVariant *result) noexcept
{
    // Errors are not swallowed here: a lost connection fails the call and does not produce a
    // made-up True or False that a reading loop would act on.
    return ZelGuardedCall([&] { ZelPutBool(result, Checked().Eof()); });
}

namespace {
// Checks for an open dataset first and then for the name, so each mistake gets its own message.
// The callers run inside Reading, so these messages reach the log and not the plug-in.
const TZelField fieldOf(::TZelQuery &query, const QString &name)
{
    if (!query.IsOpen())
        throw TZelException(QStringLiteral("Dataset not open"));
    if (!query.HasField(name))
        throw TZelException(QStringLiteral("Field '%1' not found").arg(name));
    return query.FieldByName(name);
}
} // namespace

TZelResult ZEL_STDCALL TZelQuery::FieldAsString(const TZelVariant *fieldName, TZelVariant *result) noexcept
{
    return Reading(result, [&](::TZelQuery &q) {
        const TZelField field = fieldOf(q, ZelArgText(fieldName));
        const QVariant &v = field.Value();
        // Numbers in their own text, "." whatever the user's settings.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return ZelFloatText(v.toDouble());
        // The empty format selects the default pattern, so 5 March 2024 14:07:09 becomes
        // "05.03.2024 14:07:09". Only values stored as QDateTime take this path; a plain QDate or
        // QTime has another type and goes through AsString.
        if (v.typeId() == QMetaType::QDateTime)
            return ZelFormatDateTime(QString(), v.toDateTime());
        return field.AsString();
    });
}

TZelResult ZEL_STDCALL TZelQuery::FieldAsDateTimeText(const TZelVariant *fieldName, const TZelVariant *format,
                                                      TZelVariant *result) noexcept
{
    return Reading(result, [&](::TZelQuery &q) {
        const QString pattern = ZelArgText(format);
        const TZelField field = fieldOf(q, ZelArgText(fieldName));
        // A null field gives empty text. Without this test it would be formatted as whatever date
        // AsDateTime returns for it.
        if (field.IsNull())
            return QString();
        return ZelFormatDateTime(pattern, field.AsDateTime());
    });
}

TZelResult ZEL_STDCALL TZelQuery::FieldAsFloatText(const TZelVariant *fieldName, TZelVariant *result) noexcept
{
    return Reading(result, [&](::TZelQuery &q) {
        const TZelField field = fieldOf(q, ZelArgText(fieldName));
        // A null reads as the number zero, not as empty text as in FieldAsDateTimeText.
        if (field.IsNull())
            return ZelFloatText(0);
        if (field.Value().typeId() == QMetaType::QString) {
            bool ok = false;
            // Text columns are parsed with the C locale, so the decimal sign is a point whatever
            // the user's settings: " 12.5 " is trimmed and read as 12.5. Blank or non-numeric text
            // raises, which Reading turns into a log line and an empty result.
            const double d = QLocale::c().toDouble(field.AsString().trimmed(), &ok);
            if (!ok)
                throw TZelException(QStringLiteral("'%1' is not a valid floating point value").arg(field.AsString()));
            return ZelFloatText(d);
        }
        return ZelFloatText(field.AsFloat());
    });
}

TZelResult ZEL_STDCALL TZelQuery::GetSQL(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutText(result, Checked().SQL()); });
}

// Close, ExecSQL, Next and Open pass straight to the connection's query. Their errors fail the
// call and are not logged here, so a plug-in learns of a bad statement from the return code.
TZelResult ZEL_STDCALL TZelQuery::Close() noexcept
{
    return ZelGuardedCall([&] { Checked().Close(); });
}

TZelResult ZEL_STDCALL TZelQuery::ExecSQL() noexcept
{
    return ZelGuardedCall([&] { Checked().ExecSQL(); });
}

TZelResult ZEL_STDCALL TZelQuery::Next() noexcept
{
    return ZelGuardedCall([&] { Checked().Next(); });
}

TZelResult ZEL_STDCALL TZelQuery::Open() noexcept
{
    return ZelGuardedCall([&] { Checked().Open(); });
}

// Parameters are addressed by name within the current statement, so the text has to be set first;
// GetOkeiId shows the sequence of SetSQL, parameter, Open.
TZelResult ZEL_STDCALL TZelQuery::SetParam(const TZelVariant *name, const TZelVariant *value) noexcept
{
    return ZelGuardedCall([&] {
        const QString text = ZelArgText(value);
        const QString paramName = ZelArgText(name);
        // Bound as text; the server converts it to the column's type.
        Checked().ParamByName(paramName).SetAsString(text);
    });
}

TZelResult ZEL_STDCALL TZelQuery::SetSQL(const TZelVariant *text) noexcept
{
    return ZelGuardedCall([&] {
        Checked().SetSQL(ZelArgText(text));
    });
}

// ---------------------------------------------------------------------------------------------
// Texts

QString ZelFormatDateTime(const QString &format, const QDateTime &value)
{
    // In the default pattern the first MM follows a day and prints the month, while the second
    // follows HH and prints the minutes.
    const QString pattern = format.isEmpty() ? QStringLiteral("DD.MM.YYYY HH:MM:SS") : format;
    const QDate date = value.date();
    const QTime time = value.time();
    // Day and month names come from the C locale, so they are English whatever the user's
    // language.
    const QLocale c = QLocale::c();
    QString out;
    // Decides whether M means month or minute. An hour run sets it, each other format letter
    // clears it, and separators and quoted literals leave it alone. In "HH:MM MM" the first MM is
    // therefore minutes and the second the month.
    bool afterHour = false;
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    int i = 0;
    while (i < pattern.size()) {
        const QChar ch = pattern[i];
        if (ch == u'"' || ch == u'\'') {
            const int close = pattern.indexOf(ch, i + 1);
            // A quote without a partner takes the rest of the pattern as literal text; i then
            // lands past the end and the loop stops.
            const int end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar upper = ch.toUpper();
        // Counts repeats of the same letter regardless of case, so "dD" is one run of two. The run
        // length selects the form of the output.
        int run = 1;
        while (i + run < pattern.size() && pattern[i + run].toUpper() == upper)
            ++run;
        switch (upper.unicode()) {
        case 'D':
            if (run == 1) out += QString::number(date.day());
            else if (run == 2) out += two(date.day());
            else if (run == 3) out += c.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else out += c.dayName(date.dayOfWeek(), QLocale::LongFormat);
            afterHour = false;
            break;
        case 'M':
            // Only one or two letters can mean minutes. MMM or MMMM after an hour still gives the
            // month name.
            if (afterHour && run <= 2) {
                out += run == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (run == 1) out += QString::number(date.month());
            else if (run == 2) out += two(date.month());
            else if (run == 3) out += c.monthName(date.month(), QLocale::ShortFormat);
            else out += c.monthName(date.month(), QLocale::LongFormat);
            afterHour = false;
            break;
        case 'Y':
            // One or two letters give the last two digits, so 2005 becomes "05"; three or more
            // give the year padded to four digits.
            out += run <= 2 ? two(date.year() % 100) : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case 'H':
            out += run == 1 ? QString::number(time.hour()) : two(time.hour());
            afterHour = true;
            break;
        case 'N':
            out += run == 1 ? QString::number(time.minute()) : two(time.minute());
            afterHour = false;
            break;
        case 'S':
            out += run == 1 ? QString::number(time.second()) : two(time.second());
            afterHour = false;
            break;
        case 'Z':
            // Padding starts at three letters: 7 milliseconds print as "7" for Z or ZZ and as
            // "007" for ZZZ.
            out += run < 3 ? QString::number(time.msec()) : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        default:
            // Separators keep the hour in force for a following minute run.
            out += pattern.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace ZelOrva_
