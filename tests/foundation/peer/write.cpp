// Writes the bytes of one file over another through the checked writer and prints what failed:
// run as another user, it meets permissions that hold, which the test's own root does not.
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile source(QString::fromLocal8Bit(argv[2]));
    if (!source.open(QIODevice::ReadOnly))
        return 2;
    QString message;
    if (ZelTryWriteFileSafely(QString::fromLocal8Bit(argv[1]), source.readAll(), message))
        return 0;
    std::fputs(message.toUtf8().constData(), stdout);
    return 1;
}
