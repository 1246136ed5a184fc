#include "notes/InlineMarkdown.h"
#include "notes/PreviewPieces.h"
#include "notes/SoftBreaks.h"

#include <QTest>

using namespace PreviewPieces;

// The pieces a long block is cut into, and the editor's soft breaks: both
// bound the work of one step by a size of their own, whatever the note.
class TestPreviewPieces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textPiecesCoverTheText_data();
    void textPiecesCoverTheText();
    void spansAcrossThePieceLengthStayWhole_data();
    void spansAcrossThePieceLengthStayWhole();
    void ordinaryParagraphsAreOnePiece();
    void codePiecesEndAtLineFeeds();
    void tablePiecesBoundRowsAndCells();
    void softBreaksMapBothWays();
    void softBreaksFollowEdits();
    void manyLinesShareBlocks_data();
    void manyLinesShareBlocks();
};

void TestPreviewPieces::textPiecesCoverTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("limit");
    QTest::newRow("short text is one piece") << QStringLiteral("a **b**") << qsizetype(100);
    QTest::newRow("empty text is one piece") << QString() << qsizetype(100);
    QTest::newRow("one unbroken word") << QString(1'050, u'a') << qsizetype(100);
    QTest::newRow("words") << QStringLiteral("lorem ipsum **dolor** ").repeated(60) << qsizetype(100);
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600").repeated(300) << qsizetype(101);
    QTest::newRow("underline tags") << QStringLiteral("ab<u>cd</u>efghi").repeated(50) << qsizetype(7);
}

void TestPreviewPieces::textPiecesCoverTheText()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, limit);
    const QList<TextPiece> pieces = cutText(text, limit, limit);
    QVERIFY(!pieces.isEmpty());
    qsizetype at = 0;
    bool underlined = false;
    for (const TextPiece& piece : pieces) {
        QCOMPARE(piece.from, at);
        QVERIFY(piece.to - piece.from <= limit);
        QVERIFY(piece.to > piece.from || text.isEmpty());
        // Never inside a pair or a tag, and the underline carried over.
        QVERIFY(!(piece.to < text.size() && text[piece.to].isLowSurrogate()));
        QCOMPARE(piece.underlined, underlined);
        const QStringView part = QStringView(text).sliced(piece.from, piece.to - piece.from);
        if ((part.count(u"<u>") + part.count(u"</u>")) % 2)
            underlined = !underlined;
        at = piece.to;
    }
    QCOMPARE(at, text.size());
    if (text.contains(u"<u>")) {
        qsizetype tags = 0;
        for (const TextPiece& piece : pieces)
            tags += QStringView(text).sliced(piece.from, piece.to - piece.from).count(u"<u>");
        QCOMPARE(tags, text.count(u"<u>"));
    }
}

void TestPreviewPieces::spansAcrossThePieceLengthStayWhole_data()
{
    QTest::addColumn<QString>("span");
    QTest::addColumn<QString>("shown");
    // Each span is long, full of spaces, and starts just before where a
    // piece would end; marks of other spans stand around it.
    const QString inner = QStringLiteral("words inside the span ").repeated(12).trimmed();
    QTest::newRow("bold") << QStringLiteral("**%1**").arg(inner) << inner;
    QTest::newRow("italic") << QStringLiteral("*%1*").arg(inner) << inner;
    QTest::newRow("link") << QStringLiteral("[%1](https://example.com/a)").arg(inner) << inner;
    QTest::newRow("strikethrough") << QStringLiteral("~~%1~~").arg(inner) << inner;
    QTest::newRow("code") << QStringLiteral("`%1`").arg(inner) << inner;
    QTest::newRow("bold in an underline") << QStringLiteral("<u>**%1**</u>").arg(inner) << inner;
    QTest::newRow("link with a title") << QStringLiteral("[a b](https://example.com \"t i t l e\")")
                                       << QStringLiteral("a b");
}

// A paragraph cut into pieces, each rendered on its own, shows what the whole
// shows: the same runs, no mark left over at a seam.
void TestPreviewPieces::spansAcrossThePieceLengthStayWhole()
{
    QFETCH(QString, span);
    QFETCH(QString, shown);
    constexpr qsizetype kLimit = 400;
    for (qsizetype lead : {kLimit / 2 + 10, kLimit - 40, kLimit - 3, 2 * kLimit - 100}) {
        const QString before = QStringLiteral("plain *text* and ").repeated(int(lead / 17) + 1).left(lead);
        const QString text = before + span + QStringLiteral(" after **it** and more ").repeated(30);
        const QList<TextPiece> pieces = cutText(text, kLimit, kLimit);
        QVERIFY(pieces.size() > 1);
        QList<InlineRun> joined;
        for (const TextPiece& piece : pieces) {
            QVERIFY(piece.to - piece.from <= kLimit);
            joined += renderInlineMarkdown(text.mid(piece.from, piece.to - piece.from), piece.underlined);
        }
        const QList<InlineRun> whole = renderInlineMarkdown(text);
        QCOMPARE(plainText(joined), plainText(whole));
        QVERIFY2(!plainText(joined).contains(u"**") && !plainText(joined).contains(u'`')
                     && !plainText(joined).contains(u"~~") && !plainText(joined).contains(u"]("),
                 qPrintable(plainText(joined)));
        QVERIFY(plainText(joined).contains(shown));
        // Every unit is formatted as in the whole.
        const auto formatAt = [](const QList<InlineRun>& runs, qsizetype at) {
            for (const InlineRun& run : runs) {
                if (at < run.text.size()) {
                    InlineRun look = run;
                    look.text.clear();
                    return look;
                }
                at -= run.text.size();
            }
            return InlineRun();
        };
        const QString plain = plainText(whole);
        for (qsizetype at = 0; at < plain.size(); ++at) {
            if (!(formatAt(joined, at) == formatAt(whole, at)))
                QFAIL(qPrintable(QStringLiteral("unit %1 is formatted otherwise").arg(at)));
        }
    }
}

// Paragraphs of thousands of characters, even tens of thousands, are laid
// out whole; a reading of a long one in chunks shows the same.
void TestPreviewPieces::ordinaryParagraphsAreOnePiece()
{
    const QString paragraph =
        QStringLiteral("Some words with **bold** and a [link](https://a.example) here. ").repeated(300);
    QVERIFY(paragraph.size() > 15'000 && paragraph.size() <= kWholeUnits);
    QCOMPARE(cutText(paragraph), QList<TextPiece>({{0, paragraph.size(), false}}));
    const QString longer = paragraph.repeated(3);
    const QList<TextPiece> pieces = cutText(longer);
    QVERIFY(pieces.size() > 1);
    for (const TextPiece& piece : pieces) {
        QVERIFY(piece.to - piece.from <= kTextUnits);
        QCOMPARE(longer[piece.to - 1], u' ');
    }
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
    QCOMPARE(cellText(rows, pieces[4], 0, 0, 1'000), QString(1'000, u'w'));
    QCOMPARE(cellText(rows, pieces[5], 0, 0, 1'000), QString(400, u'w'));
    QCOMPARE(cellText(rows, pieces[4], 0, 1, 1'000), QString());
    QCOMPARE(cellText(rows, pieces[3], 0, 1, 1'000), QStringLiteral("short"));
    QCOMPARE(cellText(rows, pieces[6], 0, 1, 1'000), QString());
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

QTEST_GUILESS_MAIN(TestPreviewPieces)
#include "tst_previewpieces.moc"
