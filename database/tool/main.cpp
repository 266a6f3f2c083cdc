// orvadb: makes the demo database. The administrator's generated password goes to the
// secrets file beside orva's settings, from where orva logs in.
#include "database/ZelDbScripts.h"
#include "data/ZelOrvaDemo.h"
#include "foundation/ZelLocalTime.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelQtTranslation.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSecrets.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: orvadb --create-demo <database file> [--user <account>] [--secrets <file>]\n"
                         "  --user     the database account that owns the file (default ZelUsr)\n"
                         "  --secrets  where the Admin password goes (default: beside orva's settings)\n");
}

} // namespace

int main(int argc, char **argv)
{
    ZelWatchTerminationSignals(); // before any thread starts
    ZelKeepLocalTimeZone();
    // The demo revisions are laid out as documents, which needs fonts: a GUI application,
    // offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ZelAttachTerminationSignals();
    ZelLoadQtTranslation();
    const QStringList args = app.arguments();
    const QDir programDir(app.applicationDirPath());
    QString database;
    QString user = QStringLiteral("ZelUsr");
    // orva's settings file: <program>/AppData/Roaming/<application name>/<application name>.cfg
    QString secrets = TZelSecrets::FileNameFor(
        programDir.filePath(QStringLiteral("AppData/Roaming/ZelORVA/ZelORVA.cfg")));
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QStringLiteral("--create-demo") && hasValue)
            database = args[++i];
        else if (args[i] == QStringLiteral("--user") && hasValue)
            user = args[++i];
        else if (args[i] == QStringLiteral("--secrets") && hasValue)
            secrets = args[++i];
        else {
            usage();
            return 2;
        }
    }
    if (database.isEmpty()) {
        usage();
        return 2;
    }
    try {
        ZelFirebirdSetRoot(programDir.filePath(QStringLiteral("firebird")));
        TZelConnection c;
        // Asked to end, the creation stops at the next statement and removes the file; should it
        // not get that far in time, the forced end removes it.
        ZelCreateDemoDatabase(&c, database, user, secrets,
                              [&database] { ZelSetAbandonedFile(QFileInfo(database).absoluteFilePath()); });
        ZelSetAbandonedFile({}); // whole from here on
        // The settings beside the secrets: the first reload lists the demo data.
        const QFileInfo secretsInfo(secrets);
        const QString settings = secretsInfo.dir().filePath(secretsInfo.completeBaseName() + QStringLiteral(".cfg"));
        try {
            ZelPressDemoTypeButtons(&c, settings);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "orvadb: the type buttons are not pressed: %s\n", e.what());
        }
        c.Close();
        std::printf("Created %s; the Admin password is in %s\n", qUtf8Printable(QDir::toNativeSeparators(database)),
                    qUtf8Printable(QDir::toNativeSeparators(secrets)));
    } catch (const std::exception &e) {
        ZelSetAbandonedFile({}); // removed already, or never ours
        std::fprintf(stderr, "orvadb: %s\n", e.what());
        return 1;
    }
    return 0;
}
