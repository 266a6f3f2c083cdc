#include "data/ZelDBDocument.h"

#include "data/ZelDBRecyclebin.h"
#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "kernel/ZelConnect.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMenu>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

// One key (or 0) read by a reading statement bound to one key.
qint64 readKey(TZelConnection *connection, const QString &sql, const char *param, qint64 value)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().ParamByName(p(param)).SetAsLargeInt(value);
    op.Query().Open();
    const qint64 key = op.Query().Eof() ? 0 : op.Query().Fields(0).AsLargeInt();
    op.Commit();
    return key;
}

// A writing statement bound to one key, committed.
bool execByKey(TZelConnection *connection, const QString &sql, const char *param, qint64 value)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    op.Query().ParamByName(p(param)).SetAsLargeInt(value);
    op.Query().ExecSQL();
    op.Commit();
    return true;
}

bool existsByKey(TZelConnection *connection, const QString &sql, const char *param, qint64 value)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().ParamByName(p(param)).SetAsLargeInt(value);
    op.Query().Open();
    const bool found = !op.Query().Eof();
    op.Commit();
    return found;
}

QString upperTrimmed(const QString &text) { return TZelDBStatements::UpperLikeDatabase(text.trimmed()); }

const QRegularExpression &uuidForm()
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid;
}

// The folder of a working file, created when missing; a refusal names the file and the cause.
void makeWorkingFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QDir().mkpath(folder))
        return;
    // QDir gives no cause: asked again of the system, which refuses the same way.
    const int error = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
    throw TZelException(ZelFileWriteMessage(path, error != 0 ? error : EIO));
}

// A working file is held by a lock file beside it while an operation uses it, so that the
// start-up clean-up of another copy, or an operation of another copy on the same revision,
// never takes it away. QLockFile takes over the lock of a copy that died (its process no
// longer runs). Null when another operation holds it; a lock that cannot be written at all
// (a full or read-only disk) raises the cause.
std::unique_ptr<QLockFile> lockWorkingFile(const QString &path, int waitMs)
{
    makeWorkingFolder(path);
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // stale only when its process is gone, never by age
    if (lock->tryLock(waitMs))
        return lock;
    if (lock->error() == QLockFile::LockFailedError)
        return nullptr;
    // QLockFile gives no cause either: a write of the working file itself meets it, and its
    // temporary goes with the writer.
    TZelFileWriter probe(path);
    probe.Write(QByteArray(1, '\0'));
    throw TZelException(
        ZelFileWriteMessage(path + QStringLiteral(".lock"), lock->error() == QLockFile::PermissionError ? EACCES : EIO));
}

// The working file is deleted whatever happens to the operation that made it.
class TWorkingFile
{
public:
    explicit TWorkingFile(QString path) : m_path(std::move(path))
    {
        m_lock = lockWorkingFile(m_path, 10000);
        if (!m_lock)
            throw TZelException(QStringLiteral("Файл редакции занят другой копией программы: %1").arg(m_path));
    }
    ~TWorkingFile()
    {
        QFile::remove(m_path);
        m_lock.reset();
    }
    const QString &Path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The temporary the checked writer makes beside a working file: ".<name>.<hex>.tmp". Only these
// are the clean-up's; the working file's name is the first capture.
const QRegularExpression &writerTemporaryForm()
{
    static const QRegularExpression temporary(QStringLiteral(
        "^\\.([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.zip)\\.[0-9a-f]{1,8}\\.tmp$"));
    return temporary;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Documents

qint64 TZelDBDocument::AddDocument(const QString &designation, const QString &typeId, const QString &name) const
{
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("INSERT INTO %s (%s,%s,%s) VALUES (:%s,:%s,:%s) RETURNING %s",
                    {d.Name, d.DOC_ID, d.DT_ID, d.DOC_NAME, d.DOC_ID, d.DT_ID, d.DOC_NAME, d.DOC_UK}));
    q.ParamByName(p(d.DOC_ID)).SetAsString(designation);
    q.ParamByName(p(d.DT_ID)).SetAsString(typeId);
    q.ParamByName(p(d.DOC_NAME)).SetAsString(name);
    q.Open();
    const qint64 key = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    op.Commit();
    return key;
}

bool TZelDBDocument::Rename(const QString &designation, const QString &name, qint64 key) const
{
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("update %s set %s = :%s, %s = :%s where (%s = :%s)",
                    {d.Name, d.DOC_ID, d.DOC_ID, d.DOC_NAME, d.DOC_NAME, d.DOC_UK, d.DOC_UK}));
    q.ParamByName(p(d.DOC_ID)).SetAsString(designation);
    q.ParamByName(p(d.DOC_NAME)).SetAsString(name);
    q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    q.ExecSQL();
    op.Commit();
    return true;
}

