/*
 * Places push buttons by hand, without a QLayout, either in one line or in a column. One test,
 * fitsSideBySide, decides for both heightForWidth and placePills, so the height the row asks for
 * matches where the pills go. Adding a pill, a resize and a layout request all lead to placePills.
 */
#include "settings/PillRow.h"

#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {
// The gap between two pills, across or down.
constexpr int kSpacing = 5;
} // namespace

PillRow::PillRow(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PillRow::addPill(QPushButton* pill)
{
    pill->setParent(this);
    m_pills.append(pill);
    // setParent hides a widget, so the pill has to be shown again.
    pill->show();
    updateGeometry();
    placePills();
}

bool PillRow::fitsSideBySide(int width) const
{
    int whole = 0;
    for (const QPushButton* pill : m_pills)
        whole += pill->sizeHint().width();
    // Pills 90 and 100 wide need 195; at 194 they stack. The max keeps an empty row from counting
    // a gap of -5.
    return width >= whole + kSpacing * std::max<int>(0, int(m_pills.size()) - 1);
}

QSize PillRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QPushButton* pill : m_pills) {
        width += (width ? kSpacing : 0) + pill->sizeHint().width();
        height = std::max(height, pill->sizeHint().height());
    }
    return {width, height};
}

QSize PillRow::minimumSizeHint() const
{
    int width = 0;
    for (const QPushButton* pill : m_pills)
        width = std::max(width, pill->minimumSizeHint().width());
    // The height is the one this narrowest width leads to, not that of sizeHint.
    return {width, heightForWidth(width)};
}

int PillRow::heightForWidth(int width) const
{
    const bool across = fitsSideBySide(width);
    int height = 0;
    for (const QPushButton* pill : m_pills) {
        const int h = pill->sizeHint().height();
        // Two pills 24 high take 24 across, but 24 + 5 + 24 = 53 stacked.
        height = across ? std::max(height, h) : height + (height ? kSpacing : 0) + h;
    }
    return height;
}

bool PillRow::event(QEvent* event)
{
    // A pill whose label changed ("Copied") asks for room again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placePills();
    }
    return QWidget::event(event);
}

void PillRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePills();
}

void PillRow::placePills()
{
    const bool across = fitsSideBySide(width());
    int x = 0;
    int y = 0;
    for (QPushButton* pill : m_pills) {
        const QSize hint = pill->sizeHint();
        // Only a stacked pill can meet this cap: across, the sum of the widths already fits.
        const int w = std::min(hint.width(), width());
        pill->setGeometry(x, y, w, hint.height());
        if (across)
            x += w + kSpacing;
        else
            y += hint.height() + kSpacing;
    }
}
