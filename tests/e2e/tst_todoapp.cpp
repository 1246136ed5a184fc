// The to-do tool in the real application under Xvfb: its list file changed
// by another program while it runs, and everyday sequences typed with real
// pointer and key events.
#include "ProcessGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

QJsonObject item(const char* id, const char* text, bool done)
{
    return {{"id", id}, {"text", text}, {"done", done}};
}

// The run's own configuration folder holding the given preferences, for as
// long as it lives; the test's own folder is back after it.
class OwnPreferences
{
public:
    explicit OwnPreferences(const QByteArray& json)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
        QFile prefs(m_folder.filePath(QStringLiteral("tindelle/com.quorvel.Tindelle.tests.json")));
        m_written = QDir().mkpath(m_folder.filePath(QStringLiteral("tindelle"))) && prefs.open(QIODevice::WriteOnly)
                    && prefs.write(json) == json.size();
    }
    ~OwnPreferences() { qputenv("XDG_CONFIG_HOME", m_before); }
    OwnPreferences(const OwnPreferences&) = delete;
    OwnPreferences& operator=(const OwnPreferences&) = delete;
    bool written() const { return m_written; }

private:
    QByteArray m_before = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir m_folder;
    bool m_written = false;
};

// The list file's moment: seconds since the start of 2001, UTC.
constexpr qint64 kSecondsBefore2001 = 978'307'200;

