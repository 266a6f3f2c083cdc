#include "foundation/ZelConf.h"

#include "foundation/ZelCodePage.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelTrees.h"

#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QGuiApplication>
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
    ZelWriteFileSafely(fileName, buffer);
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

namespace {

// The available area holding the corner, else the first one; null when there is none.
QRect areaFor(QPoint corner, const QList<QRect> &available)
{
    for (const QRect &a : available)
        if (a.contains(corner))
            return a;
    return available.isEmpty() ? QRect() : available.first();
}

// The frame's extent around the client area, as far as the window system has told it (nothing
// before the first show).
QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The available areas, the primary screen's first: a corner on no screen (one that is gone)
// comes back on it.
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    return areas;
}

// Where the frame's corner goes and how large the client area may be, so that client and
// frame together lie on one screen: the frame's corner and the client area's size.
QRect fittedBounds(QPoint corner, QSize client, QMargins margins)
{
    const QList<QRect> areas = availableAreas();
    const int extraWidth = margins.left() + margins.right();
    const int extraHeight = margins.top() + margins.bottom();
    if (const QRect area = areaFor(corner, areas); !area.isNull())
        client = client.boundedTo({area.width() - extraWidth, area.height() - extraHeight});
    return {ZelFitFrame(corner, client.grownBy({0, 0, extraWidth, extraHeight}), areas), client};
}

// Watches a window for the frame it has while neither maximised nor minimised, so that the frame's
// normal corner can be told from the client area's normal bounds once it is maximised. The widest
// frame seen is kept: a maximised window's frame is thinner, and its move may come before its
// change of state.
class TZelNormalFrame : public QObject
{
public:
    explicit TZelNormalFrame(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("ZelNormalFrame"));
        window->installEventFilter(this);
    }
    QMargins Margins() const { return m_margins; }
    // The next time a frame is seen around the normal window, the whole frame is fitted on
    // the screen once.
    void FitWhenFramed() { m_fitPending = true; }
    static TZelNormalFrame *Of(const QWidget *window)
    {
        return dynamic_cast<TZelNormalFrame *>(
            window->findChild<QObject *>(QStringLiteral("ZelNormalFrame"), Qt::FindDirectChildrenOnly));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
            m_window->isVisible() && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            const QMargins seen = frameMargins(m_window);
            m_margins = {std::max(m_margins.left(), seen.left()), std::max(m_margins.top(), seen.top()),
                         std::max(m_margins.right(), seen.right()), std::max(m_margins.bottom(), seen.bottom())};
            if (m_fitPending && !seen.isNull()) {
                m_fitPending = false;
                // After the event: the window system's own move must be done first.
                QMetaObject::invokeMethod(this, [this] { Refit(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void Refit()
    {
        if (!m_window->isVisible() || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;
        const QRect bounds = fittedBounds(m_window->pos(), m_window->size(), frameMargins(m_window));
        if (bounds.size() != m_window->size())
            m_window->resize(bounds.size());
        if (bounds.topLeft() != m_window->pos())
            m_window->move(bounds.topLeft());
    }

    QWidget *m_window;
    QMargins m_margins;
    bool m_fitPending = false;
};

} // namespace

QPoint ZelFitFrame(QPoint corner, QSize frame, const QList<QRect> &available)
{
    if (available.isEmpty())
        return corner;
    const QRect area = areaFor(corner, available);
    int left = corner.x();
    int top = corner.y();
    if (left < area.left() || left > area.right())
        left = area.left();
    if (top < area.top() || top > area.bottom())
        top = area.top();
    left = std::max(area.left(), std::min(left, area.left() + area.width() - frame.width()));
    top = std::max(area.top(), std::min(top, area.top() + area.height() - frame.height()));
    return {left, top};
}

void TZelConfigFile::ReadForm(QWidget *window) const
{
    if (!window)
        return;
    const QString name = window->objectName();
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const QPoint corner(ReadInteger(name, QStringLiteral("Left"), 0), ReadInteger(name, QStringLiteral("Top"), 0));
    int height = ReadInteger(name, QStringLiteral("Height"), window->height());
    int width = ReadInteger(name, QStringLiteral("Width"), window->width());
    // Left and Top place the frame (move), the size is the client area's (resize): saved the
    // same way by WriteForm, the bounds neither creep by the frame nor hide the title bar.
    const QRect bounds = fittedBounds(corner, {width, height}, frameMargins(window));
    window->resize(bounds.size());
    // A dialog keeps its size only: it opens over the window it belongs to, which may have
    // moved since, and a saved corner would leave it where that window no longer is.
    if (!(window->parentWidget() && window->windowType() == Qt::Dialog))
        window->move(bounds.topLeft());
    TZelNormalFrame *frame = TZelNormalFrame::Of(window);
    if (!frame)
        frame = new TZelNormalFrame(window);
    // The frame of a window not yet shown is not known: once the window manager has put one
    // around it, the whole of it is fitted again.
    frame->FitWhenFramed();
    if (ReadBool(name, QStringLiteral("WindowState"), false))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void TZelConfigFile::WriteForm(QWidget *window)
{
    if (!window)
        return;
    const QString name = window->objectName();
    const bool maximized = window->isMaximized();
    // The normal bounds are the ones worth keeping (a maximised window reports the screen's):
    // the client area's normal size, and the frame's normal corner.
    const QRect normal = window->normalGeometry();
    QPoint corner = window->pos();
    QSize size = window->size();
    if (maximized && normal.isValid()) {
        // No frame seen in the normal state (started maximised): the normal bounds are still the
        // ones ReadForm gave, the frame's corner among them.
        const TZelNormalFrame *frame = TZelNormalFrame::Of(window);
        const QMargins margins = frame ? frame->Margins() : QMargins();
        corner = normal.topLeft() - QPoint(margins.left(), margins.top());
        size = normal.size();
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    WriteBool(name, QStringLiteral("WindowState"), maximized);
    WriteInteger(name, QStringLiteral("Left"), corner.x());
    WriteInteger(name, QStringLiteral("Top"), corner.y());
    WriteInteger(name, QStringLiteral("Height"), size.height());
    WriteInteger(name, QStringLiteral("Width"), size.width());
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
