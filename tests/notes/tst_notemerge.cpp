#include "notes/NoteMerge.h"

#include <QTest>

class TestNoteMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void merged_data();
    void merged();
};

void TestNoteMerge::merged_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("only ours changed") << "a\nb" << "a\nbX" << "a\nb" << "a\nbX";
    QTest::newRow("only theirs changed") << "a\nb" << "a\nb" << "a\nb\nc" << "a\nb\nc";
    QTest::newRow("both wrote the same") << "a" << "ab" << "ab" << "ab";
    QTest::newRow("ours before their append") << "one\ntwo\n" << "One\ntwo\n" << "one\ntwo\nthree\n"
                                              << "One\ntwo\nthree\n";
    QTest::newRow("ours after their edit at the start") << "one\ntwo" << "one\ntwo!" << "# one\ntwo"
                                                        << "# one\ntwo!";
    QTest::newRow("both append: ours first, theirs kept") << "a\n" << "a\nmine" << "a\ntheirs\n"
                                                          << "a\nminetheirs\n";
    QTest::newRow("ours deletes before their insertion") << "abc def" << "ac def" << "abc de-f" << "ac de-f";
    QTest::newRow("same stretch: theirs kept, ours typed after it")
        << "hello world" << "hello there" << "hello earth" << "hello earththere";
    QTest::newRow("theirs emptied the note: ours still kept") << "abc" << "abcd" << "" << "d";
    QTest::newRow("surrogate pairs stay whole") << "x\U0001F600y" << "x\U0001F600!y" << "x\U0001F601y"
                                                << "x\U0001F601!y";
}

void TestNoteMerge::merged()
{
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, expected);
    QCOMPARE(NoteMerge::merged(base, ours, theirs), expected);
}

QTEST_APPLESS_MAIN(TestNoteMerge)
#include "tst_notemerge.moc"
