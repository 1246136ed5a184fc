/*
 * Lays out a centred column of title, optional service line, optional detail line and button, and
 * decides by the height at hand whether the detail is shown. A resize, a font change and a change
 * of the service line each lead to chooseVariant(), which measures the lines and shows or hides
 * the detail. The button's click is passed on as allowClicked(); what follows from it is up to the
 * receiver.
 */
#include "calendar/view/AccessPrompt.h"

#include "calendar/view/AgendaView.h"
#include "panel/PanelHeader.h"
#include "panel/PillButtonStyle.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSpacing = 5;
constexpr int kInset = 8;

} // namespace

// The desktop's calendars may include online accounts: the words say where
// events are read from, not that they stay on this computer.
const QString AccessPrompt::kDetailText =
    QStringLiteral("They're read from this computer's calendars, online accounts included.");
const QString AccessPrompt::kUnavailableText = QStringLiteral("The calendar service isn't available.");

AccessPrompt::AccessPrompt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar.prompt"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, 0, kInset, 0);
    layout->setSpacing(kSpacing);
    // Its smallest size is the short variant's, not the layout's.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // This stretch and the one after the button share the spare height, which keeps the lines in
    // the middle.
    layout->addStretch(1);

    m_title = new ElidedLabel(QStringLiteral("See your events here"), this);
    QFont title = font();
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_unavailable = new SecondaryText(this);
    m_unavailable->setObjectName(QStringLiteral("calendar.prompt.unavailable"));
    m_unavailable->setText(kUnavailableText);
    m_unavailable->hide();
    layout->addWidget(m_unavailable);

    m_detail = new SecondaryText(this);
    m_detail->setObjectName(QStringLiteral("calendar.prompt.detail"));
    m_detail->setText(kDetailText);
    layout->addWidget(m_detail);

    m_button = PillButtonStyle::button(QStringLiteral("Allow Calendar Access"), true, this);
    m_button->setObjectName(QStringLiteral("calendar.allow"));
    connect(m_button, &QPushButton::clicked, this, &AccessPrompt::allowClicked);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void AccessPrompt::setUnavailable(bool unavailable)
{
    // Hidden differing from unavailable means the line is already in the wanted state.
    if (m_unavailable->isHidden() != unavailable)
        return;
    m_unavailable->setVisible(unavailable);
    // The line takes height of its own, so the detail may no longer fit, or may fit again.
    chooseVariant();
}

bool AccessPrompt::detailed() const
{
    return !m_detail->isHidden();
}

// Leaves the detail out on purpose: counted here, it would stop the widget from ever shrinking to
// the short variant. The service line is measured at the button's width, the narrowest the column
// gets at this size.
QSize AccessPrompt::minimumSizeHint() const
{
    const int width = m_button->sizeHint().width() + 2 * kInset;
    int height = m_title->sizeHint().height() + kSpacing + m_button->sizeHint().height();
    if (!m_unavailable->isHidden())
        height += m_unavailable->heightForWidth(width - 2 * kInset) + kSpacing;
    return {width, height};
}

void AccessPrompt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseVariant();
}

void AccessPrompt::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts' heights follow the font the panel gives the tool.
    if (event->type() == QEvent::FontChange)
        chooseVariant();
}

void AccessPrompt::chooseVariant()
{
    // The detailed variant when all of it fits, else the short one.
    const int width = std::max(1, this->width() - 2 * kInset);
    // Adds up the heights the way the layout stacks them, with one kSpacing for each line beyond
    // the first. A line added to the layout has to be added here and in minimumSizeHint() too.
    int needed = m_title->sizeHint().height() + kSpacing + m_button->sizeHint().height();
    if (!m_unavailable->isHidden())
        needed += m_unavailable->heightForWidth(width) + kSpacing;
    const int withDetail = needed + m_detail->heightForWidth(width) + kSpacing;
    const bool fits = withDetail <= height();
    // Hidden equal to fits means the detail is in the wrong state. Touching it only then avoids a
    // needless new layout during a resize.
    if (m_detail->isHidden() == fits)
        m_detail->setVisible(fits);
}
