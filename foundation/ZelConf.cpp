#include "foundation/ZelConf.h"

#include "foundation/ZelCodePage.h"
#include "foundation/ZelException.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelTrees.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

namespace {
// Reads the strings of the file's records without ever reading, or allocating, beyond its end.
class TRecordReader
{
public:
    explicit TRecordReader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }

    QString readString()
    {
        const qsizetype left = m_data.size() - m_pos;
        if (left < 4) {
            m_pos = m_data.size();
            return QString();
        }
        const qint32 count = qFromLittleEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        if (count <= 0)
            return QString();
        const qsizetype length = std::min<qsizetype>(count, m_data.size() - m_pos);
        const QByteArray bytes = m_data.mid(m_pos, length);
        m_pos += length;
        return ZelDecodeGuessed(bytes);
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

void appendString(QByteArray &buffer, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    char count[4];
    qToLittleEndian<qint32>(static_cast<qint32>(bytes.size()), count);
    buffer.append(count, 4);
    buffer.append(bytes);
}
}

TZelConfigFile::TZelConfigFile(QObject *owner) : QObject(owner) {}

void TZelConfigFile::LoadFromFile(const QString &fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    FRecords.clear();
    TRecordReader reader(data);
    while (!reader.atEnd()) {
        TZelConfigRecord record;
        record.Section = reader.readString();
        record.Key = reader.readString();
        record.Value = reader.readString();
        FRecords.append(record);
    }
}

void TZelConfigFile::SaveToFile(const QString &fileName) const
{
    if (fileName.isEmpty())
        return;
    QByteArray buffer;
    for (const TZelConfigRecord &r : FRecords) {
        appendString(buffer, r.Section);
        appendString(buffer, r.Key);
        appendString(buffer, r.Value);
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer) != buffer.size() || !file.commit())
        throw TZelException(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

qsizetype TZelConfigFile::indexOf(const QString &section, const QString &key) const
{
    const QString s = section.toUpper();
    const QString k = key.toUpper();
    for (qsizetype i = 0; i < FRecords.size(); ++i) {
        if (FRecords[i].Section == s && FRecords[i].Key == k)
            return i;
    }
    return -1;
}

QString TZelConfigFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype i = indexOf(section, key);
    return i >= 0 && !FRecords[i].Value.isEmpty() ? FRecords[i].Value : defaultValue;
}

bool TZelConfigFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadString(section, key, defaultValue ? QStringLiteral("1") : QStringLiteral("0")) == u"1";
}

int TZelConfigFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    return TryStrToInt(ReadString(section, key, QString::number(defaultValue)), value) ? value : defaultValue;
}

double TZelConfigFile::ReadFloat(const QString &section, const QString &key, double defaultValue) const
{
    double value = defaultValue;
    return TryStrToFloatDot(ReadString(section, key, FloatToStrDot(defaultValue)), value) ? value : defaultValue;
}

void TZelConfigFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (section.isEmpty() || key.isEmpty())
        return;
    const qsizetype i = indexOf(section, key);
    if (i >= 0) {
        if (FRecords[i].Value != value)
            FRecords[i].Value = value;
        return;
    }
    FRecords.append({section.toUpper(), key.toUpper(), value});
}

void TZelConfigFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TZelConfigFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TZelConfigFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToStrDot(value));
}

void TZelConfigFile::ReadForm(QWidget *window) const
{
    if (!window)
        return;
    const QString name = window->objectName();
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    int left = ReadInteger(name, QStringLiteral("Left"), 0);
    int top = ReadInteger(name, QStringLiteral("Top"), 0);
    if (left < 0 || left > screen.width())
        left = 0;
    if (top < 0 || top > screen.height())
        top = 0;
    const int height = ReadInteger(name, QStringLiteral("Height"), window->height());
    const int width = ReadInteger(name, QStringLiteral("Width"), window->width());
    // The client area's geometry, the one WriteForm saves: positions that include the frame
    // would shift the window by its frame at every start.
    window->setGeometry(left, top, width, height);
    if (ReadBool(name, QStringLiteral("WindowState"), false))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TZelConfigFile::WriteForm(QWidget *window)
{
    if (!window)
        return;
    const QString name = window->objectName();
    const bool maximized = window->isMaximized();
    // The normal bounds of the client area are the ones worth keeping (a maximised window
    // reports the screen's); ReadForm restores exactly these.
    const QRect normal = window->normalGeometry();
    const QRect bounds = maximized && normal.isValid() ? normal : window->geometry();
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    WriteBool(name, QStringLiteral("WindowState"), maximized);
    WriteInteger(name, QStringLiteral("Left"), bounds.x());
    WriteInteger(name, QStringLiteral("Top"), bounds.y());
    WriteInteger(name, QStringLiteral("Height"), bounds.height());
    WriteInteger(name, QStringLiteral("Width"), bounds.width());
}

static QString ColumnWidthKey(const TZelCustomTreeList *tree, int index)
{
    return QStringLiteral("%1.Column%2.Width").arg(tree->objectName()).arg(index);
}

void TZelConfigFile::ReadColumnWidths(QWidget *window, TZelCustomTreeList *tree) const
{
    if (!window || !tree)
        return;
    TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TZelHeaderColumnItem *column = columns.GetItem(i);
        column->SetWidth(ReadInteger(window->objectName(), ColumnWidthKey(tree, i), column->Width()));
    }
}

void TZelConfigFile::WriteColumnWidths(QWidget *window, TZelCustomTreeList *tree)
{
    if (!window || !tree)
        return;
    const TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i)
        WriteInteger(window->objectName(), ColumnWidthKey(tree, i), columns.GetItem(i)->Width());
}
