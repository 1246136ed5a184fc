#include "notes/view/RemotePicture.h"

#include <QBuffer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A valid small PNG whose header claims 60,000 by 60,000 pixels.
QByteArray pictureBomb()
{
    QByteArray bytes = pngBytes(1, 1);
    const auto put32 = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 60'000);
    put32(20, 60'000);
    put32(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// Answers by path: a picture, a 404, an oversized body (declared or not), a
// silence, and redirects.
class PictureServer : public QObject
{
public:
    PictureServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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

    int requests = 0;
    int disconnects = 0;

private:
    void answer(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        if (!m_pending[socket].contains("\r\n\r\n"))
            return;
        ++requests;
        const QByteArray path = m_pending.take(socket).split(' ').value(1);
        const auto reply = [socket](const QByteArray& head, const QByteArray& body) {
            socket->write("HTTP/1.1 " + head + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (path == "/ok.png")
            reply("200 OK\r\nContent-Type: image/png", pngBytes(3, 2));
        else if (path == "/bomb.png")
            reply("200 OK\r\nContent-Type: image/png", pictureBomb());
        else if (path == "/declared-large") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\nConnection: close\r\n\r\n");
        } else if (path == "/streamed-large") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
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

} // namespace

class TestRemotePicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data();
    void outcomes();
    void otherSchemesNeverReachTheNetwork_data();
    void otherSchemesNeverReachTheNetwork();
    void destroyingCancels();
};

void TestRemotePicture::outcomes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    QTest::newRow("picture") << "/ok.png" << true;
    QTest::newRow("not found") << "/missing.png" << false;
    QTest::newRow("declared over the cap") << "/declared-large" << false;
    QTest::newRow("streamed over the cap") << "/streamed-large" << false;
    QTest::newRow("picture too big to decode") << "/bomb.png" << false;
    QTest::newRow("silence times out") << "/slow" << false;
    QTest::newRow("redirect to a file is refused") << "/to-file" << false;
    QTest::newRow("redirect to a picture") << "/to-picture" << true;
}

void TestRemotePicture::outcomes()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    PictureServer server;
    QNetworkAccessManager network;
    RemotePicture picture(network, server.url(path), nullptr, 1'500);
    QSignalSpy finished(&picture, &RemotePicture::finished);
    QVERIFY(finished.wait(10'000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(picture.state(), loads ? RemotePicture::State::loaded : RemotePicture::State::failed);
    if (loads)
        QCOMPARE(picture.image().size(), QSize(3, 2));
    else
        QVERIFY(picture.image().isNull());
}

void TestRemotePicture::otherSchemesNeverReachTheNetwork_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("file") << QUrl("file:///etc/hostname");
    QTest::newRow("data") << QUrl("data:image/png;base64,AAAA");
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x.png");
    QTest::newRow("no host") << QUrl("https://");
}

void TestRemotePicture::otherSchemesNeverReachTheNetwork()
{
    QFETCH(QUrl, url);
    QNetworkAccessManager network;
    RemotePicture picture(network, url);
    QSignalSpy finished(&picture, &RemotePicture::finished);
    QSignalSpy started(&network, &QNetworkAccessManager::finished);
    QVERIFY(finished.wait(1'000));
    QCOMPARE(picture.state(), RemotePicture::State::failed);
    QCOMPARE(started.count(), 0);
}

void TestRemotePicture::destroyingCancels()
{
    PictureServer server;
    QNetworkAccessManager network;
    auto picture = std::make_unique<RemotePicture>(network, server.url(QStringLiteral("/slow")));
    QTRY_COMPARE(server.requests, 1);
    picture.reset();
    QTRY_COMPARE(server.disconnects, 1);
}

QTEST_MAIN(TestRemotePicture)
#include "tst_remotepicture.moc"
