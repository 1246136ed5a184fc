/*
 * Keeps two forms of a label apart: text() has its ampersands doubled for Qt's mnemonics, while
 * the accessible name, the steady labels and shownText have them plain. sizeHint asks for the
 * widest label's room. When the pill gets less, shownText cuts the label and paintEvent draws
 * that.
 */
#include "settings/ShrinkingPill.h"

#include "panel/KitSupport.h"
#include "panel/PillButtonStyle.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {
// The pill's own inset on each side.
constexpr int kInset = 10;
} // namespace

ShrinkingPill::ShrinkingPill(const QString& text, bool prominent, QWidget* parent)
    : QPushButton(Kit::escapeMnemonic(text), parent)
{
    setAccessibleName(text);
    PillButtonStyle::apply(this, prominent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

namespace {
QString plainLabel(const QString& text)
{
    QString label = text;
    label.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return label;
}
} // namespace

void ShrinkingPill::setPassingLabels(const QStringList& labels)
{
    // The label it has now is one it comes back to.
    m_steadyLabels = labels;
    // Stored plain, because sizeHint escapes each entry itself.
    m_steadyLabels << plainLabel(text());
    updateGeometry();
}

QSize ShrinkingPill::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    // Measured as the button measures its own label.
    const auto measure = [this](const QString& shown) {
        return fontMetrics().size(Qt::TextShowMnemonic, shown).width();
    };
    const int own = measure(text());
    int widest = own;
    for (const QString& other : m_steadyLabels)
        widest = std::max(widest, measure(Kit::escapeMnemonic(other)));
    // With a label 40 wide and a widest of 100, the hint grows by 60, and the padding stays as the
    // button reckoned it.
    size.rwidth() += widest - own;
    return size;
}

QSize ShrinkingPill::minimumSizeHint() const
{
    const QSize full = sizeHint();
    // Room for one wide letter and the ellipsis between the insets, or the full width if that is
    // less.
    return {std::min(full.width(), 2 * kInset + fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))),
            full.height()};
}

QString ShrinkingPill::shownText() const
{
    const QString label = plainLabel(text());
    if (width() >= sizeHint().width())
        return label;
    // At width 100 the text gets 100 - 20 = 80. A short passing label that fits in that comes back
    // uncut.
    return fontMetrics().elidedText(label, Qt::ElideRight, width() - 2 * kInset);
}

void ShrinkingPill::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Escaped again, or the style would take an ampersand for a mnemonic mark.
    option.text = Kit::escapeMnemonic(shownText());
    painter.drawControl(QStyle::CE_PushButton, option);
}
