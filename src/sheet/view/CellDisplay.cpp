/*
 * Turns a cell's value and format into what is drawn: a text, a place and a kind of colour. A
 * number starts from its display text and is rewritten in shorter forms until the caller's
 * measuring function says one fits, while other values pass through whole. A long text is cut
 * separately by visiblePart, which needs the alignment because that decides which stretch of the
 * line is in sight. Nothing is kept between calls.
 */
#include "sheet/view/CellDisplay.h"

#include "sheet/view/NumberText.h"

#include <algorithm>
#include <cmath>

namespace CellDisplay {

QString displayText(const CellValue& value, const CellFormat& format, const QLocale& locale)
{
    switch (value.kind) {
    case CellValue::Kind::Text:
    case CellValue::Kind::Error:
        return value.text;
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Number:
        break;
    }
    if (format.number == QLatin1String("currency"))
        return NumberText::currencyUSD(value.number, format.decimals, locale);
    if (format.number == QLatin1String("percent"))
        return NumberText::percent(value.number, format.decimals, locale);
    // Any other format name, an empty one included, ends here as a plain decimal.
    return NumberText::decimal(value.number, format.decimals, locale);
}

QString fittedText(const CellValue& value, const CellFormat& format, double width, const TextWidth& measure,
                   const QLocale& locale)
{
    const QString whole = displayText(value, format, locale);
    // The order matters for cost: a value that is no number returns before its text, which may be
    // very long, is measured.
    if (value.kind != CellValue::Kind::Number || measure(whole) <= width)
        return whole;
    const double x = value.number;
    const bool currency = format.number == QLatin1String("currency");
    const bool percent = format.number == QLatin1String("percent");
    const auto fits = [&](const QString& text) { return measure(text) <= width; };

    // Fewer decimals first: the same number, less exactly.
    const int shown = currency ? format.decimals.value_or(2) : format.decimals.value_or(percent ? 0 : 4);
    // Starts one below the decimals already tried: a plain number with none set counts as four, so
    // 3, 2, 1 and 0 follow. A format of 0 decimals starts at -1 and skips the loop. The cap bounds
    // the measuring, so 20 decimals begin at 14.
    for (int d = std::min(shown, 15) - 1; d >= 0; --d) {
        QString text;
        if (currency)
            text = NumberText::currencyUSD(x, d, locale);
        else if (percent)
            text = NumberText::percent(x, d, locale);
        else
            text = NumberText::general(x, d, locale);
        if (fits(text))
            return text;
    }
    // Then as many mantissa digits as fit; a sum of money or a share is not
    // shown that way.
    if (!currency && !percent) {
        // Start near the most digits that could fit ("-1.23E+45" holds seven
        // characters besides the mantissa's fraction), not at fifteen, so a
        // screenful of wide numbers measures a few texts each.
        const double digit = measure(locale.zeroDigit());
        // With digits 7 wide and a width of 84, 12 characters fit and the search starts at 12 - 5
        // = 7 fraction digits. Clamping comes before the conversion, since a huge quotient would
        // not fit an int. A digit measured as zero wide starts at 14 instead of dividing by zero.
        const int most = digit > 0 ? int(std::clamp(std::floor(width / digit) - 5, 0.0, 14.0)) : 14;
        for (int d = most; d >= 0; --d) {
            const QString text = NumberText::scientific(x, d, locale);
            if (fits(text))
                return text;
        }
    }
    const double hash = measure(QStringLiteral("#"));
    // A width of 50 with marks 8 wide gives 6 of them. There is at least one, even in a cell
    // narrower than a mark, and at most 200.
    const qsizetype count = hash > 0 ? qsizetype(std::clamp(std::floor(width / hash), 1.0, 200.0)) : 1;
    return QString(count, u'#');
}

Qt::Alignment alignment(const CellValue& value, const CellFormat& format)
{
    Qt::Alignment horizontal = value.kind == CellValue::Kind::Number ? Qt::AlignRight : Qt::AlignLeft;
    if (format.align == QLatin1String("l"))
        horizontal = Qt::AlignLeft;
    else if (format.align == QLatin1String("c"))
        horizontal = Qt::AlignHCenter;
    else if (format.align == QLatin1String("r"))
        horizontal = Qt::AlignRight;
    return horizontal | Qt::AlignVCenter;
}

namespace {

// A cut never splits a character made of two UTF-16 units.
qsizetype headEnd(const QString& text, qsizetype end)
{
    // `end` is exclusive, so a pair split by the cut is dropped whole and the part gets one unit
    // shorter. The bounds are tested first because text[end] exists only below the size.
    if (end < text.size() && end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return end;
}

qsizetype tailStart(const QString& text, qsizetype start)
{
    // Moves forward where headEnd moves back: both shrink the part, so it stays within the limit.
    if (start > 0 && start < text.size() && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
        ++start;
    return start;
}

} // namespace

QString visiblePart(const QString& text, Qt::Alignment alignment, int lines)
{
    // A count of zero or less is treated as one line; three lines allow 600 UTF-16 units.
    const qsizetype limit = kShownCharactersPerLine * std::max(lines, 1);
    if (lines > 1)
        return text.size() <= limit ? text : text.left(headEnd(text, limit));
    // One line: only the first line of the text shows.
    const qsizetype lineEnd = text.indexOf(u'\n');
    const qsizetype length = lineEnd < 0 ? text.size() : lineEnd;
    if (length <= limit)
        return text.left(length);
    if (alignment & Qt::AlignRight) {
        // A line of 500 units shows 300 to 499. Counting from `length` and not from the text's
        // size keeps later lines out.
        const qsizetype start = tailStart(text, length - limit);
        return text.mid(start, length - start);
    }
    if (alignment & Qt::AlignHCenter) {
        // A line of 500 units shows 150 to 349. Skipping half a pair at the start moves the end
        // along by one too, which still lies within the line, and headEnd then checks that new
        // end.
        const qsizetype start = tailStart(text, (length - limit) / 2);
        return text.mid(start, headEnd(text, start + limit) - start);
    }
    return text.left(headEnd(text, limit));
}

Ink ink(const CellValue& value, const CellFormat& format)
{
    if (value.kind == CellValue::Kind::Error)
        return Ink::error;
    // Says only that the format sets a colour; which one stays in the format for the caller to
    // read.
    return format.color ? Ink::palette : Ink::primary;
}

QString accessibleLabel(const QString& ref, const QString& displayText)
{
    // Judged by the shown text, so a text value without characters is also announced as empty.
    return ref + (displayText.isEmpty() ? QStringLiteral(", empty") : QStringLiteral(", ") + displayText);
}

} // namespace CellDisplay
