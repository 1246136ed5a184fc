#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One picture of the formatted view, fetched from a web address written in
// the note. Only http and https load, redirects included (and never from
// https down to http); the download is capped, the decoded picture is capped,
// a stalled transfer gives up, and destroying the loader (its row went out
// of view) cancels the request. The picture is decoded off the main thread,
// one at a time, at the width it is shown (a picture of 8,000 by 8,000 pixels
// shown 360 wide is kept 360 wide), and again only when it is shown wider.
class RemotePicture : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 10'000'000;
    static constexpr int kTimeoutMs = 15'000;
    // A picture's own pixels at four bytes each stay under this (8,000 by
    // 8,000 do): it bounds the work of a PNG, read at its shown size, and
    // the memory of the formats decoded whole (see ScaledPicture).
    static constexpr int kMaxDecodedMegabytes = 256;
    static constexpr int kMaxRedirects = 5;

    enum class State { loading, loaded, failed };

    // `shownWidth` is in device pixels; 0 decodes the picture at its own
    // size, -1 waits for setShownWidth.
    RemotePicture(QNetworkAccessManager& network, const QUrl& url, QObject* parent = nullptr,
                  int timeoutMs = kTimeoutMs, int shownWidth = 0);
    ~RemotePicture() override;

    static bool isLoadable(const QUrl& url);

    State state() const { return m_state; }
    // At most as wide as the widest it was asked to show, and never wider
    // than its own size.
    const QImage& image() const { return m_image; }
    QSize naturalSize() const { return m_natural; }
    // Shown wider than it was decoded, or much narrower: decoded again from
    // the kept file.
    void setShownWidth(int pixels);

    // Told, on the decoding thread, the size of every picture decoded.
    using DecodeObserver = std::function<void(const QSize& decoded)>;
    static void setDecodeObserver(DecodeObserver observer);

Q_SIGNALS:
    // Once, when the picture arrived or loading gave up.
    void finished();
    // The picture was decoded again, at a larger size.
    void imageChanged();

private:
    void fail();
    void receive();
    void complete();
    void decode();
    bool needsDecoding() const;
    void decoded(const QImage& image, QSize natural, int width);

    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QImage m_image;
    QSize m_natural;
    int m_shownWidth = 0;
    bool m_decoding = false;
    bool m_waiting = false;
    State m_state = State::loading;
};

// The pictures of one formatted view by address, shared by every row that
// shows the same one, so a picture is fetched and decoded once however many
// lines show it and however often its rows are rebuilt while scrolling. A
// few pictures no row shows are kept for coming back; older ones go.
class RemotePictures : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKeptUnused = 8;

    RemotePictures(std::function<QNetworkAccessManager&()> network, QObject* parent = nullptr);
    // The picture of an address for a row (which tells it its width once it
    // has one); every take is matched by one release.
    RemotePicture* take(const QUrl& url);
    void release(const QUrl& url);

private:
    struct Entry {
        RemotePicture* picture = nullptr;
        int users = 0;
        quint64 lastUse = 0;
    };
    std::function<QNetworkAccessManager&()> m_network;
    QHash<QUrl, Entry> m_entries;
    quint64 m_clock = 0;
};