void writeWhole(const QString& path, const QJsonArray& items)
{
    // As a sync service writes: a whole new file renamed over the old one.
    QFile temp(path + QStringLiteral(".part"));
    QVERIFY(temp.open(QIODevice::WriteOnly));
    temp.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    temp.close();
    QVERIFY(::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

int click(int x, int y)
{
    QProcess p;
    p.start(QStringLiteral(X_CLICK), {"tindelle", QString::number(x), QString::number(y)});
    return p.waitForFinished(10'000) ? p.exitCode() : -1;
}

// Real pointer and key events through the server: a click at (x, y) of the
// panel (none for "-"), then the text, named keys in braces.
bool pointAndType(const QString& x, const QString& y, const QString& text)
{
#ifdef XTEST_TYPE
    QProcess typing;
    typing.start(QStringLiteral(XTEST_TYPE), {"tindelle", x, y, text});
    return typing.waitForFinished(30'000) && typing.exitCode() == 0;
#else
    Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(text)
    return false;
#endif
}

// The reminder of the list's first item, or none.
QDateTime firstReminder(const QString& list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return QDateTime();
    const QJsonValue remind = QJsonDocument::fromJson(file.readAll()).array().at(0).toObject().value("remind");
    if (!remind.isDouble())
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(qint64(remind.toDouble()) + kSecondsBefore2001);
}

// How many menus the application shows: its windows besides the panel, the
// largest, that are taller than a tip.
int menusShown()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {"search", "--onlyvisible", "--class", "tindelle", "getwindowgeometry", "%@"});
    if (!search.waitForFinished(10'000))
        return -1;
    QList<QSize> sizes;
    for (const QString& line : QString::fromLatin1(search.readAllStandardOutput()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Geometry: "))) {
            const QStringList size = trimmed.mid(10).split(u'x');
            sizes << QSize(size.value(0).toInt(), size.value(1).toInt());
        }
    }
    std::sort(sizes.begin(), sizes.end(),
              [](QSize a, QSize b) { return a.width() * a.height() > b.width() * b.height(); });
    return int(std::count_if(sizes.begin() + std::min<qsizetype>(1, sizes.size()), sizes.end(),
                             [](QSize size) { return size.height() >= 60; }));
}

// The to-do tool on a small panel, for the reminder card.
constexpr const char* kCardPreferences = R"({"tool": "todo", "panelWidth": 230, "panelHeight": 280})";

// The day of the one item's reminder: in the next year, on a date as wide
// every year ("20 Dec <year>"), so the chip shows at once and the card's
// parts lie where the tests click.
QDate cardDay()
{
    return QDate(QDate::currentDate().year() + 1, 12, 20);
}

// Starts the application over a list of one item, its reminder on `day` at
// 06:00, and opens the reminder card from the item's chip ("Remind Me At…"),
// on a panel 230 wide (the card's preferences): the card's date and time lie
// 190 from its top.
void openCard(QProcess& app, const QString& list, QDate day)
{
#ifndef XTEST_TYPE
    QFAIL("xtest_type is not built (libxtst-dev is missing)");
#endif
    const char* water = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D80";
    QJsonObject withReminder = item(water, "Water the plants", false);
    withReminder.insert("remind", double(QDateTime(day, QTime(6, 0)).toSecsSinceEpoch() - kSecondsBefore2001));
    writeWhole(list, {withReminder});

    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", QFileInfo(list).path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    // Once the panel is there, it is given a moment to slide open.
    QVERIFY(QTest::qWaitFor([] { return pointAndType(QStringLiteral("-"), QStringLiteral("-"), QString()); }, 30'000));
    QTest::qWait(1000);

    QVERIFY(pointAndType(QStringLiteral("50"), QStringLiteral("93"), QString())); // the item's reminder chip
    QTRY_COMPARE_WITH_TIMEOUT(menusShown(), 1, 10'000);
    QVERIFY(pointAndType(QStringLiteral("101"), QStringLiteral("154"), QString())); // "Remind Me At…"
    // The card opens as the menu closes, the keyboard in its date.
    QTRY_COMPARE_WITH_TIMEOUT(menusShown(), 0, 10'000);
}

} // namespace

class TestTodoApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideEditSurvivesTheNextTick();
    void aTimeTypedOnTheCardIsTheReminderSet_data();
    void aTimeTypedOnTheCardIsTheReminderSet();
    void aDateTypedOnTheCardIsTheReminderSet_data();
    void aDateTypedOnTheCardIsTheReminderSet();
};

void TestTodoApp::outsideEditSurvivesTheNextTick()
{
    const OwnPreferences prefs(R"({"tool": "todo"})");
    QVERIFY(prefs.written());
    QTemporaryDir data;

    const QString list = data.filePath(QStringLiteral("To Do.json"));
    const char* water = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D80";
    const char* bank = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D81";
    const char* added = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D82";
    writeWhole(list, {item(water, "Water the plants", false), item(bank, "Call the bank", true)});

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);
    const auto saved = [&] {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(file.readAll()).array();
    };
    const auto doneOf = [&](const QJsonArray& items, const char* id) {
        for (const QJsonValue& v : items) {
            if (v.toObject().value("id").toString() == QLatin1String(id))
                return v.toObject().value("done").toBool() ? 1 : 0;
        }
        return -1;
    };

    // Tindelle ticks the first row (its check box is at 23, 77 of the panel)
    // once the panel is up: clicks before that reach nothing.
    for (int attempt = 0; attempt < 20 && doneOf(saved(), water) != 1; ++attempt) {
        click(23, 77);
        (void)QTest::qWaitFor([&] { return doneOf(saved(), water) == 1; }, 2000);
    }
    QCOMPARE(doneOf(saved(), water), 1);

    // Another program puts an item at the top while the list is open; the
    // list shows it a moment later, as its first row, and Tindelle ticks it.
    writeWhole(list, {item(added, "Added by another program", false), item(bank, "Call the bank", true),
                      item(water, "Water the plants", true)});
    QTest::qWait(1500);
    QCOMPARE(click(23, 77), 0);

    QTRY_COMPARE_WITH_TIMEOUT(doneOf(saved(), added), 1, 10'000);
    const QJsonArray items = saved();
    QCOMPARE(items.size(), 3);
    QCOMPARE(doneOf(items, water), 1);
    QCOMPARE(doneOf(items, bank), 1);
    QCOMPARE(app.state(), QProcess::Running);
}

// Everyday sequences on the reminder card: "Remind Me At…" from the item's
// reminder, a click on the card's time and a time typed there, as a user
// does; the reminder is the time typed, on the card's date.
void TestTodoApp::aTimeTypedOnTheCardIsTheReminderSet_data()
{
    QTest::addColumn<int>("x"); // where the click lands on the card's time
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QTime>("set");
    // The card shows "20 Dec <year> 06:00" on a panel 230 wide: the hours
    // lie about 100 from its left, the minutes about 116.
    QTest::newRow("1015 on the hours, Return") << 100 << "1015{Return}" << QTime(10, 15);
    QTest::newRow("1130 on the minutes, keypad Enter") << 116 << "1130{KP_Enter}" << QTime(11, 30);
    QTest::newRow("45 on the minutes, Return") << 116 << "45{Return}" << QTime(6, 45);
}

void TestTodoApp::aTimeTypedOnTheCardIsTheReminderSet()
{
    QFETCH(int, x);
    QFETCH(QString, typed);
    QFETCH(QTime, set);
    const OwnPreferences prefs(kCardPreferences);
    QVERIFY(prefs.written());
    QTemporaryDir data;
    const QString list = data.filePath(QStringLiteral("To Do.json"));
    const QDate day = cardDay();
    QProcess app;
    const auto stop = endedOnLeaving(app);
    openCard(app, list, day);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pointAndType(QString::number(x), QStringLiteral("190"), typed));
    QTRY_COMPARE_WITH_TIMEOUT(firstReminder(list), QDateTime(day, set), 10'000);
    QCOMPARE(app.state(), QProcess::Running);
}

// Everyday sequences on the reminder card's date: a click on its day, month
// or year and what is typed there, as a user does; the reminder is the date
// typed, at the card's time. A day the month lacks and a date gone by are
// refused, and the card stays for the date typed next.
void TestTodoApp::aDateTypedOnTheCardIsTheReminderSet_data()
{
    // One step a click at x on the card's date (the day lies about 39 from
    // the panel's left, the month 57, the year 74) and what is typed there.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QDate>("set");
    const QDate day = cardDay();
    const int year = day.year();
    const QString nextYear = QString::number((year + 1) % 100);
    QTest::newRow("25 on the day, Return") << QStringList {"39 25{Return}"} << QDate(year, 12, 25);
    QTest::newRow("jan on the month, Return") << QStringList {"57 jan{Return}"} << QDate(year, 1, 20);
    QTest::newRow("11 on the month, keypad Enter") << QStringList {"57 11{KP_Enter}"} << QDate(year, 11, 20);
    QTest::newRow("the next year on the year")
        << QStringList {"74 " + nextYear + "{Return}"} << QDate(year + 1, 12, 20);
    QTest::newRow("a whole date from the day, a space between its parts")
        << QStringList {"39 5 jan " + nextYear + "{Return}"} << QDate(year + 1, 1, 5);
    QTest::newRow("the 31st of November refused, then the 25th")
        << QStringList {"39 31", "57 nov{Return}", "39 25{Return}"} << QDate(year, 12, 25);
    QTest::newRow("a year gone by refused, then the 25th")
        << QStringList {"74 " + QString::number((year - 2) % 100) + "{Return}", "39 25{Return}"} << QDate(year, 12, 25);
}

void TestTodoApp::aDateTypedOnTheCardIsTheReminderSet()
{
    QFETCH(QStringList, steps);
    QFETCH(QDate, set);
    const OwnPreferences prefs(kCardPreferences);
    QVERIFY(prefs.written());
    QTemporaryDir data;
    const QString list = data.filePath(QStringLiteral("To Do.json"));
    QProcess app;
    const auto stop = endedOnLeaving(app);
    openCard(app, list, cardDay());
    if (QTest::currentTestFailed())
        return;
    for (const QString& step : steps)
        QVERIFY(pointAndType(step.section(u' ', 0, 0), QStringLiteral("190"), step.section(u' ', 1)));
    QTRY_COMPARE_WITH_TIMEOUT(firstReminder(list), QDateTime(set, QTime(6, 0)), 10'000);
    QCOMPARE(app.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestTodoApp)
#include "tst_todoapp.moc"
