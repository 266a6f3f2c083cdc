#include "foundation/ZelLocalTime.h"

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

void ZelKeepLocalTimeZone()
{
#if defined(Q_OS_UNIX)
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // The C library's own default, named: read once, then kept.
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
#endif
}
