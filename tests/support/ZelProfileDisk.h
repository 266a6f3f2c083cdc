#pragma once
// A profile disk in each state that refuses a document's working copy (a few KiB left, not one
// byte left, read-only) on the test's own small file system, and document text that takes more
// room than a few KiB however it is packed.
#include "data/ZelOrvaDemoBlanks.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "support/ZelSmallFileSystem.h"
#include "support/db/ZelTestDatabase.h"

#include <QRandomGenerator>
#include <QString>

#include <ostream>

enum class TZelDiskState { FewKiB, NoByte, ReadOnly };

inline const char *ZelDiskStateName(TZelDiskState state)
{
    switch (state) {
    case TZelDiskState::FewKiB:
        return "FewKiBFree";
    case TZelDiskState::NoByte:
        return "NoByteFree";
    case TZelDiskState::ReadOnly:
        return "ReadOnly";
    }
    return "?";
}

inline void PrintTo(TZelDiskState state, std::ostream *os) { *os << ZelDiskStateName(state); }

// Brings the file system into the state; true when done. What is on it stays as it is.
inline bool ZelBreakDisk(TZelSmallFileSystem &fs, TZelDiskState state)
{
    if (state == TZelDiskState::ReadOnly)
        return fs.MakeReadOnly();
    if (!fs.Fill())
        return false;
    // Room for a lock file, not for a document.
    return state == TZelDiskState::NoByte || fs.Run(QStringLiteral("truncate -s -8K .filler")) == 0;
}

// Gives the file system its room and its writes back; true when done.
inline bool ZelMendDisk(TZelSmallFileSystem &fs, TZelDiskState state)
{
    if (state == TZelDiskState::ReadOnly)
        return fs.Run(QStringLiteral("mount -o remount,rw \"$PWD\"")) == 0;
    return fs.Run(QStringLiteral("rm -f .filler")) == 0;
}

// The cause the checked writer names for the state.
inline QString ZelDiskCause(TZelDiskState state)
{
    return state == TZelDiskState::ReadOnly ? QStringLiteral("файловая система доступна только для чтения")
                                            : QStringLiteral("на диске нет места");
}

// Cyrillic letters drawn at random (the same for a seed): packing leaves most of their bytes.
inline QString ZelNoisyText(int length, quint32 seed)
{
    QRandomGenerator random(seed);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += QChar(char16_t(u'А' + random.bounded(64)));
    return text;
}

// A route card whose operations carry such text: its container takes tens of KiB. The caller
// compares what a load gives back by its operation texts.
inline void ZelFillNoisyRouteCard(TZelDocCore &doc, int operations = 60)
{
    TZelBlank blank;
    ZelFillRouteCardBlank(blank);
    doc.AssignBlank(&blank);
    for (int i = 0; i < operations; ++i) {
        const int index = int(doc.Records().size());
        doc.AddRecord(QStringLiteral("Operation"));
        doc.ReflowField(doc.FindField(doc.Records().at(index), QStringLiteral("NAME")), ZelNoisyText(300, quint32(i)));
    }
}

// Everything stored of a document's revisions: each row with its hash, and its file's.
inline QString ZelStoredRevisions(TZelConnection &connection, qint64 key)
{
    return ZelReadText(connection, QStringLiteral("select list(f.FILE_UK || ' ' || f.VERSION || '.' || f.REVISION || ' ' || "
                                                  "f.REV_DESC || ' ' || f.HASH || ' ' || hash(b.DOC_FILE), '; ') from "
                                                  "DOC_FILES f left join DOC_FILES_BLOB b on b.FILE_UK = f.FILE_UK "
                                                  "where f.DOC_UK = %1")
                                       .arg(key));
}
