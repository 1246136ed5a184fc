#include "canvas/CanvasTextLayout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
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

// Qt ends a line at a line separator (U+2028) only: a line feed or a
// carriage return would be drawn as nothing, the lines run together. They
// are laid out as separators, in place, so positions stay the text's own; the
// return of a CR LF pair becomes a zero-width space ending the first line.
void breakLines(QString& text)
{
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype at = 0;
    while (at < n && units[at] != u'\n' && units[at] != u'\r')
        ++at;
    if (at == n)
        return;
    QChar* out = text.data();
    for (; at < n; ++at) {
        if (out[at] == u'\r')
            out[at] = at + 1 < n && out[at + 1] == u'\n' ? QChar(0x200B) : QChar(QChar::LineSeparator);
        else if (out[at] == u'\n')
            out[at] = QChar(QChar::LineSeparator);
    }
}

} // namespace

bool onlyLineBreaks(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator;
    });
}

qsizetype layoutCost(const QString& text)
{
    // Only what can be laid out counts.
    return ColourEmoji::cost(QStringView(text).first(std::min(text.size(), kMaxLaidChars)));
}

double reach(const CanvasDoc& doc, const CanvasItem& item)
{
    return 2 * (std::hypot(doc.width, doc.height) + std::abs(item.h));
}

std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, QPaintDevice* device, double wrapWidth,
                                    double maxHeight, Laid& laid, qsizetype expected)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction its beginning gives, found once: Qt looks for it in the
    // whole text at every caret it places, and a text of emoji and
    // punctuation has none to find.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const QFont emoji = ColourEmoji::face(font);
    ColourEmoji::StandIns laidText =
        ColourEmoji::standIns(text.left(kMaxLaidChars), font, device, QTextCharFormat(), 0, &emoji, 1);
    breakLines(laidText.text);
    qsizetype take = std::min(text.size(), std::max(firstTake(font, device, wrapWidth, maxHeight),
                                                    std::min(expected + 64, kMaxLaidChars)));
    for (;;) {
        // Never between the halves of a surrogate pair, nor inside an emoji.
        if (take < text.size() && take > 0 && text[take - 1].isHighSurrogate())
            ++take;
        const auto inside = std::lower_bound(laidText.colour.cbegin(), laidText.colour.cend(), take,
                                             [](const Laid::Colour& c, qsizetype at) { return c.at + c.length <= at; });
        if (inside != laidText.colour.cend() && inside->at < take)
            take = inside->at + inside->length;
        const bool whole = take >= text.size();
        auto layout = std::make_unique<QTextLayout>(laidText.text.left(take), font, device);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        if (!laidText.formats.isEmpty()) {
            QList<QTextLayout::FormatRange> formats;
            for (const QTextLayout::FormatRange& range : laidText.formats) {
                if (range.start >= take)
                    break;
                formats.append(range);
                formats.last().length = int(std::min<qsizetype>(range.length, take - range.start));
            }
            layout->setFormats(formats);
        }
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
            laid.text = text;
            laid.fonts = {font, emoji};
            const auto end = std::lower_bound(laidText.colour.cbegin(), laidText.colour.cend(), laid.chars,
                                              [](const Laid::Colour& c, qsizetype at) { return c.at < at; });
            laid.colour = QList<Laid::Colour>(laidText.colour.cbegin(), end);
            return layout;
        }
        // As much more as the lines so far say is missing, and at least
        // twice as much, so that the tries cost at most twice the last.
        const double missing = laid.height > 0 ? maxHeight / laid.height * 1.2 : 4;
        take = std::min({text.size(), qsizetype(double(take) * std::clamp(missing, 2.0, 4.0)), kMaxLaidChars});
    }
}

void draw(const QTextLayout& layout, const Laid& laid, QPainter* painter, QPointF origin,
          const QList<QTextLayout::FormatRange>& selections, const QRectF& clip)
{
    if (laid.colour.isEmpty()) {
        layout.draw(painter, origin, selections, clip);
        return;
    }
    layout.draw(painter, origin, ColourEmoji::selectionsAround(selections, laid.colour), clip);
    ColourEmoji::paint(layout, laid.text, 0, laid.colour, laid.fonts.isEmpty() ? QList {layout.font()} : laid.fonts,
                       painter, origin,
                       clip.isNull() ? ColourEmoji::shownArea(painter) : clip);
}

int emojiPicturesMade()
{
    return ColourEmoji::picturesMade();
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
