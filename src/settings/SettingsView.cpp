/*
 * Builds the settings cards once, in the constructor, and from then on only updates the widgets in
 * them. The dark-mode, tone and update controls write to the model, and the refresh methods read
 * the state back, so a control shows what holds and not merely what was pressed. The same refresh
 * methods answer the model's signals and palette changes. They set switches through the quiet
 * showChecked, so a refresh never counts as a choice of the user's. The card methods must run
 * before the first refresh, because they fill the widget pointers and the list of secondary labels
 * that the refreshes use.
 */
#include "settings/SettingsView.h"

#include "core/Prefs.h"
#include "core/Storage.h"
#include "panel/CardStyle.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/PillButtonStyle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "root/AppModel.h"
#include "root/Support.h"
#include "root/Updater.h"
#include "settings/MiniSwitch.h"
#include "settings/PillRow.h"
#include "settings/ShrinkingPill.h"
#include "settings/ToneSwatch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// In milliseconds: "Copied" gives way to the usual title after two seconds.
constexpr int kCopiedMs = 2000;
// Both titles are measured for the copy button's width in supportCard. A further title set by
// setCopied would have to join the passing labels there, or the button could change its width.
const QString kCopyTitle = QStringLiteral("Copy Support Info");
const QString kCopiedTitle = QStringLiteral("Copied");

// Desktops keep login programs under "Startup Applications" (GNOME Tweaks,
// Cinnamon, MATE) or "Autostart" (KDE, Xfce); the common name is named.
const QString kLoginErrorText =
    QStringLiteral("Couldn't change this. Try your desktop's Startup Applications settings.");

// The sun or the moon beside the dark-mode switch; decoration only.
class ModeIcon : public QWidget
{
public:
    explicit ModeIcon(QWidget* parent)
        : QWidget(parent)
    {
        // A fixed square, 2 larger than the icon's side, so changing between sun and moon moves
        // nothing in the card's header.
        setFixedSize(Icons::sideForPointSize(9.5) + 2, Icons::sideForPointSize(9.5) + 2);
        setObjectName(QStringLiteral("settings.modeIcon"));
        Kit::setAccessibleHidden(this, true);
    }

    // Worked out from the palette at each call and not stored, so a repaint is enough to change
    // the icon.
    QString symbol() const
    {
        return PanelPalette::isDark(palette()) ? QStringLiteral("moon.fill") : QStringLiteral("sun.max.fill");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Icons::paint(p, rect(), symbol(), 9.5, PanelPalette::secondary(palette()));
    }
};

// Plain text is forced because QLabel otherwise guesses the format, and would read a text that
// looks like markup as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Hands over to the other constructor with the run's own services; a caller with its own store,
// login item or test flag uses that one directly.
SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : SettingsView(model, Services {&Storage::defaults(), LoginItem(), Storage::isTesting()}, parent)
{
}

SettingsView::SettingsView(AppModel& model, Services services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settings"));
    // The state of the login item as the system has it now, read on every visit.
    m_openAtLogin = m_services.loginItem.status() == LoginItem::Status::enabled;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new PanelHeader(this);
    header->addLeading(new HeaderTitle(QStringLiteral("Settings"), header));
    QPushButton* quit = PillButtonStyle::button(QStringLiteral("Quit"), false, header);
    quit->setObjectName(QStringLiteral("settings.quit"));
    // Through the one quit of the app, which settles what failed to save.
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    header->addTrailing(quit);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings.scroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes through the cards' controls, and the area scrolls each into
    // view; the area itself is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The column takes the viewport's width, so long labels wrap and the pill row stacks instead
    // of running out sideways, where there is no scroll bar to reach them.
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(10, 0, 10, 8);
    cards->setSpacing(6);
    cards->addWidget(appearanceCard());
    cards->addWidget(generalCard());
    cards->addWidget(supportCard());
    cards->addWidget(aboutCard());
    // Takes the spare height, so that the cards stay together at the top of a tall panel.
    cards->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    // Connected after the cards are built, since these slots use the switches and swatches without
    // checking for null. The four direct calls below then give the first state, as a signal comes
    // only with a later change.
    connect(m_model.prefs, &Prefs::toneChanged, this, &SettingsView::refreshTone);
    connect(m_model.prefs, &Prefs::darkModeChanged, this, &SettingsView::refreshAppearance);
    connect(m_model.updater, &Updater::automaticallyChecksForUpdatesChanged, this, &SettingsView::refreshUpdates);
    refreshAppearance();
    refreshTone();
    refreshUpdates();
    refreshColours();
}

