#include "foundation/ZelBusy.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

namespace {

int g_busyScopes = 0;
QElapsedTimer g_lastRepaint;

} // namespace

TZelBusyScope::TZelBusyScope()
{
    if (g_busyScopes++ == 0) {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        g_lastRepaint.start();
    }
}

TZelBusyScope::~TZelBusyScope()
{
    if (--g_busyScopes == 0 && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

bool TZelBusyScope::Active() { return g_busyScopes > 0; }

void ZelBusyTick()
{
    // A tenth of a second keeps the window answering expose and paint requests; input waits
    // until the work is done, so nothing the user does can change the trees underneath.
    if (g_busyScopes == 0 || g_lastRepaint.elapsed() < 100)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    g_lastRepaint.restart();
}
