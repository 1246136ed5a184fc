#include "platform/ColourEmoji.h"

#include <QCache>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace ColourEmoji {

namespace {

// Stand-ins for emoji beyond the first 65,536 characters break lines as
// emoji do (between any two, and beside letters); one is strong left to
// right as flags are, the other takes its direction from the text around it
// as most emoji do. The code units after the first
// become joiners, so the stand-in is one character as long as the emoji.
// The joiner is a mark of no width that lines break around as around the
// letter it follows (the combining grapheme joiner glues its neighbours, so
// a line of emoji could only be cut anywhere, not between two).
constexpr char16_t kStandIn = 0x4E00;        // 一
constexpr char16_t kNeutralStandIn = 0x3012; // 〒
constexpr char16_t kJoiner = 0xFE00;         // variation selector 1
// Emoji pictures are drawn at most this large on the device and scaled beyond.
constexpr double kMaxPictureSide = 512;
// Stand-ins side by side share a format up to this many.
constexpr int kRunClusters = 256;

std::atomic<int> g_picturesMade = 0;

// Code units that may belong to a colour emoji; whether they do is the font's
// business, asked once per character and font.
bool mayBeEmoji(char16_t c)
{
    return (c >= 0xD83C && c <= 0xD83E) || c == 0xDB40 || (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF)
        || (c >= 0x25A0 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x2934 && c <= 0x2935)
        || c == 0xFE0F || c == 0x20E3 || c == 0x200D || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049
        || c == 0x2122 || c == 0x2139 || c == 0x24C2 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// A letter, number, sign or punctuation: no mark, joiner, space or control.
bool startsACharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return false;
    default: return true;
    }
}

bool isColourFont(const QRawFont& font)
{
    static QMutex lock;
    static QHash<QString, bool> known;
    const QString key = font.familyName() + QChar(0x1f) + font.styleName();
    const QMutexLocker locked(&lock);
    const auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    // Bitmap (CBDT, sbix) and layered (COLR) colour glyphs.
    const bool colour =
        !font.fontTable("CBLC").isEmpty() || !font.fontTable("sbix").isEmpty() || !font.fontTable("COLR").isEmpty();
    known.insert(key, colour);
    return colour;
}

// What a font and device lay out: the same font at another resolution is
// another size.
QString fontKey(const QFont& font, const QPaintDevice* device)
{
    return font.families().join(QChar(0x1e)) + QChar(0x1f) + font.toString() + QChar(0x1f)
        + QString::number(device ? device->logicalDpiY() : 0);
}

std::unique_ptr<QTextLayout> oneLine(const QString& text, const QFont& font, QPaintDevice* device,
                                     bool rightToLeft = false)
{
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    if (rightToLeft) {
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout->setTextOption(option);
    }
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1e9);
    line.setPosition({0, 0});
    layout->endLayout();
    return layout;
}

struct Cluster {
    bool colour = false;
    double advance = 0;
};

// What each character (grapheme cluster) that may be an emoji is in a font:
// laid out alone once, which inflates its picture once.
class Clusters
{
public:
    Cluster find(const QString& cluster, const QFont& font, QPaintDevice* device, const QString& key)
    {
        {
            const QMutexLocker locked(&m_lock);
            const auto font = m_fonts.constFind(key);
            if (font != m_fonts.cend()) {
                const auto it = font->constFind(cluster);
                if (it != font->cend())
                    return *it;
            }
        }
        Cluster c;
        const std::unique_ptr<QTextLayout> layout = oneLine(cluster, font, device);
        c.advance = layout->lineAt(0).naturalTextWidth();
        for (const QGlyphRun& run : layout->glyphRuns())
            c.colour = c.colour || isColourFont(run.rawFont());
        const QMutexLocker locked(&m_lock);
        // Bounded: a few fonts and sizes of a few thousand emoji each.
        if (m_fonts.size() > 64)
            m_fonts.clear();
        m_fonts[key].insert(cluster, c);
        return c;
    }

