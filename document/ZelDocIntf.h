#pragma once
// The document control as plug-ins see it (the declarations are the public ones in
// sdk/ZelOrvaDoc.h): the document's own interface, made on first use and owned by the
// control, and the companion objects it hands out. Companions hold a weak handle to the
// control and an index; they find their item again at every call, so once the control or the
// item is gone they give empty answers and change nothing.
#include "foundation/ZelInterfaces.h"
#include "sdk/ZelOrvaDoc.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>

class TZelDoc;

// The control's interface; AddRef and Release keep nothing alive. Null for null.
IZelDoc *ZelDocInterface(TZelDoc *doc);
// The control behind an interface this program made; null for any other.
TZelDoc *ZelDocFromInterface(IZelDoc *doc);
// Closes the batches that calls through the interface opened and did not close.
void ZelDocCloseLeftoverBatches(IZelDoc *doc);

// Around a call that lends the document (or none) to a plug-in: whatever batch the plug-in
// leaves open, returning or throwing, is closed, so the control cannot stay frozen. A plug-in
// may process events while it runs (a lock wait): what would free the document meanwhile is
// put off with ZelDocAfterLends, and a document that goes anyway is no longer touched.
class TZelDocLendScope
{
public:
    explicit TZelDocLendScope(IZelDoc *doc);
    ~TZelDocLendScope();
    TZelDocLendScope(const TZelDocLendScope &) = delete;
    TZelDocLendScope &operator=(const TZelDocLendScope &) = delete;

private:
    QPointer<QObject> m_interface; // the document's interface object, gone with the document
};

// True while a lend scope of the document runs; for null, while any lend scope runs (a plug-in
// call is under way).
bool ZelDocIsLent(const TZelDoc *doc);
// Runs work from the event loop once the document (any document, for null) is lent no more,
// unless context is gone by then; False, and nothing kept, when nothing is lent now (the caller
// goes on at once).
bool ZelDocAfterLends(const TZelDoc *doc, QObject *context, std::function<void()> work);

// The message of the last call of the document family that failed.
QString ZelDocLastError();
void ZelDocSetLastError(const QString &message);

// Runs body and turns an exception into ZEL_E_FAIL, keeping its message as the last error.
template <typename Body>
TZelResult ZelDocGuard(Body &&body) noexcept
{
    TZelText error = ZelTextEmpty();
    const TZelResult result = ZelGuardedCall(std::forward<Body>(body), &error);
    if (result != ZEL_S_OK) {
        try {
            ZelDocSetLastError(ZelTextToQString(error));
        } catch (...) {
        }
    }
    ZelTextClear(error);
    return result;
}
