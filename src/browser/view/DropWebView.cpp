#include "browser/view/DropWebView.h"

#include "browser/AddressRule.h"
#include "browser/LoadFailure.h"
#include "platform/MemoryRelief.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <csignal>
#include <utility>

namespace {

// The engine ignores smaller factors.
constexpr double kMinimumZoom = 0.25;

// One profile for the run, made with the first view and deleted when the app
// quits, after the view (which the model releases on the same signal, earlier).
QWebEngineProfile* sharedProfile(bool persistent)
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    if (persistent) {
        profile = new QWebEngineProfile(QStringLiteral("Tindelle"), qApp);
        const QString folder = QStringLiteral("/tindelle/web");
        profile->setPersistentStoragePath(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + folder);
        profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + folder);
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    } else {
        profile = new QWebEngineProfile(qApp);
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, profile, [] { delete profile; });
    return profile;
}

LoadFailure::Domain domainOf(QWebEngineLoadingInfo::ErrorDomain domain)
{
    switch (domain) {
    case QWebEngineLoadingInfo::InternalErrorDomain: return LoadFailure::Domain::internal;
    case QWebEngineLoadingInfo::ConnectionErrorDomain: return LoadFailure::Domain::connection;
    case QWebEngineLoadingInfo::CertificateErrorDomain: return LoadFailure::Domain::certificate;
    case QWebEngineLoadingInfo::HttpErrorDomain: return LoadFailure::Domain::http;
    case QWebEngineLoadingInfo::DnsErrorDomain: return LoadFailure::Domain::dns;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return LoadFailure::Domain::httpStatus;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain: break;
    }
    return LoadFailure::Domain::other;
}

// Runs in every frame of every page, in a world of its own that the page's
// scripts can't see or reach. It notes the user's own edits: trusted input
// events only, which a page's script can't make. A frame notes them in the
// top frame's copy; a frame of another site can't reach it and posts a
// marker instead (a page posting it itself only keeps itself in memory).
// Nothing leaves this world but the yes or no of tindelleKeepsUserWork().
// Asking the page's beforeunload handlers runs them, as leaving would; they
// are asked once each time the page goes out of sight.
const char kEditWatch[] = R"(
(() => {
  const marker = 'tindelle-user-edited';
  let edited = false;
  const noteEdit = () => {
    if (window.top === window) {
      edited = true;
      return;
    }
    try {
      window.top.tindelleNoteEdit();
    } catch (e) {
      window.top.postMessage(marker, '*');
    }
  };
  window.tindelleNoteEdit = () => { edited = true; };
  for (const type of ['input', 'beforeinput', 'paste', 'drop'])
    addEventListener(type, (event) => { if (event.isTrusted) noteEdit(); }, true);
  if (window.top !== window)
    return;
  addEventListener('message', (event) => {
    if (event.data === marker && event.source && event.source !== window)
      edited = true;
  }, true);
  // Whether the page would ask before it is left: its own beforeunload
  // handlers are asked, as leaving would ask them.
  const asksBeforeLeaving = () => {
    try {
      const ask = document.createEvent('BeforeUnloadEvent');
      ask.initEvent('beforeunload', false, true);
      window.dispatchEvent(ask);
      return ask.defaultPrevented || (typeof ask.returnValue === 'string' && ask.returnValue !== '');
    } catch (e) {
      return false;
    }
  };
  window.tindelleKeepsUserWork = () => edited || asksBeforeLeaving();
})();
)";

const char kKeepQuestion[] =
    "typeof window.tindelleKeepsUserWork === 'function' && window.tindelleKeepsUserWork() === true";

} // namespace

void DropWebView::prepareEngine()
{
    // The engine keeps a resident template process (about 50 MB) from which
    // it would start helpers that run without a sandbox; its network and GPU
    // work run inside the app here, so it mostly serves nothing. Such a
    // helper is started on its own when needed instead. The renderers keep
    // their sandbox and their own template. Whatever the user set stays.
    // On Linux the engine hides the pages' content from assistive technology
    // unless asked: a screen reader would find every page empty. The tree is
    // still built only while assistive technology is in use.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    static const QByteArray kFlag = QByteArrayLiteral("--no-unsandboxed-zygote");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(kFlag))
        return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? kFlag : flags + ' ' + kFlag);
}