qint64 TZelDBDocument::FindDocument(const QString &designation, const QString &typeId) const
{
    return FindOtherDocument(designation, typeId, 0);
}

qint64 TZelDBDocument::FindOtherDocument(const QString &designation, const QString &typeId, qint64 key) const
{
    const QString id = upperTrimmed(designation);
    const QString type = upperTrimmed(typeId);
    if (id.isEmpty() || type.isEmpty())
        return 0;
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    if (key == 0)
        q.SetSQL(ZelSql("select %s from %s where ((upper(%s) = :%s) and (upper(%s) = :%s))",
                        {d.DOC_UK, d.Name, d.DOC_ID, d.DOC_ID, d.DT_ID, d.DT_ID}));
    else {
        q.SetSQL(ZelSql("select %s from %s where ((%s!=:%s) and (upper(%s) = :%s) and (upper(%s) = :%s))",
                        {d.DOC_UK, d.Name, d.DOC_UK, d.DOC_UK, d.DOC_ID, d.DOC_ID, d.DT_ID, d.DT_ID}));
        q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    }
    q.ParamByName(p(d.DOC_ID)).SetAsString(id);
    q.ParamByName(p(d.DT_ID)).SetAsString(type);
    q.Open();
    const qint64 found = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    op.Commit();
    return found;
}

void TZelDBDocument::GetTypeId(qint64 key, QString &typeId) const
{
    typeId.clear();
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select %s from %s where (%s = :%s)", {d.DT_ID, d.Name, d.DOC_UK, d.DOC_UK}));
    op.Query().ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    op.Query().Open();
    if (!op.Query().Eof())
        typeId = op.Query().Fields(0).AsString();
    op.Commit();
}

bool TZelDBDocument::GetIdAndName(const QString &typeId, qint64 key, QString &designation, QString &name) const
{
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select %s, %s from %s where ((%s = :%s) and (%s = :%s))",
                    {d.DOC_ID, d.DOC_NAME, d.Name, d.DOC_UK, d.DOC_UK, d.DT_ID, d.DT_ID}));
    q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    q.ParamByName(p(d.DT_ID)).SetAsString(typeId);
    q.Open();
    if (!q.Eof()) {
        designation = q.Fields(0).AsString();
        name = q.Fields(1).AsString();
    }
    op.Commit();
    return true;
}

bool TZelDBDocument::MarkDeleted(qint64 key) const
{
    const auto &d = DOC;
    return execByKey(Connection(), ZelSql("update %s set %s = 1 where (%s = :%s)", {d.Name, d.IS_DELETED, d.DOC_UK, d.DOC_UK}),
                     d.DOC_UK, key);
}

bool TZelDBDocument::Restore(qint64 key) const
{
    const auto &d = DOC;
    return execByKey(Connection(), ZelSql("update %s set %s = 0 where (%s = :%s)", {d.Name, d.IS_DELETED, d.DOC_UK, d.DOC_UK}),
                     d.DOC_UK, key);
}

// ---------------------------------------------------------------------------------------------
// Revision files

