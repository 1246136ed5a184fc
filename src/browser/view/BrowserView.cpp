#include "browser/view/BrowserView.h"

#include "browser/AddressRule.h"
#include "browser/BrowserModel.h"
#include "browser/view/DropWebView.h"
#include "browser/view/WebPage.h"
#include "core/Prefs.h"
#include "panel/CardStyle.h"
#include "panel/ClearButton.h"
#include "panel/KitSupport.h"
#include "panel/PageStyle.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/PillButtonStyle.h"
#include "panel/SteadyTextField.h"
#include "panel/ToolStrip.h"
#include "panel/TypedText.h"
#include "platform/Fonts.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>

namespace {

// Dropped links and files: the first address the acceptance rule keeps.
std::optional<QUrl> droppedAddress(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (auto accepted = AddressRule::resolve(url))
            return accepted;
    }
    return std::nullopt;
}

} // namespace

BrowserView::BrowserView(BrowserModel& model, QWidget* parent)
    : BrowserView(model, nullptr, parent)
{
}

BrowserView::BrowserView(BrowserModel& model, Prefs* drafts, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_drafts(drafts)
{
    setObjectName(QStringLiteral("browser.view"));
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeToolbar());

    // The strip runs on to the panel's edge; its own trailing room keeps the
    // last chip clear of it.
    auto* stripRow = new QWidget(this);
    auto* stripLayout = new QHBoxLayout(stripRow);
    stripLayout->setContentsMargins(10, 0, 0, 5);
    m_strip = new ToolStrip(false, QStringLiteral("favorites"), stripRow);
    m_strip->setObjectName(QStringLiteral("browser.favorites"));
    stripLayout->addWidget(m_strip);
    layout->addWidget(stripRow);

    layout->addWidget(makePageArea(), 1);

    connect(&m_model, &BrowserModel::addressChanged, this, &BrowserView::takeAddress);
    connect(&m_model, &BrowserModel::navigationChanged, this, &BrowserView::updateNavigation);
    connect(&m_model, &BrowserModel::favoritesChanged, this, &BrowserView::rebuildFavorites);
    connect(&m_model, &BrowserModel::favoritesChanged, this, &BrowserView::updateStar);
    connect(&m_model, &BrowserModel::failureChanged, this, &BrowserView::updateFailure);

    rebuildFavorites();
    updateSecondaryText();
    updateNavigation();
    updateFailure();
    m_field->setBoundText(m_model.address());
    m_field->setCursorPosition(0);
    // The address typed and not entered when the tool was last left is
    // back in the field, where navigation doesn't overwrite it.
    const QString kept = m_drafts ? m_drafts->draft(kDraftKey).toString() : QString();
    if (!kept.isEmpty()) {
        m_field->setBoundText(kept);
        m_field->setCursorPosition(kept.size());
        setEditing(true);
    }
}

BrowserView::~BrowserView() = default;

bool BrowserView::event(QEvent* event)
{
    // The tool, the panel or the run is being left: what the field holds
    // and the page doesn't show yet is kept for the next time, never opened
    // unasked.
    if (event->type() == TypedText::settleEvent()) {
        if (m_drafts)
            m_drafts->setDraft(kDraftKey, typed() == m_model.address() ? QString() : typed());
        return true;
    }
    return QWidget::event(event);
}

