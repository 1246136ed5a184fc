// The evaluator over whole sheets: long chains, cycles, fan-out, hostile
// nesting, and agreement with evaluating every reference anew.

#include "FormulaTestSupport.h"
#include "support/UncachedEvaluator.h"

#include "sheet/engine/FormulaParser.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// Columns count from 0 and rows from 1, so key(1, 3) is B3. The column must be 0 to 25, since it
// becomes a single letter.
QString key(int column, int row)
{
    return QChar(char16_t(u'A' + column)) + QString::number(row);
}

// The 2,600 cells in reading order, each referring to its neighbour.
CellTexts chain(bool toNext)
{
    CellTexts cells;
    // Position i lies in column i % 26 and row i / 26 + 1: 27 is B2, and 2599 is Z100.
    for (int i = 0; i < 2600; ++i) {
        const int neighbour = toNext ? i + 1 : i - 1;
        const QString self = key(i % 26, i / 26 + 1);
        // The cell without a neighbour holds a plain 1 and anchors the chain: Z100 when toNext is
        // set, otherwise A1.
        if (neighbour < 0 || neighbour >= 2600)
            cells.insert(self, QStringLiteral("1"));
        else
            cells.insert(self, QStringLiteral("=") + key(neighbour % 26, neighbour / 26 + 1) + QStringLiteral("+1"));
    }
    return cells;
}

// Random formulas over six cells: references, ranges, cycles, failures
// that arise in different places, and functions that read many values.
class FormulaMaker
{
public:
    // The generator is deterministic for a given seed, so a failing case can be run again on its
    // own.
    explicit FormulaMaker(quint32 seed)
        : m_random(seed)
    {
    }

    // Half of the picks give a formula. An empty result stands for an empty cell, and the caller
    // decides whether to store it or leave the key out.
    QString cellText()
    {
        switch (pick(6)) {
        case 0: return QString();
        case 1: return QString::number(pick(5));
        case 2: return QStringLiteral("x");
        default: return QStringLiteral("=") + expression(3);
        }
    }

private:
    int pick(int n) { return int(m_random.bounded(n)); }
    // Picks from A1 to B3, the same six keys the tests compare. With so few cells, formulas often
    // refer back to themselves, and a range made of two picks may run backwards, such as B3:A1.
    QString ref() { return key(pick(2), pick(3) + 1); }

    // The depth is the nesting still allowed. Each operand gets one less and zero forces an atom,
    // so the recursion ends and the text stays short.
    QString expression(int depth)
    {
        if (depth == 0)
            return atom();
        switch (pick(9)) {
        case 0: return expression(depth - 1) + QStringLiteral("+") + expression(depth - 1);
        case 1: return expression(depth - 1) + QStringLiteral("&") + expression(depth - 1);
        case 2: return expression(depth - 1) + QStringLiteral("/") + expression(depth - 1);
        case 3:
            return QStringLiteral("IF(") + expression(depth - 1) + u',' + expression(depth - 1) + u','
                   + expression(depth - 1) + u')';
        case 4: return QStringLiteral("SUM(") + ref() + u':' + ref() + u')';
        case 5: return QStringLiteral("AND(") + expression(depth - 1) + u',' + ref() + u':' + ref() + u')';
        case 6: return QStringLiteral("(") + expression(depth - 1) + QStringLiteral("<") + expression(depth - 1) + u')';
        default: return atom();
        }
    }

    QString atom()
    {
        // Numbers run from 0 to 2, so division by zero comes up often. Half of the picks are
        // references.
        switch (pick(6)) {
        case 0: return QString::number(pick(3));
        case 1: return QStringLiteral("\"x\"");
        case 2: return QStringLiteral("NOPE()");
        default: return ref();
        }
    }

    QRandomGenerator m_random;
};