qint64 TZelDBDocument::GetLastFile(qint64 key) const
{
    const auto &f = DOC_FILES;
    return readKey(Connection(),
                   ZelSql("select first 1 %s from %s where (%s = :%s) order by %s desc",
                          {f.FILE_UK, f.Name, f.DOC_UK, f.DOC_UK, f.FILE_UK}),
                   f.DOC_UK, key);
}

qint64 TZelDBDocument::GetActivatedFile(qint64 key) const
{
    const auto &f = DOC_FILES;
    return readKey(Connection(),
                   ZelSql("select first 1 %s from %s where ((%s = :%s) and (%s is not null)) order by %s desc",
                          {f.FILE_UK, f.Name, f.DOC_UK, f.DOC_UK, f.ACTIVE_DT_BEG, f.FILE_UK}),
                   f.DOC_UK, key);
}

qint64 TZelDBDocument::GetActiveFile(qint64 key) const
{
    const auto &f = DOC_FILES;
    return readKey(Connection(),
                   ZelSql("select first 1 %s from %s where ((%s = :%s) and (%s is not null) and (%s is null)) "
                          "order by %s desc",
                          {f.FILE_UK, f.Name, f.DOC_UK, f.DOC_UK, f.ACTIVE_DT_BEG, f.ACTIVE_DT_END, f.FILE_UK}),
                   f.DOC_UK, key);
}

qint64 TZelDBDocument::GetCurrentFile(qint64 key) const
{
    const qint64 activated = GetActivatedFile(key);
    return activated != 0 ? activated : GetLastFile(key);
}

bool TZelDBDocument::GetFileVersion(qint64 fileKey, int &version, int &revision) const
{
    const auto &f = DOC_FILES;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select %s, %s from %s where (%s = :%s)", {f.VERSION, f.REVISION, f.Name, f.FILE_UK, f.FILE_UK}));
    q.ParamByName(p(f.FILE_UK)).SetAsLargeInt(fileKey);
    q.Open();
    if (!q.Eof()) {
        version = q.Fields(0).AsInteger();
        revision = q.Fields(1).AsInteger();
    }
    op.Commit();
    return true;
}