std::unique_ptr<WebView> DropWebView::make(bool persistent)
{
    return std::make_unique<DropWebView>(sharedProfile(persistent));
}

DropWebView::DropWebView(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent)
{
    auto* page = new QWebEnginePage(profile, this);
    QWebEngineSettings* settings = page->settings();
    // Failures show the tool's own card, not the engine's page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A dropped HTML file must not read the user's other files or send them away.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Only our drop rule opens dropped addresses; the page keeps its own drops.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    QWebEngineScript editWatch;
    editWatch.setName(QStringLiteral("tindelle-edit-watch"));
    editWatch.setSourceCode(QString::fromLatin1(kEditWatch));
    editWatch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    editWatch.setWorldId(QWebEngineScript::ApplicationWorld);
    editWatch.setRunsOnSubFrames(true);
    page->scripts().insert(editWatch);
    setPage(page);
    setAcceptDrops(true);
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    settleSurface();

    connect(page, &QWebEnginePage::loadingChanged, this, &DropWebView::loadingChanged);
    connect(page, &QWebEnginePage::urlChanged, this, &DropWebView::urlChanged);
    connect(page, &QWebEnginePage::newWindowRequested, this, &DropWebView::newWindowRequested);
    connect(page, &QWebEnginePage::titleChanged, this, &DropWebView::titleChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &DropWebView::processTerminated);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DropWebView::downloadRequested);
    m_watch.setInterval(kPingEveryMs);
    connect(&m_watch, &QTimer::timeout, this, &DropWebView::ping);
    m_rest.setSingleShot(true);
    connect(&m_rest, &QTimer::timeout, this, &DropWebView::rest);
    connect(page, &QWebEnginePage::visibleChanged, this, &DropWebView::visibilityChanged);
}

DropWebView::~DropWebView()
{
    // The page is deleted with the view, after this part of it is gone, and
    // may still report a stopped load.
    m_delegate = nullptr;
    disconnect(page(), nullptr, this, nullptr);
}

void DropWebView::setUserAgent(const QString& userAgent)
{
    page()->profile()->setHttpUserAgent(userAgent);
}

void DropWebView::load(const QUrl& url)
{
    watch(true);
    QWebEngineView::load(url);
}

void DropWebView::goBack()
{
    watch(true);
    back();
}

void DropWebView::reload()
{
    watch(true);
    QWebEngineView::reload();
}

void DropWebView::stop()
{
    watch(false);
    QWebEngineView::stop();
}

bool DropWebView::canGoBack() const
{
    return history()->canGoBack();
}

QUrl DropWebView::url() const
{
    return QWebEngineView::url();
}

double DropWebView::zoom() const
{
    return zoomFactor();
}

void DropWebView::setZoom(double factor)
{
    setZoomFactor(std::max(factor, kMinimumZoom));
}

void DropWebView::setRestDelays(int freezeAfterMs, int discardAfterMs, int reliefAfterMs)
{
    m_freezeAfterMs = freezeAfterMs;
    m_discardAfterMs = std::max(freezeAfterMs, discardAfterMs);
    m_reliefAfterMs = reliefAfterMs;
    if (m_rest.isActive())
        m_rest.start(m_freezeAfterMs);
}

// The keyboard

void DropWebView::setTabStop(bool on)
{
    m_tabStop = on;
    settleSurface();
}

void DropWebView::titleChanged()
{
    // The page is read out by its title, like a window.
    const QString title = page()->title().trimmed();
    setAccessibleName(title.isEmpty() || title == url().toString() ? QString::fromLatin1(kAccessibleName) : title);
    if (QWidget* surface = focusProxy())
        surface->setAccessibleName(accessibleName());
}

void DropWebView::settleSurface()
{
    // The view itself only hands the keyboard to its surface: never a stop
    // of its own, so Tab meets the page once.
    setFocusPolicy(Qt::NoFocus);
    QWidget* surface = focusProxy();
    if (!surface)
        return;
    if (surface->accessibleName() != accessibleName())
        surface->setAccessibleName(accessibleName());
    // Still a click into the page takes the keyboard.
    surface->setFocusPolicy(m_tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    // Keys go to the page's process, which moves the keyboard on (Tab)
    // itself: a stuck page would keep them all.
    surface->removeEventFilter(this);
    surface->installEventFilter(this);
}

bool DropWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == focusProxy() && !m_watch.isActive())
        watch(true);
    return QWebEngineView::eventFilter(watched, event);
}

