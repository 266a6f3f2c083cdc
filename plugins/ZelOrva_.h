#pragma once
// The application object of one plug-in event and the database interfaces it hands out. The
// classes keep the names of their interfaces' implementations; they live in their own namespace
// because the kernel's connection has a transaction and a query class of the same names.
#include "plugins/ZelDocCheckedForm.h"
#include "plugins/ZelOrvaAbi.h"
#include "plugins/ZelSelectForm.h"

#include <QPointer>
#include <memory>

class QWidget;
class TZelConnection;
class TZelTransaction;
class TZelQuery;

namespace ZelOrva_ {

// One per event (a click, a value-help request, an activation), shared by every plug-in called
// for it. Its windows live as long as it does.
class TZelApp : public TZelInterfacedObject<IZelApp>
{
public:
    TZelApp();
    ~TZelApp() override;

    TZelDocCheckedForm *CheckedForm() const { return m_checkedForm.data(); }
    TZelSelectForm *SelectForm() const { return m_selectForm.data(); }

    // Appends a line to the kernel's log window while it is visible; empty texts are dropped.
    static void AddLog(const QString &text);
    // Windows flags (buttons, icon, default button) in, the pressed button's Windows code out.
    static int ShowMessageBox(QWidget *owner, const QString &text, int flags);

    TZelResult ZEL_STDCALL GetCheckForm(IZelCheckForm **result) noexcept override;
    TZelResult ZEL_STDCALL GetDB(IZelDB **result) noexcept override;
    TZelResult ZEL_STDCALL GetMainWindowHandle(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL MessageBox(const TZelVariant *text, const TZelVariant *flags, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetProgressBar(IZelProgressBar **result) noexcept override;
    TZelResult ZEL_STDCALL GetSelectForm(IZelSelectForm **result) noexcept override;
    TZelResult ZEL_STDCALL AddLogMessage(const TZelVariant *text) noexcept override;

private:
    QPointer<TZelDocCheckedForm> m_checkedForm;
    QPointer<TZelSelectForm> m_selectForm;
};

// A view of the application object's check window; it keeps the application object alive.
class TZelCheckForm : public TZelInterfacedObject<IZelCheckForm>
{
public:
    explicit TZelCheckForm(TZelApp *app);

    TZelResult ZEL_STDCALL AddError(const TZelVariant *page, const TZelVariant *part, const TZelVariant *row,
                                    const TZelVariant *field, const TZelVariant *message) noexcept override;
    TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL Clear() noexcept override;
    TZelResult ZEL_STDCALL ShowModal() noexcept override;

private:
    TZelApp *m_app;
    TZelInterfacePtr<IZelApp> m_appRef;
};

// The database entry of plug-ins; it keeps its application object alive.
class TZelDB : public TZelInterfacedObject<IZelDB>
{
public:
    explicit TZelDB(TZelApp *app);

    TZelApp *App() const { return m_app; }
    // The kernel's connection; raises without one.
    static TZelConnection &Connection();

    TZelResult ZEL_STDCALL EscapeQuotes(const TZelVariant *text, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetDbDoc(IZelDbDoc **result) noexcept override;
    TZelResult ZEL_STDCALL GetDbObj(IZelDbObj **result) noexcept override;
    TZelResult ZEL_STDCALL GetOkeiId(const TZelVariant *okeiCode, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL StartTransaction(const TZelVariant *readWrite, IZelTransaction **result) noexcept override;
    TZelResult ZEL_STDCALL GetWarehouse(IZelWarehouse **result) noexcept override;

    QString GetOkeiId(const QString &okeiCode);

private:
    TZelApp *m_app;
    TZelInterfacePtr<IZelApp> m_appRef;
};

// A transaction of the program's connection; it keeps its database interface alive and rolls
// back what is still active when it goes.
class TZelTransaction : public TZelInterfacedObject<IZelTransaction>
{
public:
    TZelTransaction(TZelDB *db, bool readWrite);
    ~TZelTransaction() override;

    ::TZelTransaction *Transaction() const { return m_transaction; }
    TZelDB *DB() const { return m_db; }
    // The connection transaction; raises when the connection is gone.
    ::TZelTransaction &Checked() const;

    TZelResult ZEL_STDCALL Commit(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL CommitRetaining(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetActive(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL Rollback(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL RollbackRetaining(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL NewQuery(IZelQuery **result) noexcept override;
    TZelResult ZEL_STDCALL AddParam(const TZelVariant *text) noexcept override;
    TZelResult ZEL_STDCALL ClearParams() noexcept override;

protected:
    void *QueryOther(const TZelGUID &iid) noexcept override;

private:
    // Commit and rollback answer False and log instead of failing the call.
    template <typename Work>
    TZelResult Ending(TZelVariant *result, Work &&work) noexcept;

    ::TZelTransaction *m_transaction;
    QPointer<TZelConnection> m_connection;
    TZelDB *m_db;
    TZelInterfacePtr<IZelDB> m_dbRef;
};

// A statement on a transaction wrapper; it keeps the transaction alive.
class TZelQuery : public TZelInterfacedObject<IZelQuery>
{
public:
    explicit TZelQuery(TZelTransaction *transaction);
    ~TZelQuery() override;

    ::TZelQuery *Query() const { return m_query; }
    // The connection query; raises when the connection is gone.
    ::TZelQuery &Checked() const;

    TZelResult ZEL_STDCALL GetEof(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL FieldAsString(const TZelVariant *fieldName, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL FieldAsDateTimeText(const TZelVariant *fieldName, const TZelVariant *format,
                                               TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL FieldAsFloatText(const TZelVariant *fieldName, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetSQL(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL Close() noexcept override;
    TZelResult ZEL_STDCALL ExecSQL() noexcept override;
    TZelResult ZEL_STDCALL Next() noexcept override;
    TZelResult ZEL_STDCALL Open() noexcept override;
    TZelResult ZEL_STDCALL SetParam(const TZelVariant *name, const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SetSQL(const TZelVariant *text) noexcept override;

protected:
    void *QueryOther(const TZelGUID &iid) noexcept override;

private:
    // The field readers answer the empty text and log instead of failing the call.
    template <typename Read>
    TZelResult Reading(TZelVariant *result, Read &&read) noexcept;

    ::TZelQuery *m_query;
    QPointer<TZelConnection> m_connection;
    TZelTransaction *m_transaction;
    TZelInterfacePtr<IZelTransaction> m_transactionRef;
};

// The program's own wrapper behind an interface that a plug-in hands back to a helper; raises
// for a null interface or one of another implementation.
TZelTransaction &HostTransaction(IZelTransaction *transaction);
TZelQuery &HostQuery(IZelQuery *query);

// A date and time in the letters of a date-time format ("DD.MM.YYYY HH:MM:SS"): D, DD, DDD,
// DDDD, M, MM, MMM, MMMM, YY, YYYY, H, HH, N, NN, S, SS, Z, ZZZ, AM/PM, quoted literals; an "M"
// run right after an hour (with only separators between) means minutes.
QString ZelFormatDateTime(const QString &format, const QDateTime &value);

} // namespace ZelOrva_
