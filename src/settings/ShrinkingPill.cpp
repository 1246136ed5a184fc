#include "settings/ShrinkingPill.h"

#include "panel/KitSupport.h"
#include "panel/PillButtonStyle.h"

#include <QStyleOptionButton>
#include <QStylePainter>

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

QSize ShrinkingPill::minimumSizeHint() const
{
    const QSize full = sizeHint();
    return {std::min(full.width(), 2 * kInset + fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))),
            full.height()};
}

QString ShrinkingPill::shownText() const
{
    QString label = text();
    label.replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (width() >= sizeHint().width())
        return label;
    return fontMetrics().elidedText(label, Qt::ElideRight, width() - 2 * kInset);
}

void ShrinkingPill::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = Kit::escapeMnemonic(shownText());
    painter.drawControl(QStyle::CE_PushButton, option);
}
