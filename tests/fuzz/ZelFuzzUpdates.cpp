// The update description file and the update archive, checked against the targets' own key
// so that a seed signed with it reaches the unpacking.
#include "ZelFuzzTarget.h"

#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelSiteUpdates.h"

#include <QDir>

ZEL_FUZZ_TARGET(update_description)
{
    const QString file = ZelFuzzWrite(QStringLiteral("updates.txt"), data);
    TZelSiteUpdateFile description;
    try {
        description.Load(file);
    } catch (const TZelException &) {
        return;
    }
    for (int i = 0; i < description.Count(); ++i)
        (void)description.IndexOfFile(description.Items(i)->FileName);
    (void)description.CountApplicable(-1, {QStringLiteral("ORVA")});
}

ZEL_FUZZ_TARGET(update_archive)
{
    static const QByteArray publicKey = ZelFuzzUpdateKeyPair().first;
    const QString archive = ZelFuzzWrite(QStringLiteral("update.zip"), data);
    const QString target = QDir(ZelFuzzFolder()).filePath(QStringLiteral("program"));
    QDir().mkpath(target);
    try {
        ZelUnpackUpdateArchive(archive, target, publicKey, QString(), 16 << 20);
    } catch (const TZelException &) {
    }
}
