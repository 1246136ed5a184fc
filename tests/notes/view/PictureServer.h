/*
 * Plays a web server inside the test process, with PNG bodies made in memory, so fetching a
 * picture needs no outside network. Bytes gather per socket until the request head is whole; then
 * the request is counted and its path picks the reply. Sockets are driven by Qt signals, so
 * replies come only while the event loop turns.
 */
#pragma once

#include "notes/view/RemotePicture.h"
#include "support/PngHeader.h"

#include <QBuffer>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A loopback web server for the picture tests.
namespace PictureTest {

inline QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A valid small PNG whose header claims 60,000 by 60,000 pixels.
inline QByteArray pictureBomb()
{
    return PngHeader::withSize(pngBytes(1, 1), 60'000, 60'000);
}

// Answers by path: a picture, a 404, an oversized body (declared or not), a
// silence, and redirects.
class PictureServer : public QObject
{
public:
    PictureServer()
    {
        // With no port given, the system picks a free one, which is why url() reads it back from
        // the server.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Taken from the server object, so the socket lives until the QObject base is
                // destroyed, after both members below.
                socket->setParent(this);
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Counted once a head is complete, so a followed redirect to /ok.png adds two.
    int requests = 0;
    int disconnects = 0;

private:
    void answer(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        // A head can arrive over several readyRead signals; the blank line marks its end.
        if (!m_pending[socket].contains("\r\n\r\n"))
            return;
        ++requests;
        // "GET /ok.png HTTP/1.1" gives "/ok.png"; a head without spaces gives an empty path and so
        // the 404.
        const QByteArray path = m_pending.take(socket).split(' ').value(1);
        const auto reply = [socket](const QByteArray& head, const QByteArray& body) {
            socket->write("HTTP/1.1 " + head + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (path == "/ok.png")
            reply("200 OK\r\nContent-Type: image/png", pngBytes(3, 2));
        else if (path == "/huge.png") {
            // 5,000 by 3,000 pixels in a small file: 60 MB once decoded whole.
            static const QByteArray huge = pngBytes(5'000, 3'000);
            reply("200 OK\r\nContent-Type: image/png", huge);
        } else if (path == "/bomb.png")
            reply("200 OK\r\nContent-Type: image/png", pictureBomb());
        else if (path == "/declared-large") {
            // Sends no body and keeps the connection open, so the client has just the declared
            // length to judge by.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\nConnection: close\r\n\r\n");
        } else if (path == "/streamed-large") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // With no length declared, the excess shows only by counting the bytes received.
            socket->write(QByteArray(RemotePicture::kMaxBytes + 100, 'x'));
            socket->disconnectFromHost();
        } else if (path == "/slow") {
            // Never answers.
        } else if (path == "/to-file")
            reply("302 Found\r\nLocation: file:///etc/hostname", {});
        else if (path == "/to-picture")
            reply("302 Found\r\nLocation: " + url(QStringLiteral("/ok.png")).toEncoded(), {});
        else
            reply("404 Not Found", "no");
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace PictureTest
