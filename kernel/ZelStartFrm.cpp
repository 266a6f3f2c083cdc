/*
 * Keeps one running copy per channel name through a local socket, and shows the start window. A
 * start first connects as a client: a copy that answers gets "Show" and the check returns false;
 * otherwise this process listens under the name until ReleaseSingleInstance or exit. The window is
 * three labels placed by hand: site and e-mail rebuild the info text, a picture resizes and
 * centres the window, and a resize places picture and status again.
 */
#include "kernel/ZelStartFrm.h"

#include "foundation/ZelResStrings.h"
#include "foundation/ZelException.h"
#include "kernel/ZelAppInfo.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QStandardPaths>
#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScreen>

namespace {

// Children of the application object, which may free them first; the pointers then turn null and
// FreeChannel deletes nothing twice.
QPointer<QLocalSocket> g_client;
QPointer<QLocalServer> g_server;

// How long a copy waits for a running one to answer; a local socket answers at once.
constexpr int kConnectTimeoutMs = 500;

void FreeChannel()
{
    delete g_client.data();
    delete g_server.data();
}

bool ServerRunning(QLocalSocket &client)
{
    client.connectToServer(QIODevice::WriteOnly);
    return client.waitForConnected(kConnectTimeoutMs);
}

} // namespace

QString SingleInstanceChannelName(const QString &id, const QString &programDir)
{
    const QString folder = QDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
                               .absolutePath();
    // Resolves symbolic links, so two routes to one folder give one name. The result is empty for
    // a folder that does not exist; then the absolute path is hashed.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray installation =
        QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    const QString name = id + u'-' + QString::fromLatin1(installation);
#ifdef Q_OS_WIN
    return name;
#else
    // The runtime folder is the user's own (mode 0700), so the socket is too.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(name + QStringLiteral(".instance"));
#endif
}

namespace {

void SendShow(QLocalSocket &client)
{
    // A typed string message: type 1, then the text.
    QByteArray message;
    // QDataStream writes 4 bytes for the 1, 4 for the text's length in bytes and 8 of UTF-16 text:
    // 16 in all.
    QDataStream out(&message, QIODevice::WriteOnly);
    out << qint32(1) << QStringLiteral("Show");
    client.write(message);
    // Pushes the bytes out without an event loop, before the socket can be freed.
    client.waitForBytesWritten(kConnectTimeoutMs);
}

} // namespace

bool CheckSingleInstance(const QString &id, const QString &programDir)
{
    // A server left from an earlier call would answer this process's own client and look like
    // another copy.
    FreeChannel();
    const QString name = SingleInstanceChannelName(id, programDir);
    g_client = new QLocalSocket(qApp);
    g_client->setServerName(name);
    if (ServerRunning(*g_client)) {
        SendShow(*g_client);
        return false;
    }
    // Nobody answers: whatever is left under the name belongs to a copy that was killed.
    QLocalServer::removeServer(name);
    g_server = new QLocalServer(qApp);
    // Has an effect only when set before listen.
    g_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!g_server->listen(name)) {
        const QString reason = g_server->errorString();
        delete g_server.data();
        // A copy that started in between owns it now.
        if (ServerRunning(*g_client)) {
            SendShow(*g_client);
            return false;
        }
        delete g_client.data();
        throw TZelException(QStringLiteral("Не удалось открыть канал единственной копии \"%1\": %2").arg(name, reason));
    }
    // Connections are accepted and dropped: the first copy does not act on "Show".
    QObject::connect(g_server.data(), &QLocalServer::newConnection, g_server.data(), [] {
        // One signal may stand for several waiting connections, hence the loop. Reading the data
        // away keeps it from piling up, and deleteLater spares a socket that is still emitting its
        // signal.
        while (QLocalSocket *peer = g_server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] { peer->readAll(); });
        }
    });
    return true;
}

void ReleaseSingleInstance()
{
    FreeChannel();
}

TZelStartForm::TZelStartForm(QWidget *owner) : QWidget(owner, Qt::FramelessWindowHint)
{
    // Created first, so the later labels lie above it.
    m_picture = new QLabel(this);
    m_picture->setGeometry(0, 0, width(), height());
    m_picture->setScaledContents(false);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_info = new QLabel(this);
    m_info->setAttribute(Qt::WA_TranslucentBackground);
    m_info->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_info->move(15, 15);
    UpdateInfo();

    m_status = new QLabel(this);
    m_status->setAttribute(Qt::WA_TranslucentBackground);
    m_status->setStyleSheet(QStringLiteral("color: rgb(21,65,139); background: transparent;"));
    PlaceControls();

    Centre();
}

void TZelStartForm::Centre()
{
    // With 1920x1040 available at the origin and a 640x480 window, (959,519) - (319,239) puts the
    // corner at (640,280). Without a screen the window stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TZelStartForm::SetEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    UpdateInfo();
}

void TZelStartForm::SetSite(const QString &site)
{
    if (site == m_site)
        return;
    m_site = site;
    UpdateInfo();
}

void TZelStartForm::SetPicture(const QPixmap &picture)
{
    m_pictureImage = picture;
    m_picture->setPixmap(picture);
    FitToPicture();
}

void TZelStartForm::SetStatus(const QString &text)
{
    m_status->setText(text + QStringLiteral("..."));
    // Listeners get the text without the dots. The call below also runs other waiting events, so
    // slots and timers may run before SetStatus returns.
    emit StatusShown(text);
    QCoreApplication::processEvents();
}

QString TZelStartForm::StatusText() const { return m_status->text(); }

QString TZelStartForm::InfoText() const { return m_info->text(); }

void TZelStartForm::UpdateInfo()
{
    QStringList lines;
    if (!m_site.isEmpty())
        lines << QString(rssite) + QStringLiteral(": ") + m_site;
    if (!m_email.isEmpty())
        lines << QString(rsemail) + QStringLiteral(": ") + m_email;
    lines << QString(rsbuild) + QStringLiteral(": ") + TZelAppInfo::New()->GetFileVersion();
    m_info->setText(lines.join(QStringLiteral("\r\n")));
    m_info->adjustSize();
}

void TZelStartForm::FitToPicture()
{
    // A null picture keeps the present size. A resize to the same size sends no event, so
    // PlaceControls is called below in either case.
    if (!m_pictureImage.isNull()) {
        resize(m_pictureImage.size());
        Centre(); // at the size it now has
    }
    PlaceControls();
}

void TZelStartForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
}

void TZelStartForm::PlaceControls()
{
    m_picture->setGeometry(0, 0, width(), height());
    // Bottom-aligned with spacings 15 left and right, 10 above and below.
    const int h = m_status->sizeHint().height();
    // In a window 300 high a label of height 20 starts at 270. Below a width of 30 the label gets
    // width 0, not a negative one.
    m_status->setGeometry(15, height() - 10 - h, qMax(0, width() - 30), h);
}