void TZelDBDocument::GetStatus(qint64 key, QString &status) const
{
    status.clear();
    const auto &s = DOC_STAT_ID;
    TZelDbOperation op(Connection(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select %s from %s(:%s)", {s.STAT_ID, s.Name, s.DOC_UK}));
    op.Query().ParamByName(p(s.DOC_UK)).SetAsLargeInt(key);
    op.Query().Open();
    if (!op.Query().Eof())
        status = op.Query().Fields(0).AsString();
    op.Commit();
}

QString TZelDBDocument::StatusSql(const QString &docKey)
{
    // The highest kind among the files: 2 active now, 1 activated and ended, 0 never activated.
    const auto &f = DOC_FILES;
    return ZelSql("cast(decode((select max(iif(sf.%s is null, 0, iif(sf.%s is null, 2, 1))) from %s sf "
                  "where sf.%s = ",
                  {f.ACTIVE_DT_BEG, f.ACTIVE_DT_END, f.Name, f.DOC_UK})
           + docKey + QStringLiteral("), 2, 'Действует', 1, 'Архив', 'В разработке') as varchar(32))");
}

bool TZelDBDocument::CloseActiveRevision(qint64 fileKey) const
{
    const auto &f = DOC_FILES;
    return execByKey(Connection(),
                     ZelSql("update %s set %s = current_timestamp, %s = null where (%s = :%s)",
                            {f.Name, f.ACTIVE_DT_END, f.REPLACED, f.FILE_UK, f.FILE_UK}),
                     f.FILE_UK, fileKey);
}

namespace {

int runDocDelete(TZelQuery &q, qint64 fileKey)
{
    const auto &d = DOC_DELETE;
    q.Close();
    q.SetSQL(ZelSql("select %s from %s(:%s)", {d.RET, d.Name, d.FILE_UK}));
    q.ParamByName(p(d.FILE_UK)).SetAsLargeInt(fileKey);
    q.Open();
    const int ret = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return ret;
}

} // namespace

bool TZelDBDocument::DeleteFile(qint64 fileKey) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    const int ret = runDocDelete(op.Query(), fileKey);
    op.Commit();
    return ret == 1;
}

bool TZelDBDocument::DeleteDocument(qint64 key) const
{
    const auto &f = DOC_FILES;
    const auto &d = DOC;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // Only a document in the recycle bin is destroyed. The row stays locked to the end, so a
    // restore by another copy either came first (refused here) or fails at once.
    q.SetSQL(ZelSql("select %s from %s where (%s = :%s) with lock", {d.IS_DELETED, d.Name, d.DOC_UK, d.DOC_UK}));
    q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    q.Open();
    if (q.Eof())
        return false;
    if (q.Fields(0).AsInteger() != 1)
        throw TZelNotInBinError(NotInBinText());
    q.Close();
    q.SetSQL(ZelSql("select %s from %s where %s = :%s", {f.FILE_UK, f.Name, f.DOC_UK, f.DOC_UK}));
    q.ParamByName(p(f.DOC_UK)).SetAsLargeInt(key);
    q.Open();
    QList<qint64> files;
    for (; !q.Eof(); q.Next())
        files.append(q.Fields(0).AsLargeInt());
    q.Close();
    // Last to first, all in this transaction: a refused file keeps every other one too.
    for (qsizetype i = files.size() - 1; i >= 0; --i)
        if (runDocDelete(q, files[i]) != 1)
            return false;
    q.SetSQL(ZelSql("delete from %s where %s = :%s and %s = 1", {d.Name, d.DOC_UK, d.DOC_UK, d.IS_DELETED}));
    q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    q.ExecSQL();
    const bool deleted = q.RowsAffected() > 0;
    op.Commit();
    return deleted;
}

QString TZelDBDocument::WorkingFile(const QString &fileUuid) const
{
    if (!uuidForm().match(fileUuid).hasMatch())
        throw TZelException(QStringLiteral("Неверный идентификатор файла редакции!"));
    return LocalDataDir() + QLatin1String(DOC.Name) + QLatin1Char('/') + fileUuid + QStringLiteral(".zip");
}

void TZelDBDocument::RemoveStaleWorkingFiles() const
{
    const QDir folder(LocalDataDir() + QLatin1String(DOC.Name));
    for (const QFileInfo &entry : folder.entryInfoList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden)) {
        if (!uuidForm().match(entry.completeBaseName()).hasMatch())
            continue;
        // A file whose lock is held belongs to an operation that is running now.
        if (auto lock = lockWorkingFile(entry.absoluteFilePath(), 0))
            QFile::remove(entry.absoluteFilePath());
    }
    // The writer's temporaries of a copy killed while it wrote a working file; one whose
    // working file is locked is being written now.
    for (const QFileInfo &entry : folder.entryInfoList({QStringLiteral(".*.zip.*.tmp")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch temporary = writerTemporaryForm().match(entry.fileName());
        if (!temporary.hasMatch())
            continue;
        if (auto lock = lockWorkingFile(folder.filePath(temporary.captured(1)), 0))
            QFile::remove(entry.absoluteFilePath());
    }
    // A lock left without its file (the copy died before writing it or after removing it)
    // goes when taken over.
    for (const QFileInfo &entry : folder.entryInfoList({QStringLiteral("*.zip.lock")}, QDir::Files | QDir::Hidden)) {
        const QString zip = entry.absoluteFilePath().chopped(5);
        if (uuidForm().match(QFileInfo(zip).completeBaseName()).hasMatch() && !QFile::exists(zip))
            lockWorkingFile(zip, 0);
    }
}

bool TZelDBDocument::LoadDocument(const QString &typeId, TZelDocCore &doc, qint64 fileKey) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    if (fileKey != 0) {
        const auto &l = DOC_LOAD;
        q.SetSQL(ZelSql("select * from %s(:%s)", {l.Name, l.FILE_UK}));
        q.ParamByName(p(l.FILE_UK)).SetAsLargeInt(fileKey);
        q.Open();
        if (!q.Eof() && !q.FieldByName(p(l.DOC_FILE)).IsNull()) {
            TWorkingFile work(WorkingFile(q.FieldByName(p(l.FILE_UUID)).AsString()));
            const QByteArray bytes = q.FieldByName(p(l.DOC_FILE)).AsBytes();
            q.Close();
            // A working copy that cannot be written whole is a refusal with its cause: the
            // document must never start on the blank instead, or a save would store that
            // over the revision.
            ZelWriteFileSafely(work.Path(), bytes);
            doc.LoadFromFile(work.Path());
            return true;
        }
        q.Close();
    }
    // No file: the type's default blank, the one marked default first, then the lowest order.
    const auto &tb = DOC_TYPES_BLANKS;
    const auto &b = BLANK;
    q.SetSQL(ZelSql("select first 1 b.%s from %s d inner join %s b on (b.%s = d.%s and b.%s is not null) "
                    "where d.%s = :%s order by d.%s desc, d.%s asc",
                    {b.BNK_FILE, tb.Name, b.Name, b.BNK_ID, tb.BNK_ID, b.BNK_FILE, tb.DT_ID, tb.DT_ID, tb.IS_DEFAULT,
                     tb.ORDER_}));
    q.ParamByName(p(tb.DT_ID)).SetAsString(typeId);
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull())
        return false;
    QByteArray bytes = q.Fields(0).AsBytes();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TZelBlank blank;
    blank.LoadFromStream(stream);
    doc.AssignBlank(&blank);
    return true;
}