    // The width of a stand-in in the font alone.
    double standIn(char16_t c, const QFont& font, QPaintDevice* device, const QString& key)
    {
        const QString k = key + QChar(c);
        {
            const QMutexLocker locked(&m_lock);
            const auto it = m_standIns.constFind(k);
            if (it != m_standIns.cend())
                return *it;
        }
        const double width = oneLine(QString(QChar(c)), alone(font), device)->lineAt(0).naturalTextWidth();
        const QMutexLocker locked(&m_lock);
        m_standIns.insert(k, width);
        return width;
    }

    // The font itself, never another the family name would find for the
    // stand-in's script (a taller one makes the line taller than the
    // emoji's, which Qt fits to the text's own font).
    static QFont alone(QFont font)
    {
        const QString family = QFontInfo(font).family();
        font.setFamilies({family});
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
        return font;
    }

private:
    QMutex m_lock;
    QHash<QString, QHash<QString, Cluster>> m_fonts;
    QHash<QString, double> m_standIns;
};

Clusters& clusters()
{
    static Clusters c;
    return c;
}

} // namespace

qsizetype cost(QStringView text)
{
    qsizetype total = 0;
    for (QChar c : text)
        total += unitCost(c.unicode());
    return total;
}

QFont face(const QFont& like)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    if (like.pixelSize() > 0)
        font.setPixelSize(like.pixelSize());
    else
        font.setPointSizeF(like.pointSizeF());
    font.setHintingPreference(like.hintingPreference());
    return font;
}

