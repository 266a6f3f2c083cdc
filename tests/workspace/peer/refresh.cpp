// Another running program on a test database that changes objects and documents through the
// data layer, for the project manager's refresh between processes. Logs in as the given
// employee, says READY, then runs one command per line on stdin and answers DONE:
//   rename-doc <key> <name>   a new name, the designation kept
//   lock-doc <key>            the document's edit lock
//   delete-obj <key>          the object into the recycle bin
//   quit                      the process ends
#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "kernel/ZelConnect.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    try {
        TZelTestDatabase::InitEngine();
        auto c = ZelPeerConnect(args[1], args[3]);
        const TZelDBDocument docs(c.get(), args[2]);
        const TZelDBObject objects(c.get());
        ZelPeerSay(QStringLiteral("READY"));
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            const QString command = text.section(QLatin1Char(' '), 0, 0);
            const qint64 key = text.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (command == QLatin1String("rename-doc")) {
                QString typeId;
                QString designation;
                QString name;
                docs.GetTypeId(key, typeId);
                docs.GetIdAndName(typeId, key, designation, name);
                docs.Rename(designation, text.section(QLatin1Char(' '), 2), key);
            } else if (command == QLatin1String("lock-doc")) {
                docs.Lock(key);
            } else if (command == QLatin1String("delete-obj")) {
                objects.MarkDeleted(key);
            } else {
                break;
            }
            ZelPeerSay(QStringLiteral("DONE"));
        }
        c->Close();
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return 0;
}