namespace {

// Steps shared by a save into a revision and a new version: the container into the working
// file, its hash onto the revision row, and the save procedure, which must confirm it.
bool storeRevisionFile(TZelQuery &q, const QString &workPath, TZelDocCore &doc, qint64 fileKey, qint64 key)
{
    makeWorkingFolder(workPath);
    doc.SaveToFile(workPath, 200);
    const QString hash = FileMD5(workPath);
    const auto &f = DOC_FILES;
    q.Close();
    q.SetSQL(ZelSql("update %s set %s = :%s where (%s = :%s)", {f.Name, f.HASH, f.HASH, f.FILE_UK, f.FILE_UK}));
    q.ParamByName(p(f.HASH)).SetAsString(hash);
    q.ParamByName(p(f.FILE_UK)).SetAsLargeInt(fileKey);
    q.ExecSQL();
    if (q.RowsAffected() != 1)
        return false;
    const auto &s = DOC_SAVE;
    q.SetSQL(ZelSql("select %s from %s(:%s,:%s,:%s)", {s.RET, s.Name, s.DOC_UK_IN, s.FILE_UK_IN, s.DOC_FILE_IN}));
    q.ParamByName(p(s.DOC_UK_IN)).SetAsLargeInt(key);
    q.ParamByName(p(s.FILE_UK_IN)).SetAsLargeInt(fileKey);
    q.ParamByName(p(s.DOC_FILE_IN)).LoadFromFile(workPath);
    q.Open();
    const int ret = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return ret == 1;
}

} // namespace

