/*
 * Downloads pictures, decodes them on a worker thread and shares them by address. The reply's
 * signals lead through receive() and complete() to decode(), whose result comes back to decoded()
 * as a queued call, so the object's members are touched on its own thread while the worker uses
 * copies. The downloaded bytes are kept after decoding so another width needs no second request.
 * RemotePictures counts the users of each address and drops the pictures longest out of use.
 */
#include "notes/view/RemotePicture.h"

#include "platform/ScaledPicture.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// One picture at a time: a picture other than PNG or JPEG needs its full
// size for a moment while it is decoded, and two at once would add up.
QThreadPool& decoder()
{
    // Held by a pointer that is not deleted, so no static destructor waits for a running decode at
    // exit. The idle thread ends after five seconds.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5'000);
        return p;
    }();
    return *pool;
}

RemotePicture::DecodeObserver& decodeObserver()
{
    static RemotePicture::DecodeObserver observer;
    return observer;
}

} // namespace

void RemotePicture::setDecodeObserver(DecodeObserver observer)
{
    decodeObserver() = std::move(observer);
}

RemotePicture::RemotePicture(QNetworkAccessManager& network, const QUrl& url, QObject* parent, int timeoutMs,
                             int shownWidth)
    : QObject(parent)
    , m_shownWidth(shownWidth)
{
    if (!isLoadable(url)) {
        // Reported after the caller connected, like any other failure.
        m_state = State::failed;
        QTimer::singleShot(0, this, &RemotePicture::finished);
        return;
    }
    QNetworkRequest request(url);
    // With this policy a redirect is held until redirectAllowed() is emitted, which the handler
    // below does after checking the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Counts time without any bytes moving, not the whole download, so a slow but steady transfer
    // goes on.
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    m_reply = network.get(request);

    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        const QUrl from = m_reply->url();
        const bool downgrade = from.scheme().toLower() == u"https" && target.scheme().toLower() == u"http";
        // fail() clears m_reply, so the handler must return before the emit below would use it.
        if (!isLoadable(target) || downgrade) {
            fail();
            return;
        }
        Q_EMIT m_reply->redirectAllowed();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // The length is checked early to save a download, but a server may leave it out; receive()
        // counts the real bytes as well.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes)
            fail();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &RemotePicture::receive);
    connect(m_reply, &QNetworkReply::finished, this, &RemotePicture::complete);
}

RemotePicture::~RemotePicture()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished() at once and would call back into
        // this object.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool RemotePicture::isLoadable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void RemotePicture::fail()
{
    // Only the first failure while loading counts, which keeps finished() to one emission.
    if (m_state != State::loading)
        return;
    m_state = State::failed;
    m_bytes.clear();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    Q_EMIT finished();
}

void RemotePicture::receive()
{
    if (!m_reply || m_state != State::loading)
        return;
    // Reads at most one byte past the cap, enough to tell "full" from "too big": with 9,999,000
    // bytes held it asks for 1,001.
    m_bytes += m_reply->read(kMaxBytes + 1 - m_bytes.size());
    if (m_bytes.size() > kMaxBytes)
        fail();
}

void RemotePicture::complete()
{
    if (!m_reply || m_state != State::loading)
        return;
    // Takes what is still buffered; this can pass the cap and fail, hence the second look at the
    // state.
    receive();
    if (m_state != State::loading)
        return;
    const bool ok = m_reply->error() == QNetworkReply::NoError
        && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    m_reply->deleteLater();
    // Let go before fail() below, which then has no reply left to abort.
    m_reply = nullptr;
    if (!ok) {
        fail();
        return;
    }
    // Decoded once the width it is shown at is known.
    if (m_shownWidth < 0) {
        m_waiting = true;
        return;
    }
    decode();
}

void RemotePicture::setShownWidth(int pixels)
{
    // While the download or a decode is running the width is just noted; complete() or decoded()
    // acts on it later.
    if (pixels <= 0 || pixels == m_shownWidth)
        return;
    m_shownWidth = pixels;
    if (m_waiting) {
        m_waiting = false;
        decode();
        return;
    }
    if (m_state == State::loaded && !m_decoding && needsDecoding())
        decode();
}

// Kept 400 wide from a picture of 2,000: shown at 600 it is decoded again (400 < 600), at 300 it
// stays (400 is not over 450), at 250 it is decoded again (400 > 375).
bool RemotePicture::needsDecoding() const
{
    // Sharper while the picture has more pixels to give; smaller when it is
    // kept much wider than it is shown.
    return m_shownWidth > 0
           && (m_image.width() < std::min(m_shownWidth, m_natural.width()) || m_image.width() > m_shownWidth * 3 / 2);
}

void RemotePicture::decode()
{
    m_decoding = true;
    const int width = m_shownWidth;
    QPointer<RemotePicture> self(this);
    decoder().start([self, bytes = m_bytes, width] {
        ScaledPicture::Decoded decoded = ScaledPicture::decode(bytes, width, kMaxDecodedMegabytes);
        QImage image = std::move(decoded.image);
        if (!image.isNull() && decodeObserver())
            decodeObserver()(image.size());
        const QSize size = decoded.natural;
        // Posted to the application object, which outlives a picture deleted meanwhile; `self` is
        // tested there, on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image = std::move(image), size, width] {
                if (self)
                    self->decoded(image, size, width);
            },
            Qt::QueuedConnection);
    });
}

void RemotePicture::decoded(const QImage& image, QSize natural, int width)
{
    m_decoding = false;
    if (m_state == State::failed)
        return;
    if (image.isNull()) {
        // A picture that decoded once stays as it was.
        if (m_state == State::loading)
            fail();
        return;
    }
    m_natural = natural;
    m_image = image;
    // Read before the state changes: it picks finished() for the first decode and imageChanged()
    // for later ones.
    const bool first = m_state == State::loading;
    m_state = State::loaded;
    if (first)
        Q_EMIT finished();
    else
        Q_EMIT imageChanged();
    // Shown at another width while this one was decoding.
    if (m_shownWidth != width && needsDecoding())
        decode();
}

RemotePictures::RemotePictures(std::function<QNetworkAccessManager&()> network, QObject* parent)
    : QObject(parent)
    , m_network(std::move(network))
{
}

RemotePicture* RemotePictures::take(const QUrl& url)
{
    // A picture that failed is handed out again as it is, without a new request, until its entry
    // is dropped.
    Entry& entry = m_entries[url];
    if (!entry.picture)
        entry.picture = new RemotePicture(m_network(), url, this, RemotePicture::kTimeoutMs, -1);
    ++entry.users;
    entry.lastUse = ++m_clock;
    return entry.picture;
}

void RemotePictures::release(const QUrl& url)
{
    const auto it = m_entries.find(url);
    if (it == m_entries.end() || --it->users > 0)
        return;
    // Release also counts as a use, so the order below is that of leaving view.
    it->lastUse = ++m_clock;
    // Keep the few pictures left most lately; the rest go, with their files.
    QList<std::pair<quint64, QUrl>> unused;
    for (auto e = m_entries.cbegin(); e != m_entries.cend(); ++e) {
        if (e->users <= 0)
            unused.append({e->lastUse, e.key()});
    }
    if (unused.size() <= kKeptUnused)
        return;
    // Sorts by lastUse, oldest first. With nine unused and eight kept, the loop deletes one; the
    // caller must not use its pointer after release().
    std::sort(unused.begin(), unused.end());
    for (qsizetype i = 0; i < unused.size() - kKeptUnused; ++i) {
        delete m_entries.value(unused[i].second).picture;
        m_entries.remove(unused[i].second);
    }
}