namespace {

// Characters of the first 65,536 shown as emoji by default (Unicode's
// Emoji_Presentation), as ranges.
constexpr std::pair<char16_t, char16_t> kEmojiPresentation[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

} // namespace

bool asksForColour(QStringView cluster)
{
    if (cluster.isEmpty() || cluster.contains(QChar(0xFE0E)))
        return false;
    if (cluster.contains(QChar(0xFE0F)) || cluster.contains(QChar(0x20E3)))
        return true;
    const char32_t first = cluster.size() > 1 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(cluster[0], cluster[1])
                               : char32_t(cluster[0].unicode());
    // Flags, and the pictographs, emoticons and symbols beyond U+1F000.
    if (first >= 0x1F000 && first <= 0x1FAFF)
        return true;
    return std::any_of(std::begin(kEmojiPresentation), std::end(kEmojiPresentation),
                       [first](const auto& range) { return first >= range.first && first <= range.second; });
}

StandIns standIns(const QString& text, const QFont& font, QPaintDevice* device, const QTextCharFormat& base,
                  int fontIndex, const QFont* emoji, int emojiIndex)
{
    StandIns out;
    out.text = text;
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype next = 0;
    while (next < n && !mayBeEmoji(units[next]))
        ++next;
    if (next >= n)
        return out;
    const QString key = fontKey(font, device);
    const QString emojiKey = emoji ? fontKey(*emoji, device) : QString();
    const QFont alone = Clusters::alone(font);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    char16_t* result = nullptr;
    int inRun = 0;
    QTextCharFormat format = base;
    format.setFont(alone);
    format.setForeground(QColor(Qt::transparent));
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    while (next < n) {
        graphemes.setPosition(next);
        if (!graphemes.isAtBoundary())
            graphemes.toPreviousBoundary();
        const qsizetype start = graphemes.position();
        const qsizetype end = graphemes.toNextBoundary();
        if (start < 0 || end <= start)
            break;
        const QString characters = text.mid(start, end - start);
        Cluster c;
        int from = fontIndex;
        if (emoji && asksForColour(characters)) {
            c = clusters().find(characters, *emoji, device, emojiKey);
            from = emojiIndex;
        }
        if (!c.colour) {
            c = clusters().find(characters, font, device, key);
            from = fontIndex;
        }
        if (c.colour) {
            const char32_t first = QChar::isHighSurrogate(units[start]) && start + 1 < end
                                       ? QChar::surrogateToUcs4(units[start], units[start + 1])
                                       : char32_t(units[start]);
            // An emoji that starts with a letter or sign of one unit (a
            // keycap's digit, a heart) keeps it, drawn in no colour: it goes
            // the way and breaks as that character does. One that starts
            // with a mark (its letter in another run) gets a stand-in that
            // starts a character of its own.
            const char16_t standIn = first <= 0xFFFF && startsACharacter(first) ? char16_t(first)
                                     : QChar::direction(first) == QChar::DirL   ? kStandIn
                                                                                : kNeutralStandIn;
            if (!result)
                result = reinterpret_cast<char16_t*>(out.text.data());
            result[start] = standIn;
            for (qsizetype i = start + 1; i < end; ++i)
                result[i] = kJoiner;
            const double spacing = c.advance - clusters().standIn(standIn, font, device, key);
            // Neighbours of the same width share a format, a few hundred at
            // a time: Qt walks back over a line's first item from its start
            // to place a caret or draw it, which over one item of thousands
            // of emoji costs a line's worth for every caret, and finds the
            // font again for every item. Formats that are equal become one,
            // so each run is told apart from the last.
            QTextLayout::FormatRange* last = out.formats.isEmpty() ? nullptr : &out.formats.last();
            if (last && last->start + last->length == start && last->format.fontLetterSpacing() == spacing
                && ++inRun < kRunClusters) {
                last->length += int(end - start);
            } else {
                format.setFontLetterSpacing(spacing);
                format.setProperty(QTextFormat::UserProperty, int(out.formats.size() % 2));
                out.formats.append({int(start), int(end - start), format});
                inRun = 0;
            }
            out.colour.append({start, end - start, c.advance, from});
        }
        next = end;
        while (next < n && !mayBeEmoji(units[next]))
            ++next;
    }
    return out;
}

namespace {

struct Picture {
    QImage image;
    QRectF rect; // where it lies, from the cluster's left end on the baseline, in the layout's units
    QPoint pen;  // the pixel of the image whose corner is the cluster's left end on the baseline
    // More than one glyph, or lines drawn with them: where the later glyphs
    // and the lines fall depends on where the pen is within a pixel.
    bool phased = false;
};

// A colour emoji drawn once at `step` device pixels a unit of the layout,
// its pen `phase` 64ths of a pixel off the pixel's corner, and laid out
// right to left where it stands among right-to-left text (a chain of
// several glyphs shows them the other way round); `prefix` is fontKey and
// the step.
Picture picture(const QString& prefix, QStringView cluster, const QFont& font, QPaintDevice* device, double step,
                QColor pen, QPainter::RenderHints hints, bool rightToLeft, QPoint phase = {})
{
    static QMutex lock;
    static QCache<QString, Picture> cache(64 * 1024 * 1024); // bytes
    const QString key = prefix + QString::number(phase.x()) + QChar(0x1f) + QString::number(phase.y()) + QChar(0x1f)
                        + QString::number(pen.rgba(), 16) + QChar(0x1f) + QString::number(int(hints))
                        + (rightToLeft ? u'r' : u'l') + cluster;
    {
        const QMutexLocker locked(&lock);
        if (const Picture* hit = cache.object(key))
            return *hit;
    }
    const std::unique_ptr<QTextLayout> layout = oneLine(cluster.toString(), font, device, rightToLeft);
    const QTextLine line = layout->lineAt(0);
    const double height = line.ascent() + line.descent();
    // Room around the advance for glyphs drawn past it, in whole pixels,
    // and the pen on a pixel's corner: the picture holds the glyphs on the
    // pixels Qt would put them on, so one placed on whole pixels is theirs.
    const int limit = 4 * int(kMaxPictureSide);
    const int margin = std::clamp(int(std::ceil(height * step / 4)), 1, limit / 4);
    Picture p;
    p.pen = QPoint(margin, margin + std::clamp(int(std::ceil(line.ascent() * step)), 0, limit / 2));
    const QSize size(std::clamp(p.pen.x() + int(std::ceil(line.naturalTextWidth() * step)) + margin, 1, limit),
                     std::clamp(p.pen.y() + int(std::ceil(line.descent() * step)) + margin, 1, limit));
    p.rect = QRectF(-p.pen.x() / step, -p.pen.y() / step, size.width() / step, size.height() / step);
    p.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    p.image.fill(Qt::transparent);
    QPainter painter(&p.image);
    painter.setRenderHints(hints);
    painter.scale(step, step);
    painter.setPen(pen);
    layout->draw(&painter,
                 {(p.pen.x() + phase.x() / 64.0) / step, (p.pen.y() + phase.y() / 64.0) / step - line.ascent()});
    int glyphs = 0;
    for (const QGlyphRun& run : layout->glyphRuns())
        glyphs += int(run.glyphIndexes().size());
    p.phased = glyphs > 1 || font.strikeOut() || font.underline() || font.overline();
    painter.end();
    ++g_picturesMade;
    const QMutexLocker locked(&lock);
    cache.insert(key, new Picture(p), qsizetype(p.image.sizeInBytes()) + 1);
    return p;
}

} // namespace

QList<QTextLayout::FormatRange> selectionsAround(const QList<QTextLayout::FormatRange>& selections,
                                                 const QList<Colour>& colour)
{
    if (colour.isEmpty())
        return selections;
    QList<QTextLayout::FormatRange> shown;
    for (const QTextLayout::FormatRange& selection : selections) {
        qsizetype from = selection.start;
        const qsizetype to = qsizetype(selection.start) + selection.length;
        QTextLayout::FormatRange hidden = selection;
        hidden.format.setForeground(Qt::transparent);
        auto it = std::lower_bound(colour.cbegin(), colour.cend(), from,
                                   [](const Colour& c, qsizetype at) { return c.at + c.length <= at; });
        for (; it != colour.cend() && it->at < to; ++it) {
            if (it->at > from)
                shown.append({int(from), int(it->at - from), selection.format});
            const qsizetype start = std::max(from, it->at);
            // Emoji side by side are hidden in one range: Qt draws the
            // lines a selection touches once for each.
            const bool joined = start == from && !shown.isEmpty() && shown.last().start + shown.last().length == start
                && shown.last().format == hidden.format;
            from = std::min(to, it->at + it->length);
            if (joined) {
                shown.last().length = int(from - shown.last().start);
            } else {
                hidden.start = int(start);
                hidden.length = int(from - start);
                shown.append(hidden);
            }
        }
        if (from < to)
            shown.append({int(from), int(to - from), selection.format});
    }
    return shown;
}

QRectF shownArea(const QPainter* painter)
{
    return painter->hasClipping() ? painter->clipBoundingRect()
                                  : painter->worldTransform().inverted().mapRect(QRectF(painter->window()));
}

void paint(const QTextLayout& layout, QStringView text, qsizetype offset, const QList<Colour>& colour,
           const QList<QFont>& fonts, QPainter* painter, QPointF origin, const QRectF& area)
{
    if (colour.isEmpty() || fonts.isEmpty() || layout.lineCount() == 0)
        return;
    const auto firstFrom = [&](qsizetype at) {
        return std::lower_bound(colour.cbegin(), colour.cend(), at,
                                [](const Colour& c, qsizetype from) { return c.at + c.length <= from; });
    };
    origin += layout.position();
    const double devicePerUnit = std::sqrt(std::abs(painter->deviceTransform().determinant()));
    if (!(devicePerUnit > 0) || !std::isfinite(devicePerUnit))
        return;
    // Pictures are drawn at steps of √2 at or above the device's size, so
    // one is never shrunk by more than that, nor kept for every zoom.
    const double lineHeight = std::max(1e-6, layout.lineAt(0).height());
    const double step = std::min(std::pow(2.0, std::ceil(std::log2(devicePerUnit) * 2) / 2),
                                 std::max(1e-3, kMaxPictureSide / lineHeight));
    QPaintDevice* device = painter->device();
    QList<QString> prefixes;
    for (const QFont& font : fonts)
        prefixes.append(fontKey(font, device) + QChar(0x1f) + QString::number(step) + QChar(0x1f));
    const bool rightToLeft = layout.textOption().textDirection() == Qt::RightToLeft;
    // Drawn one picture pixel a device pixel: placed where Qt puts a colour
    // glyph, at the pen's pixel column and the baseline's nearest row.
    const QTransform toDevice = painter->deviceTransform();
    const bool exact = toDevice.type() <= QTransform::TxScale && std::abs(toDevice.m11() - step) < 1e-9
                       && std::abs(toDevice.m22() - step) < 1e-9;
    const QTransform fromDevice = toDevice.inverted();
    // Glyphs an emoji holds in no colour (a keycap's digit, a heart the
    // emoji font lacks) are drawn in the painter's pen, as Qt draws them.
    const QColor ink = painter->pen().color();
    // Lines struck through an emoji are smoothed as the painter smooths them.
    const QPainter::RenderHints hints =
        QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform
        | (painter->testRenderHint(QPainter::Antialiasing) ? QPainter::Antialiasing : QPainter::RenderHints());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const double top = origin.y() + line.y();
        if (top > area.bottom())
            break;
        if (top + line.height() < area.top())
            continue;
        const qsizetype lineStart = offset + line.textStart();
        const qsizetype end = lineStart + line.textLength();
        const double baseline = top + line.ascent();
        bool mixed = rightToLeft;
        for (qsizetype i = lineStart; i < end && i < text.size() && !mixed; ++i) {
            const QChar::Direction d = text[i].direction();
            mixed = d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO
                || d == QChar::DirRLI;
        }
        // Where the last emoji drawn ended: the next one, right after it,
        // starts there (a caret costs a walk along the line).
        qsizetype nextAt = -1;
        double nextLeft = 0;
        for (auto it = firstFrom(lineStart); it != colour.cend() && it->at < end; ++it) {
            if (it->at + it->length > text.size())
                break;
            const int at = int(it->at - offset);
            double left = 0;
            bool goesLeft = false;
            if (!mixed && it->at == nextAt) {
                left = nextLeft;
            } else if (mixed) {
                // Where directions change a caret position stands for two
                // places: the stand-in's glyph tells where it lies.
                left = qInf();
                for (const QGlyphRun& run : line.glyphRuns(at, 1)) {
                    for (const QPointF& p : run.positions())
                        left = std::min(left, p.x());
                    goesLeft = goesLeft || run.isRightToLeft();
                }
                if (!std::isfinite(left))
                    continue;
                left += origin.x();
            } else {
                left = origin.x() + line.cursorToX(at);
            }
            nextAt = it->at + it->length;
            nextLeft = left + it->advance;
            if (left > area.right() || left + lineHeight * 4 < area.left())
                continue;
            const int f = std::clamp(it->font, 0, int(fonts.size()) - 1);
            const QStringView cluster = text.mid(it->at, it->length);
            Picture p = picture(prefixes[f], cluster, fonts[f], device, step, ink, hints, goesLeft);
            if (exact) {
                const QPointF pen = toDevice.map(QPointF(left, baseline));
                // Qt places each glyph of a cluster, and the lines through
                // it, from where the pen is in 64ths of a pixel: a cluster
                // of several glyphs or with lines is drawn for that phase,
                // so they fall on Qt's pixels too.
                double column = std::floor(pen.x());
                const double row = std::round(pen.y());
                QPoint phase(int(std::lround((pen.x() - column) * 64)), int(std::lround((pen.y() - row) * 64)));
                if (phase.x() == 64) {
                    column += 1;
                    phase.rx() = 0;
                }
                if (p.phased && !phase.isNull())
                    p = picture(prefixes[f], cluster, fonts[f], device, step, ink, hints, goesLeft, phase);
                const QPointF corner(column - p.pen.x(), row - p.pen.y());
                painter->drawImage(QRectF(fromDevice.map(corner), p.rect.size()), p.image);
            } else {
                painter->drawImage(p.rect.translated(left, baseline), p.image);
            }
        }
    }
    painter->restore();
}

int picturesMade()
{
    return g_picturesMade;
}

} // namespace ColourEmoji
