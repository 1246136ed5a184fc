#include "core/DefaultsFollower.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"

#include "support/OutsideShapes.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using OutsideShapes::Shape;

Q_DECLARE_METATYPE(OutsideShapes::Shape)

namespace {

// Short moments, so a test waits tenths of a second, not seconds.
constexpr SettledFile::Timing kTiming {100, 600, 5'000};

QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QJsonObject onDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// What the file held before either side changed it: a few keys, one of
// which each side changes.
QJsonObject startingValues()
{
    return {{QStringLiteral("tool"), QStringLiteral("calendar")},
            {QStringLiteral("panelWidth"), 300},
            {QStringLiteral("tone"), QStringLiteral("blush")},
            {QStringLiteral("lastPage"), QStringLiteral("https://example.org/")}};
}

} // namespace

class TestDefaultsFollower : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void init();
    void cleanup();
    void everyKeyOfBothSidesStays_data();
    void everyKeyOfBothSidesStays();
    void aVersionTakenWhileNothingWaitsIsTold();
    void recordsBothSidesChangedMergeInside();
    void anUnreadableVersionIsSetAsideWhole();
    void aChangeStillWaitingIsWrittenAtTheEnd();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestDefaultsFollower::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("tindelle.json"));
    OutsideShapes::write(Shape::renameOver, m_path, {}, bytesOf(startingValues()), 0);
}

void TestDefaultsFollower::cleanup()
{
    m_dir.reset();
}

void TestDefaultsFollower::everyKeyOfBothSidesStays_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("renamed over") << Shape::renameOver << 0;
    QTest::newRow("rewritten in place") << Shape::inPlace << 0;
    // Pauses longer than the quiet moment: the empty file is no version.
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite << 250;
    QTest::newRow("written in pieces") << Shape::pieces << 60;
    QTest::newRow("renamed to a backup, then written") << Shape::backupRename << 250;
    QTest::newRow("removed and made again") << Shape::deleteRecreate << 250;
}

// A script edits the preferences while the user goes on switching tools and
// resizing the panel: every key the script wrote and every change made here
// end up in the file, and here.
void TestDefaultsFollower::everyKeyOfBothSidesStays()
{
    QFETCH(Shape, shape);
    QFETCH(int, pauseMs);
    Defaults defaults(m_path);
    followOutsideWrites(defaults);

    // The script's edits, made to the file as it reads it when it starts.
    const auto edit = [](QJsonObject values) {
        values.insert(QStringLiteral("tone"), QStringLiteral("mint"));
        values.insert(QStringLiteral("searchHost"), QStringLiteral("search.example.org"));
        values.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("runs"), 3}});
        values.remove(QStringLiteral("lastPage"));
        return values;
    };

    QJsonObject ours;
    int change = 0;
    const auto changeHere = [&] {
        const QString tool = change % 2 ? QStringLiteral("notes") : QStringLiteral("sheet");
        defaults.setValue(QStringLiteral("tool"), tool);
        ours.insert(QStringLiteral("tool"), tool);
        const QString key = QStringLiteral("draft%1").arg(change % 7);
        defaults.setValue(key, change);
        ours.insert(key, change);
        ++change;
    };
    changeHere();
    {
        const QJsonObject before = onDisk(m_path);
        OutsideShapes::Writer writer(shape, m_path, bytesOf(before), bytesOf(edit(before)), pauseMs);
        // Changes here all through the other program's write.
        while (!writer.isDone()) {
            changeHere();
            QTest::qWait(15);
        }
    }
    for (int i = 0; i < 5; ++i) {
        changeHere();
        QTest::qWait(15);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!defaults.isWaiting(), 3'000);
    QTest::qWait(kTiming.quietMs * 2);
    QVERIFY(!defaults.isWaiting());

    QJsonObject expected = edit(startingValues());
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(onDisk(m_path), expected);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(defaults.value(it.key()), it.value());
    QVERIFY(!defaults.contains(QStringLiteral("lastPage")));
}

void TestDefaultsFollower::aVersionTakenWhileNothingWaitsIsTold()
{
    Defaults defaults(m_path);
    followOutsideWrites(defaults);
    QSignalSpy told(&defaults, &Defaults::changedElsewhere);
    QJsonObject theirs = startingValues();
    theirs.insert(QStringLiteral("tool"), QStringLiteral("todo"));
    theirs.insert(QStringLiteral("darkMode"), true);
    const QByteArray theirBytes = bytesOf(theirs);
    OutsideShapes::Writer(Shape::truncatePauseWrite, m_path, bytesOf(startingValues()), theirBytes, 250);
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 3'000);
    QStringList keys = told.first().first().toStringList();
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("darkMode"), QStringLiteral("tool")}));
    QCOMPARE(defaults.stringValue(QStringLiteral("tool")), QStringLiteral("todo"));
    QCOMPARE(defaults.boolValue(QStringLiteral("darkMode")), true);
    // Taken as it is: nothing of ours to add, so nothing written over it.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), theirBytes);
    // The empty moment was never taken for a version.
    QTest::qWait(kTiming.quietMs * 2);
    QCOMPARE(told.size(), 1);
}

