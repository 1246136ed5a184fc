#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A tiny HTTP server on 127.0.0.1 that answers every request with one fixed
// response, so update checks can be tested without any outside network. It
// can also misbehave: trickle its answer a byte at a time, never end one, or
// fall silent after its headers.
class LoopbackFeed : public QObject
{
public:
    enum class Mode {
        // The status, the headers and the body at once.
        whole,
        // The headers promise a long body that then comes one byte per
        // `trickleMs`, never stopping long enough for a transfer timeout.
        trickle,
        // A chunked body that never ends, sent as fast as it is read.
        endless,
        // The status and the headers, promising a body that never comes;
        // the connection stays open and silent.
        silentAfterHeaders,
    };

    explicit LoopbackFeed(QObject* parent = nullptr)
        : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    ++requests;
                    lastRequest = m_pending.take(socket);
                    answer(socket);
                });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString& path = QStringLiteral("/feed.json")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    quint16 port() const { return m_server.serverPort(); }

    Mode mode = Mode::whole;
    QByteArray status = "200 OK";
    // Further header lines, each ending in CR LF ("Location: …\r\n").
    QByteArray headers;
    QByteArray body;
    int trickleMs = 200;
    int requests = 0;
    QByteArray lastRequest;
    // Bytes of the body sent so far, over all requests.
    qint64 sent = 0;

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + headers;
        switch (mode) {
        case Mode::whole:
            socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                          + body);
            sent += body.size();
            socket->disconnectFromHost();
            return;
        case Mode::trickle: {
            socket->write(head + "Content-Length: 100000\r\n\r\n");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                socket->write(" ");
                ++sent;
            });
            timer->start(trickleMs);
            return;
        }
        case Mode::silentAfterHeaders:
            socket->write(head + "Content-Length: 100\r\n\r\n");
            return;
        case Mode::endless: {
            socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
            // One chunk whenever the last one has gone out, so the server
            // holds little and the reader decides the pace.
            const QByteArray data(64 * 1024, ' ');
            const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
            const auto more = [this, socket, chunk, size = data.size()] {
                if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
                    socket->write(chunk);
                    sent += size;
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
