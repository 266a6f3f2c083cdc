#include "foundation/ZelNumUtils.h"

#include "foundation/ZelTextUtils.h"

#include <QLocale>

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
}

bool NormalizeNumber(QString &text)
{
    text = Trim(text);
    if (text.isEmpty() || text == u"-")
        text = QStringLiteral("0");
    QString copy = text;
    int replaced = 0;
    for (QChar &c : copy) {
        if (c != u'-' && !isDigit(c)) {
            c = u'.';
            ++replaced;
        }
    }
    if (replaced >= 2)
        return false;
    text = copy;
    return true;
}

bool IsNumber(const QString &text)
{
    QString copy = Trim(text.toUpper());
    return NormalizeNumber(copy);
}

bool IsInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

double StrToFloatDef(const QString &text, double defaultValue)
{
    QString copy = text;
    if (!NormalizeNumber(copy))
        return defaultValue;
    bool ok = false;
    const double value = QLocale::c().toDouble(copy, &ok);
    return ok ? value : defaultValue;
}
