#pragma once
// Update archives stored in the database, and the record of what this installation applied:
// the applied-updates file beside the program (the base kernel keeps names in it as lines,
// the client kernel the key of the last stored update).
#include "foundation/ZelUpdateArchive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TZelConnection;

// The program folder + the lower-cased application id + ".upd"; empty without an id.
QString ZelUpdateFileName(const QString &programDir, const QString &appId);

// The base kernel's record: the file's last line (empty when there is no file), and appending one.
QString ZelLastAppliedUpdateName(const QString &updateFile);
void ZelAddAppliedUpdateName(const QString &updateFile, const QString &name);
// The base kernel's product codes: the empty code and the application id, each once.
void ZelBaseUpdateProductCodes(QStringList &codes, const QString &appId);

// The client kernel's record: the newest stored update's name for the program, and every
// program id of the database added to the codes.
QString ZelNewestDatabaseUpdateName(TZelConnection *connection, const QString &appId);
void ZelAddDatabaseProductCodes(TZelConnection *connection, QStringList &codes);

struct TZelDbUpdateContext
{
    TZelConnection *Connection = nullptr;
    QString AppID;
    QString ProgramDir;
    // The running program's full file name; its new image is this + "_".
    QString ProgramFile;
    QByteArray PublicKey;
    // When set, gives the key at the first stored archive in place of PublicKey, so that a broken
    // key setting troubles only a start that has an archive to check.
    std::function<QByteArray()> PublicKeyOf;
    // The archive bound of the installation ("Updates"/"MaxArchiveSize").
    qint64 MaxArchiveBytes = ZelDefaultMaxUpdateArchiveBytes;
    std::function<void(const QString &)> SetStatus;
    // False when the replacer failed at this start: no new image is handed over to it again.
    bool MayRestart = true;
};

// Unpacks into the program folder, in order, every stored archive after the last one applied,
// each verified first, and then records the last key. Start result: 2 when an archive brought a
// new program image (the rows after it wait for the next start), or when an image recorded
// before still waits beside the program (its hand-over did not happen), else 1. Raises on any failure,
// and then the applied-updates file is left as it was.
int ApplyDatabaseUpdates(const TZelDbUpdateContext &context);
