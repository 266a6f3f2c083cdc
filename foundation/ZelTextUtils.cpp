#include "foundation/ZelTextUtils.h"

namespace {
bool isTrimmed(QChar c)
{
    return c.unicode() <= u' ';
}
}

QString Trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}