// Builds the frame the cards share: a title line, with `trailing` at its right end if there is
// one, in a padded box. The caller gets the finished card back and, through `rows`, the layout
// under the title to add its own content to. `rows` is written without a check, so it must not be
// null; `trailing` may be.
QWidget* SettingsView::makeCard(const QString& title, QWidget* trailing, QVBoxLayout** rows)
{
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(5);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    QLabel* titleLabel = plainLabel(title, content);
    titleLabel->setFont(Fonts::system(10, QFont::DemiBold));
    // Labels in this list get their colour from refreshColours, at the end of the constructor and
    // after palette changes. They are kept as bare pointers, so a listed label must live as long
    // as the view.
    m_secondaryLabels.append(titleLabel);
    headerRow->addWidget(titleLabel);
    headerRow->addSpacing(4);
    headerRow->addStretch(1);
    if (trailing)
        headerRow->addWidget(trailing);
    stack->addLayout(headerRow);

    *rows = stack;
    return CardStyle::wrap(content, 8);
}

QWidget* SettingsView::appearanceCard()
{
    auto* trailing = new QWidget;
    auto* mode = new QHBoxLayout(trailing);
    mode->setContentsMargins(0, 0, 0, 0);
    mode->setSpacing(4);
    m_modeIcon = new ModeIcon(trailing);
    mode->addWidget(m_modeIcon);
    m_darkSwitch = new MiniSwitch({}, trailing);
    m_darkSwitch->setObjectName(QStringLiteral("settings.darkMode"));
    m_darkSwitch->setAccessibleName(QStringLiteral("Dark mode"));
    // The choice is always explicit from here: true or false, never "follow
    // the desktop" again.
    connect(m_darkSwitch, &MiniSwitch::switched, this, [this](bool on) {
        m_model.prefs->setDarkMode(on);
        // Sets the switch from the palette and not from `on`. If the palette turns only later,
        // changeEvent refreshes the switch again then.
        refreshAppearance();
    });
    mode->addWidget(m_darkSwitch);

    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(QStringLiteral("Color tone"), trailing, &rows);
    auto* swatches = new QHBoxLayout;
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(7);
    for (Tone tone : kAllTones) {
        auto* swatch = new ToneSwatch(tone);
        // A click does not check the swatch, as ToneSwatch leaves its check state alone; the ring
        // moves when refreshTone compares the swatches with the preference. The tone is captured
        // by value because the loop variable is gone by the time of a click.
        connect(swatch, &ToneSwatch::clicked, this, [this, tone] {
            m_model.prefs->setTone(tone);
            refreshTone();
        });
        m_swatches.append(swatch);
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    rows->addLayout(swatches);
    return card;
}

QWidget* SettingsView::generalCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(QStringLiteral("General"), nullptr, &rows);
    m_loginSwitch = new MiniSwitch(QStringLiteral("Open Tindelle at login"));
    m_loginSwitch->setObjectName(QStringLiteral("settings.openAtLogin"));
    m_loginSwitch->showChecked(m_openAtLogin);
    // Only the user's own toggle asks the system for a change.
    connect(m_loginSwitch, &MiniSwitch::switched, this, &SettingsView::setOpenAtLogin);
    rows->addWidget(m_loginSwitch);

    m_loginErrorText = plainLabel(kLoginErrorText, nullptr);
    m_loginErrorText->setObjectName(QStringLiteral("settings.loginError"));
    m_loginErrorText->setWordWrap(true);
    // Hidden explicitly, so it stays hidden when the card is shown and takes no room in the layout
    // until setLoginError shows it.
    m_loginErrorText->setVisible(false);
    rows->addWidget(m_loginErrorText);
    return card;
}

