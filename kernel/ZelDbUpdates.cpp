/*
 * Reads and advances the record of applied updates and brings the program folder up to the
 * archives stored in the database. The line helpers treat the record as a plain list whose last
 * entry is the newest name, while ApplyDatabaseUpdates treats it as a settings file holding one
 * number. That function loads the number, unpacks the rows beyond it one by one while advancing
 * the number in memory, and writes the file once at the end.
 */
#include "kernel/ZelDbUpdates.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

const char *const updatesSection = "Updates";
const char *const numberKey = "Number";

// A missing file gives an empty list, so a first start is no error; a file that exists but can't
// be opened raises.
QStringList readLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw TZelException(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(fileName, file.errorString()));
    // "a\nb\n" splits into "a", "b" and an empty string, and an empty file into one empty string.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line break ends the last line, it starts none
    return lines;
}

} // namespace

QString ZelUpdateFileName(const QString &programDir, const QString &appId)
{
    // ApplyDatabaseUpdates takes the empty name as nothing to do and returns 1.
    if (appId.isEmpty())
        return {};
    return QDir(programDir).filePath(appId.toLower() + QStringLiteral(".upd"));
}

QString ZelLastAppliedUpdateName(const QString &updateFile)
{
    const QStringList lines = readLines(updateFile);
    return lines.isEmpty() ? QString() : lines.last();
}

void ZelAddAppliedUpdateName(const QString &updateFile, const QString &name)
{
    // The whole file is rewritten, so a last line that lacked its line break still ends before the
    // new name starts.
    QStringList lines = readLines(updateFile);
    lines << name;
    ZelWriteFileSafely(updateFile, (lines.join(u'\n') + u'\n').toUtf8());
}

void ZelBaseUpdateProductCodes(QStringList &codes, const QString &appId)
{
    // With an empty appId both entries compare equal, so the empty code is added once.
    for (const QString &code : {QString(), appId})
        if (!codes.contains(code))
            codes << code;
}

QString ZelNewestDatabaseUpdateName(TZelConnection *connection, const QString &appId)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(ZelKernelSql::NewestUpdate());
    op.Query().ParamByName(QLatin1String(ZelDB::UPDATES.APP_ID)).SetAsString(appId);
    op.Query().Open();
    // Eof is tested first because without a stored update there is no row to read a field from.
    const QString name = op.Query().Eof() ? QString() : op.Query().FieldByName(QLatin1String(ZelDB::UPDATES.UPD_ID)).AsString();
    op.Commit();
    return name;
}

void ZelAddDatabaseProductCodes(TZelConnection *connection, QStringList &codes)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(ZelKernelSql::AppCodes());
    for (op.Query().Open(); !op.Query().Eof(); op.Query().Next()) {
        const QString code = op.Query().FieldByName(QLatin1String(ZelDB::APP.APP_ID)).AsString();
        if (!codes.contains(code))
            codes << code;
    }
    op.Commit();
}

int ApplyDatabaseUpdates(const TZelDbUpdateContext &context)
{
    const QString updateFile = ZelUpdateFileName(context.ProgramDir, context.AppID);
    if (updateFile.isEmpty())
        return 1;
    // Calling an empty std::function throws, so a caller without a status display is skipped here.
    auto status = [&](const QString &text) {
        if (context.SetStatus)
            context.SetStatus(text);
    };
    status(rscheckingupdates);

    TZelConfigFile store;
    if (QFileInfo::exists(updateFile))
        store.LoadFromFile(updateFile);
    // The whole 64-bit key: a cut key would make every start apply old updates again.
    bool ok = false;
    qint64 last = store.ReadString(QLatin1String(updatesSection), QLatin1String(numberKey), QStringLiteral("0"))
                      .trimmed()
                      .toLongLong(&ok);
    // Missing numbers read as "0"; text such as "12a" fails to parse and also starts from 0, which
    // makes every stored update pending.
    if (!ok)
        last = 0;

    const auto &p = ZelDB::GET_UPDATES;
    const QString pendingImage = GetPendingExeName(context.ProgramFile);
    // Its update is recorded already (a signal or a power loss came before the hand-over): it
    // is installed now, and the rows after it wait for the new program.
    if (context.MayRestart && ZelIsWaitingImage(pendingImage, context.ProgramFile))
        return 2;
    int result = 1;
    QByteArray key = context.PublicKey;
    // Starts true when there is no PublicKeyOf, so PublicKey is used as given; otherwise the loop
    // fetches the key once and reuses it for later archives.
    bool keyRead = !context.PublicKeyOf;
    {
        TZelDbOperation op(context.Connection, TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        q.SetSQL(ZelKernelSql::PendingUpdates());
        q.ParamByName(QLatin1String(p.UPD_UK_LAST)).SetAsLargeInt(last);
        q.ParamByName(QLatin1String(p.APP_ID)).SetAsString(context.AppID);
        for (q.Open(); !q.Eof(); q.Next()) {
            // The name is shown only; the archive goes to a temporary file of ours.
            const QString name = q.FieldByName(QLatin1String(p.UPD_ID)).AsString();
            status(rsupdatethesystem + u' ' + name);
            const TZelField blob = q.FieldByName(QLatin1String(p.UPD_FILE));
            // A row without an archive unpacks nothing but still moves the number on.
            if (!blob.IsNull()) {
                QTemporaryFile archive(QDir::temp().filePath(QStringLiteral("zelupd-XXXXXX.zip")));
                const QByteArray bytes = blob.AsBytes();
                // The archive is reopened by name, so a short write or bytes left in the buffer
                // would hand over a cut file; the flush must come before the unpacking.
                if (!archive.open() || archive.write(bytes) != bytes.size() || !archive.flush())
                    throw TZelException(
                        QStringLiteral("Не удалось создать временный файл: %1").arg(archive.errorString()));
                if (!keyRead) {
                    key = context.PublicKeyOf();
                    keyRead = true;
                }
                ZelUnpackUpdateArchive(archive.fileName(), context.ProgramDir, key, name, context.MaxArchiveBytes,
                                       QFileInfo(pendingImage).fileName());
            }
            // Set before the break below, so the row that brought the image counts as applied and
            // the next start goes on after it.
            store.WriteString(QLatin1String(updatesSection), QLatin1String(numberKey),
                              QString::number(q.FieldByName(QLatin1String(p.UPD_UK)).AsLargeInt()));
            // With MayRestart false the loop runs on past a new image and the result stays 1.
            if (context.MayRestart && QFileInfo::exists(pendingImage)) {
                result = 2;
                break;
            }
        }
        op.Commit();
    }
    // Reached only if no row raised: with 5 recorded and rows 6, 7 and 8 pending, a failure at 8
    // leaves 5 in the file, and the next start unpacks 6 and 7 again.
    store.SaveToFile(updateFile);
    return result;
}