// Formula texts stuck together from pieces of the language, most of them
// broken somewhere: the compiled form must fail at the same place, with the
// same failure and after reading the same cells, as reading the text does.
QString soupText(QRandomGenerator& random)
{
    // The closing bracket, the comma and the space are listed twice and so drawn twice as often.
    // U+0663 is a decimal digit outside ASCII, which QChar::isDigit accepts, so B followed by it
    // shows whether both readers treat such a digit alike.
    static const QStringList pieces {
        "A1",     "b2",      "$A$3",  "B$1",     "A1:B3",  "$b$1:a2", "A1:", "SUM(",  "if(",   "MAX(",
        "ROUND(", "AND(",    "nope(", "CONCAT(", "(",      ")",       ")",   ",",     ",",     "+",
        "-",      "--",      "*",     "/",       "^",      "&",       "<",   ">",     "=",     "<>",
        "<=",     ">=",      "1",     "0",       "2.5",    "3%",      ".5",  "1.2.3", "\"x\"", "\"\"\"\"",
        "\"open", "TRUE",    "false", " ",       " ",      "#REF!",   "#",   "A0",    "Z999",  "ZZ1",
        "é1",     "B\u0663", "_",     "1e5",     "\u00a0", "A1%"};
    QString text = QStringLiteral("=");
    // Adds one to ten pieces after the equals sign, which makes every text a formula.
    for (int n = 1 + int(random.bounded(10)); n > 0; --n)
        text += pieces[int(random.bounded(qsizetype(pieces.size())))];
    return text;
}

} // namespace

