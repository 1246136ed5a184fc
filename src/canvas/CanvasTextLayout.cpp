#include "canvas/CanvasTextLayout.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace CanvasTextLayout {

namespace {

constexpr qsizetype kFirstChars = 4096;
constexpr qsizetype kFewestFirstChars = 64;

// How much of the text the lines that can be seen probably hold: shaping
// costs per character (an emoji inflates its picture from PNG each time), so
// the first try is sized to the lines and their room. Narrower characters
// than the font's average make the loop below go on.
qsizetype firstTake(const QFont& font, QPaintDevice* device, double wrapWidth, double maxHeight)
{
    const QFontMetricsF metrics(font, device);
    const double lines = std::min(1e6, std::max(0.0, maxHeight) / std::max(1.0, metrics.lineSpacing())) + 2;
    const double perLine = std::min(1e6, std::max(0.0, wrapWidth) / std::max(1.0, metrics.averageCharWidth())) + 2;
    return qsizetype(std::clamp(lines * perLine, double(kFewestFirstChars), double(kFirstChars)));
}

} // namespace

qsizetype layoutCost(const QString& text)
{
    // Only what can be laid out counts.
    const qsizetype n = std::min(text.size(), kMaxLaidChars);
    qsizetype cost = n;
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        // Pictographs, flags and keycaps beyond the BMP (U+1F000 and up lead
        // with 0xD83C to 0xD83E), and the older symbols a variation selector
        // or their own default shows in colour.
        if ((c >= 0xD83C && c <= 0xD83E) || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F)
            cost += kEmojiCost;
    }
    return cost;
}

double reach(const CanvasDoc& doc, const CanvasItem& item)
{
    return 2 * (std::hypot(doc.width, doc.height) + std::abs(item.h));
}

std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, QPaintDevice* device, double wrapWidth,
                                    double maxHeight, Laid& laid)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype take = std::min(text.size(), firstTake(font, device, wrapWidth, maxHeight));
    for (;;) {
        // Never between the halves of a surrogate pair.
        if (take < text.size() && take > 0 && text[take - 1].isHighSurrogate())
            ++take;
        const bool whole = take >= text.size();
        auto layout = std::make_unique<QTextLayout>(whole ? text : text.left(take), font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        laid = {};
        bool lastLineOpen = false; // the last line reaches the end of what was given
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(0.0, wrapWidth));
            line.setPosition({0, laid.height});
            laid.height += line.height();
            laid.width = std::max(laid.width, line.naturalTextWidth());
            laid.chars = line.textStart() + line.textLength();
            lastLineOpen = laid.chars >= take;
            if (laid.height > maxHeight && !(lastLineOpen && !whole))
                break;
        }
        layout->endLayout();
        if (whole || (laid.height > maxHeight && !lastLineOpen) || take >= kMaxLaidChars) {
            laid.cut = laid.chars < text.size();
            return layout;
        }
        // As much more as the lines so far say is missing, and at least
        // twice as much, so that the tries cost at most twice the last.
        const double missing = laid.height > 0 ? maxHeight / laid.height * 1.2 : 4;
        take = std::min({text.size(), qsizetype(double(take) * std::clamp(missing, 2.0, 4.0)), kMaxLaidChars});
    }
}

void alignLines(QTextLayout& layout, const Laid& laid, double wrapWidth, int alignment)
{
    const double block = std::min(wrapWidth, laid.width);
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        double shift = 0;
        if (alignment & Qt::AlignHCenter)
            shift = (block - line.naturalTextWidth()) / 2;
        else if (alignment & Qt::AlignRight)
            shift = block - line.naturalTextWidth();
        line.setPosition({shift, line.position().y()});
    }
}

} // namespace CanvasTextLayout
