#include "notes/InlineMarkdown.h"
#include "notes/NoteText.h"
#include "notes/PreviewPieces.h"
#include "notes/SoftBreaks.h"
#include "platform/ColourEmoji.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace PreviewPieces;

// The pieces a long block is cut into, and the editor's soft breaks: both
// bound the work of one step by a size of their own, whatever the note.
class TestPreviewPieces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textPiecesCoverTheText_data();
    void textPiecesCoverTheText();
    void longTextReadsAsTheWhole_data();
    void longTextReadsAsTheWhole();
    void ordinaryParagraphsReadAsOne();
    void hugeTextsReadAsTheWhole_data();
    void hugeTextsReadAsTheWhole();
    void cellSlicesCoverTheCell();
    void codePiecesEndAtLineFeeds();
    void codeLinesGoTheirFirstStrongLettersWay();
    void tablePiecesBoundRowsAndCells();
    void softBreaksMapBothWays();
    void softBreaksFollowEdits();
    void softBreaksBoundEachBlocksCost_data();
    void softBreaksBoundEachBlocksCost();
    void manyLinesShareBlocks_data();
    void manyLinesShareBlocks();
    void overlongClustersAreCut_data();
    void overlongClustersAreCut();
};

void TestPreviewPieces::textPiecesCoverTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("limit");
    QTest::newRow("short text is one piece") << QStringLiteral("a b") << qsizetype(100);
    QTest::newRow("empty text is one piece") << QString() << qsizetype(100);
    QTest::newRow("one unbroken word") << QString(1'050, u'a') << qsizetype(100);
    QTest::newRow("words") << QStringLiteral("lorem ipsum dolor ").repeated(60) << qsizetype(100);
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600").repeated(300) << qsizetype(101);
}

void TestPreviewPieces::textPiecesCoverTheText()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, limit);
    const QList<TextPiece> pieces = cutText(text, 0, limit);
    QVERIFY(!pieces.isEmpty());
    qsizetype at = 0;
    for (const TextPiece& piece : pieces) {
        QCOMPARE(piece.from, at);
        QVERIFY(piece.to - piece.from <= limit);
        QVERIFY(piece.to > piece.from || text.isEmpty());
        // Never inside a pair; after a space where the second half has one.
        QVERIFY(!(piece.to < text.size() && text[piece.to].isLowSurrogate()));
        if (piece.to < text.size() && text.sliced(piece.from + limit / 2, limit / 2).contains(u' '))
            QCOMPARE(text[piece.to - 1], u' ');
        at = piece.to;
    }
    QCOMPARE(at, text.size());
}

void TestPreviewPieces::longTextReadsAsTheWhole_data()
{
    QTest::addColumn<QString>("text");
    const QString inner = QStringLiteral("words inside the span ").repeated(12).trimmed();
    QTest::newRow("bold") << QStringLiteral("a **%1** b").arg(inner);
    QTest::newRow("italic and strikethrough") << QStringLiteral("*%1* and ~~%1~~ too").arg(inner);
    QTest::newRow("link with a title")
        << QStringLiteral("see [%1](https://example.com/a \"t i t l e\") now").arg(inner);
    QTest::newRow("code") << QStringLiteral("x `%1` y").arg(inner);
    QTest::newRow("nested") << QStringLiteral("***both*** and **bold [link *it*](https://a.example)**");
    QTest::newRow("underline across spans") << QStringLiteral("a <u>**b %1</u> c** d").arg(inner);
    // (Qt's reader drops a span's look after an entity inside it; read as a
    // whole, the span keeps it.)
    QTest::newRow("entities and escapes") << QStringLiteral("**a** &amp; b &copy; \\*not\\* &#65; &bogus;");
    QTest::newRow("pictures stay as typed") << QStringLiteral("see ![rel](pic.png) and [![x](y)](https://z.example)");
    QTest::newRow("white space and returns") << QStringLiteral("  lead\r and\ttabs  trail  ");
    QTest::newRow("a null and an emoji") << QStringLiteral("a") + QChar(0) + QStringLiteral(" \U0001F600 **b**");
    QTest::newRow("block syntax is text") << QStringLiteral("# not a heading 1. *** > quote");
    QTest::newRow("unclosed marks") << QStringLiteral("**open and `tick and [bracket");
    QTest::newRow("empty") << QString();
}