bool TZelDBDocument::SaveRevision(qint64 &fileKey, TZelDocCore &doc, const QString &description, qint64 key) const
{
    const auto &d = DOC;
    const auto &f = DOC_FILES;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    qint64 target = fileKey;
    QString uuid;
    if (fileKey != 0) {
        q.SetSQL(ZelSql("select %s from %s where (%s = :%s)", {f.FILE_UUID, f.Name, f.FILE_UK, f.FILE_UK}));
        q.ParamByName(p(f.FILE_UK)).SetAsLargeInt(fileKey);
        q.Open();
        if (q.Eof())
            return false;
        uuid = q.Fields(0).AsString();
    } else {
        // The number is taken in one statement: a copy that saves at the same moment holds the
        // row until it commits, and this update then fails at once instead of reusing its number.
        q.SetSQL(ZelSql("update %s set %s = %s + 1 where (%s = :%s) returning %s, %s",
                        {d.Name, d.LAST_REVISION, d.LAST_REVISION, d.DOC_UK, d.DOC_UK, d.LAST_VERSION, d.LAST_REVISION}));
        q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
        q.Open();
        if (q.Eof() || q.RowsAffected() == 0 || q.Fields(0).IsNull())
            return false;
        const int version = q.Fields(0).AsInteger();
        const int revision = q.Fields(1).AsInteger();
        q.Close();
        q.SetSQL(ZelSql("insert into %s (%s,%s,%s,%s,%s,%s) values (null,:%s,:%s,:%s,null,:%s) returning %s, %s",
                        {f.Name, f.FILE_UK, f.DOC_UK, f.VERSION, f.REVISION, f.FILE_UUID, f.REV_DESC, f.DOC_UK, f.VERSION,
                         f.REVISION, f.REV_DESC, f.FILE_UK, f.FILE_UUID}));
        q.ParamByName(p(f.DOC_UK)).SetAsLargeInt(key);
        q.ParamByName(p(f.VERSION)).SetAsInteger(version);
        q.ParamByName(p(f.REVISION)).SetAsInteger(revision);
        q.ParamByName(p(f.REV_DESC)).SetAsString(description);
        q.Open();
        target = q.Fields(0).AsLargeInt();
        uuid = q.Fields(1).AsString();
    }
    q.Close();
    TWorkingFile work(WorkingFile(uuid));
    if (!storeRevisionFile(q, work.Path(), doc, target, key))
        return false; // the operation rolls the counter, the row and the hash back
    op.Commit();
    fileKey = target;
    return true;
}

bool TZelDBDocument::SaveNewVersion(TZelDocCore &doc, qint64 key, qint64 &newFileKey) const
{
    newFileKey = 0;
    const auto &d = DOC;
    const auto &f = DOC_FILES;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("update %s set %s = %s + 1, %s = 0 where (%s = :%s) returning %s",
                    {d.Name, d.LAST_VERSION, d.LAST_VERSION, d.LAST_REVISION, d.DOC_UK, d.DOC_UK, d.LAST_VERSION}));
    q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(key);
    q.Open();
    if (q.Eof() || q.RowsAffected() == 0 || q.Fields(0).IsNull())
        return false;
    const int version = q.Fields(0).AsInteger();
    q.Close();
    q.SetSQL(ZelSql("insert into %s (%s,%s,%s,%s,%s,%s,%s) values (null,:%s,:%s,:%s,null,:%s,current_timestamp) "
                    "returning %s, %s",
                    {f.Name, f.FILE_UK, f.DOC_UK, f.VERSION, f.REVISION, f.FILE_UUID, f.REV_DESC, f.ACTIVE_DT_BEG,
                     f.DOC_UK, f.VERSION, f.REVISION, f.REV_DESC, f.FILE_UK, f.FILE_UUID}));
    q.ParamByName(p(f.DOC_UK)).SetAsLargeInt(key);
    q.ParamByName(p(f.VERSION)).SetAsInteger(version);
    q.ParamByName(p(f.REVISION)).SetAsInteger(0);
    q.ParamByName(p(f.REV_DESC)).SetAsString(QStringLiteral("Введен в действие"));
    q.Open();
    const qint64 target = q.Fields(0).AsLargeInt();
    const QString uuid = q.Fields(1).AsString();
    q.Close();
    TWorkingFile work(WorkingFile(uuid));
    if (!storeRevisionFile(q, work.Path(), doc, target, key))
        return false;
    op.Commit();
    newFileKey = target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Open marks and edit locks

