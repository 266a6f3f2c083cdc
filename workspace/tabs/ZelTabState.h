#pragma once
// The record of one workspace tab and the rules read from it: the tab caption, the status strip
// and where a save goes. Plain functions, so that tests use them without a window.
#include "data/ZelItemRef.h"
#include "foundation/ZelLockCaption.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TZelDoc;

// The document of a tab (kind TZelItemKind::Document for every tab the workspace creates; the file key is 0
// before the first save of a new revision) and what the tab shows of it.
struct TZelTabData : TZelItemRef
{
    QString DocID;
    QString DocName;
    bool Stale = false;   // the open file changed since it was loaded, or the last load failed
    // The document holds the open file: its last load succeeded. A document whose load failed
    // (empty, or still another file's) is never saved over the revision.
    bool Loaded = false;
    qint64 LockEmpUK = -1; // -1 when not locked
    QString LockEmpFull;
    QDateTime LockTime;
    TZelDoc *Doc = nullptr; // owned by the tab
    QString FileUUID;
    int Version = 0;
    int Revision = 0;
    QString RevDesc;
    QDateTime ActiveBeg;
    QDateTime ActiveEnd;
    int Replaced = 0;
    QString StatID;
    int ActualVersion = 0;
    int ActualRevision = 0;
    QString Hash;
    TZelLockCaption *LockCaption = nullptr; // owned by the tab
};

// "%s" and "%d" places of a text filled in order.
QString ZelFormatText(const QString &pattern, const QStringList &args);
// Designation and name, trimmed: the document as questions name it.
QString ZelTabTitle(const TZelTabData &data);
// The title cut to 29 code points and "..." beyond 32, then " (v. V.R)".
QString ZelTabCaption(const TZelTabData &data);
// The lock text (or the safe-mode text) followed by the versions and the status.
QString ZelTabStripText(const TZelTabData &data);
TZelLockCaptionType ZelTabStripType(const TZelTabData &data);

// Where a save of the open file goes: into it only while it is the newest file and was never
// activated (the newest activated file is another one).
enum TZelSaveTarget { stRewrite, stNewRevision };
TZelSaveTarget ZelSaveDecision(qint64 fileUK, qint64 lastFile, qint64 activatedFile);