// A long text is read once as a whole and its pieces show stretches of that
// reading: the reading shows what the row of a whole paragraph shows, and
// pieces cut anywhere, inside spans too, show the same runs.
void TestPreviewPieces::longTextReadsAsTheWhole()
{
    QFETCH(QString, text);
    const FormattedText whole(text);
    const QList<InlineRun> expected = renderInlineMarkdown(text);
    QCOMPARE(whole.runs(0, whole.text().size()), expected);
    QCOMPARE(whole.text(), plainText(expected));
    for (const qsizetype step : {7, 50, 333}) {
        QList<InlineRun> joined;
        for (qsizetype at = 0; at < whole.text().size(); at += step) {
            for (InlineRun run : whole.runs(at, at + step)) {
                // Neighbours of one look join, as a reading of the whole joins them.
                InlineRun probe = run;
                probe.text = joined.isEmpty() ? QString() : joined.last().text;
                if (!joined.isEmpty() && probe == joined.last())
                    joined.last().text += run.text;
                else
                    joined.append(run);
            }
        }
        QCOMPARE(joined, expected);
    }
}

// Paragraphs of thousands of characters, even tens of thousands, are read
// whole; a reading of a long one in chunks shows the same.
void TestPreviewPieces::ordinaryParagraphsReadAsOne()
{
    const QString paragraph =
        QStringLiteral("Some words with **bold** and a [link](https://a.example) here. ").repeated(300);
    QVERIFY(paragraph.size() > 15'000 && paragraph.size() <= kWholeUnits);
    QCOMPARE(FormattedText(paragraph).runs(0, paragraph.size()), renderInlineMarkdown(paragraph));
}

// A text of hundreds of thousands of characters is read a stretch at a
// time, cut where nothing before could still open a span: it shows what a
// reading of the whole shows, whatever crosses where a stretch would end.
void TestPreviewPieces::hugeTextsReadAsTheWhole_data()
{
    QTest::addColumn<QString>("text");
    const auto words = [](const QString& chunk, qsizetype size = 140'000) {
        return chunk.repeated(size / chunk.size() + 1);
    };
    QTest::newRow("dense marks") << words(QStringLiteral("word **b** *i* ~~s~~ [l](https://l.example) `c` "));
    QTest::newRow("a span over all of it")
        << QStringLiteral("**") + words(QStringLiteral("plain words ")) + QStringLiteral("end**");
    QTest::newRow("a link's text over all of it")
        << QStringLiteral("a [") + words(QStringLiteral("plain *i* words ")) + QStringLiteral("](https://e.com) z");
    QTest::newRow("a code span opened far on") << words(QStringLiteral("w **b** "), 150'000) + QStringLiteral("`")
                                                      + words(QStringLiteral("*c* "), 150'000)
                                                      + QStringLiteral("` **x**");
    QTest::newRow("a bracket far on closing much later")
        << words(QStringLiteral("w **b** "), 150'000) + QStringLiteral("[x ")
               + words(QStringLiteral("w **b** "), 150'000) + QStringLiteral("](https://e.com)");
    QTest::newRow("a link's title past a window")
        << words(QStringLiteral("w **b** "), 100'000) + QStringLiteral("[a](https://e.com \"")
               + words(QStringLiteral("t "), 60'000) + QStringLiteral("\") z ")
               + words(QStringLiteral("w [1] "), 100'000);
    QTest::newRow("lone marks") << words(QStringLiteral("a * b _ c ~ d** e__ 2*3 "));
    QTest::newRow("brackets of no link") << words(QStringLiteral("see [1] and [a] b **c** "));
    QTest::newRow("marks left open everywhere") << words(QStringLiteral("a *b _c [d `e "));
    QTest::newRow("beyond ASCII") << words(QStringLiteral("é \U0001F600 **ü** *\u00A0x* _ñ_ "));
    QTest::newRow("entities and escapes") << words(QStringLiteral("&amp; \\*no\\* &#65; **b** "));
    // Spans of every kind and marks that open none at random, now and then
    // a mark left open (each seed the same every run).
    const QStringList closed {QStringLiteral("**b**"),     QStringLiteral("*i*"),
                              QStringLiteral("_u_"),       QStringLiteral("~~s~~"),
                              QStringLiteral("`c d`"),     QStringLiteral("[t u](https://e.com)"),
                              QStringLiteral("***b* c**"), QStringLiteral("&amp;"),
                              QStringLiteral("a_b_c"),     QStringLiteral("5 * 3"),
                              QStringLiteral("(*p*)"),     QStringLiteral("\u00E9 **x**"),
                              QStringLiteral("a~ b"),      QStringLiteral("x]y"),
                              QStringLiteral("[1]"),       QStringLiteral("[a [b] c](https://e.com)"),
                              QStringLiteral("\\[x]")};
    const QStringList open {QStringLiteral("**"),  QStringLiteral("["),       QStringLiteral("`"),
                            QStringLiteral("2*3"), QStringLiteral("\\*"),     QStringLiteral("a~."),
                            QStringLiteral("_x"),  QStringLiteral("[a \\] b")};
    for (const quint32 seed : {1u, 2u, 3u, 4u}) {
        QString strewn;
        for (quint32 state = seed; strewn.size() < 400'000;) {
            state = state * 1'103'515'245u + 12'345u;
            const quint32 pick = (state >> 8) % 400'000;
            strewn += pick < quint32(open.size()) ? open[pick]
                      : pick % 4                  ? QStringLiteral("w")
                                                  : closed[pick % closed.size()];
            strewn += u' ';
        }
        QTest::addRow("spans at random, seed %u", seed) << strewn;
    }
    QTest::newRow("emphasis after punctuation") << words(QStringLiteral("(*a*) \"**b**\" x*.*y *(c)* "));
}

void TestPreviewPieces::hugeTextsReadAsTheWhole()
{
    QFETCH(QString, text);
    const FormattedText read(text);
    // A carriage return, which the reader drops, keeps a text from being
    // read a stretch at a time: this is the reading of the whole at once.
    const FormattedText atOnce(text + u'\r');
    QCOMPARE(read.text(), atOnce.text());
    QCOMPARE(read.runs(0, read.text().size()), atOnce.runs(0, atOnce.text().size()));
}

void TestPreviewPieces::codePiecesEndAtLineFeeds()
{
    // 250 short lines, then one line of 9,000 letters, then two lines.
    QString text;
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    text += QString(9'000, u'x') + QStringLiteral("\nafter\nend");
    const QList<TextPiece> pieces = cutCode(text, 100, 4'000);
    QString joined;
    for (int i = 0; i < pieces.size(); ++i) {
        const QStringView part = QStringView(text).sliced(pieces[i].from, pieces[i].to - pieces[i].from);
        QVERIFY(part.size() <= 4'000);
        QVERIFY(part.count(u'\n') < 100);
        // The line feed between two pieces belongs to neither.
        if (i > 0)
            joined += pieces[i].from == pieces[i - 1].to ? QString() : QStringLiteral("\n");
        joined += part;
    }
    QCOMPARE(joined, text);
    QCOMPARE(QStringView(text).sliced(pieces.first().from, pieces.first().to).count(u'\n'), 99);
}

// Each line of code goes the way of its first strong letter wherever it is
// asked, before or after its other lines were read; lines end as a text
// document ends them.
void TestPreviewPieces::codeLinesGoTheirFirstStrongLettersWay()
{
    const QString hebrew = QStringLiteral("12 \u05E9\u05DC\u05D5\u05DD abc");
    const QString text = QStringLiteral("x = 1\n") + hebrew + QStringLiteral("\r") + QStringLiteral("42 abc")
                         + QChar(QChar::ParagraphSeparator) + hebrew + QStringLiteral("\n\n") + hebrew;
    PreviewPieces::ParagraphDirections lines;
    const qsizetype second = text.indexOf(hebrew);
    const qsizetype fourth = text.indexOf(hebrew, second + 1);
    const QList<std::pair<qsizetype, bool>> asked = {
        {second + hebrew.size() - 1, true}, // the end of a line, first
        {second, true},
        {second + 3, true},
        {0, false},
        {text.indexOf(QStringLiteral("42")) + 4, false},
        {fourth + 1, true},
        {text.size() - 1, true},
        {text.size(), true},
        {second + 1, true},
    };
    for (const auto& [at, rightToLeft] : asked)
        QVERIFY2(lines.rightToLeftAt(text, at) == rightToLeft, qPrintable(QString::number(at)));
}

void TestPreviewPieces::tablePiecesBoundRowsAndCells()
{
    QList<QStringList> rows;
    for (int r = 0; r < 60; ++r)
        rows.append({QStringLiteral("a%1").arg(r), QStringLiteral("b")});
    rows.append({QString(2'400, u'w'), QStringLiteral("short")});
    rows.append({QStringLiteral("last")});
    const QList<TablePiece> pieces = cutTable(rows, 25, 4'000, 1'000);
    const QList<TablePiece> expected {
        {0, 25}, {25, 25}, {50, 10}, {60, 1, 0, false}, {60, 1, 1, false}, {60, 1, 2, true}, {61, 1},
    };
    QCOMPARE(pieces, expected);
}

void TestPreviewPieces::cellSlicesCoverTheCell()
{
    // As many slices as the source needs, covering the shown text in order,
    // ending after spaces where near; a short cell is all in its first.
    const QString words = QStringLiteral("a few words ").repeated(200);
    for (const qsizetype source : {words.size(), words.size() + 600}) {
        const int parts = int((source + 999) / 1'000);
        qsizetype at = 0;
        for (int part = 0; part < parts + 1; ++part) {
            const TextPiece slice = cellSlice(words, source, part, 1'000);
            QCOMPARE(slice.from, at);
            QVERIFY(slice.to - slice.from <= 1'250);
            if (part < parts - 1)
                QCOMPARE(words[slice.to - 1], u' ');
            at = slice.to;
        }
        QCOMPARE(at, words.size());
    }
    QCOMPARE(cellSlice(u"short", 5, 0, 1'000), TextPiece({0, 5}));
    QCOMPARE(cellSlice(u"short", 5, 1, 1'000), TextPiece({5, 5}));
}

void TestPreviewPieces::softBreaksMapBothWays()
{
    // Two long lines around a short one.
    const QString display = QString(4'500, u'a') + QStringLiteral("\nshort\n") + QStringLiteral("word ").repeated(500);
    SoftBreaks breaks;
    breaks.place(display);
    const QString document = breaks.documentText(display, 0);
    QCOMPARE(document.size(), display.size() + breaks.count());
    QCOMPARE(breaks.count(), 3);
    for (const QStringView line : QStringView(document).split(u'\n'))
        QVERIFY(line.size() <= SoftBreaks::kUnits);
    QCOMPARE(QString(document).remove(u'\n'), QString(display).remove(u'\n'));
    // Cut after a space where there is one.
    QVERIFY(document.sliced(4'500 + 2 + 7).split(u'\n').first().endsWith(u' '));
    for (qsizetype d = 0; d <= display.size(); d += 7) {
        const qsizetype at = breaks.toDocument(d);
        QCOMPARE(breaks.toDisplay(at), d);
        QCOMPARE(document.left(at).remove(u'\n').size(), display.left(d).remove(u'\n').size());
    }
    QCOMPARE(breaks.documentRange(display.sliced(1'990, 20), breaks.toDocument(1'990), breaks.toDocument(2'010)),
             QString(10, u'a') + QChar::ParagraphSeparator + QString(10, u'a'));
}

void TestPreviewPieces::manyLinesShareBlocks_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("empty lines") << QString(300'000, u'\n');
    QTest::newRow("short lines") << QStringLiteral("a line\n").repeated(40'000);
    QTest::newRow("short lines and a long one")
        << QStringLiteral("x\n").repeated(20'000) + QString(9'000, u'w') + QStringLiteral("\nend");
}

// In a note of very many lines the document holds a block per stretch of
// lines, not per line; every line feed is still there, as a line separator
// where it ends no block, and text loaded in parts comes out the same.
void TestPreviewPieces::manyLinesShareBlocks()
{
    QFETCH(QString, display);
    SoftBreaks breaks;
    breaks.place(display);
    QVERIFY(breaks.groupsLines());
    const QString whole = breaks.documentText(display, 0);
    QString parts;
    for (qsizetype from = 0; from < display.size(); from += 12'345) {
        const qsizetype to = std::min(display.size(), from + 12'345);
        const qsizetype feed = display.first(from).lastIndexOf(u'\n');
        parts += (breaks.contains(from) ? QStringLiteral("\n") : QString())
                 + breaks.documentText(QStringView(display).sliced(from, to - from), from, feed);
    }
    QCOMPARE(parts, whole);
    QCOMPARE(QString(whole).replace(QChar::LineSeparator, u'\n').remove(u'\n'), QString(display).remove(u'\n'));
    const QStringList blocks = whole.split(u'\n');
    QVERIFY(blocks.size() <= display.size() / SoftBreaks::kGroupUnits + breaks.count() + 2);
    for (const QString& block : blocks)
        QVERIFY(block.size() <= SoftBreaks::kGroupUnits + SoftBreaks::kUnits);
    // A note of ordinary length keeps a block per line.
    SoftBreaks few;
    few.place(QStringLiteral("a\nb\nc"));
    QVERIFY(!few.groupsLines());
    QCOMPARE(few.documentText(QStringLiteral("a\nb\nc"), 0), QStringLiteral("a\nb\nc"));
}

void TestPreviewPieces::softBreaksFollowEdits()
{
    const QString display(5'000, u'a');
    SoftBreaks breaks;
    breaks.place(display);
    QCOMPARE(breaks.count(), 2);
    // A letter typed before the first break moves both.
    SoftBreaks::DisplayChange change = breaks.documentChanged(10, 0, 1);
    QCOMPARE(change.position, 10);
    QCOMPARE(change.removed, 0);
    QVERIFY(!change.removedBreak);
    QCOMPARE(breaks.toDocument(2'001), 2'002);
    // Deleting across the first break takes it away; the second moves back.
    const qsizetype from = breaks.toDocument(1'995);
    change = breaks.documentChanged(from, 11, 0);
    QCOMPARE(change.position, 1'995);
    QCOMPARE(change.removed, 10);
    QVERIFY(change.removedBreak);
    QCOMPARE(breaks.count(), 1);
    QCOMPARE(breaks.toDocument(3'991), 3'992);
    QCOMPARE(breaks.toDocument(3'990), 3'990);
    // A display edit over the remaining break removes it too.
    change = breaks.displayChanged(3'980, 20, 3);
    QCOMPARE(change.position, 3'980);
    QCOMPARE(change.removed, 21);
    QVERIFY(change.removedBreak);
    QCOMPARE(breaks.count(), 0);
}

void TestPreviewPieces::overlongClustersAreCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("overlong");
    const auto joined = [](const QString& unit, qsizetype size) {
        QString text;
        while (text.size() < size)
            text += unit;
        return text;
    };
    QTest::newRow("prose") << QStringLiteral("Some words, and more of them. ").repeated(100) << 0;
    QTest::newRow("letters with a few accents each") << QStringLiteral("e\u0301\u0300\u0302 ").repeated(500) << 0;
    QTest::newRow("real emoji sequences")
        << QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FB\u200D\U0001F467\u200D\U0001F466 ").repeated(50)
        << 0;
    QTest::newRow("emoji side by side") << QStringLiteral("\U0001F600").repeated(500) << 0;
    QTest::newRow("Devanagari conjuncts") << joined(QStringLiteral("\u0915\u094D\u0937"), 3'000) << 0;
    QTest::newRow("a letter under 50,000 accents") << u'e' + QString(50'000, QChar(0x0301)) << 1;
    QTest::newRow("accents with no letter") << QString(5'000, QChar(0x0301)) << 1;
    QTest::newRow("Arabic with 20,000 harakat")
        << QStringLiteral("\u0628") + QString(20'000, QChar(0x064E)) + QStringLiteral(" \u0628\u064E") << 1;
    QTest::newRow("emoji joined by ZWJ") << joined(QStringLiteral("\U0001F468\u200D"), 9'000) << 1;
    QTest::newRow("skin tones on one emoji") << u'a' + joined(QStringLiteral("\U0001F3FB"), 2'001) + u'b' << 1;
    QTest::newRow("two runs of accents")
        << QStringLiteral("a") + QString(100, QChar(0x0301)) + QStringLiteral(" word o") + QString(300, QChar(0x0308)) << 2;
}

// A grapheme cluster too long to shape at once is cut into short runs, and
// only such a cluster: no real character is touched.
void TestPreviewPieces::overlongClustersAreCut()
{
    QFETCH(QString, text);
    QFETCH(int, overlong);
    const ClusterCuts found = overlongClusters(text);
    QCOMPARE(found.overlong.size(), overlong);
    QCOMPARE(found.isEmpty(), overlong == 0);
    qsizetype last = 0;
    qsizetype range = 0;
    for (const qsizetype cut : found.cuts) {
        QVERIFY(cut > last);
        QVERIFY(!NoteText::splitsPair(text, cut));
        while (range < found.overlong.size() && found.overlong[range].second <= cut)
            ++range;
        QVERIFY(range < found.overlong.size());
        const auto [from, to] = found.overlong[range];
        QVERIFY(cut > from && cut < to);
        // Runs of kClusterRunUnits, one more where a cut would part a pair.
        QVERIFY(cut - std::max(last, from) <= kClusterRunUnits + 1);
        last = cut;
    }
    // Every overlong cluster is cut all along, to its end.
    for (const auto& [from, to] : found.overlong) {
        QVERIFY(to - from > kClusterUnits);
        const auto inside = std::count_if(found.cuts.cbegin(), found.cuts.cend(),
                                          [from = from, to = to](qsizetype cut) { return cut > from && cut < to; });
        QVERIFY(inside >= (to - from) / (kClusterRunUnits + 1) - 1);
    }
}

void TestPreviewPieces::softBreaksBoundEachBlocksCost_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<qsizetype>("lead");
    const auto many = [](const QString& chunk, qsizetype size) {
        QString text;
        while (text.size() < size)
            text += chunk;
        return text;
    };
    const QString face = QStringLiteral("\U0001F600");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    QTest::newRow("50,000 emoji") << many(face, 100'000) << qsizetype(0);
    QTest::newRow("50,000 emoji after a lead") << many(face, 100'000) << SoftBreaks::kUnits - 7;
    QTest::newRow("flags after one letter") << u'a' + many(flag, 40'000) << qsizetype(0);
    QTest::newRow("flags after a lead of three") << many(flag, 40'000) << qsizetype(3);
    QTest::newRow("families joined by ZWJ") << many(family, 60'000) << qsizetype(0);
    QTest::newRow("hearts in colour and keycaps")
        << many(QStringLiteral("\u2764\uFE0F1\uFE0F\u20E3\U0001F44D\U0001F3FD"), 30'000) << qsizetype(0);
    QTest::newRow("emoji among words") << many(QStringLiteral("so \U0001F600\U0001F600 good "), 50'000)
                                       << qsizetype(0);
    QTest::newRow("CJK") << many(QStringLiteral("\u6F22\u5B57\u304B\u306A"), 50'000) << qsizetype(0);
    QTest::newRow("Hebrew and Arabic") << many(QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u0645\u0631\u062D\u0628\u0627"), 50'000)
                                       << qsizetype(0);
    QTest::newRow("a letter under 50,000 accents") << u'e' + QString(50'000, QChar(0x0301)) << qsizetype(0);
    QTest::newRow("words, then 30,000 emoji joined into one")
        << QStringLiteral("some words ").repeated(300) + many(QStringLiteral("\U0001F468\u200D"), 90'000)
        << qsizetype(0);
    QTest::newRow("tabs") << many(QStringLiteral("\tx"), 20'000) << qsizetype(0);
    QTest::newRow("short lines of emoji and one long one")
        << many(face + u'\n', 9'000) + many(face, 9'000) + u'\n' + many(face + u'\n', 300) << qsizetype(0);
}

// A line of colour emoji is cut into blocks by what they cost Qt to shape
// (one emoji some twenty letters), so a key re-shapes a bounded stretch; the
// cuts fall between characters, never inside a flag, a joined emoji or a
// pair, unless one character is longer than a block may be; and the text
// comes back unchanged.
void TestPreviewPieces::softBreaksBoundEachBlocksCost()
{
    QFETCH(QString, display);
    QFETCH(qsizetype, lead);
    SoftBreaks breaks;
    breaks.place(display, lead);
    const QString document = breaks.documentText(display, 0);
    QCOMPARE(document.size(), display.size() + breaks.count());
    QCOMPARE(QString(document).remove(u'\n'), QString(display).remove(u'\n'));
    const QList<QStringView> blocks = QStringView(document).split(u'\n');
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const qsizetype cost = ColourEmoji::cost(blocks[i]) + (i == 0 ? lead : 0);
        // The first block may take one character past what a lead left.
        QVERIFY2(cost <= SoftBreaks::kUnits + (i == 0 && lead > 0 ? 2 * ColourEmoji::kCost : 0),
                 qPrintable(QStringLiteral("block %1 costs %2").arg(i).arg(cost)));
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, display);
    qsizetype between = 0;
    qsizetype inside = 0;
    qsizetype last = 0;
    for (qsizetype at = breaks.firstAfter(-1); at >= 0; at = breaks.firstAfter(at)) {
        QVERIFY(at > 0 && at < display.size());
        QVERIFY2(!NoteText::splitsPair(display, at), qPrintable(QString::number(at)));
        const qsizetype block = std::exchange(last, at);
        graphemes.setPosition(at);
        if (graphemes.isAtBoundary()) {
            ++between;
            continue;
        }
        ++inside;
        const qsizetype before = graphemes.toPreviousBoundary();
        const qsizetype after = graphemes.toNextBoundary();
        QVERIFY2(after - before > 64, qPrintable(QStringLiteral("cut at %1 inside %2-%3").arg(at).arg(before).arg(after)));
        // A block that ends inside one long character is one line that
        // cannot wrap: it holds only what a line shows.
        QVERIFY(ColourEmoji::cost(QStringView(display).sliced(block, at - block)) <= SoftBreaks::kClusterUnits);
    }
    // Lines that cost more than a block are cut close to the bound, not into
    // slivers.
    const qsizetype cost = ColourEmoji::cost(display);
    QVERIFY2(between <= 2 * cost / SoftBreaks::kUnits + 2, qPrintable(QString::number(between)));
    QVERIFY2(inside <= 2 * cost / SoftBreaks::kClusterUnits + 2, qPrintable(QString::number(inside)));
    QVERIFY(SoftBreaks::hasLongLine(display));
}

QTEST_GUILESS_MAIN(TestPreviewPieces)
#include "tst_previewpieces.moc"
