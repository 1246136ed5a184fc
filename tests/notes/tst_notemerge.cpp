/*
 * Fixes the results of a three-way text merge: base is the version both sides started from, ours
 * the text here, theirs the other side's. Changes to different places are combined, even within
 * one line, while rival versions of the same line are kept as two whole lines. The first table
 * merges without naming a line being typed. The second passes the zero-based number of that line,
 * or -1 for none, which changes how a longer line from the other side is taken. The merge is
 * called with strings alone, so a new case needs just a new row.
 */
#include "notes/NoteMerge.h"

#include <QTest>

class TestNoteMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void merged_data();
    void merged();
    void lineBeingTypedStays_data();
    void lineBeingTypedStays();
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
    // Ours has no closing break, so the one theirs ends in goes between the two lines; otherwise
    // they would run together as "minetheirs".
    QTest::newRow("both append: each line whole") << "a\n" << "a\nmine" << "a\ntheirs\n" << "a\nmine\ntheirs";
    QTest::newRow("both append whole lines") << "a\n" << "a\nwe met\n" << "a\nbuy milk\n"
                                             << "a\nbuy milk\nwe met\n";
    QTest::newRow("their line while ours is half typed") << "a\n" << "a\nHel" << "a\nWorld\n" << "a\nHel\nWorld";
    QTest::newRow("a line both added is there once") << "a\n" << "a\nb\nmine\n" << "a\nb\n"
                                                     << "a\nb\nmine\n";
    // Both sides hold x and y, so neither is doubled, and the order is theirs.
    QTest::newRow("lines both added in another order, each once")
        << "a\n" << "a\nx\ny\n" << "a\ny\nx\n" << "a\ny\nx\n";
    QTest::newRow("list item added under theirs") << "* [ ] eggs\n" << "* [ ] eggs\n* [ ] milk\n"
                                                  << "* [x] eggs\n" << "* [x] eggs\n* [ ] milk\n";
    // The merge works below whole lines: "oat" goes in and "today" becomes "tomorrow" in the same
    // line, because the two changes don't touch.
    QTest::newRow("one line, different words") << "buy milk today\n" << "buy oat milk today\n"
                                               << "buy milk tomorrow\n" << "buy oat milk tomorrow\n";
    QTest::newRow("ours edits a line, theirs adds the next") << "my list\n" << "my list!\n" << "my list\nsynced\n"
                                                             << "my list!\nsynced\n";
    // "theirs ty" is the start of our "theirs typed on", so it counts as an older copy of that
    // line and is not added again.
    QTest::newRow("their line as read while it was typed")
        << "a\n" << "a\nmine\ntheirs typed on\n" << "a\ntheirs ty\n" << "a\nmine\ntheirs typed on\n";
    QTest::newRow("next lines, one each") << "one\ntwo\nthree\n" << "one!\ntwo\nthree\n"
                                          << "one\ntwo?\nthree\n" << "one!\ntwo?\nthree\n";
    QTest::newRow("ours typed at the end, theirs at the start")
        << "plans\n" << "plans\ncall the plumber\n" << "# plans\n" << "# plans\ncall the plumber\n";
    // Positions shift: their dash goes in at offset 6 of the base, which is offset 5 once our
    // deletion of "b" is applied.
    QTest::newRow("ours deletes before their insertion") << "abc def" << "ac def" << "abc de-f" << "ac de-f";
    // Both sides replaced "world", so no single line can hold both changes; theirs comes first.
    QTest::newRow("same stretch: both lines kept")
        << "hello world" << "hello there" << "hello earth" << "hello earth\nhello there";
    // The whole line survives, not just the "d" added to it.
    QTest::newRow("theirs emptied the note: the line typed on stays") << "abc" << "abcd" << "" << "abcd";
    // One line typed on in two ways from where both last saw it: each
    // side's line stays whole, never glued to or cut by the other's.
    QTest::newRow("typed on from one start: both lines")
        << "a\nBuy the m" << "a\nBuy the milk" << "a\nBuy the bread" << "a\nBuy the bread\nBuy the milk";
    QTest::newRow("typed on from one start, theirs ends in a break")
        << "a\nBuy the mi" << "a\nBuy the milk\n" << "a\nBuy the bread\n" << "a\nBuy the bread\nBuy the milk\n";
    // Their last "e" matches the base's "e" by chance. A merge by letters would take "plumb" as
    // inserted before it and give "call the plumbelectr".
    QTest::newRow("typed on from one start, theirs ends in its last letter")
        << "a\ncall the e" << "a\ncall the electr" << "a\ncall the plumbe"
        << "a\ncall the electr\ncall the plumbe";
    QTest::newRow("both append lines with the same start")
        << "a\n" << "a\nBuy the milk\n" << "a\nBuy the bread\n" << "a\nBuy the bread\nBuy the milk\n";
    // Compared by letters, theirs deleted the "e", which would give "Buy th milk". A line that is
    // merely a shorter start of ours is taken as an older copy, so ours stays.
    QTest::newRow("theirs read our line half typed") << "a\nBuy the" << "a\nBuy the milk" << "a\nBuy th"
                                                     << "a\nBuy the milk";
    QTest::newRow("theirs read our line half typed, then added theirs")
        << "a\nBuy th" << "a\nBuy the milk" << "a\nBuy th\nBuy the bread" << "a\nBuy the milk\nBuy the bread";
    QTest::newRow("theirs read our line a key behind") << "a\nBuy the mil" << "a\nBuy the milk" << "a\nBuy the m"
                                                       << "a\nBuy the milk";
    // Upper and lower case differ, so theirs replaced the "e" that ours typed on. This row and the
    // next two end the same, whichever side's letters the base held.
    QTest::newRow("end typed here, END there, from the line's first letter")
        << "ones\nmid\ne" << "ones\nmid\nend" << "ones\nmid\nEND" << "ones\nmid\nEND\nend";
    QTest::newRow("end typed here, END there, from two letters")
        << "ones\nmid\nen" << "ones\nmid\nend" << "ones\nmid\nEND" << "ones\nmid\nEND\nend";
    QTest::newRow("end typed here, END there, theirs from E")
        << "ones\nmid\nE" << "ones\nmid\nend" << "ones\nmid\nEND" << "ones\nmid\nEND\nend";
    // The two emoji share their first UTF-16 unit and differ in the second, so a comparison by
    // units must not split the pair.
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

