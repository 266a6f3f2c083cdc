/*
 * Serves canned HTTP answers on the loopback address from the event loop of the thread that made
 * it. Incoming bytes gather until the headers are complete; the path is then recorded, looked up
 * in bodies and answered, and the connection closes. A test fills bodies beforehand, each key with
 * its leading slash.
 */
#pragma once
// A local HTTP server for the update tests: answers every GET with the body of the path asked
// for, or 404, and keeps the paths asked for.
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class TZelTinyHttpServer
{
public:
    TZelTinyHttpServer()
    {
        // With no port given the system picks a free one, which url() reads back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // TCP may deliver the headers in pieces; the blank line marks their end.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // "GET /a.zip HTTP/1.1" gives "/a.zip"; without a space value(1) is empty.
                    const QByteArray path = request.split(' ').value(1);
                    request.clear();
                    requests << path;
                    const bool found = bodies.contains(path);
                    const QByteArray body = found ? bodies.value(path) : QByteArray("<html>missing</html>");
                    socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                                  + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes once the written answer has gone out.
                    socket->disconnectFromHost();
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
    QList<QByteArray> requests;

private:
    QByteArray request;
};