bool DropWebView::event(QEvent* event)
{
    const bool handled = QWebEngineView::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::Polish:
    case QEvent::Show: settleSurface(); break;
    default: break;
    }
    return handled;
}

// Resting off screen

void DropWebView::visibilityChanged(bool visible)
{
    // Whatever the page answers now is about a time it was off screen.
    ++m_question;
    m_asking = false;
    m_keep = false;
    if (visible) {
        m_rest.stop();
        // A discarded page loads again from its history here.
        if (page()->lifecycleState() != QWebEnginePage::LifecycleState::Active)
            page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        return;
    }
    m_rest.start(m_freezeAfterMs);
}

void DropWebView::rest()
{
    using State = QWebEnginePage::LifecycleState;
    // The engine refuses to rest a page on screen.
    QWebEnginePage* p = page();
    if (p->isVisible())
        return;
    // The engine says how far a page may rest: one playing sound, or still
    // loading, goes no further than it allows, and is asked again later.
    const State allowed = p->recommendedState();
    switch (p->lifecycleState()) {
    case State::Active:
        if (allowed == State::Active) {
            m_rest.start(m_freezeAfterMs);
            return;
        }
        if (m_asking) {
            // No answer in a whole wait: a page too busy to answer may hold
            // anything, so it is kept.
            freeze(true);
            return;
        }
        askWhetherToKeep();
        return;
    case State::Frozen:
        // The user's work in it stays for as long as the app runs.
        if (m_keep)
            return;
        if (allowed != State::Discarded) {
            m_rest.start(m_discardAfterMs - m_freezeAfterMs);
            return;
        }
        p->setLifecycleState(State::Discarded);
        m_rest.start(m_reliefAfterMs);
        return;
    case State::Discarded:
        // Every library, not only the engine's own: the software renderer
        // and its compiler came in with the page, and the rest of the app
        // only takes back the pages it goes on using.
        MemoryRelief::handBackFilePages({QByteArrayLiteral(".so")});
        return;
    }
}

void DropWebView::askWhetherToKeep()
{
    m_asking = true;
    const int question = ++m_question;
    QPointer<DropWebView> self(this);
    page()->runJavaScript(QString::fromLatin1(kKeepQuestion), QWebEngineScript::ApplicationWorld,
                          [self, question](const QVariant& answer) {
                              if (!self || question != self->m_question || !self->m_asking)
                                  return;
                              using State = QWebEnginePage::LifecycleState;
                              self->m_asking = false;
                              QWebEnginePage* p = self->page();
                              if (p->isVisible() || p->lifecycleState() != State::Active)
                                  return;
                              // Meanwhile it started to play sound, say: asked again later.
                              if (p->recommendedState() == State::Active) {
                                  self->m_rest.start(self->m_freezeAfterMs);
                                  return;
                              }
                              self->freeze(answer.toBool());
                          });
    // Asked again (and then kept) when no answer comes by then.
    m_rest.start(m_freezeAfterMs);
}

void DropWebView::freeze(bool keep)
{
    m_asking = false;
    m_keep = keep;
    page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    if (m_keep)
        m_rest.stop();
    else
        m_rest.start(m_discardAfterMs - m_freezeAfterMs);
}

// Signs of life

void DropWebView::watch(bool on)
{
    if (!on) {
        m_watch.stop();
        return;
    }
    sawLife();
    if (!m_watch.isActive())
        m_watch.start();
}

void DropWebView::sawLife()
{
    m_lastLife.start();
}

void DropWebView::ping()
{
    QWebEnginePage* p = page();
    // Nothing to ask before a page is there, and a page at rest runs no
    // scripts: neither is a page that stopped answering.
    const qint64 pid = p->renderProcessPid();
    if (!m_hasDocument || pid <= 0 || !isVisible() || p->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        sawLife();
        return;
    }
    if (m_lastLife.elapsed() > kUnansweredMs) {
        // No sign of life for too long: its process is ended so that what
        // the user asks for next can load; the model hears of it as of any
        // process that ended.
        m_watch.stop();
        m_endedUnresponsive = true;
        if (pid != QCoreApplication::applicationPid())
            ::kill(pid_t(pid), SIGKILL);
        return;
    }
    QPointer<DropWebView> self(this);
    p->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self](const QVariant&) {
        if (!self)
            return;
        self->sawLife();
        // Watching for keys: one answer is enough. A load is watched to its end.
        if (!self->m_loading)
            self->watch(false);
    });
}

