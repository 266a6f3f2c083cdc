// The update description file, the update archive and the update package's SQL script. Each
// archive is signed inside the target with the targets' own key, so that what the fuzzer makes
// of it passes the signature check and reaches the unpacking behind it.
#include "ZelFuzzTarget.h"

#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelSiteUpdates.h"
#include "kernel/ZelSqlScript.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

ZEL_FUZZ_TARGET(update_description)
{
    const QString file = ZelFuzzWrite(QStringLiteral("updates.txt"), data);
    TZelSiteUpdateFile description;
    try {
        description.Load(file);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    // As the start-up check uses it: the last applied archive looked up once, then counted from.
    const int count = description.Count();
    if (count > 0) {
        const int last = description.IndexOfFile(description.Items(count - 1)->FileName);
        if (last < 0 || last > count - 1)
            ZelFuzzFail(QStringLiteral("a listed archive is not found"));
        (void)description.CountApplicable(description.IndexOfFile(description.Items(0)->FileName), {QStringLiteral("ORVA")});
    }
    QStringList items;
    for (int i = 0; i < (ZelFuzzKeepsAccount() ? count : 0); ++i) {
        const TZelSiteUpdateFileItem *item = description.Items(i);
        items << QStringLiteral("archive[%1]=%2 code %3 corp %4 src %5")
                     .arg(i)
                     .arg(item->FileName, item->Code)
                     .arg(int(item->Corp))
                     .arg(int(item->Src));
    }
    return ZelFuzzLoaded(QStringLiteral("%1 archives").arg(count), items);
}

ZEL_FUZZ_TARGET(update_archive)
{
    static const std::pair<QByteArray, QByteArray> keys = ZelFuzzUpdateKeyPair();
    const QString archive = ZelFuzzWrite(QStringLiteral("update.zip"), data);
    const QString target = QDir(ZelFuzzFolder()).filePath(QStringLiteral("program"));
    QDir().mkpath(target);
    try {
        ZelSignUpdateArchive(archive, keys.second);
    } catch (const TZelException &) {
        // No archive libzip can change: the check below refuses it as it is.
    }
    try {
        ZelUnpackUpdateArchive(archive, target, keys.first, QString(), 16 << 20);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    QStringList files;
    for (QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo file(it.next());
        files << QStringLiteral("%1 %2 bytes").arg(QDir(target).relativeFilePath(file.filePath())).arg(file.size());
    }
    // In name order: the order a folder lists its files in is the file system's.
    files.sort();
    return ZelFuzzLoaded(QStringLiteral("%1 files").arg(files.size()), files);
}

// The splitter of the package's script: every statement it gives begins on a line of the
// script, in order, and holds text.
ZEL_FUZZ_TARGET(sql_script)
{
    const QString script = QString::fromUtf8(data);
    QList<TZelSqlScriptStatement> statements;
    try {
        statements = ZelSplitSqlScript(script);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    const int lines = int(script.count(u'\n')) + 1;
    int previous = 1;
    QStringList texts;
    for (const TZelSqlScriptStatement &statement : statements) {
        if (ZelFuzzKeepsAccount())
            texts << QStringLiteral("line %1: %2").arg(statement.Line).arg(statement.Text);
        if (statement.Line < previous || statement.Line > lines)
            ZelFuzzFail(QStringLiteral("a statement begins on line %1, after line %2 of %3")
                            .arg(statement.Line)
                            .arg(previous)
                            .arg(lines));
        if (statement.Text.trimmed().isEmpty())
            ZelFuzzFail(QStringLiteral("an empty statement on line %1").arg(statement.Line));
        previous = statement.Line;
    }
    return ZelFuzzLoaded(QStringLiteral("%1 statements").arg(statements.size()), texts);
}