bool TZelDBDocument::AddOpenMark(const QString &typeId, qint64 key) const
{
    const auto &o = DOC_OPEN;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelSql("INSERT INTO %s (%s, %s) VALUES (:%s, :%s)", {o.Name, o.DOC_UK, o.DT_ID, o.DOC_UK, o.DT_ID}));
    op.Query().ParamByName(p(o.DOC_UK)).SetAsLargeInt(key);
    op.Query().ParamByName(p(o.DT_ID)).SetAsString(typeId);
    op.Query().ExecSQL();
    op.Commit();
    return true;
}

bool TZelDBDocument::DeleteOpenMark(qint64 key) const
{
    const auto &o = DOC_OPEN;
    return execByKey(Connection(),
                     ZelSql("delete from %s where (%s = current_connection) and (%s = :%s)",
                            {o.Name, o.MON_ATTACH, o.DOC_UK, o.DOC_UK}),
                     o.DOC_UK, key);
}

bool TZelDBDocument::IsOpen(qint64 key) const
{
    const auto &o = DOC_OPEN;
    const QString sql = ZelSql("select 1 from %s where (%s = :%s)", {o.Name, o.DOC_UK, o.DOC_UK});
    if (!existsByKey(Connection(), sql, o.DOC_UK, key))
        return false;
    // The marks of copies that are gone go first, so that they do not keep refusing a delete.
    CleanGoneAttachments();
    return existsByKey(Connection(), sql, o.DOC_UK, key);
}

bool TZelDBDocument::IsOpenHere(qint64 key) const
{
    const auto &o = DOC_OPEN;
    return existsByKey(Connection(),
                       ZelSql("select 1 from %s where ((%s = :%s) and (%s = current_connection))",
                              {o.Name, o.DOC_UK, o.DOC_UK, o.MON_ATTACH}),
                       o.DOC_UK, key);
}

bool TZelDBDocument::Lock(qint64 key) const
{
    const auto &e = DOC_EDIT;
    return InsertLockRow(ZelSql("INSERT INTO %s (%s) VALUES (:%s)", {e.Name, e.DOC_UK, e.DOC_UK}), e.DOC_UK, key,
                         QStringLiteral("Документ редактируется! Его сейчас блокирует другой пользователь."));
}

void TZelDBDocument::CleanGoneAttachments() const
{
    // The engine notices that another process died with its attachment only when an
    // attachment is made; until then the dead one still counts as live. A short attachment
    // of our own lets a running copy see it gone.
    Connection()->NoticeGoneProcesses();
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelSql("execute procedure %s", {ZEL_CLEAN_GONE_ATTACHMENTS.Name}));
    op.Query().ExecSQL();
    op.Commit();
}

QString TZelDBDocument::NotInBinText() { return QStringLiteral("Документ не находится в корзине!"); }

bool TZelDBDocument::Unlock(qint64 key) const
{
    const auto &e = DOC_EDIT;
    return execByKey(Connection(), ZelSql("delete from %s where (%s = :%s)", {e.Name, e.DOC_UK, e.DOC_UK}), e.DOC_UK, key);
}

