#include "app/TrayPanelController.h"

#include "app/FileDialogs.h"
#include "app/Grip.h"
#include "app/PanelWindow.h"
#include "app/SlideAnimation.h"
#include "app/Snapshot.h"
#include "core/PanelSlide.h"
#include "core/Prefs.h"
#include "core/StatusIcon.h"
#include "core/Storage.h"
#include "panel/TypedText.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/StatusItem.h"
#include "root/AppModel.h"
#include "root/Updater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

// The status menu remembers its quit item for the "q" key.
constexpr const char* kQuitActionProperty = "tindelleQuitAction";
// Ctrl+Q on every desktop: the platform's standard Quit binding is empty
// where the platform theme follows the Windows key scheme.
const QKeySequence kQuitKey(Qt::CTRL | Qt::Key_Q);

QSize fullSize(const Prefs& prefs)
{
    const QSizeF size = prefs.panelSize();
    return {qRound(size.width()), qRound(size.height())};
}

} // namespace

bool slidesAreOff(bool reduceMotion, bool testing, const Defaults& defaults)
{
    return reduceMotion || (testing && defaults.boolValue(QStringLiteral("testNoSlide")).value_or(false));
}

TrayPanelController::TrayPanelController(AppModel& model, ToolViewFactory factory, QObject* parent)
    : PanelController(parent)
    , m_model(model)
    , m_statusItem(new StatusItem(this))
    , m_panel(new TindellePanel)
    , m_slider(new SlideAnimation(this))
    , m_screenChange(new QTimer(this))
{
    const QSize size = fullSize(*m_model.prefs);
    m_panel->setContentSize(size);
    m_panel->resize(size);
    m_content = new PanelView(m_model, std::move(factory));
    m_panel->setContent(m_content);
    connect(m_slider, &SlideAnimation::heightChanged, this, &TrayPanelController::setPanelHeight);
    applyAppearance();

    m_statusItem->setIcon(statusTrayIcon(QGuiApplication::palette().color(QPalette::WindowText)));
    m_statusItem->setToolTip(QStringLiteral("Tindelle"));
    m_statusItem->setMenuBuilder([this](QMenu& menu) { buildMenu(menu); });
    connect(m_statusItem, &StatusItem::clicked, this, &TrayPanelController::clicked);

    m_screenChange->setSingleShot(true);
    m_screenChange->setInterval(0);
    connect(m_screenChange, &QTimer::timeout, this, [this] { keepInside(); });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        m_screenChange->start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, m_screenChange, qOverload<>(&QTimer::start));
    connect(qApp, &QGuiApplication::primaryScreenChanged, m_screenChange, qOverload<>(&QTimer::start));

    // The menu shows Ctrl+Q beside "Quit Tindelle": it works wherever the
    // panel has the keyboard.
    auto* quit = new QAction(QStringLiteral("Quit Tindelle"), m_panel);
    quit->setShortcut(kQuitKey);
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    m_panel->addAction(quit);
    // While the status menu is open, "q" chooses its quit item.
    if (QMenu* menu = m_statusItem->menu())
        menu->installEventFilter(this);
}

void TrayPanelController::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, m_screenChange, qOverload<>(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, m_screenChange, qOverload<>(&QTimer::start));
}

bool TrayPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_statusItem->menu()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Q && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
            if (QAction* quit = m_statusItem->menu()->property(kQuitActionProperty).value<QAction*>()) {
                m_statusItem->menu()->close();
                quit->trigger();
                return true;
            }
        }
    }
    return PanelController::eventFilter(watched, event);
}

TrayPanelController::~TrayPanelController()
{
    delete m_panel;
}

bool TrayPanelController::slidesOff() const
{
    return slidesAreOff(Appearance::instance().reduceMotion(), Storage::isTesting(), Storage::defaults());
}

TindellePanel* TrayPanelController::panel() const
{
    return m_panel;
}

bool TrayPanelController::isSliding() const
{
    return m_slider->isRunning();
}

