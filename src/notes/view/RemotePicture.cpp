#include "notes/view/RemotePicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

RemotePicture::RemotePicture(QNetworkAccessManager& network, const QUrl& url, QObject* parent, int timeoutMs)
    : QObject(parent)
{
    if (!isLoadable(url)) {
        // Reported after the caller connected, like any other failure.
        m_state = State::failed;
        QTimer::singleShot(0, this, &RemotePicture::finished);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    m_reply = network.get(request);

    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        const QUrl from = m_reply->url();
        const bool downgrade = from.scheme().toLower() == u"https" && target.scheme().toLower() == u"http";
        if (!isLoadable(target) || downgrade) {
            fail();
            return;
        }
        Q_EMIT m_reply->redirectAllowed();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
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
    m_bytes += m_reply->read(kMaxBytes + 1 - m_bytes.size());
    if (m_bytes.size() > kMaxBytes)
        fail();
}

void RemotePicture::complete()
{
    if (!m_reply || m_state != State::loading)
        return;
    receive();
    if (m_state != State::loading)
        return;
    const bool ok = m_reply->error() == QNetworkReply::NoError
        && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    m_reply->deleteLater();
    m_reply = nullptr;
    if (!ok) {
        fail();
        return;
    }
    QBuffer buffer(&m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file can describe an enormous picture; refuse to allocate it.
    reader.setAllocationLimit(kMaxDecodedMegabytes);
    m_image = reader.read();
    m_bytes.clear();
    if (m_image.isNull()) {
        fail();
        return;
    }
    m_state = State::loaded;
    Q_EMIT finished();
}
