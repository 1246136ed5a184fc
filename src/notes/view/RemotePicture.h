#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One picture of the formatted view, fetched from a web address written in
// the note. Only http and https load, redirects included (and never from
// https down to http); the download is capped, the decoded picture is capped,
// a stalled transfer gives up, and destroying the loader (its row went out
// of view) cancels the request.
class RemotePicture : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10'000'000;
    static constexpr int kTimeoutMs = 15'000;
    // 8,000 by 8,000 pixels at four bytes each stay under this.
    static constexpr int kMaxDecodedMegabytes = 256;
    static constexpr int kMaxRedirects = 5;

    enum class State { loading, loaded, failed };

    RemotePicture(QNetworkAccessManager& network, const QUrl& url, QObject* parent = nullptr,
                  int timeoutMs = kTimeoutMs);
    ~RemotePicture() override;

    static bool isLoadable(const QUrl& url);

    State state() const { return m_state; }
    const QImage& image() const { return m_image; }

Q_SIGNALS:
    // Once, when the picture arrived or loading gave up.
    void finished();

private:
    void fail();
    void receive();
    void complete();

    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QImage m_image;
    State m_state = State::loading;
};
