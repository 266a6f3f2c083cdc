// orvadb: makes databases from the schema scripts.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1] != QStringLiteral("--create-demo")) {
        std::fprintf(stderr, "usage: orvadb --create-demo <database file>\n");
        return 2;
    }
    try {
        ZelFirebirdSetRoot(QDir(app.applicationDirPath()).filePath(QStringLiteral("firebird")));
        TZelConnection c;
        ZelCreateDatabase(&c, args[2], QStringLiteral("ZelUsr"));
        c.Close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
