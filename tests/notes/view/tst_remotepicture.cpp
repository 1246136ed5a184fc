/*
 * Checks how a RemotePicture load ends, using a PictureServer for the network cases. Constructing
 * the picture is enough to begin; the tests then wait for its finished signal and read the state
 * and image. Refused addresses must fail without network traffic, and destroying a picture must
 * drop its connection.
 */
#include "PictureServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace PictureTest;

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
    // Together with the row above, this shows that redirects are followed but their target is
    // checked as well.
    QTest::newRow("redirect to a picture") << "/to-picture" << true;
}

void TestRemotePicture::outcomes()
{
    QFETCH(QString, path);
    QFETCH(bool, loads);
    PictureServer server;
    QNetworkAccessManager network;
    RemotePicture picture(network, server.url(path), nullptr, 1'500);
    // Attached after construction, so the signal must not be emitted from the constructor or it
    // would be missed.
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
    // The scheme is acceptable here, but with no host there is nothing to ask, so it fails like
    // the others.
    QTest::newRow("no host") << QUrl("https://");
}

void TestRemotePicture::otherSchemesNeverReachTheNetwork()
{
    QFETCH(QUrl, url);
    QNetworkAccessManager network;
    RemotePicture picture(network, url);
    QSignalSpy finished(&picture, &RemotePicture::finished);
    QSignalSpy started(&network, &QNetworkAccessManager::finished);
    // Even an immediate refusal has to be reported later, from the event loop, for this wait to
    // see it.
    QVERIFY(finished.wait(1'000));
    QCOMPARE(picture.state(), RemotePicture::State::failed);
    QCOMPARE(started.count(), 0);
}

void TestRemotePicture::destroyingCancels()
{
    PictureServer server;
    QNetworkAccessManager network;
    auto picture = std::make_unique<RemotePicture>(network, server.url(QStringLiteral("/slow")));
    // Wait until the server has the request; destroying the picture earlier might leave no
    // connection to count as dropped.
    QTRY_COMPARE(server.requests, 1);
    picture.reset();
    // The network manager is still alive, so the disconnect comes from destroying the picture and
    // not from the manager's teardown.
    QTRY_COMPARE(server.disconnects, 1);
}

QTEST_MAIN(TestRemotePicture)
#include "tst_remotepicture.moc"
