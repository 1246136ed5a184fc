/*
 * Draws a small floating capsule with zoom-out, percentage and zoom-in buttons, and keeps it in
 * step with the view model. Clicks go straight to the model's zoom slots; the model answers with
 * signals that update the text and buttons or change visibility. The widget holds no zoom state of
 * its own, so it reads the model afresh each time, and the model must outlive it. It appears at
 * once but fades out, with one opacity effect and one animation shared between the two.
 */
#include "canvas/view/ZoomPill.h"

#include "canvas/view/CanvasViewModel.h"
#include "canvas/view/CanvasZoom.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/ToolButton.h"
#include "platform/Fonts.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kMargin = 2;

// The percentage: 9.5-point semibold rounded, digits of one width, at least
// 30 wide, the whole frame clickable.
class PercentButton : public QAbstractButton
{
public:
    explicit PercentButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        // Clicking the percentage leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        QFont f = Fonts::rounded(9.5, QFont::DemiBold);
        f.setStyleHint(QFont::SansSerif);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        // Measured from a fixed sample, not the current text, so the pill keeps its width when 38%
        // becomes 150%.
        const int w = fontMetrics().horizontalAdvance(QStringLiteral("0000%")) + 4;
        return {std::max(30, w), 18};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(PanelPalette::primary(palette()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

ZoomPill::ZoomPill(CanvasViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas.zoomPill"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin + 3, kMargin, kMargin + 3, kMargin);
    row->setSpacing(0);
    m_out = new ToolButton(QStringLiteral("minus"), {}, QStringLiteral("Zoom out"), false, this);
    m_percent = new PercentButton(this);
    m_percent->setObjectName(QStringLiteral("canvas.zoomPercent"));
    m_percent->setToolTip(QStringLiteral("Fit the whole canvas"));
    m_in = new ToolButton(QStringLiteral("plus"), {}, QStringLiteral("Zoom in"), false, this);
    row->addWidget(m_out);
    row->addWidget(m_percent);
    row->addWidget(m_in);
    connect(m_out, &QAbstractButton::clicked, &model, &CanvasViewModel::zoomOut);
    connect(m_in, &QAbstractButton::clicked, &model, &CanvasViewModel::zoomIn);
    connect(m_percent, &QAbstractButton::clicked, &model, &CanvasViewModel::zoomToFit);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(300);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_opacity->setOpacity(v.toDouble()); });
    // The model is asked again when the fade ends, so a pill wanted once more by then stays up.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_model.pillVisible())
            hide();
    });
    // An explicit hide keeps this child from appearing along with its parent; only
    // followVisibility shows it.
    hide();

    connect(&model, &CanvasViewModel::pillChanged, this, &ZoomPill::followVisibility);
    for (auto signal : {&CanvasViewModel::zoomChanged, &CanvasViewModel::areaSizeChanged})
        connect(&model, signal, this, &ZoomPill::refresh);
    refresh();
}

// True only when fully opaque and settled: during a fade the widget still counts as visible to Qt.
bool ZoomPill::isShown() const
{
    return isVisible() && m_opacity->opacity() == 1 && m_fade->state() != QAbstractAnimation::Running;
}

void ZoomPill::refresh()
{
    // The text shows fit × zoom while the buttons go by zoom alone: a fit of 0.25 at zoom 1.5
    // reads 38%, and at zoom 1 zooming out is disabled whatever the percentage.
    const double scale = m_model.scale();
    m_percent->setText(CanvasZoom::percentText(scale));
    m_percent->setAccessibleName(CanvasZoom::pillAccessibleLabel(scale));
    const bool canOut = m_model.zoom() > CanvasZoom::kMinZoom;
    const bool canIn = m_model.zoom() < CanvasZoom::kMaxZoom;
    m_out->setEnabled(canOut);
    m_out->setOpacity(canOut ? 1 : 0.35);
    m_in->setEnabled(canIn);
    m_in->setOpacity(canIn ? 1 : 0.35);
    adjustSize();
}

void ZoomPill::followVisibility()
{
    if (m_model.pillVisible()) {
        // Stopping early doesn't emit finished, so an interrupted fade can't hide the pill just
        // shown.
        m_fade->stop();
        m_opacity->setOpacity(1);
        show();
        raise();
        return;
    }
    // Fading out, eased; hidden (no clicks, nothing to read out) at the end.
    m_fade->stop();
    // Starts from the present opacity, so a second call in mid-fade doesn't flash back to full.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void ZoomPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Half the height as corner radius makes the ends semicircles.
    const double r = capsule.height() / 2;
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.5f);
    QPainterPath path;
    path.addRoundedRect(capsule, r, r);
    p.fillPath(path, fill);
}
