#include "core/RecentVersions.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

class TestRecentVersions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anHourOfTypingIsKeptInLittleMemory();
    void theOldestGoOnceTheMemoryIsSpent();
    void versionsReplacedLongAgoAreNoStart();
    void theOlderOfEqualsIsTaken();
};

// Ten keys a second for an hour into a note of a few pages: every version is
// still there to be found, in about the memory of what was typed.
void TestRecentVersions::anHourOfTypingIsKeptInLittleMemory()
{
    RecentVersions<QString> recent(4 * 1024 * 1024);
    QRandomGenerator random(7);
    QString text = QString(8'000, u'x');
    const QString first = text;
    recent.add(text, text.size());
    QString at18Minutes;
    const int keys = 36'000;
    for (int i = 1; i <= keys; ++i) {
        RecentClock::advance(100);
        text.insert(random.bounded(text.size() + 1), QChar(u'a' + i % 26));
        recent.add(text, text.size());
        if (i == keys * 3 / 10)
            at18Minutes = text;
    }
    QCOMPARE(recent.size(), keys + 1);
    // The newest whole, and what each key changed.
    QVERIFY2(recent.units() < text.size() + keys * 50, qPrintable(QString::number(recent.units())));
    const auto exactly = [](const QString& wanted) {
        return [&wanted](const QString& version) { return version == wanted ? qsizetype(0) : qsizetype(1); };
    };
    QCOMPARE(recent.closest(text, exactly(first)), first);
    QCOMPARE(recent.closest(text, exactly(at18Minutes)), at18Minutes);
}

void TestRecentVersions::theOldestGoOnceTheMemoryIsSpent()
{
    RecentVersions<QMap<int, int>> recent(100);
    for (int i = 0; i < 50; ++i)
        recent.add({{i, i}}, 10);
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.units(), 100);
    const QList<QMap<int, int>> versions = recent.candidates({});
    QCOMPARE(versions.first(), (QMap<int, int> {{40, 40}}));
    // One larger than the limit stays: the newest always does.
    recent.add({{99, 99}}, 1'000);
    QCOMPARE(recent.size(), 1);

    RecentVersions<QString> texts(1'000);
    QString text;
    for (int i = 0; i < 1'000; ++i) {
        text.append(u'x');
        texts.add(text, text.size());
        QVERIFY(texts.units() <= 1'000);
    }
}

void TestRecentVersions::versionsReplacedLongAgoAreNoStart()
{
    RecentVersions<QString> recent;
    recent.add(QStringLiteral("a"));
    RecentClock::advance(1'000);
    recent.add(QStringLiteral("ab"));
    RecentClock::advance(RecentVersions<QString>::kWindowMs - 500);
    // "a" was replaced less than the window ago.
    const auto length = [](const QString& version) { return version.size(); };
    QCOMPARE(recent.closest(QStringLiteral("abc"), length), QStringLiteral("a"));
    RecentClock::advance(1'000);
    QCOMPARE(recent.closest(QStringLiteral("abc"), length), QStringLiteral("ab"));
    // The newest is still on disk: it stays a start however long ago it was written.
    recent.add(QStringLiteral("abcd"));
    QCOMPARE(recent.size(), 2);
}

void TestRecentVersions::theOlderOfEqualsIsTaken()
{
    RecentVersions<QMap<QString, int>> recent;
    recent.add({{QStringLiteral("C5"), 1}});
    recent.add({{QStringLiteral("C5"), 77}});
    const auto apart = [](const QMap<QString, int>& version) {
        return version.value(QStringLiteral("C5")) == 222 ? qsizetype(0) : qsizetype(1);
    };
    QCOMPARE(recent.closest({{QStringLiteral("C5"), 77}}, apart), (QMap<QString, int> {{QStringLiteral("C5"), 1}}));
}

QTEST_APPLESS_MAIN(TestRecentVersions)
#include "tst_recentversions.moc"
