#pragma once
// A local HTTP server: a path of bodies is answered at once; any other GET gets its headers at
// once and then a piece of the body at every tick, its length unannounced, until the pieces
// given are sent (none given: never).
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

class TZelTrickleHttpServer
{
public:
    TZelTrickleHttpServer(int tickMs, int bytesPerTick, int pieces = -1)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [=, this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray path = request.split(' ').value(1);
                    if (bodies.contains(path)) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodies[path].size())
                                      + "\r\nConnection: close\r\n\r\n" + bodies[path]);
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n\r\n");
                    auto *tick = new QTimer(socket);
                    QObject::connect(tick, &QTimer::timeout, socket, [=, this, left = pieces]() mutable {
                        if (left-- == 0) {
                            tick->stop();
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(QByteArray(bytesPerTick, 'x'));
                        sent += bytesPerTick;
                        if (OnTick)
                            OnTick();
                    });
                    tick->start(tickMs);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    QTcpServer server;
    QHash<QByteArray, QByteArray> bodies;
    qint64 sent = 0;
    std::function<void()> OnTick; // called after every piece sent
};
