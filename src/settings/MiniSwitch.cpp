/*
 * Paints a checkable button as an optional label with a sliding switch beside it, and works out
 * its size from the label. lines() is the one source of the wrapping: the height, the switch's
 * place and the painted text all come from it, so they agree for a given width. A change of the
 * check state goes out as switched(), except while showChecked() is making it.
 */
#include "settings/MiniSwitch.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kGap = 6;
}

MiniSwitch::MiniSwitch(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    Kit::takeTabFocus(this);
    // The check state itself is the one place every route passes through:
    // a toggle action never clicks, a click always toggles.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_showing)
            Q_EMIT switched(on);
    });
    // Never wider than it needs; narrower by wrapping the label, which
    // makes it taller.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize MiniSwitch::sizeHint() const
{
    const QFontMetricsF fm(font());
    // The spare pixel keeps rounding from wrapping a label that fits: an advance of 41.3 asks for
    // 42 + 1 + 6 = 49 beside the track, and labelWidth() gives 43 of it back.
    const int textWidth = text().isEmpty() ? 0 : int(std::ceil(fm.horizontalAdvance(text()))) + 1 + kGap;
    return {textWidth + kTrackWidth, std::max(kTrackHeight, int(std::ceil(fm.height())))};
}

QSize MiniSwitch::minimumSizeHint() const
{
    const QSize full = sizeHint();
    if (text().isEmpty())
        return full;
    const QFontMetricsF fm(font());
    qreal widest = 0;
    for (const QString& word : text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    // Room for the longest word, so wrapping at this width need not split one; never more than the
    // one-line width.
    const int width = std::min(full.width(), kTrackWidth + kGap + int(std::ceil(widest)) + 1);
    return {width, heightForWidth(width)};
}

bool MiniSwitch::hasHeightForWidth() const
{
    return !text().isEmpty();
}

int MiniSwitch::heightForWidth(int width) const
{
    const int lineHeight = int(std::ceil(QFontMetricsF(font()).lineSpacing()));
    return std::max({kTrackHeight, sizeHint().height(), int(lines(width).size()) * lineHeight});
}

int MiniSwitch::labelWidth(int width) const
{
    // At least 1, since a widget no wider than the track would give the layout a negative width.
    return std::max(1, width - kTrackWidth - kGap);
}

QList<MiniSwitch::Line> MiniSwitch::lines(int width) const
{
    QList<Line> out;
    if (text().isEmpty())
        return out;
    QTextLayout layout(text(), font());
    QTextOption option;
    // Whole words where they fit; a word longer than the width still shows
    // whole, over lines of its own.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine(), which goes on where this line ends;
        // start and length are known only after it.
        line.setLineWidth(labelWidth(width));
        out.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return out;
}

QStringList MiniSwitch::shownLines() const
{
    QStringList out;
    // A wrapped line's range can include the space it broke at; trimmed, it doesn't count towards
    // the width trackRect() measures.
    for (const Line& line : lines(width()))
        out.append(text().mid(line.start, line.length).trimmed());
    return out;
}

QRect MiniSwitch::trackRect() const
{
    // Beside the label's widest line: a wrapped label keeps its switch close.
    int x = width() - kTrackWidth;
    if (const QStringList shown = shownLines(); shown.size() > 1) {
        const QFontMetricsF fm(font());
        qreal widest = 0;
        for (const QString& line : shown)
            widest = std::max(widest, fm.horizontalAdvance(line));
        // A widest line of 50.4 puts the track at 51 + 1 + 6 = 58, or at the right edge if that
        // comes first.
        x = std::min(x, int(std::ceil(widest)) + 1 + kGap);
    }
    return {x, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

void MiniSwitch::showChecked(bool on)
{
    // setChecked() emits toggled before it returns, so the flag is still up when the constructor's
    // handler reads it; the old value comes back on leaving.
    const QScopedValueRollback quiet(m_showing, true);
    setChecked(on);
}

bool MiniSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void MiniSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = PanelPalette::isDark(pal);

    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? PanelPalette::primary(pal) : PanelPalette::tertiary(pal));
        const QList<Line> shown = lines(width());
        const int lineHeight = int(std::ceil(QFontMetricsF(font()).lineSpacing()));
        // Centres the lines as a block: two lines of 15 in a height of 40 start at 5 and 20.
        int y = (height() - int(shown.size()) * lineHeight) / 2;
        for (const Line& line : shown) {
            p.drawText(QRect(0, y, labelWidth(width()), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       text().mid(line.start, line.length).trimmed());
            y += lineHeight;
        }
    }

    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? PanelPalette::accent(pal)
                              : PanelPalette::withOpacity(PanelPalette::primary(pal), dark ? 0.25 : 0.12);
    if (isDown())
        fill = fill.darker(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // The knob stays 1 inside the track at top, bottom and the end it rests at: a track 15 high
    // gets a knob of 13.
    const double knob = track.height() - 2;
    const double x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    const QRectF knobRect(x, track.top() + 1, knob, knob);
    // A faint shadow half a pixel lower, drawn first so that the knob covers all but its lower
    // rim.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knobRect.translated(0, 0.5));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xE8, 0xE8, 0xE8));
    p.drawEllipse(knobRect);

    if (Kit::showsFocusMark(this)) {
        p.setPen(QPen(PanelPalette::withOpacity(PanelPalette::accent(pal), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        // The radius grows by the same 1.5 as the outline, which keeps the ring evenly spaced
        // around the rounded ends.
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}
