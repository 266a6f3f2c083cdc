// Unpacks an archive into a folder and prints what failed: the unpacker resolves the folder's
// real path, so it must run where the test's own file system is mounted.
#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        ZelUnzipAll(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const TZelException &e) {
        std::fputs(e.what(), stdout);
        return 1;
    }
    return 0;
}