QWidget* SettingsView::supportCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(QStringLiteral("Support"), nullptr, &rows);
    // At the narrowest panel the two labels do not fit side by side: the
    // copy button then moves under the contact button, both still whole.
    auto* buttons = new PillRow;
    buttons->setObjectName(QStringLiteral("settings.supportButtons"));
    auto* contact = new ShrinkingPill(QStringLiteral("Contact Support\u2026"), true);
    contact->setObjectName(QStringLiteral("settings.contact"));
    connect(contact, &QPushButton::clicked, this, &SettingsView::contactSupport);
    buttons->addPill(contact);
    auto* copy = new ShrinkingPill(kCopyTitle, false);
    copy->setObjectName(QStringLiteral("settings.copy"));
    // "Copied" is shorter: sized for both, the buttons keep their places.
    copy->setPassingLabels({kCopiedTitle});
    connect(copy, &QPushButton::clicked, this, &SettingsView::copySupportInfo);
    m_copyButton = copy;
    buttons->addPill(copy);
    rows->addWidget(buttons);

    QLabel* note = plainLabel(QStringLiteral("Contact Support opens the support form on the Tindelle website with "
                                             "your version and computer filled in. It never includes your notes, "
                                             "sheets, events or web pages."),
                              nullptr);
    note->setObjectName(QStringLiteral("settings.supportNote"));
    note->setWordWrap(true);
    note->setFont(Fonts::system(10));
    m_secondaryLabels.append(note);
    rows->addWidget(note);
    return card;
}