void DropWebView::processTerminated()
{
    m_watch.stop();
    const bool unresponsive = std::exchange(m_endedUnresponsive, false);
    // A page laid to rest ends its process on purpose; it loads again when shown.
    if (page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded)
        return;
    m_loading = false;
    // Told once the engine has settled the page it lost, and reported the
    // load that went with it.
    m_processEnding = true;
    QPointer<DropWebView> self(this);
    QTimer::singleShot(0, this, [self, unresponsive] {
        if (!self)
            return;
        self->m_processEnding = false;
        if (self->m_delegate)
            self->m_delegate->webContentProcessDidTerminate(unresponsive);
    });
}

void DropWebView::downloadRequested(QWebEngineDownloadRequest* download)
{
    if (download->page() != page())
        return;
    // Downloads aren't offered: the file is not kept, and the user is told.
    download->cancel();
    if (m_delegate)
        m_delegate->didRefuseDownload(download->url(), download->downloadFileName());
}

// Navigation reports

void DropWebView::loadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        watch(true);
        m_loading = true;
        m_committed = false;
        if (m_delegate)
            m_delegate->didStartProvisionalNavigation();
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        watch(false);
        m_loading = false;
        if (m_delegate)
            m_delegate->didFinishNavigation();
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    watch(false);
    m_loading = false;
    if (!m_delegate)
        return;
    // An error status with a body (a 404 page) is a page like any other.
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        m_delegate->didFinishNavigation();
        return;
    }
    // A load that failed because its process ended is told with the end of
    // the process, which follows.
    const LoadFailure failure = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || m_processEnding
                                    ? LoadFailure::cancel(info.url())
                                    : LoadFailure::from(domainOf(info.errorDomain()), info.errorCode(), info.url());
    if (m_committed)
        m_delegate->didFailNavigation(failure);
    else
        m_delegate->didFailProvisionalNavigation(failure);
}

void DropWebView::urlChanged()
{
    // The address changes when a load commits, and on moves within the page.
    m_committed = true;
    m_hasDocument = true;
    sawLife();
    if (m_delegate)
        m_delegate->didCommitNavigation();
}

void DropWebView::newWindowRequested(QWebEngineNewWindowRequest& request)
{
    // There is one view: a link meant for a new window opens here, when the
    // user asked for it and it is a web address (never a local file a page
    // could not open itself).
    const QUrl url = request.requestedUrl();
    if (request.isUserInitiated() && AddressRule::isWebAddress(url) && m_onDrop)
        m_onDrop(url);
}

// Drops

void DropWebView::dragEnterEvent(QDragEnterEvent* event)
{
    m_ownDrag = AddressRule::urlFromPasteboard(*event->mimeData()).has_value();
    if (!m_ownDrag) {
        QWebEngineView::dragEnterEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropWebView::dragMoveEvent(QDragMoveEvent* event)
{
    // Decided afresh on every movement: nothing is cached between events. A
    // drag that started as ours (a bookmark file changed under it) is not
    // handed to the page halfway through.
    if (AddressRule::urlFromPasteboard(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (m_ownDrag) {
        event->ignore();
    } else {
        QWebEngineView::dragMoveEvent(event);
    }
}

void DropWebView::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_ownDrag) {
        m_ownDrag = false;
        event->accept();
        return;
    }
    QWebEngineView::dragLeaveEvent(event);
}

void DropWebView::dropEvent(QDropEvent* event)
{
    const auto url = AddressRule::urlFromPasteboard(*event->mimeData());
    if (!url) {
        if (m_ownDrag) {
            m_ownDrag = false;
            event->ignore();
            return;
        }
        QWebEngineView::dropEvent(event);
        return;
    }
    m_ownDrag = false;
    // Accepted also when nothing is set to take it.
    if (m_onDrop)
        m_onDrop(*url);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