// Two machines whose users begin a line with the same words at the same
// moment: the other's line reads as the one typed here, typed on.
void TestNoteMerge::lineBeingTypedStays_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<int>("typing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("theirs longer, nothing typed since") << "Shared\ncall the" << "Shared\ncall the"
                                                        << "Shared\ncall the p" << 1
                                                        << "Shared\ncall the\ncall the p";
    QTest::newRow("theirs longer, a key typed since") << "Shared\ncall th" << "Shared\ncall the"
                                                      << "Shared\ncall the p" << 1
                                                      << "Shared\ncall the\ncall the p";
    QTest::newRow("their other lines are taken") << "a\nShared\ncall the\n" << "a\nShared\ncall the\n"
                                                 << "A\nShared\ncall the p\n" << 2
                                                 << "A\nShared\ncall the\ncall the p\n";
    // The same three texts as in the first row; with -1 their line replaces ours instead of
    // joining it.
    QTest::newRow("no line being typed: typed on there") << "Shared\ncall the" << "Shared\ncall the"
                                                         << "Shared\ncall the p" << -1 << "Shared\ncall the p";
    QTest::newRow("typing on another line") << "Shared\ncall the\n" << "Shared\ncall the\n"
                                            << "Shared\ncall the p\n" << 2 << "Shared\ncall the p\n";
    QTest::newRow("theirs read it a key behind") << "Shared\ncall th" << "Shared\ncall the" << "Shared\ncall t" << 1
                                                 << "Shared\ncall the";
    // Their "c" stands right above the typed line and is a start of it, so it is dropped as a
    // leftover copy.
    QTest::newRow("their copy of it from a few keys ago") << "Shared\ncall the" << "Shared\ncall the"
                                                         << "Shared\nc\ncall the" << 1 << "Shared\ncall the";
    // "ca" is a start of the typed line too, but it stands at the top, away from it, so it is kept
    // as a line of its own.
    QTest::newRow("a line like its start elsewhere stays") << "top\nmid\ncall the" << "top\nmid\ncall the"
                                                           << "ca\ntop\nmid\ncall the" << 2
                                                           << "ca\ntop\nmid\ncall the";
    // The tick changes a character inside the line instead of typing on at its end, so it is taken
    // even though the line is being typed; a second copy of the item would be wrong.
    QTest::newRow("a box ticked there") << "x\n* [ ] milk" << "x\n* [ ] milk" << "x\n* [x] milk" << 1
                                        << "x\n* [x] milk";
}

void TestNoteMerge::lineBeingTypedStays()
{
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(int, typing);
    QFETCH(QString, expected);
    QCOMPARE(NoteMerge::merged(base, ours, theirs, typing), expected);
}

QTEST_APPLESS_MAIN(TestNoteMerge)
#include "tst_notemerge.moc"