bool TZelDBDocument::IsLocked(const QString &typeId, qint64 key) const
{
    const auto &e = DOC_EDIT;
    auto locked = [&] {
        TZelDbOperation op(Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(
            ZelSql("select 1 from %s where %s = :%s and %s = :%s", {e.Name, e.DOC_UK, e.DOC_UK, e.DT_ID, e.DT_ID}));
        op.Query().ParamByName(p(e.DOC_UK)).SetAsLargeInt(key);
        op.Query().ParamByName(p(e.DT_ID)).SetAsString(typeId);
        op.Query().Open();
        const bool found = !op.Query().Eof();
        op.Commit();
        return found;
    };
    if (!locked())
        return false;
    // Before the lock is reported, the rows of copies that are gone go (without waiting), so a
    // crashed holder does not keep the document locked for the copies still running.
    CleanGoneAttachments();
    return locked();
}

// ---------------------------------------------------------------------------------------------
// Attributes and links

bool TZelDBDocument::SetDocumentAttr(const QString &typeId, const QString &attrId, QString &value, qint64 key) const
{
    const auto &a = DOC_ATTRS;
    SetAttrRow({a.Name, a.DOC_UK, a.DT_ID, a.ATTR_ID, a.ATTR_VALUE}, key, typeId, attrId, value, value);
    return true;
}

bool TZelDBDocument::AddLink(const QString &linkId, qint64 linkedKey, qint64 key) const
{
    const auto &l = DOC_LINKS;
    return AddLinkRows({l.Name, l.DOC_UK, l.DT_ID, l.DOC_UK_SUB, l.DT_ID_SUB}, linkId, key, linkedKey);
}

bool TZelDBDocument::RemoveLink(const QString &linkId, qint64 linkedKey, qint64 key) const
{
    const auto &l = DOC_LINKS;
    return RemoveLinkRows({l.Name, l.DOC_UK, l.DT_ID, l.DOC_UK_SUB, l.DT_ID_SUB}, linkId, key, linkedKey);
}

// ---------------------------------------------------------------------------------------------
// Revision menu

bool TZelDBDocument::BuildRevisionMenu(QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onClick,
                                       qint64 key) const
{
    menu->clear();
    QString typeId;
    GetTypeId(key, typeId);
    auto opening = [&](QMenu *parent, qint64 fileKey, const QString &caption) {
        auto *item = new TZelRevisionMenuItem(menu);
        item->setText(caption);
        item->FileKey = fileKey;
        item->Kind = TZelItemKind::Document;
        item->TypeId = typeId;
        item->Key = key;
        if (onClick)
            QObject::connect(item, &QAction::triggered, item, [item, onClick] { onClick(item); });
        parent->addAction(item);
        return item;
    };
    auto numbers = [this](qint64 fileKey) {
        int version = 0;
        int revision = 0;
        GetFileVersion(fileKey, version, revision);
        return QStringLiteral("%1.%2").arg(version).arg(revision);
    };
    const qint64 activated = GetActivatedFile(key);
    if (activated != 0)
        opening(menu, activated, QStringLiteral("Действующий - ") + numbers(activated));
    const qint64 last = GetLastFile(key);
    if (last != 0)
        opening(menu, last, QStringLiteral("Последняя редакция - ") + numbers(last));
    if (menu->actions().isEmpty()) {
        opening(menu, 0, QStringLiteral("Открыть"));
        return true;
    }
    menu->addSeparator();
    const auto &f = DOC_FILES;
    TZelDbOperation op(Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select * from %s where %s = :%s order by %s", {f.Name, f.DOC_UK, f.DOC_UK, f.FILE_UK}));
    q.ParamByName(p(f.DOC_UK)).SetAsLargeInt(key);
    q.Open();
    QMenu *versionMenu = nullptr;
    int currentVersion = 0;
    for (; !q.Eof(); q.Next()) {
        const int version = q.FieldByName(p(f.VERSION)).AsInteger();
        const int revision = q.FieldByName(p(f.REVISION)).AsInteger();
        if (!versionMenu || version != currentVersion) {
            versionMenu = menu->addMenu(QStringLiteral("Версия %1").arg(version));
            versionMenu->menuAction()->setData(version);
            currentVersion = version;
        }
        opening(versionMenu, q.FieldByName(p(f.FILE_UK)).AsLargeInt(),
                QStringLiteral("Редакция %1.%2 (%3)").arg(version).arg(revision).arg(q.FieldByName(p(f.REV_DESC)).AsString()));
    }
    op.Commit();
    return !menu->actions().isEmpty();
}
