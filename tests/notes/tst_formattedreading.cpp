#include "notes/FormattedReading.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class TestFormattedReading : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shortTextIsReadAtOnce();
    void hugeTextShowsAsWrittenUntilRead();
    void droppedReadingsStopAndSayNothing();
};

namespace {

QString hugeText()
{
    const QString words = QStringLiteral("word **b** ");
    return words.repeated(FormattedReading::kReadAtOnceUnits / words.size() + 1);
}

} // namespace

void TestFormattedReading::shortTextIsReadAtOnce()
{
    FormattedReading reading(QStringLiteral("a **b** c"));
    QVERIFY(reading.isRead());
    QCOMPARE(reading.text().text(), QStringLiteral("a b c"));
}

// Shown as written, marks and all, while the thread reads it; formatted once
// the reading comes, with the event loop turning meanwhile.
void TestFormattedReading::hugeTextShowsAsWrittenUntilRead()
{
    const QString source = hugeText();
    FormattedReading reading(source);
    QVERIFY(!reading.isRead());
    QCOMPARE(reading.text().text(), source);
    const std::shared_ptr<const FormattedText> asWritten = reading.shared();
    QSignalSpy read(&reading, &FormattedReading::read);
    QVERIFY(read.wait(30'000));
    QCOMPARE(read.size(), 1);
    QVERIFY(reading.isRead());
    QVERIFY(reading.text().text().startsWith(QStringLiteral("word b word b")));
    QVERIFY(!reading.text().text().contains(u'*'));
    const QList<InlineRun> runs = reading.text().runs(0, 7);
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs[1].bold && runs[1].text == u"b");
    // A thread given the text before keeps what it was given.
    QCOMPARE(asWritten->text(), source);
}

// Readings dropped while their threads read (at once, or a moment in) leave
// nothing behind: no call comes to a reading that is gone.
void TestFormattedReading::droppedReadingsStopAndSayNothing()
{
    const QString source = hugeText();
    for (const int waitMs : {0, 5, 40}) {
        std::vector<std::unique_ptr<FormattedReading>> readings;
        for (int i = 0; i < 3; ++i)
            readings.push_back(std::make_unique<FormattedReading>(source));
        QTest::qWait(waitMs);
        readings.clear();
    }
    // One whose reading arrived but was not yet taken.
    auto late = std::make_unique<FormattedReading>(source);
    QSignalSpy read(late.get(), &FormattedReading::read);
    QThread::msleep(100);
    late.reset();
    QTest::qWait(50);
    QCOMPARE(read.size(), 0);
}

QTEST_GUILESS_MAIN(TestFormattedReading)
#include "tst_formattedreading.moc"