// A key both sides changed keeps ours, unless it is a record with a merge
// of its own: then the entries of both stay.
void TestDefaultsFollower::recordsBothSidesChangedMergeInside()
{
    Defaults defaults(m_path);
    followOutsideWrites(defaults);
    defaults.setValueMerge(QStringLiteral("record"),
                           [](const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs) {
                               QJsonObject merged = theirs.toObject();
                               const QJsonObject mine = ours.toObject();
                               for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) {
                                   if (base.toObject().value(it.key()) != it.value())
                                       merged.insert(it.key(), it.value());
                               }
                               return QJsonValue(merged);
                           });
    defaults.setValue(QStringLiteral("record"), QJsonObject {{QStringLiteral("mon"), 1}});
    QSignalSpy told(&defaults, &Defaults::changedElsewhere);

    // Both change the record and the tool before either sees the other's.
    QJsonObject theirs = onDisk(m_path);
    theirs.insert(QStringLiteral("record"), QJsonObject {{QStringLiteral("mon"), 1}, {QStringLiteral("tue"), 2}});
    theirs.insert(QStringLiteral("tool"), QStringLiteral("clock"));
    OutsideShapes::Writer(Shape::inPlace, m_path, {}, bytesOf(theirs), 0);
    defaults.setValue(QStringLiteral("record"), QJsonObject {{QStringLiteral("mon"), 1}, {QStringLiteral("wed"), 3}});
    defaults.setValue(QStringLiteral("tool"), QStringLiteral("notes"));
    QTRY_VERIFY_WITH_TIMEOUT(!defaults.isWaiting() && !told.isEmpty(), 3'000);

    const QJsonObject record {{QStringLiteral("mon"), 1}, {QStringLiteral("tue"), 2}, {QStringLiteral("wed"), 3}};
    QCOMPARE(onDisk(m_path).value(QStringLiteral("record")).toObject(), record);
    QCOMPARE(defaults.value(QStringLiteral("record")).toObject(), record);
    QCOMPARE(onDisk(m_path).value(QStringLiteral("tool")).toString(), QStringLiteral("notes"));
}

// A version that still can't be read once it stayed (a typo, a cut-off
// end) is never written over: it is set aside whole, and the keys that read
// are taken.
void TestDefaultsFollower::anUnreadableVersionIsSetAsideWhole()
{
    Defaults defaults(m_path);
    followOutsideWrites(defaults);
    const QByteArray broken = "{\n  \"tool\": \"sheet\",\n  \"script\": 7,\n  \"tone\": mint\n}\n";
    OutsideShapes::Writer(Shape::truncatePauseWrite, m_path, {}, broken, 250);
    QTRY_COMPARE_WITH_TIMEOUT(defaults.stringValue(QStringLiteral("tool")), QStringLiteral("sheet"), 3'000);
    defaults.setValue(QStringLiteral("panelWidth"), 320);
    QTRY_VERIFY_WITH_TIMEOUT(!defaults.isWaiting(), 3'000);

    QVERIFY(!defaults.setAsidePath().isEmpty());
    QFile aside(defaults.setAsidePath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), broken);
    const QJsonObject now = onDisk(m_path);
    QCOMPARE(now.value(QStringLiteral("tool")).toString(), QStringLiteral("sheet"));
    QCOMPARE(now.value(QStringLiteral("script")).toInt(), 7);
    QCOMPARE(now.value(QStringLiteral("panelWidth")).toInt(), 320);
    // The broken key is not taken as removed.
    QCOMPARE(now.value(QStringLiteral("tone")).toString(), QStringLiteral("blush"));
}

// The run ends while another program is still writing: the change made
// here waits that out and is written with theirs.
void TestDefaultsFollower::aChangeStillWaitingIsWrittenAtTheEnd()
{
    Defaults defaults(m_path);
    followOutsideWrites(defaults);
    QJsonObject theirs = startingValues();
    theirs.insert(QStringLiteral("script"), 1);
    OutsideShapes::Writer writer(Shape::truncatePauseWrite, m_path, {}, bytesOf(theirs), 150);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_path).size() == 0, 2'000);
    defaults.setValue(QStringLiteral("tool"), QStringLiteral("notes"));
    QVERIFY(defaults.isWaiting());
    // No event loop runs here, as at the end of a run.
    defaults.finishWrites(kTiming.quietMs + kTiming.shortMs);
    QVERIFY(!defaults.isWaiting());
    writer.join();
    theirs.insert(QStringLiteral("tool"), QStringLiteral("notes"));
    QCOMPARE(onDisk(m_path), theirs);
}

QTEST_GUILESS_MAIN(TestDefaultsFollower)
#include "tst_defaultsfollower.moc"
