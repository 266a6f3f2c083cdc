#include "data/ZelDBBlank.h"

#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "foundation/ZelClasses.h"
#include "kernel/ZelConnect.h"

#include <QBuffer>

using namespace ZelDB;

namespace {

// One column of the blank of that id, read in a reading transaction; null when no row.
QVariant blankColumn(TZelConnection *connection, const char *column, const QString &blankId)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select %s from %s where (upper(%s) = upper(:%s))", {column, BLANK.Name, BLANK.BNK_ID, BLANK.BNK_ID}));
    q.ParamByName(QLatin1String(BLANK.BNK_ID)).SetAsString(blankId);
    q.Open();
    QVariant value;
    if (!q.Eof())
        value = q.Fields(0).Value();
    op.Commit();
    return value;
}

} // namespace

void TZelDBBlank::GetBlankHash(const QString &blankId, QString &hash) const
{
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
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    blank.LoadFromStream(stream);
    return true;
}
