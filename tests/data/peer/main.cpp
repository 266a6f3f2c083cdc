// Another running copy of the program on a test database, for the tests of copies that act on
// the same documents at the same moment. Arguments: <command> <db> <key> <count> <login>; the
// copy logs <login> in (when not "-"), says READY, waits for a line on stdin, then acts. The
// environment's ZEL_PEER_FIREBIRD_ROOT, when set, is its engine root:
//   save     saves <count> new revisions of document <key>, one after the other, each on the
//            type's default blank; says SAVED <n>, then one line per refused save:
//            REFUSED <lock conflict 0/1> <unique 0/1> <message>
//   lock     locks document <key>: LOCKED, or REFUSED <message>
//   keep     runs the script <key> (committed), says READY and keeps its attachment until a
//            line arrives
//   openlock marks document <key> open and locks it: HELD; keeps both until a line arrives
//   lockcheck   the lock command's check, then the lock: LOCKED (kept until a line arrives), or
//               REFUSED <message>
//   statuscheck the status change's check and lock, the status read and the unlock:
//               STATUS <status>, or REFUSED <message>
//   deletecheck the delete command's check, then the move into the recycle bin: DELETED, or
//               REFUSED <message>
//   reload   reads the documents out of the bin: ROWS <n>
//   destroy  destroys document (<count> 2) or object (<count> 1) <key>: DESTROYED, or
//            REFUSED <message>
//   holdfile locks the working file <key> (a path) as a save does, writes it and says READY;
//            keeps it until a line arrives on stdin (or the process is killed)
//   saveloop loads revision <count> of document <key>, says READY, waits for a line, then saves
//            it into that revision again and again until killed
// The environment's ZEL_PEER_WORK_DIR, when set, is the local data folder of the working files.
#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "document/ZelDocCore.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelPeer.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    const QString &command = args[1];
    try {
        if (command == QStringLiteral("holdfile")) {
            QLockFile lock(args[3] + QStringLiteral(".lock"));
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0))
                return 1;
            QFile file(args[3]);
            if (!file.open(QIODevice::WriteOnly) || file.write("PK") != 2)
                return 1;
            file.close();
            ZelPeerSay(QStringLiteral("READY"));
            ZelPeerWaitForLine();
            return 0;
        }
        // A copy may be given an engine root of its own (another configuration), on the
        // test's lock folder.
        if (const QString root = qEnvironmentVariable("ZEL_PEER_FIREBIRD_ROOT"); !root.isEmpty())
            ZelFirebirdSetRoot(root, qEnvironmentVariable("FIREBIRD_LOCK"));
        else
            TZelTestDatabase::InitEngine();
        const std::unique_ptr<TZelConnection> c = ZelPeerConnect(args[2], args[5] != QStringLiteral("-") ? args[5] : QString());
        if (command == QStringLiteral("keep")) {
            TZelSqlScript(c.get()).Execute(args[3]);
            ZelPeerSay(QStringLiteral("READY"));
            ZelPeerWaitForLine();
            return 0;
        }
        QTemporaryDir work;
        const QString workDir = qEnvironmentVariable("ZEL_PEER_WORK_DIR", work.path());
        const TZelDBDocument docs(c.get(), workDir);
        const qint64 key = args[3].toLongLong();
        const int count = args[4].toInt();
        if (command == QStringLiteral("saveloop")) {
            QString typeId;
            docs.GetTypeId(key, typeId);
            TZelDocCore doc;
            const qint64 file = args[4].toLongLong();
            if (!docs.LoadDocument(typeId, doc, file))
                return 1;
            ZelPeerSay(QStringLiteral("READY"));
            ZelPeerWaitForLine();
            for (;;) {
                qint64 same = file;
                docs.SaveRevision(same, doc, QString(), key);
            }
        }
        if (command == QStringLiteral("save")) {
            QString typeId;
            docs.GetTypeId(key, typeId);
            TZelDocCore doc;
            if (!docs.LoadDocument(typeId, doc, 0))
                return 1;
            ZelPeerSay(QStringLiteral("READY"));
            ZelPeerWaitForLine();
            int saved = 0;
            QStringList refused;
            for (int i = 0; i < count; ++i) {
                try {
                    qint64 file = 0;
                    if (docs.SaveRevision(file, doc, QStringLiteral("Копия %1").arg(i), key))
                        ++saved;
                    else
                        refused << QStringLiteral("REFUSED 0 0 false");
                } catch (const TZelDatabaseError &e) {
                    const bool unique = e.IsUniqueViolation();
                    refused << QStringLiteral("REFUSED %1 %2 %3").arg(int(e.IsLockConflict())).arg(int(unique)).arg(ZelPeerOneLine(e));
                }
            }
            ZelPeerSay(QStringLiteral("SAVED %1").arg(saved));
            for (const QString &line : refused)
                ZelPeerSay(line);
            ZelPeerSay(QStringLiteral("LEFT %1").arg(QDir(work.filePath(QStringLiteral("DOC"))).entryList(QDir::Files).size()));
            return 0;
        }
        ZelPeerSay(QStringLiteral("READY"));
        ZelPeerWaitForLine();
        if (command == QStringLiteral("lock")) {
            try {
                docs.Lock(key);
                ZelPeerSay(QStringLiteral("LOCKED"));
            } catch (const std::exception &e) {
                ZelPeerSay(QStringLiteral("REFUSED %1").arg(ZelPeerOneLine(e)));
            }
            ZelPeerWaitForLine(); // keeps the attachment, and so its lock, until told
            return 0;
        }
        if (command == QStringLiteral("openlock")) {
            QString typeId;
            docs.GetTypeId(key, typeId);
            docs.AddOpenMark(typeId, key);
            docs.Lock(key);
            ZelPeerSay(QStringLiteral("HELD"));
            ZelPeerWaitForLine();
            return 0;
        }
        if (command == QStringLiteral("lockcheck") || command == QStringLiteral("statuscheck")) {
            QString typeId;
            docs.GetTypeId(key, typeId);
            if (docs.IsLocked(typeId, key)) {
                ZelPeerSay(QStringLiteral("REFUSED Документ редактируется!"));
                return 0;
            }
            docs.Lock(key);
            if (command == QStringLiteral("lockcheck")) {
                ZelPeerSay(QStringLiteral("LOCKED"));
                ZelPeerWaitForLine(); // keeps the lock until told
                return 0;
            }
            QString status;
            docs.GetStatus(key, status);
            docs.Unlock(key);
            ZelPeerSay(QStringLiteral("STATUS %1").arg(status));
            return 0;
        }
        if (command == QStringLiteral("deletecheck")) {
            if (docs.IsOpen(key)) {
                ZelPeerSay(QStringLiteral("REFUSED Документ открыт для просмотра/редактирования!"));
                return 0;
            }
            docs.MarkDeleted(key);
            ZelPeerSay(QStringLiteral("DELETED"));
            return 0;
        }
        if (command == QStringLiteral("reload")) {
            TZelDbOperation op(c.get(), TZelTransaction::Reading);
            op.Query().SetSQL(QStringLiteral("select DOC_UK from DOC where IS_DELETED = 0"));
            op.Query().Open();
            int rows = 0;
            for (; !op.Query().Eof(); op.Query().Next())
                ++rows;
            ZelPeerSay(QStringLiteral("ROWS %1").arg(rows));
            return 0;
        }
        if (command == QStringLiteral("destroy")) {
            try {
                if (count == 1)
                    TZelDBObject(c.get()).DeleteObject(key);
                else
                    docs.DeleteDocument(key);
                ZelPeerSay(QStringLiteral("DESTROYED"));
            } catch (const std::exception &e) {
                ZelPeerSay(QStringLiteral("REFUSED %1").arg(ZelPeerOneLine(e)));
            }
            return 0;
        }
    } catch (const std::exception &e) {
        ZelPeerSay(QStringLiteral("ERROR %1").arg(ZelPeerOneLine(e)));
        return 1;
    }
    return 2;
}
