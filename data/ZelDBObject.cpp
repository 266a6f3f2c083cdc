#include "data/ZelDBObject.h"

#include "foundation/ZelClasses.h"

#include <QList>

namespace {

bool isKeyTrimmed(char32_t c)
{
    return c <= 32 || c == 127 || c == 0xA0 || c == 0x200E || c == 0x200F || c == 0xFEFF;
}

} // namespace

QString TZelDBObject::DesignationKey(const QString &designation, const QString &name)
{
    const QString &text = designation.isEmpty() ? name : designation;
    if (text.isEmpty())
        return QString();
    const QList<uint> points = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && isKeyTrimmed(points[first]))
        ++first;
    while (last > first && isKeyTrimmed(points[last - 1]))
        --last;
    const QList<uint> kept = points.mid(first, last - first);
    return StringMD5(UpperLikeDatabase(QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size())));
}
