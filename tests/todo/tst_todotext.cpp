#include "support/LongTexts.h"
#include "todo/TodoText.h"

#include <QTest>
#include <QTextBoundaryFinder>

class TestTodoText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutsFallBetweenCharacters_data();
    void cutsFallBetweenCharacters();
    void longTextsInEveryShape_data();
    void longTextsInEveryShape();
};

void TestTodoText::cutsFallBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<qsizetype>("cut");
    // Three emoji of two units each and two one-unit joiners make eight units. After "ab" they
    // fill 2 to 9, so a cut at 6 must go back to 2.
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("between plain letters") << QStringLiteral("abcdef") << qsizetype(3) << qsizetype(3);
    QTest::newRow("before an accent goes back to its letter")
        << QStringLiteral("abe\u0301\u0323cd") << qsizetype(4) << qsizetype(2);
    QTest::newRow("inside a surrogate pair") << QStringLiteral("ab\U0001F600cd") << qsizetype(3) << qsizetype(2);
    QTest::newRow("inside a joined emoji")
        << QStringLiteral("ab") + family + QStringLiteral("cd") << qsizetype(6) << qsizetype(2);
    QTest::newRow("inside a flag") << QStringLiteral("a\U0001F1EB\U0001F1F7b") << qsizetype(3) << qsizetype(1);
    QTest::newRow("inside CR LF") << QStringLiteral("ab\r\ncd") << qsizetype(3) << qsizetype(2);
    // The whole string is one character starting at 0, but the search back is bounded, so the cut
    // stays at 150. Each accent is one unit, so no surrogate pair is split.
    QTest::newRow("a letter under more accents than the look-back keeps pairs whole")
        << QStringLiteral("e") + QString(200, QChar(0x301)) << qsizetype(150) << qsizetype(150);
    QTest::newRow("past the end") << QStringLiteral("abc") << qsizetype(10) << qsizetype(3);
}

void TestTodoText::cutsFallBetweenCharacters()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, cut);
    QCOMPARE(TodoText::cutBefore(text, at), cut);
}

void TestTodoText::longTextsInEveryShape_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, shape] : longShapes())
        QTest::newRow(name) << longText(shape, 300'000);
    QTest::newRow("short text is left whole") << QStringLiteral("Buy milk");
    QTest::newRow("CR LF line breaks") << QStringLiteral("line\r\n").repeated(20'000);
    QTest::newRow("a letter under thousands of accents")
        << QStringLiteral("e") + QString(50'000, QChar(0x301)) + QStringLiteral(" end");
}

// The row's one-line view starts from a bounded beginning, and the editor's
// pieces are bounded and join back to the text exactly, each cut between
// characters.
void TestTodoText::longTextsInEveryShape()
{
    QFETCH(QString, text);
    const QString shown = TodoText::beginning(text);
    if (text.size() <= TodoText::kShownLength) {
        QCOMPARE(shown, text);
    } else {
        // The extra unit is the ellipsis that marks the text as shortened.
        QVERIFY(shown.size() <= TodoText::kShownLength + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString head = shown.chopped(1);
        QVERIFY(text.startsWith(head));
        // Backing up to a character boundary may not cost half of the allowed length.
        QVERIFY(head.size() > TodoText::kShownLength / 2);
    }

    const QList<qsizetype> ends = TodoText::pieceEnds(text);
    QCOMPARE(ends.last(), text.size());
    qsizetype start = 0;
    QString joined;
    // Such a text skips only the grapheme check below; the size, surrogate and rejoining checks
    // still apply.
    const bool pileOfAccents = text.count(QChar(0x301)) > 1000;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (const qsizetype end : ends) {
        // Ends must strictly increase, so no piece is empty.
        QVERIFY2(end > start, qPrintable(QString::number(end)));
        QVERIFY(end - start <= TodoText::kEditorPiece);
        // Only a character longer than the look-back is cut inside.
        characters.setPosition(end);
        if (!pileOfAccents)
            QVERIFY2(characters.isAtBoundary(), qPrintable(QString::number(end)));
        // A high surrogate just before a cut would leave its low half to start the next piece.
        QVERIFY(end == text.size() || !text.at(end - 1).isHighSurrogate());
        joined += QStringView(text).mid(start, end - start);
        start = end;
    }
    QCOMPARE(joined, text);
}

QTEST_GUILESS_MAIN(TestTodoText)
#include "tst_todotext.moc"
