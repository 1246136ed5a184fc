// Formulas from arbitrary bytes: each line of the input is one cell's text
// (A1, A2, A3, B1, …), and every cell is evaluated. Beside crashes and
// sanitizer reports it checks that the evaluator, which works each cell out
// once, shows what evaluating every reference anew shows, in any order.

#include "sheet/engine/Evaluator.h"
#include "sheet/engine/FormulaParser.h"
#include "sheet/engine/SheetFunction.h"
#include "support/UncachedEvaluator.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxCells = 12;

QString cellKey(int i) { return QChar(char16_t(u'A' + i / 3)) + QString::number(i % 3 + 1); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is read: UTF-8, or raw UTF-16 with
    // lone surrogates and all.
    QString text;
    if (data[0] & 1) {
        QList<char16_t> units((size - 1) / 2);
        if (!units.isEmpty())
            std::memcpy(units.data(), data + 1, units.size() * 2);
        text = QString(reinterpret_cast<const QChar*>(units.constData()), units.size());
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }

    const QStringList lines = text.split(u'\n');
    Evaluator::Cells cells;
    QStringList keys;
    for (int i = 0; i < lines.size() && i < kMaxCells; ++i) {
        keys << cellKey(i);
        if (!lines[i].isEmpty())
            cells.insert(keys.last(), lines[i]);
    }

    const Evaluator forward(cells);
    QList<CellValue> values;
    for (const QString& key : keys)
        values << forward.cellValue(key);
    const Evaluator backward(cells);
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        if (!(backward.cellValue(keys[i]) == values[i]))
            std::abort();
    }
    UncachedEvaluator reference(cells, 20'000);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::optional<CellValue> expected = reference.shown(keys[i]);
        if (expected && !(*expected == values[i]))
            std::abort();
    }

    for (const QString& line : lines) {
        FormulaParser::literal(line);
        FormulaParser::criterion(V::str(line)).test(V::str(line));
        SheetFunction::suggestions(line);
        SheetFunction::current(line);
    }
    return 0;
}