QWidget* BrowserView::makeToolbar()
{
    auto* header = new PanelHeader(this);
    auto* row = new QWidget(header);
    row->setObjectName(QStringLiteral("browser.toolbar"));
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* items = new QHBoxLayout(row);
    // Back sits 5 points into the header's inset and Reload 9 into the room
    // after it, so their glyphs line up with the page's edges.
    items->setContentsMargins(-5, 0, -9, 0);
    items->setSpacing(0);

    m_back = new HeaderButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), row);
    m_back->setObjectName(QStringLiteral("browser.back"));
    connect(m_back, &QAbstractButton::clicked, &m_model, &BrowserModel::goBack);
    items->addWidget(m_back);
    items->addSpacing(1);

    auto* address = new QWidget;
    auto* fieldRow = new QHBoxLayout(address);
    fieldRow->setContentsMargins(9, 0, 4, 0);
    fieldRow->setSpacing(2);
    m_field = new SteadyTextField(QStringLiteral("Search or type an address"), 11, QStringLiteral("Address"), false,
                                  address);
    m_field->setObjectName(QStringLiteral("browser.address"));
    // A link dropped on the field opens, like anywhere else on the tool.
    m_field->setAcceptDrops(false);
    m_clear = new ClearButton(m_field, address);
    m_clear->setObjectName(QStringLiteral("browser.clear"));
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(m_clear);
    m_addressCard = CardStyle::wrap(address, 12, row);
    m_addressCard->setFixedHeight(24);
    m_addressCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addressCard->installEventFilter(this);
    m_field->installEventFilter(this);
    items->addWidget(m_addressCard, 1);

    connect(m_field, &SteadyTextField::submitted, this, [this] {
        if (m_drafts)
            m_drafts->setDraft(kDraftKey, {});
        m_model.submit(typed());
        // The keyboard goes on to the page, as the next Tab would take it,
        // instead of leaving the window with no place to go on from.
        if (QWidget* web = m_page->viewWidget())
            web->setFocus(Qt::OtherFocusReason);
    });
    connect(m_field, &SteadyTextField::editingChanged, this, &BrowserView::setEditing);
    // Focus that came with the window (the field is its first stop) is not
    // editing until the user types.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        m_focusFromWindow = false;
        if (!m_editing)
            setEditing(true);
    });

    items->addSpacing(3);
    m_star = new HeaderButton(QStringLiteral("star"), QStringLiteral("Add to favorites"), row);
    m_star->setObjectName(QStringLiteral("browser.star"));
    connect(m_star, &QAbstractButton::clicked, &m_model, &BrowserModel::toggleFavorite);
    items->addWidget(m_star);

    // Reload stands 4 points closer to the star than its box would allow.
    m_reload = new HeaderButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"), row);
    m_reload->setObjectName(QStringLiteral("browser.reload"));
    m_reload->setFixedWidth(22 - 4);
    connect(m_reload, &QAbstractButton::clicked, this, [this] {
        if (m_model.isLoading())
            m_model.stop();
        else
            m_model.reload();
    });
    items->addWidget(m_reload);

    header->addLeading(row);
    // The row takes the header's width; the header's flexible room keeps its minimum.
    if (auto* headerRow = qobject_cast<QBoxLayout*>(header->layout()))
        headerRow->setStretch(0, 1);
    return header;
}

QWidget* BrowserView::makePageArea()
{
    auto* outer = new QWidget(this);
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(10, 0, 10, 0);

    m_pageArea = new QWidget;
    m_pageArea->setObjectName(QStringLiteral("browser.pageArea"));
    m_page = new WebPage(m_pageArea);
    m_pageArea->installEventFilter(this);

    m_card = new QWidget(m_pageArea);
    m_card->setObjectName(QStringLiteral("browser.failure"));
    m_card->setAutoFillBackground(true);
    m_card->setBackgroundRole(QPalette::Window);
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(6);
    cardLayout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("This page didn't open"), m_card);
    title->setTextFormat(Qt::PlainText);
    QFont semibold = title->font();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    title->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(title);
    m_failureText = new QLabel(m_card);
    m_failureText->setObjectName(QStringLiteral("browser.failureText"));
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(m_failureText);
    m_tryAgain = PillButtonStyle::button(QStringLiteral("Try Again"), true, m_card);
    m_tryAgain->setObjectName(QStringLiteral("browser.tryAgain"));
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { m_model.tryAgain(typed()); });
    cardLayout->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    cardLayout->addStretch(1);

    auto* page = PageStyle::wrap(m_pageArea, outer);
    page->setObjectName(QStringLiteral("browser.pageStyle"));
    outerLayout->addWidget(page);
    return outer;
}

QString BrowserView::typed() const
{
    return m_field->text();
}

void BrowserView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateSecondaryText();
}

void BrowserView::updateSecondaryText()
{
    // Secondary text follows the appearance the panel gives us.
    const QColor colour = PanelPalette::secondary(palette());
    for (QLabel* label : {m_failureText, m_strip->findChild<QLabel*>(QStringLiteral("browser.favoritesHint"))}) {
        if (!label || label->palette().color(QPalette::WindowText) == colour)
            continue;
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, colour);
        label->setPalette(secondary);
    }
}

void BrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The web engine starts here, when the browser is first on screen.
    if (!m_page->view()) {
        m_page->setView(m_model.view());
        updateFailure();
    }
    takeAddress();
    updateNavigation();
    // The panel opening on the browser gives the keyboard to the address
    // field, its first stop, once the window is active; a tool chosen in the
    // open panel leaves the keyboard where it was.
    if (!window()->isActiveWindow())
        m_field->setFocus(Qt::ActiveWindowFocusReason);
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusIn) {
        m_focusFromWindow = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
    } else if (watched == m_field && event->type() == QEvent::MouseButtonPress && m_field->hasFocus()) {
        // A click into the field that already had the window's focus.
        m_focusFromWindow = false;
        if (!m_editing)
            setEditing(true);
    } else if (watched == m_addressCard) {
        if (event->type() == QEvent::Enter)
            setOverAddress(true);
        else if (event->type() == QEvent::Leave)
            setOverAddress(false);
    } else if (watched == m_pageArea && event->type() == QEvent::Resize) {
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserView::placeCard()
{
    const QRect area = m_pageArea->rect();
    m_page->setGeometry(area);
    m_card->setGeometry(area);
    m_card->raise();
}

void BrowserView::takeAddress()
{
    // The user's unfinished text is not overwritten by navigation.
    if (m_editing)
        return;
    m_field->setBoundText(m_model.address());
    // Not editing: show where the address starts, not where it ends.
    m_field->setCursorPosition(0);
}

void BrowserView::setEditing(bool editing)
{
    if (editing && !m_editing && m_focusFromWindow)
        return;
    m_focusFromWindow = false;
    m_editing = editing;
    m_clear->setActive(m_editing || m_overAddress);
    if (!editing)
        m_field->setCursorPosition(0);
}

void BrowserView::setOverAddress(bool over)
{
    m_overAddress = over;
    m_clear->setActive(m_editing || m_overAddress);
}

void BrowserView::updateNavigation()
{
    m_back->setEnabled(m_model.canGoBack());
    m_back->setOpacity(m_model.canGoBack() ? 1 : 0.35);
    if (m_model.isLoading()) {
        m_reload->setSymbol(QStringLiteral("xmark"));
        m_reload->setLabel(QStringLiteral("Stop"));
    } else {
        m_reload->setSymbol(QStringLiteral("arrow.clockwise"));
        m_reload->setLabel(QStringLiteral("Reload"));
    }
    updateStar();
}

void BrowserView::updateStar()
{
    if (m_model.isFavorite()) {
        m_star->setSymbol(QStringLiteral("star.fill"));
        m_star->setLabel(QStringLiteral("Remove from favorites"));
    } else {
        m_star->setSymbol(QStringLiteral("star"));
        m_star->setLabel(QStringLiteral("Add to favorites"));
    }
}

void BrowserView::updateFailure()
{
    const auto& failure = m_model.failure();
    m_failureText->setText(failure.value_or(QString()));
    m_card->setVisible(failure.has_value());
    if (failure)
        m_card->raise();
    // The page under the card is no place for the keyboard: it goes on to
    // the card's button.
    if (auto* web = DropWebView::from(m_page->view())) {
        if (failure && web->hasFocus())
            m_tryAgain->setFocus(Qt::OtherFocusReason);
        web->setTabStop(!failure);
    }
}

void BrowserView::rebuildFavorites()
{
    // The keyboard on a chip stays in the strip: on the chip now in its
    // place, else the last one, else the stop before the strip.
    const QList<QPushButton*> before = favoriteChips();
    QWidget* focus = window()->focusWidget();
    const qsizetype focusedChip = before.indexOf(qobject_cast<QPushButton*>(focus));
    m_strip->clearItems();
    if (m_model.favorites().isEmpty()) {
        keepFocusInStrip(focusedChip);
        auto* hint = new QLabel(QStringLiteral("Press the star to keep a page here"));
        hint->setObjectName(QStringLiteral("browser.favoritesHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setFont(Fonts::system(10));
        m_strip->addItem(hint);
        updateSecondaryText();
        return;
    }
    // The chips stand 4 apart, closer than the strip's own items.
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("browser.chips"));
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const Favorite& favorite : m_model.favorites()) {
        QPushButton* chip = PillButtonStyle::button(favorite.name, false, chips);
        chip->setObjectName(QStringLiteral("browser.favorite"));
        chip->setAccessibleName(QStringLiteral("Favorite, ") + favorite.name);
        connect(chip, &QAbstractButton::clicked, this, [this, url = favorite.url] { m_model.go(url); });
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, favorite](const QPoint& at) {
            QMenu* menu = Kit::menu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Remove from Favorites"), this,
                            [this, favorite] { m_model.remove(favorite); });
            // From the keyboard (Menu key, Shift+F10) the menu starts on its entry.
            menu->popup(chip->mapToGlobal(at));
            if (Kit::showsFocusMark(chip))
                menu->setActiveAction(menu->actions().value(0));
        });
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    m_strip->addItem(chips);
    // New chips join the window's Tab order at its end: Tab reaches them
    // after the toolbar, before the page.
    Kit::chainTabOrder({m_reload, m_strip, m_pageArea});
    keepFocusInStrip(focusedChip);
}

void BrowserView::keepFocusInStrip(qsizetype chip)
{
    if (chip < 0)
        return;
    const QList<QPushButton*> chips = favoriteChips();
    QWidget* to = chips.isEmpty() ? static_cast<QWidget*>(m_reload) : chips.at(std::min(chip, chips.size() - 1));
    to->setFocus(Qt::OtherFocusReason);
}

QList<QPushButton*> BrowserView::favoriteChips() const
{
    return m_strip->findChildren<QPushButton*>(QStringLiteral("browser.favorite"));
}

void BrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedAddress(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BrowserView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedAddress(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BrowserView::dropEvent(QDropEvent* event)
{
    const auto url = droppedAddress(event->mimeData());
    if (!url) {
        event->ignore();
        return;
    }
    m_model.open(*url);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
