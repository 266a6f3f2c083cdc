#include "foundation/ZelBusy.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

int g_busyScopes = 0;
QElapsedTimer g_lastRepaint;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenNotBusy;

void runSoon(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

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
    if (--g_busyScopes > 0)
        return;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    for (auto &[context, work] : std::exchange(g_whenNotBusy, {}))
        if (context)
            runSoon(context, std::move(work));
}

bool TZelBusyScope::Active() { return g_busyScopes > 0; }

void ZelWhenNotBusy(QObject *context, std::function<void()> work)
{
    if (g_busyScopes > 0)
        g_whenNotBusy.emplace_back(context, std::move(work));
    else
        runSoon(context, std::move(work));
}

void ZelBusyTick()
{
    // A tenth of a second keeps the window answering expose and paint requests; input waits
    // until the work is done, so nothing the user does can change the trees underneath.
    if (g_busyScopes == 0 || g_lastRepaint.elapsed() < 100)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    g_lastRepaint.restart();
}
