/*
 * Splits semicolon-separated text into codes and names kept in memory, and looks names up there.
 * The constructor goes through LoadFromFile, which fills FItems with the lines parseCode accepts;
 * GetCharName scans that list. UnicodeData shares one instance, so reloading it changes the names
 * for all its callers.
 */
#include "foundation/ZelUnicode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
bool parseCode(QByteArrayView text, char32_t &code)
{
    // Eight hexadecimal digits fill 32 bits exactly, so value cannot overflow below.
    if (text.isEmpty() || text.size() > 8)
        return false;
    quint32 value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return false;
        value = value * 16 + quint32(digit);
    }
    code = value;
    return true;
}
}

TZelUnicodeData::TZelUnicodeData()
{
    LoadFromFile(DefaultFileName());
}

QString TZelUnicodeData::DefaultFileName()
{
    // The folder is known only once an application object exists; the empty name makes
    // LoadFromFile leave the list empty.
    if (!QCoreApplication::instance())
        return QString();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Unicode/UnicodeData.txt"));
}

void TZelUnicodeData::LoadFromFile(const QString &fileName)
{
    // Cleared before opening, so a failed load drops the old names too.
    FItems.clear();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        // The last line may lack its newline.
        if (end < 0)
            end = data.size();
        const QByteArrayView line(data.constData() + start, end - start);
        start = end + 1;
        const qsizetype first = line.indexOf(';');
        if (first < 0)
            continue;
        const qsizetype second = line.indexOf(';', first + 1);
        char32_t code = 0;
        if (second < 0 || !parseCode(line.first(first), code))
            continue;
        // For "0041;LATIN CAPITAL LETTER A;Lu" first is 4 and second 27: 22 bytes from 5.
        FItems.append({code, QString::fromUtf8(line.sliced(first + 1, second - first - 1))});
    }
}

QString TZelUnicodeData::GetCharName(char32_t code) const
{
    // Backwards, so the later of two equal codes wins.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i) {
        if (FItems[i].Code == code)
            return FItems[i].Name;
    }
    return QString();
}

TZelUnicodeData *UnicodeData()
{
    // The reference taken here is the program's own; the registry frees it at program end.
    static TZelUnicodeData *instance = ZelSingletonAcquire<TZelUnicodeData>();
    return instance;
}