void TrayPanelController::buildMenu(QMenu& menu)
{
    menu.addAction(QStringLiteral("Settings\u2026"), this, &TrayPanelController::openSettings);
    menu.addAction(QStringLiteral("Check for Updates\u2026"), this, &TrayPanelController::checkForUpdates);
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Quit Tindelle"), this, &QCoreApplication::quit);
    quit->setShortcut(kQuitKey);
    menu.setProperty(kQuitActionProperty, QVariant::fromValue(quit));
}

void TrayPanelController::clicked()
{
    if (PanelSlide::leftClickAction(m_panel->isVisible(), m_closing) == PanelSlide::ClickAction::close)
        hide();
    else
        show();
}

void TrayPanelController::openSettings()
{
    m_model.prefs->setTool(Tool::settings);
    show();
}

void TrayPanelController::checkForUpdates()
{
    m_model.updater->checkForUpdates();
}

void TrayPanelController::show()
{
    const bool wasClosing = std::exchange(m_closing, false);
    const QSize size = fullSize(*m_model.prefs);
    if (!wasClosing) {
        const bool animate = !slidesOff();
        place(false, animate ? std::optional<int>(PanelSlide::kClosedHeight) : std::nullopt, size.width(),
              size.height());
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_statusItem->setHighlighted(true);
    slide(size.height(), PanelSlide::kOpenSeconds);
}

void TrayPanelController::hide()
{
    // What is being typed is written now, not when the panel next opens: a
    // run that ends while the panel is closed must not take it along.
    TypedText::settle(m_panel);
    m_statusItem->setHighlighted(false);
    if (slidesOff()) {
        m_slider->stop();
        m_closing = false;
        m_panel->hide();
        return;
    }
    m_closing = true;
    QPointer<TrayPanelController> self(this);
    slide(PanelSlide::kClosedHeight, PanelSlide::kCloseSeconds, [self] {
        if (!self || !self->m_closing)
            return;
        self->m_closing = false;
        self->m_panel->hide();
    });
}

void TrayPanelController::place(bool keepX, std::optional<int> startHeight, int width, int height,
                                std::optional<QRectF> givenArea)
{
    const std::optional<QRectF> anchor = m_statusItem->anchor();
    if (!anchor)
        return;
    const QScreen* screen = QGuiApplication::screenAt(anchor->center().toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The available area: the panel never lies under the desktop's own
    // panels, nor off the screen when the tray is at its bottom edge.
    const QRectF area = givenArea ? *givenArea : screen ? QRectF(screen->availableGeometry()) : *anchor;
    std::optional<double> currentLeft;
    std::optional<PanelSlide::Side> keptSide;
    if (keepX && m_panel->isVisible() && !m_closing) {
        // A panel that grows to the left keeps its right edge instead, and
        // an open panel stays on its side of the status item.
        currentLeft = m_growsLeft ? m_panel->x() + m_panel->width() - width : m_panel->x();
        keptSide = m_side;
    }
    const PanelSlide::PanelPlace place =
        PanelSlide::panelPlace(*anchor, area, width, startHeight.value_or(height), height, currentLeft, keptSide);
    m_side = place.side;
    m_fixedEdge = place.fixedEdge;
    if (!currentLeft) {
        // Placed afresh under the status item: settle which way the grip
        // widens it until it is placed afresh again.
        m_growsLeft = PanelSlide::growDirection(place.frame.x(), area) == PanelSlide::GrowDirection::left;
        m_content->setGripOnLeft(m_growsLeft);
    }
    const bool upward = m_side == PanelSlide::Side::above;
    m_panel->setOpensUpward(upward);
    m_content->setOpensUpward(upward);
    m_content->grip()->setGrowsUp(upward);
    m_panel->setContentSize(QSize(width, height));
    m_panel->setGeometry(qRound(place.frame.x()), qRound(place.frame.y()), width, startHeight.value_or(height));
}

void TrayPanelController::keepInside(std::optional<QRectF> area)
{
    if (!m_panel->isVisible())
        return;
    // A slide under way goes on from the height it has reached, against the
    // new fixed edge.
    const QSize size = fullSize(*m_model.prefs);
    const bool moving = m_closing || isSliding();
    place(true, moving ? std::optional<int>(m_panel->height()) : std::nullopt, size.width(), size.height(), area);
}

void TrayPanelController::slide(int targetHeight, double seconds, std::function<void()> completion)
{
    if (slidesOff()) {
        m_slider->stop();
        if (completion)
            completion();
        return;
    }
    // Starting replaces a running slide, keeping its tick cadence.
    m_slider->start(m_panel->height(), targetHeight, seconds, std::move(completion));
}

void TrayPanelController::setPanelHeight(int height)
{
    // The edge at the status item stays; below it the panel grows downward,
    // above it upward.
    const QRect g = m_panel->geometry();
    const QRectF frame = PanelSlide::frameAtHeight(QRectF(g), m_side, m_fixedEdge, height);
    m_panel->setGeometry(g.x(), qRound(frame.y()), g.width(), height);
}

void TrayPanelController::resize(double width, double height)
{
    const QSizeF size = PanelSlide::clampPanelSize(width, height);
    m_model.prefs->setPanelSize(size);
    place(true, std::nullopt, qRound(size.width()), qRound(size.height()));
}

void TrayPanelController::applyAppearance()
{
    const std::optional<bool> dark = m_model.prefs->darkMode();
    if (!dark)
        m_panel->setAppearance(std::nullopt);
    else
        m_panel->setAppearance(*dark ? ColorScheme::dark : ColorScheme::light);
}

void TrayPanelController::moveCaretToEnd()
{
    QTimer::singleShot(40, this, [this] {
        QWidget* focus = m_panel->focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            line->end(false);
        else if (auto* text = qobject_cast<QTextEdit*>(focus))
            text->moveCursor(QTextCursor::End);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
            plain->moveCursor(QTextCursor::End);
    });
}

std::optional<QString> TrayPanelController::openFile(const QStringList& extensions, const QString& message)
{
    if (auto answer = FileDialogs::testOpenAnswer(Storage::isTesting(), Storage::defaults()))
        return answer;
    return FileDialogs::runOpenDialog(m_panel, extensions, message);
}

std::optional<std::pair<QString, int>> TrayPanelController::saveFile(const QString& name,
                                                                     const QList<SaveFormat>& formats)
{
    if (formats.isEmpty())
        return std::nullopt;
    if (auto answer = FileDialogs::testSaveAnswer(Storage::isTesting(), Storage::defaults()))
        return answer;
    return FileDialogs::runSaveDialog(m_panel, name, formats);
}

SnapshotRun* TrayPanelController::startSnapshots(const QString& folder, std::function<double(Tool)> waitSeconds)
{
    QDir().mkpath(folder);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool iconWritten = writeExportIcon(folder, screen ? screen->devicePixelRatio() : 1);
    show();
    SnapshotRun::Hooks hooks;
    // The appearance is given to the panel alone: the dark-mode preference is
    // neither read nor written by a snapshot run.
    hooks.setAppearance = [this](ColorScheme scheme) { m_panel->setAppearance(scheme); };
    hooks.selectTool = [this](Tool tool) { m_model.prefs->setTool(tool); };
    hooks.grab = [this] { return m_panel->grab().toImage(); };
    hooks.waitSeconds = std::move(waitSeconds);
    auto* run = new SnapshotRun(folder, std::move(hooks), this);
    if (!iconWritten)
        run->noteFailed(QString::fromLatin1(kExportIconFileName));
    QTimer::singleShot(0, run, &SnapshotRun::start);
    return run;
}

void TrayPanelController::snapshot(const QString& folder)
{
    SnapshotRun* run = startSnapshots(folder, snapshotWaitSeconds);
    // The run goes on to the end whatever fails, then says what is missing:
    // a script must not read a run without its pictures as success.
    connect(run, &SnapshotRun::finished, this, [run, folder] {
        if (run->failed().isEmpty()) {
            QCoreApplication::exit(0);
            return;
        }
        const QString why = run->firstReason().isEmpty() ? QString() : u' ' + run->firstReason();
        std::fprintf(stderr, "Tindelle could not write %lld of its pictures into %s: %s.%s\n",
                     static_cast<long long>(run->failed().size()), qPrintable(QDir::toNativeSeparators(folder)),
                     qPrintable(run->failed().join(QStringLiteral(", "))), qPrintable(why));
        QCoreApplication::exit(1);
    });
}
