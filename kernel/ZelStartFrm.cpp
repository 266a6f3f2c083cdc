#include "kernel/ZelStartFrm.h"

#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppInfo.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScreen>

namespace {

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

QString SingleInstanceChannelName(const QString &id)
{
#ifdef Q_OS_WIN
    return id;
#else
    // A socket file in the program folder: one server per installation, seen by every user of
    // the machine. Unix socket paths are short, so a deep folder falls back to a plain name.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(id + QStringLiteral(".instance"));
    return path.toLocal8Bit().size() < 100 ? path : id;
#endif
}

bool CheckSingleInstance(const QString &id)
{
    FreeChannel();
    const QString name = SingleInstanceChannelName(id);
    g_client = new QLocalSocket(qApp);
    g_client->setServerName(name);
    if (!ServerRunning(*g_client)) {
        // Nobody answers: whatever is left under the name belongs to a copy that was killed.
        QLocalServer::removeServer(name);
        g_server = new QLocalServer(qApp);
        g_server->setSocketOptions(QLocalServer::WorldAccessOption);
        g_server->listen(name);
        // Connections are accepted and dropped: the first copy does not act on "Show".
        QObject::connect(g_server.data(), &QLocalServer::newConnection, g_server.data(), [] {
            while (QLocalSocket *peer = g_server->nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] { peer->readAll(); });
            }
        });
        return true;
    }
    // A typed string message: type 1, then the text.
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << qint32(1) << QStringLiteral("Show");
    g_client->write(message);
    g_client->waitForBytesWritten(kConnectTimeoutMs);
    return false;
}

void ReleaseSingleInstance()
{
    FreeChannel();
}

TZelStartForm::TZelStartForm(QWidget *owner) : QWidget(owner, Qt::FramelessWindowHint)
{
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
    lines << QString(rsbuild) + QStringLiteral(": ") + TZelAppInfo().GetFileVersion();
    m_info->setText(lines.join(QStringLiteral("\r\n")));
    m_info->adjustSize();
}

void TZelStartForm::FitToPicture()
{
    if (!m_pictureImage.isNull())
        resize(m_pictureImage.size());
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
    m_status->setGeometry(15, height() - 10 - h, qMax(0, width() - 30), h);
}
