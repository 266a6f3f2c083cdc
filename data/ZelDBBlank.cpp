/*
 * Turns a blank's XML into a record of its bytes, id, caption, version and hash, and moves blanks
 * in and out of the database. ReadBlankFile hands a file's bytes to FromXml, and the record then
 * goes to StoreBlank or straight to OpenInsert or OpenUpdate, which share bindBlank. The lookups
 * go through blankColumn, which runs a transaction of its own, while OpenInsert and OpenUpdate
 * work in that of the caller's query and leave the commit to the caller.
 */
#include "data/ZelDBBlank.h"

#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "foundation/ZelDirUtils.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelConnect.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <string>

using namespace ZelDB;

namespace {

// A blank file larger than this is not a blank.
constexpr qint64 kMaxBlankFile = 64 * 1024 * 1024;

QString p(const char *name) { return QString::fromLatin1(name); }

// The values the program derived from the blank, bound beside its file.
void bindBlank(TZelQuery &q, const TZelBlankFile &blank)
{
    // Each parameter bears its column's name, so a statement passed here has to contain all five.
    const auto &b = BLANK;
    q.ParamByName(p(b.BNK_ID)).SetAsString(blank.Id);
    q.ParamByName(p(b.BNK_NAME)).SetAsString(blank.Caption);
    q.ParamByName(p(b.BNK_FILE)).SetAsBlob(blank.Bytes);
    q.ParamByName(p(b.BNK_VERSION)).SetAsInteger(blank.Version);
    q.ParamByName(p(b.BNK_HSH)).SetAsString(blank.Hash);
}

// One column of the blank of that id, read in a reading transaction; null when no row.
QVariant blankColumn(TZelConnection *connection, const char *column, const QString &blankId)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // The database upper-cases both sides, so the id "ab1" finds a row stored as "AB1".
    q.SetSQL(ZelSql("select %s from %s where (upper(%s) = upper(:%s))", {column, BLANK.Name, BLANK.BNK_ID, BLANK.BNK_ID}));
    q.ParamByName(QLatin1String(BLANK.BNK_ID)).SetAsString(blankId);
    q.Open();
    QVariant value;
    // A row whose column is null gives the same null result as no row, and the callers treat both
    // alike.
    if (!q.Eof())
        value = q.Fields(0).Value();
    op.Commit();
    return value;
}

} // namespace

void TZelDBBlank::GetBlankHash(const QString &blankId, QString &hash) const
{
    // Set before the lookup, so that a missing row or a null hash never leaves the caller's old
    // text in place.
    hash = StringMD5(QString());
    const QVariant value = blankColumn(Connection(), BLANK.BNK_HSH, blankId);
    if (!value.isNull())
        hash = value.toString();
}

int TZelDBBlank::GetBlankVersion(const QString &blankId) const
{
    const QVariant value = blankColumn(Connection(), BLANK.BNK_VERSION, blankId);
    return value.isNull() ? 0 : value.toInt();
}

bool TZelDBBlank::LoadBlankFile(const QString &blankId, TZelCustomBlank &blank) const
{
    const QVariant value = blankColumn(Connection(), BLANK.BNK_FILE, blankId);
    if (value.isNull())
        return false;
    QByteArray bytes = value.toByteArray();
    // QBuffer works on this array itself and takes no copy, so the bytes have to outlive the
    // stream.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    blank.LoadFromStream(stream);
    return true;
}

TZelBlankFile TZelDBBlank::ReadBlankFile(const QString &fileName)
{
    QByteArray bytes;
    if (!ZelReadRegularFile(fileName, kMaxBlankFile, bytes))
        throw TZelException(QString(rsblankfilebad).replace(QStringLiteral("%s"), fileName));
    return FromXml(std::move(bytes));
}

TZelBlankFile TZelDBBlank::FromXml(QByteArray bytes)
{
    TZelBlank reader;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    reader.LoadFromStream(stream);
    TZelBlankFile blank;
    blank.Id = reader.ID();
    if (blank.Id.trimmed().isEmpty())
        throw TZelException(rsblanknoid);
    blank.Caption = reader.Caption();
    blank.Version = reader.Version();
    // What is stored is what the program writes, so the stored hash is the one a document
    // compares with its blank's.
    blank.Bytes = reader.SaveToXml();
    // Hash() digests the byte-order mark and this very text; taken here without writing it again.
    QByteArray marked("\xEF\xBB\xBF");
    // The mark goes into a separate array: a text of 1,000 bytes is digested as 1,003 and stored
    // as 1,000.
    marked += blank.Bytes;
    QBuffer digest(&marked);
    digest.open(QIODevice::ReadOnly);
    blank.Hash = StreamMD5(digest, QStringLiteral("utf8"));
    return blank;
}

void TZelDBBlank::StoreBlank(const TZelBlankFile &blank) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    OpenInsert(op.Query(), blank);
    op.Query().Close();
    op.Commit();
}

void TZelDBBlank::OpenInsert(TZelQuery &q, const TZelBlankFile &blank)
{
    const auto &b = BLANK;
    q.Close();
    // Six columns take five parameters and a literal null for DT_UPDATE. The names below fill the
    // %s marks strictly in order, so a column added here needs its place in each list.
    q.SetSQL(ZelSql("insert into %s (%s, %s, %s, %s, %s, %s) values (:%s, :%s, :%s, :%s, null, :%s) "
                    "returning %s, %s, %s, %s, %s",
                    {b.Name, b.BNK_ID, b.BNK_NAME, b.BNK_FILE, b.BNK_VERSION, b.DT_UPDATE, b.BNK_HSH, b.BNK_ID,
                     b.BNK_NAME, b.BNK_FILE, b.BNK_VERSION, b.BNK_HSH, b.BNK_ID, b.BNK_NAME, b.BNK_VERSION,
                     b.DT_UPDATE, b.BNK_HSH}));
    bindBlank(q, blank);
    q.Open();
}

void TZelDBBlank::OpenUpdate(TZelQuery &q, const QString &storedId, const TZelBlankFile &blank)
{
    const auto &b = BLANK;
    // The id is both a new value and the condition, so the old one needs its own parameter:
    // renaming A1 to B2 binds BNK_ID to B2 and BNK_ID_OLD to A1. The match is exact in case,
    // unlike the lookups above.
    const std::string oldId = std::string(b.BNK_ID) + "_OLD";
    q.Close();
    q.SetSQL(ZelSql("update %s set %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s where (%s = :%s) "
                    "returning %s, %s, %s, %s, %s",
                    {b.Name, b.BNK_ID, b.BNK_ID, b.BNK_NAME, b.BNK_NAME, b.BNK_FILE, b.BNK_FILE, b.BNK_VERSION,
                     b.BNK_VERSION, b.BNK_HSH, b.BNK_HSH, b.BNK_ID, oldId.c_str(), b.BNK_ID, b.BNK_NAME,
                     b.BNK_VERSION, b.DT_UPDATE, b.BNK_HSH}));
    bindBlank(q, blank);
    q.ParamByName(QString::fromStdString(oldId)).SetAsString(storedId);
    q.Open();
}