QWidget* SettingsView::aboutCard()
{
    QVBoxLayout* rows = nullptr;
    QWidget* card = makeCard(QStringLiteral("About"), nullptr, &rows);
    QLabel* name = plainLabel(QStringLiteral("Tindelle"), nullptr);
    // Only the weight is set: family and size still come from the panel.
    QFont semibold;
    semibold.setWeight(QFont::DemiBold);
    name->setFont(semibold);
    rows->addWidget(name);

    QLabel* tagline = plainLabel(QStringLiteral("A tiny office in your menu bar."), nullptr);
    m_secondaryLabels.append(tagline);
    rows->addWidget(tagline);

    QLabel* version = plainLabel(QStringLiteral("Version ") + Support::version() + QStringLiteral(" (")
                                     + Support::build() + QLatin1Char(')'),
                                 nullptr);
    version->setObjectName(QStringLiteral("settings.version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_secondaryLabels.append(version);
    rows->addWidget(version);

    m_updateSwitch = new MiniSwitch(QStringLiteral("Check for updates automatically"));
    m_updateSwitch->setObjectName(QStringLiteral("settings.autoUpdates"));
    // The switch has already turned when this runs; refreshUpdates then sets it to the value the
    // updater holds.
    connect(m_updateSwitch, &MiniSwitch::switched, this, [this](bool on) {
        m_model.updater->setAutomaticallyChecksForUpdates(on);
        // Without a running checker the write changes nothing: show that.
        refreshUpdates();
    });
    rows->addWidget(m_updateSwitch);

    QPushButton* check = PillButtonStyle::button(QStringLiteral("Check for Updates\u2026"), true);
    check->setObjectName(QStringLiteral("settings.checkUpdates"));
    connect(check, &QPushButton::clicked, m_model.updater, &Updater::checkForUpdates);
    // Aligned left to keep the button at its own width; without it the layout would stretch it
    // across the card.
    rows->addWidget(check, 0, Qt::AlignLeft);
    return card;
}

// On success the switch already stands where the user put it, so only the stored state and the
// error change. On failure the login item is asked for its status: if registering fails and the
// status is not enabled, the switch goes back to off; if unregistering fails and it is still
// enabled, back to on.
void SettingsView::setOpenAtLogin(bool on)
{
    LoginItem& item = m_services.loginItem;
    const bool ok = on ? item.registerItem() : item.unregisterItem();
    if (ok) {
        m_openAtLogin = on;
        setLoginError(false);
        return;
    }
    setLoginError(true);
    // Back to what the system really does. This is no new choice of the
    // user's, so it neither registers nor unregisters, and the error stays.
    m_openAtLogin = item.status() == LoginItem::Status::enabled;
    m_loginSwitch->showChecked(m_openAtLogin);
}

// The message stays until a later toggle succeeds; a further failure leaves it showing.
void SettingsView::setLoginError(bool error)
{
    m_loginError = error;
    m_loginErrorText->setVisible(error);
}

// The timer has the view as its context, so it does not fire into a view that is already
// destroyed. With presses at 0 and 1500 ms, the title returns at 2000 ms, and the second timer at
// 3500 ms finds nothing left to change.
void SettingsView::copySupportInfo()
{
    Support::copyInfo(Support::summary(m_model), m_services.testing);
    setCopied(true);
    // Each press runs its own wait; an earlier one is not cancelled.
    QTimer::singleShot(kCopiedMs, Qt::PreciseTimer, this, [this] { setCopied(false); });
}

void SettingsView::setCopied(bool copied)
{
    m_copied = copied;
    const QString& title = copied ? kCopiedTitle : kCopyTitle;
    m_copyButton->setText(title);
    // The pill's constructor set an accessible name of its own, which does not follow setText, so
    // both are changed together. setText gets the title unescaped, which works because neither
    // title holds an ampersand.
    m_copyButton->setAccessibleName(title);
}

void SettingsView::contactSupport()
{
    // The store may be null, and the built-in host is used then.
    const QString host = m_services.settings ? Support::supportHost(*m_services.settings)
                                             : QString::fromLatin1(Support::kDefaultSupportHost);
    // A page the desktop can't open is let go quietly.
    QDesktopServices::openUrl(Support::contactURL(Support::summary(m_model), host));
}

// Goes by the palette and not the preference, so the switch is also right while the user has made
// no explicit choice.
void SettingsView::refreshAppearance()
{
    const bool dark = PanelPalette::isDark(palette());
    m_darkSwitch->showChecked(dark);
    m_darkSwitch->setToolTip(dark ? QStringLiteral("Switch to light mode") : QStringLiteral("Switch to dark mode"));
    m_modeIcon->update();
}

// Goes through the whole list because the swatches are not auto-exclusive: the old ring has to be
// taken off here as well as the new one put on.
void SettingsView::refreshTone()
{
    const Tone current = m_model.prefs->tone();
    for (ToneSwatch* swatch : std::as_const(m_swatches))
        swatch->setChecked(swatch->tone() == current);
}

void SettingsView::refreshUpdates()
{
    m_updateSwitch->showChecked(m_model.updater->automaticallyChecksForUpdates());
}

// A colour set on a label's own palette no longer follows the panel's, so it has to be set again
// after each change between light and dark. The labels' palettes change here, not the view's, so
// this does not bring changeEvent back.
void SettingsView::refreshColours()
{
    const QColor secondary = PanelPalette::secondary(palette());
    for (QLabel* label : std::as_const(m_secondaryLabels)) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        p.setColor(QPalette::Text, secondary);
        label->setPalette(p);
    }
    QPalette red = m_loginErrorText->palette();
    red.setColor(QPalette::WindowText, PanelPalette::isDark(palette()) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30));
    m_loginErrorText->setPalette(red);
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The switch is null until appearanceCard has run. A palette change before that can be
    // skipped, as the constructor ends by reading the palette itself.
    if (event->type() == QEvent::PaletteChange && m_darkSwitch) {
        refreshAppearance();
        refreshColours();
    }
}
