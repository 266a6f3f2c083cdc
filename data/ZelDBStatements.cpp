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

namespace {

bool isInputTrimmed(char32_t c)
{
    return c <= 32 || c == 127 || c == 0xA0 || c == 0x200E || c == 0x200F || c == 0xFEFF;
}

} // namespace

QString TZelDBStatements::TrimInput(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && isInputTrimmed(points[first]))
        ++first;
    while (last > first && isInputTrimmed(points[last - 1]))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + first, last - first);
}

QString TZelDBStatements::LeftCodePoints(const QString &text, int count)
{
    qsizetype units = 0;
    for (int n = 0; n < count && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate() ? 2 : 1;
    return text.left(units);
}
