#include "panel/SwatchPicker.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kRing = 3; // the selection ring reaches 3 points past the swatch

// One swatch: a 20-point disc (or the none disc) with its ring. The widget is
// 3 points larger on every side so the ring can be drawn; only the disc's
// square takes clicks.
class Swatch : public QAbstractButton
{
public:
    Swatch(std::optional<QColor> color, const QString& name, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        Kit::setAccessibleTraits(this, {.selectable = true});
        setCheckable(true);
        // Reached with Tab, picked with Space or Return; a click leaves the
        // keyboard where it was.
        Kit::takeTabFocus(this);
        setFixedSize(SwatchPicker::kSwatch + 2 * kRing, SwatchPicker::kSwatch + 2 * kRing);
        Kit::setLabel(this, name);
    }

protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return disc().contains(QPointF(pos) + QPointF(0.5, 0.5)); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = PanelPalette::primary(palette());
        const QRectF d = disc();
        QPainterPath circle;
        circle.addEllipse(d);
        p.save();
        p.setClipPath(circle);
        p.fillPath(circle, m_color ? *m_color : QColor::fromRgbF(1, 1, 1, 0.6f));
        if (!m_color) {
            // A red bar 1.5 by 22, turned 45 degrees: upper right to lower left.
            p.translate(d.center());
            p.rotate(45);
            p.fillRect(QRectF(-0.75, -11, 1.5, 22), QColor(0xFF, 0x3B, 0x30));
            p.resetTransform();
        }
        // A 1-point border just inside the edge.
        p.setPen(QPen(PanelPalette::withOpacity(primary, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(d.adjusted(0.5, 0.5, -0.5, -0.5));
        p.restore();
        const bool focusMark = Kit::showsFocusMark(this);
        if (isChecked() && !focusMark) {
            // Radii 11 to 13: a 2-point ring one point outside the disc.
            p.setPen(QPen(primary, 2));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        } else if (isChecked()) {
            // The focus mark takes the outer ring; the choice keeps a thinner
            // one between it and the disc.
            p.setPen(QPen(primary, 1));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        if (focusMark)
            Kit::paintFocusMark(p, QRectF(rect()), width() / 2.0, palette());
    }

private:
    QRectF disc() const { return QRectF(kRing, kRing, SwatchPicker::kSwatch, SwatchPicker::kSwatch); }
    std::optional<QColor> m_color;
};

} // namespace

SwatchPicker::SwatchPicker(QList<NamedColor> colors, std::optional<int> selected, std::optional<QString> noneLabel,
                           Pick pick, QWidget* parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_selected(selected)
    , m_noneLabel(std::move(noneLabel))
    , m_pick(std::move(pick))
{
    setObjectName(QStringLiteral("swatchPicker"));
    build();
    refresh();
}

QRect SwatchPicker::cellRect(int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    return QRect(kInset + column * (kSwatch + kGap), kInset + row * (kSwatch + kGap), kSwatch, kSwatch);
}

QSize SwatchPicker::sizeHint() const
{
    const int count = int(m_swatches.size());
    const int rows = (count + kColumns - 1) / kColumns;
    const int width = kColumns * kSwatch + (kColumns - 1) * kGap + 2 * kInset;
    const int height = rows * kSwatch + std::max(0, rows - 1) * kGap + 2 * kInset;
    return {width, height};
}

void SwatchPicker::build()
{
    for (int i = 0; i < m_colors.size(); ++i) {
        auto* swatch = new Swatch(m_colors[i].color, m_colors[i].name, this);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] {
            if (m_pick)
                m_pick(i);
        });
        m_swatches.append(swatch);
    }
    if (m_noneLabel) {
        m_none = new Swatch(std::nullopt, *m_noneLabel, this);
        connect(m_none, &QAbstractButton::clicked, this, [this] {
            if (m_pick)
                m_pick(std::nullopt);
        });
        m_swatches.append(m_none);
    }
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->move(cellRect(i).topLeft() - QPoint(kRing, kRing));
    setFixedSize(sizeHint());
}

void SwatchPicker::setSelected(std::optional<int> selected)
{
    m_selected = selected;
    refresh();
}

void SwatchPicker::refresh()
{
    for (int i = 0; i < m_colors.size(); ++i)
        m_swatches[i]->setChecked(m_selected == i);
    if (m_none)
        m_none->setChecked(!m_selected.has_value());
}
