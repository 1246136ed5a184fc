#include "app/SaveAlerts.h"

#include "core/SaveFailures.h"
#include "panel/PanelPalette.h"
#include "panel/SymbolButton.h"
#include "platform/Fonts.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kMargin = 8;
constexpr double kRadius = 10;

// A warm card that stands out from every tone without looking like a
// control: the alert is read, not operated, but for its cross.
class Banner : public QWidget
{
public:
    explicit Banner(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("panel.saveBanner"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = PanelPalette::isDark(palette());
        const QColor fill = dark ? QColor(92, 62, 24) : QColor(255, 240, 214);
        const QColor edge = dark ? QColor(200, 140, 60, 120) : QColor(200, 130, 40, 110);
        const QRectF box = QRectF(rect()).adjusted(kMargin + 0.5, kMargin + 0.5, -kMargin - 0.5, -0.5);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
};

} // namespace

SaveAlerts::SaveAlerts(SaveFailures& failures, QWidget& owner)
    : QObject(&owner)
    , m_failures(failures)
    , m_owner(owner)
    , m_banner(new Banner(&owner))
{
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(kMargin + 12, kMargin + 8, kMargin + 6, 8);
    row->setSpacing(6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(m_banner);
    m_title->setObjectName(QStringLiteral("panel.saveBanner.title"));
    m_message = new QLabel(m_banner);
    m_message->setObjectName(QStringLiteral("panel.saveBanner.message"));
    for (QLabel* label : {m_title, m_message}) {
        // Names and reasons are the user's text and the system's: shown as
        // they are, never as markup; never a place for the keyboard.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        texts->addWidget(label);
    }
    // The panel's rounded face; its weights are families of their own.
    m_title->setFont(Fonts::rounded(11, QFont::Bold));
    m_message->setFont(Fonts::rounded(11));
    row->addLayout(texts, 1);
    m_close = new SymbolButton(QStringLiteral("xmark"), 10, SymbolButton::Tint::secondary, QSize(22, 22), m_banner);
    m_close->setObjectName(QStringLiteral("panel.saveBanner.close"));
    m_close->setLabels(QStringLiteral("Close"), QStringLiteral("Close"));
    // A Tab stop, never a click or show focus: a key typed for the document
    // never lands here, and a keyboard user still reaches it.
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &SymbolButton::clicked, this, &SaveAlerts::dismiss);
    m_banner->hide();

    connect(&failures, &SaveFailures::alertWaiting, this, &SaveAlerts::showWaiting, Qt::QueuedConnection);
    connect(&failures, &SaveFailures::settled, this, &SaveAlerts::settled);
    owner.installEventFilter(this);
}

QWidget* SaveAlerts::banner() const
{
    return m_banner->isHidden() ? nullptr : m_banner;
}

bool SaveAlerts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_owner && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &SaveAlerts::showWaiting);
    return QObject::eventFilter(watched, event);
}

void SaveAlerts::dismiss()
{
    m_banner->hide();
    m_shown = {};
    m_shownFile.clear();
    showWaiting();
}

void SaveAlerts::settled(const QString& file)
{
    if (!m_banner->isHidden() && !m_shownFile.isEmpty() && file == m_shownFile)
        dismiss();
}

void SaveAlerts::showWaiting()
{
    if (!m_owner.isVisible())
        return;
    if (m_sink) {
        while (const std::optional<Alert> alert = m_failures.takeWaiting())
            m_sink(*alert);
        return;
    }
    if (!m_banner->isHidden())
        return;
    const auto waiting = m_failures.takeWaitingWithFile();
    if (!waiting)
        return;
    m_shownFile = waiting->first;
    const Alert* alert = &waiting->second;
    m_shown = *alert;
    m_title->setText(alert->title);
    m_message->setText(alert->message);
    m_message->setVisible(!alert->message.isEmpty());
    m_banner->setAccessibleName(alert->title);
    m_banner->setAccessibleDescription(alert->message);
    // Shown without moving the keyboard: showing a child widget never takes
    // the focus from the one that has it. Screen readers hear it as an alert.
    m_banner->show();
    QAccessibleEvent shown(m_banner, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}