// Builds evaluators from maps of cell texts and compares what cellValue shows. The earlier tests
// use fixed sheets with known answers; the last three generate sheets and take UncachedEvaluator
// as the reference.
class EvaluatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainsOfEveryCell_data()
    {
        QTest::addColumn<bool>("toNext");
        QTest::newRow("each cell refers to the one before") << false;
        QTest::newRow("each cell refers to the one after") << true;
    }

    // 2,600 cells deep, with no stack to spare under AddressSanitizer.
    void chainsOfEveryCell()
    {
        QFETCH(bool, toNext);
        const Evaluator evaluator(chain(toNext));
        for (int i = 0; i < 2600; ++i) {
            // The value is the distance to the anchor, the anchor included. With toNext, A1 is
            // asked first and shows 2600, so the first request must walk the whole chain; the
            // other way round, A1 is the anchor and shows 1.
            const int expected = toNext ? 2600 - i : i + 1;
            QCOMPARE(evaluator.cellValue(key(i % 26, i / 26 + 1)), N(expected));
        }
    }

    void ringOfEveryCellIsALoop()
    {
        CellTexts cells = chain(true);
        // Z100 was the anchor of the chain; pointing it at A1 closes the ring.
        cells.insert(QStringLiteral("Z100"), QStringLiteral("=A1"));
        const Evaluator evaluator(cells);
        // 37 shares no factor with 26, so the 71 sampled cells fall in every column.
        for (int i = 0; i < 2600; i += 37)
            QCOMPARE(evaluator.cellValue(key(i % 26, i / 26 + 1)), E("#LOOP"));
    }

    // Each row reads the row above twice: evaluated afresh per path this is
    // 2^99 evaluations; each cell must be worked out once.
    void doublingColumnIsLinear()
    {
        CellTexts cells {{"B1", "1"}, {"C1", "1"}};
        // One arg call fills both %1 places, so row 2 becomes =B1+B1*$C$1. With C1 at 1, each row
        // doubles the one above: B2 is 2, B3 is 4, and B100 is 2^99, which a double holds exactly.
        for (int row = 2; row <= 100; ++row)
            cells.insert(key(1, row), QStringLiteral("=B%1+B%1*$C$1").arg(row - 1));
        const Evaluator evaluator(cells);
        QCOMPARE(evaluator.cellValue(QStringLiteral("B100")), N(std::pow(2.0, 99)));
    }

    void hostileNesting_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<CellValue>("expected");
        // Input this deep has to end in an error value rather than exhaust the stack.
        QTest::newRow("100,000 brackets") << QString(100'000, u'(') + u'1' + QString(100'000, u')') << E("#ERR");
        QTest::newRow("100,000 unclosed brackets") << QString(100'000, u'(') << E("#ERR");
        QTest::newRow("100,000 minus signs") << QString(100'000, u'-') + u'1' << E("#ERR");
        QTest::newRow("100,000 plus signs") << QString(100'000, u'+') + u'1' << E("#ERR");
        // The replacement turns each bracket into SUM( and adds no closing ones, so the calls are
        // nested and also unclosed.
        QTest::newRow("100,000 nested calls")
            << QString(100'000, u'(').replace(QStringLiteral("("), QStringLiteral("SUM(")) << E("#ERR");
        // 150 signs and 60 brackets are each fewer than the 180 that pass below, but together they
        // make 210 levels. Both must therefore draw on one shared limit.
        QTest::newRow("signs inside brackets add up")
            << QString(150, u'-') + QString(60, u'(') + u'1' + QString(60, u')') << E("#ERR");
        QTest::newRow("180 brackets are fine") << QString(180, u'(') + u'1' + QString(180, u')') << N(1);
        // An even number of minus signs cancels out, hence 1 and not -1.
        QTest::newRow("180 signs are fine") << QString(180, u'-') + u'1' << N(1);
        // The sum is long but not nested, so its length must not count towards the depth limit.
        QTest::newRow("a long sum") << QStringList(QList<QString>(20'000, QStringLiteral("1"))).join(u'+') << N(20'000);
        // A1:Z8 covers 26 times 8, or 208 cells. 5,000 copies ask for 1,040,000 values and are
        // refused, while the 400 copies below ask for 83,200 and pass.
        QTest::newRow("too many range values at once")
            << QStringLiteral("SUM(") + QStringList(QList<QString>(5'000, QStringLiteral("A1:Z8"))).join(u',') + u')'
            << E("#ERR");
        QTest::newRow("many range values")
            << QStringLiteral("SUM(") + QStringList(QList<QString>(400, QStringLiteral("A1:Z8"))).join(u',') + u')'
            << N(0);
    }

    void hostileNesting()
    {
        QFETCH(QString, formula);
        QFETCH(CellValue, expected);
        // H9 lies just below A1:Z8, so the ranges in the table read empty cells and never the
        // formula itself.
        const Evaluator evaluator(CellTexts {{"H9", u'=' + formula}});
        QCOMPARE(evaluator.cellValue(QStringLiteral("H9")), expected);
    }

    void doublingTextIsRefused()
    {
        // Each row doubles the text above: A1 has 2 characters, A3 has 8, and A100 would have
        // 2^100, more than any memory holds. Growth has to be refused on the way, and the error
        // then carries down to A100.
        CellTexts cells {{"A1", "xx"}};
        for (int row = 2; row <= 100; ++row)
            cells.insert(key(0, row), QStringLiteral("=A%1&A%1").arg(row - 1));
        const Evaluator evaluator(cells);
        QCOMPARE(evaluator.cellValue(QStringLiteral("A100")), E("#VALUE!"));
        QCOMPARE(evaluator.cellValue(QStringLiteral("A3")), T("xxxxxxxx"));
    }

    void visitingCellsAreCycles()
    {
        const Evaluator evaluator(CellTexts {{"A1", "=B1+1"}, {"B1", "=2"}, {"C1", "5"}});
        // The second argument names cells to be treated as already under evaluation. A1 reads B1,
        // which is on that path, so the answer is a loop although B1 by itself is 2.
        QCOMPARE(Evaluator::shown(evaluator.value(QStringLiteral("A1"), {QStringLiteral("B1")})), E("#LOOP"));
        QCOMPARE(Evaluator::shown(evaluator.value(QStringLiteral("A1"), {QStringLiteral("A1")})), E("#LOOP"));
        // Only formula cells can be on a path.
        QCOMPARE(Evaluator::shown(evaluator.value(QStringLiteral("C1"), {QStringLiteral("C1")})), N(5));
        // The declared path does not leak into later answers.
        QCOMPARE(evaluator.cellValue(QStringLiteral("A1")), N(3));
        QCOMPARE(evaluator.cellValue(QStringLiteral("B1")), N(2));
    }

    void keysOfOtherShapes()
    {
        // The map holds a1 and A1 as separate keys, but the reference inside a1 means A1, which
        // gives 4 times 2. The key AA1 has two letters and still shows its text.
        const Evaluator evaluator(CellTexts {{"A1", "4"}, {"a1", "=A1*2"}, {"AA1", "x"}});
        QCOMPARE(evaluator.cellValue(QStringLiteral("a1")), N(8));
        QCOMPARE(evaluator.cellValue(QStringLiteral("AA1")), T("x"));
        QCOMPARE(evaluator.cellValue(QStringLiteral("B7")), Empty());
        QCOMPARE(evaluator.cellValue(QString()), Empty());
    }

    void copiesStartAfresh()
    {
        Evaluator first(CellTexts {{"A1", "=1+1"}});
        QCOMPARE(first.cellValue(QStringLiteral("A1")), N(2));
        Evaluator second = first;
        QCOMPARE(second.cellValue(QStringLiteral("A1")), N(2));
        // The target has already worked out A1 as 2, so assignment must discard that result along
        // with the old texts. The evaluator it was copied from keeps its own answer.
        second = Evaluator(CellTexts {{"A1", "=3"}});
        QCOMPARE(second.cellValue(QStringLiteral("A1")), N(3));
        QCOMPARE(first.cellValue(QStringLiteral("A1")), N(2));
    }

    // Working each cell out once must show exactly what evaluating every
    // reference anew shows, cycles and failures included, whatever order the
    // cells are asked for in.
    // The evaluator works from compiled forms; the reference reads the text.
    void compiledFormsAgreeWithReadingTheText()
    {
        const QStringList keys {"A1", "A2", "A3", "B1", "B2", "B3"};
        for (quint32 seed = 1; seed <= 20'000; ++seed) {
            QRandomGenerator random(seed);
            CellTexts cells;
            for (const QString& k : keys) {
                // A quarter of the cells stay empty, a quarter hold a number from 0 to 4, and half
                // get a broken or odd formula.
                switch (random.bounded(4)) {
                case 0: break;
                case 1: cells.insert(k, QString::number(random.bounded(5))); break;
                default: cells.insert(k, soupText(random));
                }
            }
            UncachedEvaluator reference(cells);
            const Evaluator evaluator(cells);
            for (int n = 0; n < 6; ++n) {
                // Starts at a cell that depends on the seed and wraps round: seed 8 starts at
                // index 2, which is A3. Each cell thus gets its turn at being asked first, before
                // other requests have worked anything out.
                const QString& k = keys[(int(seed) + n) % 6];
                const CellValue expected = *reference.shown(k);
                const CellValue actual = evaluator.cellValue(k);
                if (!(actual == expected)) {
                    // The message lists the whole sheet as key, equals sign and text, so a formula
                    // prints with two equals signs, as in A1==B1+1.
                    QString sheet;
                    for (const QString& c : keys)
                        sheet += c + u'=' + cells.value(c) + u' ';
                    QFAIL(qPrintable(QStringLiteral("seed %1, %2: %3 instead of %4 in %5")
                                         .arg(seed)
                                         .arg(k, describe(actual), describe(expected), sheet)));
                }
            }
        }
    }

    // Snapshots of one sheet share the texts its edits left alone, and the
    // evaluator takes a cell's text it met before as it found it then. Edit
    // by edit (a new text, a change in place, two cells swapped, a text too
    // long to keep) every snapshot still shows what reading afresh shows.
    void editsAgreeWithEvaluatingAfresh()
    {
        const QStringList keys {"A1", "A2", "A3", "B1", "B2", "B3"};
        FormulaMaker maker(7);
        QRandomGenerator random(7);
        CellTexts cells;
        // All six keys are stored, even with empty text, so indexing with cells[k] below finds an
        // entry and does not insert one.
        for (const QString& k : keys)
            cells.insert(k, maker.cellText());
        // 600 ones and 599 plus signs after the equals sign make 1,200 characters.
        const QString longSum = u'=' + QStringList(600, QStringLiteral("1")).join(u'+');
        for (int edit = 0; edit < 2'000; ++edit) {
            UncachedEvaluator reference(cells);
            // A new evaluator in each round brings any reuse of texts met by earlier ones into
            // play.
            const Evaluator evaluator(cells);
            for (const QString& k : keys) {
                const CellValue expected = *reference.shown(k);
                const CellValue actual = evaluator.cellValue(k);
                if (!(actual == expected)) {
                    QString sheet;
                    for (const QString& c : keys)
                        sheet += c + u'=' + cells.value(c) + u' ';
                    QFAIL(qPrintable(QStringLiteral("edit %1, %2: %3 instead of %4 in %5")
                                         .arg(edit)
                                         .arg(k, describe(actual), describe(expected), sheet)));
                }
            }
            const QString& k = keys[random.bounded(6)];
            switch (random.bounded(4)) {
            case 0: cells.insert(k, maker.cellText()); break;
            case 1: {
                // The very string the evaluator met, changed where it lies.
                QString& text = cells[k];
                // An empty text has no position to pick. A QString copies its data on write only
                // while it is shared, so the characters can change while the buffer stays where it
                // was. Overwriting the first character can also turn a formula into plain text.
                if (!text.isEmpty())
                    text[random.bounded(text.size())] = QChar(u"0123+*=AB"[random.bounded(9)]);
                break;
            }
            // Both references must stay valid during the swap, which holds because neither lookup
            // inserts. Picking the same key twice leaves the sheet as it was.
            case 2: std::swap(cells[k], cells[keys[random.bounded(6)]]); break;
            // The longer variant also depends on A1, and placed in A1 itself it forms a loop.
            default: cells.insert(k, random.bounded(2) ? longSum : longSum + QStringLiteral("+A1")); break;
            }
        }
    }

    void agreesWithEvaluatingAfresh()
    {
        const QStringList keys {"A1", "A2", "A3", "B1", "B2", "B3"};
        // Formulas from FormulaMaker are mostly well formed, so these sheets exercise evaluation
        // itself, where the pieces stuck together above mostly test how broken texts fail.
        for (quint32 seed = 1; seed <= 20'000; ++seed) {
            FormulaMaker maker(seed);
            CellTexts cells;
            for (const QString& k : keys) {
                const QString text = maker.cellText();
                // Here an empty cell is a missing key, whereas the test of edits stores an empty
                // string for it.
                if (!text.isEmpty())
                    cells.insert(k, text);
            }
            UncachedEvaluator reference(cells);
            const Evaluator evaluator(cells);
            const int start = int(seed % 6);
            for (int n = 0; n < 6; ++n) {
                const QString& k = keys[(start + n) % 6];
                const CellValue expected = *reference.shown(k);
                const CellValue actual = evaluator.cellValue(k);
                if (!(actual == expected)) {
                    QString sheet;
                    for (const QString& c : keys)
                        sheet += c + u'=' + cells.value(c) + u' ';
                    QFAIL(qPrintable(QStringLiteral("seed %1, %2: %3 instead of %4 in %5")
                                         .arg(seed)
                                         .arg(k, describe(actual), describe(expected), sheet)));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(EvaluatorTest)
#include "tst_evaluator.moc"
