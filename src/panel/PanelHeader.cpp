/*
 * Lays out the header row and supplies the labels and buttons that go into it. Both label classes
 * take measuring, cutting and painting from ElidedLabel and differ in font and colour. ElidedLabel
 * passes its text through measured() before any costly layout, so the size hint and the painted
 * line work from the same shortened text.
 */
#include "panel/PanelHeader.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QHBoxLayout>
#include <QPainter>

PanelHeader::PanelHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panelHeader"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 8, 10, 5);
    m_row->setSpacing(6);
    m_leading = new QHBoxLayout;
    m_leading->setSpacing(6);
    m_leading->setContentsMargins(0, 0, 0, 0);
    m_row->addLayout(m_leading, 0);
    // Takes up the spare width between the two sides. Trailing widgets are appended to m_row after
    // it and so sit at the right in the order they were added, while leading ones go into the
    // nested layout before it.
    m_row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // 22 for the row plus the 8 and 5 of the margins above: 35 in all. Change them together.
    setFixedHeight(kRowHeight + 8 + 5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelHeader::addLeading(QWidget* widget)
{
    m_leading->addWidget(widget, 0, Qt::AlignVCenter);
}

void PanelHeader::addTrailing(QWidget* widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

namespace {

// A line far longer than any label's room (a note's first line of megabytes,
// or of thousands of colour emoji) is measured and cut from its start alone:
// Qt lays out the whole of a label's text to size it and to place its
// ellipsis, seconds for every key typed into such a line.
constexpr qsizetype kMeasuredUnits = 256;

QString measured(const QString& text)
{
    if (text.size() <= kMeasuredUnits)
        return text;
    // Sizes count UTF-16 units. If unit 256 is the first half of a surrogate pair, the cut falls
    // at 255, so no character is split. The added ellipsis stays even where the label has room to
    // spare.
    const qsizetype n = text[kMeasuredUnits - 1].isHighSurrogate() ? kMeasuredUnits - 1 : kMeasuredUnits;
    return text.first(n) + QChar(0x2026);
}

} // namespace

QSize ElidedLabel::sizeHint() const
{
    // Short text keeps QLabel's own hint. Past the limit the hint is built by hand, with the
    // label's margin and contents margins added on both sides.
    if (text().size() <= kMeasuredUnits)
        return QLabel::sizeHint();
    // As the label measures a line of plain text.
    const QRect line = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                  int(alignment() | Qt::TextSingleLine), measured(text()));
    const QMargins margins = contentsMargins();
    return {line.width() + 2 * margin() + margins.left() + margins.right(),
            line.height() + 2 * margin() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize full = sizeHint();
    // Lets a layout squeeze the label down to little more than an ellipsis. A text narrower than
    // that, such as an empty one, keeps its own smaller width.
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2), full.height()};
}

QString ElidedLabel::shownText() const
{
    // Text over the limit may be cut twice: first to the fixed length, then to the current width.
    return fontMetrics().elidedText(measured(text()), Qt::ElideRight, contentsRect().width());
}

QColor ElidedLabel::textColor() const
{
    return PanelPalette::primary(palette());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(textColor());
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), shownText());
}

HeaderTitle::HeaderTitle(const QString& text, QWidget* parent)
    : ElidedLabel(text, parent)
{
    setFont(Fonts::rounded(13, QFont::Bold));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

HeaderSubtitle::HeaderSubtitle(const QString& text, QWidget* parent)
    : ElidedLabel(text, parent)
{
    setFont(Fonts::rounded(10.5));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QColor HeaderSubtitle::textColor() const
{
    return PanelPalette::secondary(palette());
}

HeaderButton::HeaderButton(const QString& symbol, const QString& label, QWidget* parent)
    : SymbolButton(symbol, 12, Tint::faded, {22, 22}, parent)
{
    setDimsWhenDown(false);
    setLabel(label);
}

void HeaderButton::setLabel(const QString& label)
{
    m_label = label;
    // The qualifier is needed: inside the class, plain setLabel would find this member instead.
    Kit::setLabel(this, label);
}

NewButton::NewButton(const QString& label, QWidget* parent)
    : HeaderButton(QStringLiteral("plus.circle"), label, parent)
{
}
