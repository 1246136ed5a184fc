#include "panel/TitleMenu.h"

#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/TypedText.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QToolButton>

#include <utility>

namespace {

// A menu of hundreds of documents scrolls rather than spreading into columns
// past the screen's edge, where its last documents and the commands after
// them were out of reach.
class ScrollingMenuStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle* scrollingMenuStyle()
{
    static QStyle* style = [] {
        auto* s = new ScrollingMenuStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

// The title itself: a click begins renaming.
class TitleLabel : public HeaderTitle
{
    Q_OBJECT
public:
    explicit TitleLabel(TitleMenu* menu)
        : HeaderTitle({}, menu)
        , m_menu(menu)
    {
    }

public Q_SLOTS:
    void accessibleAction(const QString& name)
    {
        if (name == QLatin1String("Rename"))
            m_menu->beginRename();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // From the keyboard, Return, Space or F2 begins renaming.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (event->modifiers() == Qt::NoModifier
            && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_F2)) {
            m_menu->beginRename();
            event->accept();
            return;
        }
        HeaderTitle::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        HeaderTitle::paintEvent(event);
        if (Kit::showsFocusMark(this)) {
            QPainter p(this);
            Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_menu->beginRename();
    }

private:
    TitleMenu* m_menu;
};

// The rename field's plate: the text background in a rounded rectangle with
// an accent border.
class RenameBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(plate, PanelPalette::textBackground(palette()));
        p.setPen(QPen(PanelPalette::accent(palette()), 1));
        p.drawPath(plate);
    }
};

// The chevron that opens the document menu: only its glyph is drawn.
class ChevronButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Icons::paint(p, QRectF(rect()), QStringLiteral("chevron.down"), 7.5, PanelPalette::secondary(palette()));
        if (Kit::showsFocusMark(this))
            Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
    }
};

} // namespace

TitleMenu::TitleMenu(const QString& kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("titleMenu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* label = new TitleLabel(this);
    Kit::setAccessibleTraits(label, {.role = QAccessible::Button, .actions = {QStringLiteral("Rename")}});
    Kit::takeTabFocus(label);
    m_titleLabel = label;
    row->addWidget(m_titleLabel, 0, Qt::AlignVCenter);

    m_box = new RenameBox(this);
    auto* boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(5, 1, 5, 1);
    m_field = new QLineEdit(m_box);
    m_field->setObjectName(QStringLiteral("titleMenu.field"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFont(Fonts::rounded(13, QFont::Bold));
    m_field->setAccessibleName(kind + QStringLiteral(" name"));
    m_field->setTextMargins(0, 0, 0, 0);
    QPalette fieldPalette;
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);
    m_field->installEventFilter(this);
    boxLayout->addWidget(m_field);
    m_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_box->hide();
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    connect(m_field, &QLineEdit::textChanged, this, &TitleMenu::updateFieldWidth);
    // Return gives up the focus; leaving the field commits.
    connect(m_field, &QLineEdit::returnPressed, m_field, [this] { m_field->clearFocus(); });

    m_menuButton = new ChevronButton(this);
    m_menuButton->setObjectName(QStringLiteral("titleMenu.menu"));
    m_menu = Kit::menu(m_menuButton);
    m_menu->setStyle(scrollingMenuStyle());
    m_menuButton->setMenu(m_menu);
    // A click on the chevron takes no focus, so opening the menu would leave
    // the rename open while the menu switches documents: settle it first.
    connect(m_menu, &QMenu::aboutToShow, this, &TitleMenu::commitRename);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    Kit::takeTabFocus(m_menuButton);
    m_menuButton->setFixedSize(24, 22);
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    // Given more room than it needs, the row keeps to the left.
    row->addStretch(1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    updateTexts();
}

QWidget* TitleMenu::titleLabel() const
{
    return m_editing ? m_box : static_cast<QWidget*>(m_titleLabel);
}

void TitleMenu::setTitle(const QString& title)
{
    m_title = title;
    updateTexts();
}

void TitleMenu::setDocument(const QString& document, const QString& title)
{
    if (m_editing && document != m_document) {
        m_cancelled = true;
        commitRename();
    }
    m_document = document;
    setTitle(title);
}

void TitleMenu::setCanRename(bool canRename)
{
    m_canRename = canRename;
    // Tab reaches the name only while it can be renamed.
    m_titleLabel->setFocusPolicy(canRename ? Qt::TabFocus : Qt::NoFocus);
    Kit::setAccessibleTraits(m_titleLabel, {.role = canRename ? QAccessible::Button : QAccessible::StaticText,
                                            .actions = {QStringLiteral("Rename")}});
    updateTexts();
}

void TitleMenu::updateTexts()
{
    m_titleLabel->setText(m_title);
    m_titleLabel->setAccessibleName(m_title);
    m_titleLabel->setToolTip(m_canRename ? QStringLiteral("Click to rename") : m_title);
    m_titleLabel->setCursor(m_canRename ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_menuButton->setToolTip(m_kind);
    m_menuButton->setAccessibleName(m_kind + QStringLiteral(", ") + m_title);
}

void TitleMenu::updateFieldWidth()
{
    // As wide as what is typed (or the placeholder), 50 to 150 points, plus 6 of room.
    const QString sizing = m_field->text().isEmpty() ? QStringLiteral("Name") : m_field->text();
    const int textWidth = m_field->fontMetrics().horizontalAdvance(sizing) + 6;
    m_field->setFixedWidth(std::clamp(textWidth, 50, 150));
    m_field->setFixedHeight(m_field->fontMetrics().height());
}

void TitleMenu::beginRename()
{
    if (!m_canRename || m_editing)
        return;
    m_cancelled = false;
    m_editing = true;
    // Begun from the keyboard, the keyboard comes back to the name after.
    m_refocusTitle = m_titleLabel->hasFocus();
    m_field->setText(m_title);
    m_field->selectAll();
    updateFieldWidth();
    m_titleLabel->hide();
    m_box->show();
    m_field->setFocus(Qt::MouseFocusReason);
}

void TitleMenu::commitRename()
{
    if (!m_editing)
        return;
    m_editing = false;
    const QString typed = m_field->text();
    if (!m_cancelled)
        Q_EMIT renamed(typed);
    m_box->hide();
    m_titleLabel->show();
    const QWidget* focus = QApplication::focusWidget();
    if (std::exchange(m_refocusTitle, false) && (!focus || focus == window()))
        m_titleLabel->setFocus(Qt::OtherFocusReason);
}

bool TitleMenu::event(QEvent* event)
{
    // The name being typed is kept when the tool, the panel or the run ends,
    // whichever window is active then.
    if (event->type() == TypedText::settleEvent()) {
        commitRename();
        return true;
    }
    return QWidget::event(event);
}

bool TitleMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_cancelled = true;
        m_field->clearFocus();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Another window coming forward or a context menu is not leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commitRename();
    }
    return false;
}

#include "TitleMenu.moc"
