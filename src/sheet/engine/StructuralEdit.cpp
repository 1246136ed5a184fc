#include "sheet/engine/StructuralEdit.h"

#include <QStringView>

#include <algorithm>
#include <climits>

namespace StructuralEdit {

namespace {

std::optional<qint64> add(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

std::optional<Position> moved(Position p, qint64 columns, qint64 rows)
{
    const std::optional<qint64> column = add(p.column, columns);
    const std::optional<qint64> row = add(p.row, rows);
    // Anything this far off the sheet is dropped by mapKey() anyway.
    if (!column || !row || *column < INT_MIN || *column > INT_MAX)
        return std::nullopt;
    return Position{int(*column), *row};
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The characters that may not stand right before a reference.
bool blocksBefore(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'$';
}

// The characters that may not follow one ("A1(" is a function name).
bool blocksAfter(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'(';
}

// The new text of one reference: its first character (the column letter)
// and the rest (the row); nothing turns the reference into "#REF!".
struct Target {
    QChar first;
    QStringView rest;
};

// One stretch of formula outside string literals. A reference is an optional
// "$", one ASCII letter, an optional "$" and a whole run of ASCII digits, not
// glued to a name, number or "$" before it nor to a name, number or "(" after.
// resolve(upper-case letter, digits) gives the reference's new text.
template <typename Resolve>
void rewritePiece(QStringView piece, Resolve&& resolve, QString& out)
{
    const qsizetype n = piece.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        if (i > 0 && blocksBefore(piece[i - 1])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        const bool dollarColumn = piece[j] == u'$';
        if (dollarColumn)
            ++j;
        if (j >= n || !isAsciiLetter(piece[j])) {
            ++i;
            continue;
        }
        const QChar letter = piece[j++];
        const bool dollarRow = j + 1 < n && piece[j] == u'$' && isAsciiDigit(piece[j + 1]);
        if (dollarRow)
            ++j;
        qsizetype k = j;
        while (k < n && isAsciiDigit(piece[k]))
            ++k;
        if (k == j || (k < n && blocksAfter(piece[k]))) {
            ++i;
            continue;
        }
        out.append(piece.mid(copied, i - copied));
        const std::optional<Target> target = resolve(letter.toUpper(), piece.mid(j, k - j));
        if (target) {
            if (dollarColumn)
                out.append(u'$');
            out.append(target->first);
            if (dollarRow)
                out.append(u'$');
            out.append(target->rest);
        } else {
            out.append(u"#REF!");
        }
        i = copied = k;
    }
    out.append(piece.mid(copied));
}

// Splits a formula at its quotes and rewrites the stretches outside string
// literals; a doubled quote inside a literal leaves an empty stretch.
template <typename Resolve>
QString rewrite(const QString& formula, Resolve&& resolve)
{
    QString out;
    out.reserve(formula.size() + 8);
    const QStringView text(formula);
    qsizetype start = 0;
    bool insideLiteral = false;
    while (true) {
        const qsizetype quote = text.indexOf(u'"', start);
        const QStringView piece = text.mid(start, (quote < 0 ? text.size() : quote) - start);
        if (insideLiteral)
            out.append(piece);
        else
            rewritePiece(piece, resolve, out);
        if (quote < 0)
            break;
        out.append(u'"');
        insideLiteral = !insideLiteral;
        start = quote + 1;
    }
    return out;
}

// Moves formula references through a transform directly, without building
// each key as text first; the same outcome as mapKey() on the key.
QString rewriteThrough(const QString& formula, const Transform& transform)
{
    char16_t row[24];
    return rewrite(formula, [&](QChar letter, QStringView digits) -> std::optional<Target> {
        const std::optional<qint64> number = CellKey::readInteger(digits);
        if (!number)
            return std::nullopt;
        const std::optional<Position> target = transform(Position{int(letter.unicode() - u'A'), *number});
        if (!target || !CellKey::onSheet(*target))
            return std::nullopt;
        // On the sheet, so at most three digits.
        qsizetype length = 0;
        for (qint64 r = target->row; r > 0; r /= 10)
            row[length++] = char16_t(u'0' + r % 10);
        std::reverse(row, row + length);
        return Target{QChar(char16_t(u'A' + target->column)), QStringView(row, length)};
    });
}

// Resolves keys that land on the same target deterministically (see
// remapCells): entries arrive in key order.
template <typename T>
void claim(QMap<QString, T>& out, QMap<QString, QString>& sourceOf, const QString& target, const QString& source,
           const T& value)
{
    const auto claimed = sourceOf.constFind(target);
    if (claimed != sourceOf.cend() && !detail::takesPrecedence(source, *claimed))
        return;
    sourceOf.insert(target, source);
    out.insert(target, value);
}

bool isCanonicalRowKey(const QString& key, qint64 row)
{
    return key == QString::number(row);
}

} // namespace

namespace detail {

bool takesPrecedence(const QString& key, const QString& earlier)
{
    const auto canonical = [](const QString& k) {
        const std::optional<CellKey::Position> p = CellKey::parse(k);
        if (p)
            return k == CellKey::make(p->column, p->row);
        // Row-height keys are bare numbers.
        const std::optional<qint64> row = CellKey::readInteger(k);
        return row && isCanonicalRowKey(k, *row);
    };
    return canonical(key) && !canonical(earlier);
}

int sheetKeyOrder(const CellKey::Position& p)
{
    // Each of up to three row digits counts as digit + 1, a missing digit as
    // 0, so a shorter number sorts before its extensions, as in text order.
    // Only keys on the sheet (rows 1 … 100) are ordered this way.
    int digits[3] = {0, 0, 0};
    const int row = int(p.row);
    const int length = row >= 100 ? 3 : row >= 10 ? 2 : 1;
    for (int i = length - 1, rest = row; i >= 0; --i, rest /= 10)
        digits[i] = rest % 10 + 1;
    return ((p.column * 11 + digits[0]) * 11 + digits[1]) * 11 + digits[2];
}

} // namespace detail

Transform rowInserted(qint64 row)
{
    return [row](Position p) -> std::optional<Position> {
        return p.row >= row ? moved(p, 0, 1) : std::optional<Position>(p);
    };
}

Transform rowDeleted(qint64 row)
{
    return [row](Position p) -> std::optional<Position> {
        if (p.row == row)
            return std::nullopt;
        return p.row > row ? moved(p, 0, -1) : std::optional<Position>(p);
    };
}

Transform columnInserted(int column)
{
    return [column](Position p) -> std::optional<Position> {
        return p.column >= column ? moved(p, 1, 0) : std::optional<Position>(p);
    };
}

Transform columnDeleted(int column)
{
    return [column](Position p) -> std::optional<Position> {
        if (p.column == column)
            return std::nullopt;
        return p.column > column ? moved(p, -1, 0) : std::optional<Position>(p);
    };
}

Transform cellsInserted(const BlockBounds& b, bool down)
{
    const qint64 height = qint64(b.lastRow) - b.firstRow + 1;
    const qint64 width = qint64(b.lastColumn) - b.firstColumn + 1;
    return [b, down, height, width](Position p) -> std::optional<Position> {
        if (down) {
            if (p.column >= b.firstColumn && p.column <= b.lastColumn && p.row >= b.firstRow)
                return moved(p, 0, height);
        } else if (p.row >= b.firstRow && p.row <= b.lastRow && p.column >= b.firstColumn) {
            return moved(p, width, 0);
        }
        return p;
    };
}

Transform cellsDeleted(const BlockBounds& b, bool up)
{
    const qint64 height = qint64(b.lastRow) - b.firstRow + 1;
    const qint64 width = qint64(b.lastColumn) - b.firstColumn + 1;
    return [b, up, height, width](Position p) -> std::optional<Position> {
        const bool inColumns = p.column >= b.firstColumn && p.column <= b.lastColumn;
        const bool inRows = p.row >= b.firstRow && p.row <= b.lastRow;
        if (inColumns && inRows)
            return std::nullopt;
        if (up && inColumns && p.row > b.lastRow)
            return moved(p, 0, -height);
        if (!up && inRows && p.column > b.lastColumn)
            return moved(p, -width, 0);
        return p;
    };
}

std::optional<QString> mapKey(const QString& key, const Transform& transform)
{
    const std::optional<Position> position = CellKey::parse(key);
    if (!position)
        return std::nullopt;
    const std::optional<Position> target = transform(*position);
    if (!target || !CellKey::onSheet(*target))
        return std::nullopt;
    return CellKey::make(target->column, target->row);
}

QString rewriteFormula(const QString& formula, const KeyMapping& mapping)
{
    QString mapped;
    return rewrite(formula, [&](QChar letter, QStringView digits) -> std::optional<Target> {
        const std::optional<QString> target = mapping(letter + digits.toString());
        if (!target || target->isEmpty())
            return std::nullopt;
        mapped = *target;
        return Target{mapped.front(), QStringView(mapped).mid(1)};
    });
}

QMap<QString, QString> remapCells(const QMap<QString, QString>& cells, const Transform& transform)
{
    QMap<QString, QString> out = remapValues(cells, transform);
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.value().startsWith(u'='))
            it.value() = rewriteThrough(it.value(), transform);
    }
    return out;
}

QMap<QString, double> shiftRowHeights(const QMap<QString, double>& heights, qint64 from, qint64 by)
{
    QMap<QString, double> out;
    QMap<QString, QString> sourceOf;
    for (auto it = heights.cbegin(); it != heights.cend(); ++it) {
        const std::optional<qint64> row = CellKey::readInteger(it.key());
        if (!row)
            continue;
        if (*row < from) {
            claim(out, sourceOf, it.key(), it.key(), it.value());
            continue;
        }
        if (by <= 0 && *row == from)
            continue;
        const std::optional<qint64> target = add(*row, by);
        if (target)
            claim(out, sourceOf, QString::number(*target), it.key(), it.value());
    }
    return out;
}

QMap<QString, double> shiftColumnWidths(const QMap<QString, double>& widths, int from, int by)
{
    QMap<QString, double> out;
    QMap<QString, QString> sourceOf;
    const QStringList& letters = CellKey::columns();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        const qsizetype column = letters.indexOf(it.key());
        if (column < 0)
            continue;
        if (column < from) {
            claim(out, sourceOf, it.key(), it.key(), it.value());
            continue;
        }
        if (by <= 0 && column == from)
            continue;
        const qint64 target = qint64(column) + by;
        if (target >= 0 && target < CellKey::kColumnCount)
            claim(out, sourceOf, letters[target], it.key(), it.value());
    }
    return out;
}

} // namespace StructuralEdit
