#include "data/ZelDBStatements.h"

#include "foundation/ZelException.h"
#include "kernel/ZelOrvaKernel.h"

#include <QDir>
#include <QList>

TZelConnection *TZelDBStatements::Connection() const
{
    if (m_connection)
        return m_connection;
    TZelORVAKernel *kernel = OrvaKernel();
    if (!kernel || !kernel->Connection())
        throw TZelException(QStringLiteral("Нет подключения к базе данных!"));
    return kernel->Connection();
}

QString TZelDBStatements::LocalDataDir() const
{
    if (!m_localDataDir.isEmpty())
        return QDir(m_localDataDir).absolutePath() + QLatin1Char('/');
    TZelORVAKernel *kernel = OrvaKernel();
    if (!kernel)
        throw TZelException(QStringLiteral("Нет каталога локальных данных!"));
    return kernel->GetLocalDataDir();
}

QString TZelDBStatements::UpperLikeDatabase(const QString &text)
{
    QList<uint> points = text.toUcs4();
    for (uint &c : points)
        c = QChar::toUpper(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}
