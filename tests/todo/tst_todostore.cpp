/*
 * Tests the to-do list's reader and writer, and the store that keeps the list in step with its
 * file, with other programs writing that file and with scheduled reminders. The store tests share
 * a Fixture: write a starting file, make the store over it, act, then compare the items shown, the
 * bytes on disk and what was trashed or kept aside. A change is written before its call returns
 * when no outside version is pending, so those checks are direct. What waits for the watch, for
 * settling or for the reading thread needs the event loop, hence the QTRY checks.
 */
#include "core/DocumentId.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"
#include "platform/NotificationCentre.h"
#include "support/FileSizeLimit.h"
#include "support/OutsideShapes.h"
#include "support/OutsideWriter.h"
#include "todo/TodoBell.h"
#include "todo/TodoStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <memory>

#include <unistd.h>

using OutsideShapes::Shape;
// A test data column holds its values as QVariant, so the type must be known to Qt's meta-types.
// The macro specialises a Qt template and so stands at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(OutsideShapes::Shape)

namespace {

// Short moments, so a test waits tenths of a second, not seconds.
constexpr SettledFile::Timing kTiming {100, 600, 5'000};

// The two differ in their first digit only. Upper case is how the writer puts an identifier on
// disk, so a test can look for these very bytes in a written file.
const QString kA = QStringLiteral("0F2C1D3E-4A5B-4C6D-8E7F-901A2B3C4D5E");
const QString kB = QStringLiteral("1F2C1D3E-4A5B-4C6D-8E7F-901A2B3C4D5E");

// 14:05:00 UTC on 9 March 2025, in seconds since 1 January 2001.
const QDateTime kNow(QDate(2025, 3, 9), QTime(14, 5, 0), Qt::UTC);
// The number a reminder has under its remind key, for building files by hand and for checking what
// the writer made.
double ref(const QDateTime& moment)
{
    return referenceSecondsOf(moment);
}

// The text goes in as it is, so a caller must escape quotes and backslashes itself. What is passed
// as extra follows the value of done and brings its own leading comma. The strings are put in by
// one arg call, in a single pass, so a percent sign and digit inside a text are left alone.
QByteArray item(const QString& id, const QString& text, bool done, const QString& extra = {})
{
    return QStringLiteral(R"({"id":"%1","text":"%2","done":%3%4})")
        .arg(id, text, done ? QStringLiteral("true") : QStringLiteral("false"), extra)
        .toUtf8();
}

// A JSON array of the given elements.
QByteArray arr(std::initializer_list<QByteArray> elements)
{
    // Elements are raw bytes, so a test can also pass one that is no object, such as 3, to build a
    // list the reader must refuse.
    return "[" + QByteArrayList(elements).join(',') + "]";
}

// `count` items of `length` letters each.
QByteArray longList(int count, int length)
{
    // Every item gets a fresh identifier, so loading finds no repeats to mend and no reason to
    // rewrite the file. The number after the letters keeps the texts apart.
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items << item(DocumentId::make(), QString(length, u'x') + QString::number(i), false);
    return '[' + items.join(',') + ']';
}

// Joined by single spaces, an item of two words looks like two items; where the number of items
// matters it has to be checked apart.
QString texts(const QList<TodoItem>& items)
{
    QStringList list;
    for (const TodoItem& i : items)
        list << i.text;
    return list.join(QLatin1Char(' '));
}

// A data folder, a Trash beside it, a clock and, when asked, a notification
// centre on no bus that records what the store schedules.
struct Fixture {
    // Deleted with all it holds when the fixture ends. A store's clock and trash callbacks point
    // back into the fixture, so the store must go first; tests declare it after the fixture for
    // that.
    QTemporaryDir dir;
    // The store and the notification centre both read this through their clocks, so they agree on
    // the time, and it stands still while a test waits.
    QDateTime now = kNow;
    // Where the trashed files lie now, in the order they came. Its size also names the next one.
    QStringList trashed;
    // When false, the trash callback refuses and leaves the file where it is, so the store has to
    // keep the bytes some other way.
    bool trashWorks = true;
    // Handed over when store() makes the store, so a test sets them before that call.
    TodoStore::Limits limits;
    // These three stand in order of need: the centre is given the record and the bell the centre.
    // Members are destroyed in reverse, so none outlives what it was given.
    std::unique_ptr<Defaults> record;
    std::unique_ptr<NotificationCentre> centre;
    std::unique_ptr<TodoBell> bell;

    Fixture()
    {
        // Made here and not in withBell(), so a test can put an earlier run's values in the record
        // before the centre is made over it.
        record = std::make_unique<Defaults>(dir.filePath(QStringLiteral("suite.json")));
    }
    QString file() const { return dir.filePath(QStringLiteral("To Do.json")); }
    TodoStore::Clock clock()
    {
        return [this] { return now; };
    }
    // Must come before store(), which passes on the bell as it is then: without this call that is
    // null, and the store leaves notifications alone.
    void withBell()
    {
        // A connection under a name that was never opened is not connected, so nothing reaches a
        // desktop. Pending requests and failed posts can still be looked at.
        centre = std::make_unique<NotificationCentre>(QDBusConnection(QStringLiteral("no bus")), record.get(),
                                                      [this] { return now; });
        bell = std::make_unique<TodoBell>(*centre);
    }
    // The file is loaded as it stands at this call, so a starting file must be written first; a
    // write() afterwards counts as another program's.
    std::unique_ptr<TodoStore> store()
    {
        auto trash = [this](const QString& path) {
            if (!trashWorks)
                return false;
            QDir().mkpath(dir.filePath(QStringLiteral("Trash")));
            // The first file becomes Trash/0, the second Trash/1. QFile::rename does not
            // overwrite, so a name used twice would make the callback fail.
            const QString to = dir.filePath(QStringLiteral("Trash/%1").arg(trashed.size()));
            if (!QFile::rename(path, to))
                return false;
            trashed << to;
            return true;
        };
        return std::make_unique<TodoStore>(dir.path(), trash, bell.get(), clock(), nullptr, limits);
    }
    // Empties and rewrites the same file in place, as a plain editor does. A failed QVERIFY
    // returns from this helper only; the test that called it goes on.
    void write(const QByteArray& bytes)
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Empty both for an empty file and for one that can't be opened. Where the difference matters,
    // tests ask QFile::exists.
    QByteArray bytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A file that holds no list gives an empty array, so a size of 0 does not show that the file
    // is valid.
    QJsonArray json() const { return QJsonDocument::fromJson(bytes()).array(); }
};

} // namespace

// A slot whose name ends in _data fills the table for the slot without the ending, which Qt Test
// then runs once for each row.
class TestTodoStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other tests. Stores are made with the default timing, so the short one has
    // to be in force before the first store is made.
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void reader_data();
    void reader();
    void readerAnswersAsTheGeneralReader_data();
    void readerAnswersAsTheGeneralReader();
    void writerRoundTrips();

    void withoutAFileTheDefaultsShowUnsaved();
    void unreadableFileIsKeptBeforeTheFirstWrite_data();
    void unreadableFileIsKeptBeforeTheFirstWrite();
    void unreadableFileWithoutTrashGetsADatedCopy();
    void largeListIsReadOnItsOwnThread();
    void listOverTheReadersLimitIsNeverWrittenOver();
    void listTheReaderWouldRefuseIsNotWritten();
    void openItemsComeFirstWithoutARewrite();
    void dueRemindersAreClearedAtLoad();
    void repeatedIdentifiersAreMadeUnique();

    void addAndRename();
    void toggleMovesAndClearsTheReminder();
    void deleteAlwaysWithdrawsAndWrites();
    void move_data();
    void move();
    void setReminder_data();
    void setReminder();
    void launchSchedulesAndShowsMissedOnce();
    void testRunTouchesNoNotification();
    void observersHearOnlyRealChanges();
    void outsideChangesAreKept_data();
    void outsideChangesAreKept();
    void outsideRemindersReachTheBell();
    void outsideWritersDuringAWrite_data();
    void outsideWritersDuringAWrite();
    void unsavedChangesSurviveAnOutsideVersion();
    void itemEditedByBothSidesKeepsBothTexts();
    void aReminderBothSidesSetIsTold_data();
    void aReminderBothSidesSetIsTold();
    void outsideListMadeFromAnOlderOneKeepsWhatWasAddedSince();
    void everyShapeOfOutsideWriteKeepsBothSides_data();
    void everyShapeOfOutsideWriteKeepsBothSides();
};

// A refused file is expected to give no items at all, even when its first item is good: a list
// read in part would lose the rest of the user's items at the next write.
void TestTodoStore::reader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasReminder");
    // The error goes through the table as an int, which needs no meta-type declaration for the
    // enum.
    const auto E = [](TodoFileError e) { return int(e); };
    QTest::newRow("empty array") << QByteArray("[]") << E(TodoFileError::none) << 0 << false;
    QTest::newRow("one item, no remind") << arr({item(kA, "a", false)}) << E(TodoFileError::none) << 1 << false;
    QTest::newRow("lower-case id is read") << arr({item(kA.toLower(), "a", true)}) << E(TodoFileError::none) << 1
                                           << false;
    QTest::newRow("remind null") << arr({item(kA, "a", false, QStringLiteral(",\"remind\":null"))})
                                 << E(TodoFileError::none) << 1 << false;
    QTest::newRow("remind with fractions") << arr({item(kA, "a", false, QStringLiteral(",\"remind\":763221920.7"))})
                                           << E(TodoFileError::none) << 1 << true;
    // 1e300 is a valid number but no calendar date. The item stays and just its reminder is
    // dropped, so one odd value does not make the whole list unreadable.
    QTest::newRow("remind too large for a date is no reminder")
        << arr({item(kA, "a", false, QStringLiteral(",\"remind\":1e300"))}) << E(TodoFileError::none) << 1 << false;
    QTest::newRow("remind too small for a date is no reminder")
        << arr({item(kA, "a", false, QStringLiteral(",\"remind\":-1e300"))}) << E(TodoFileError::none) << 1 << false;
    QTest::newRow("other keys are ignored") << arr({item(kA, "a", false, QStringLiteral(",\"colour\":[1]"))})
                                            << E(TodoFileError::none) << 1 << false;
    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n") << E(TodoFileError::notJson) << 0 << false;
    // Twenty bytes of an item end inside its identifier, so the string, the object and the array
    // are all left open.
    QTest::newRow("cut short") << QByteArray("[" + item(kA, "a", false).left(20)) << E(TodoFileError::notJson) << 0 << false;
    // Nothing at all is an error and not an empty list. A file also looks like this between being
    // emptied and being written again.
    QTest::newRow("empty file") << QByteArray() << E(TodoFileError::notJson) << 0 << false;
    QTest::newRow("an object, not an array") << item(kA, "a", false) << E(TodoFileError::notArray) << 0 << false;
    QTest::newRow("an element that is no object") << arr({item(kA, "a", false), "3"}) << E(TodoFileError::notObject)
                                                   << 0 << false;
    QTest::newRow("second object lacks done")
        << arr({item(kA, "a", false), QByteArray(R"({"id":")" + kB.toUtf8() + R"(","text":"b"})")})
        << E(TodoFileError::missingKey) << 0 << false;
    QTest::newRow("done as a number") << QByteArray(R"([{"id":")" + kA.toUtf8() + R"(","text":"a","done":1}])")
                                      << E(TodoFileError::wrongType) << 0 << false;
    QTest::newRow("text as a number") << QByteArray(R"([{"id":")" + kA.toUtf8() + R"(","text":5,"done":true}])")
                                      << E(TodoFileError::wrongType) << 0 << false;
    // A null reminder reads as none, but text in its place refuses the file.
    QTest::newRow("remind as text") << arr({item(kA, "a", false, QStringLiteral(",\"remind\":\"soon\""))})
                                    << E(TodoFileError::wrongType) << 0 << false;
    // QUuid itself reads an identifier in braces. The row holds the file format to the narrower
    // form.
    QTest::newRow("id in braces") << arr({item(QLatin1Char('{') + kA + QLatin1Char('}'), "a", false)})
                                  << E(TodoFileError::badIdentifier) << 0 << false;
    QTest::newRow("id without hyphens") << arr({item(QString(kA).remove(QLatin1Char('-')), "a", false)})
                                        << E(TodoFileError::badIdentifier) << 0 << false;
    QTest::newRow("id with a stray letter") << arr({item(QString(kA).replace(0, 1, QLatin1Char('G')), "a", false)})
                                            << E(TodoFileError::badIdentifier) << 0 << false;
}

void TestTodoStore::reader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(int, count);
    QFETCH(bool, hasReminder);
    const TodoFileContents contents = readTodoFile(bytes);
    QCOMPARE(int(contents.error), error);
    QCOMPARE(contents.items.size(), count);
    // Taking the first item of an empty list is undefined behaviour, so rows that expect no items
    // end at the count.
    if (count > 0) {
        // Identifiers are compared by value, so the row with a lower-case one passes too.
        QCOMPARE(contents.items.constFirst().id, QUuid::fromString(kA));
        QCOMPARE(contents.items.constFirst().remind.has_value(), hasReminder);
    }
}

// The reader has a quick path for the list's usual shape; on every shape of
// file it must take and refuse what the general JSON reader does, with the
// same items and the same reason, including where that reader is lenient
// (raw control bytes in a text, unknown escapes, "1.").
void TestTodoStore::readerAnswersAsTheGeneralReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    const QByteArray id = kA.toUtf8();
    // Puts the text into the JSON as raw bytes, so a row can hold escapes and broken UTF-8 that
    // could not pass through a QString unchanged. What is given as rest follows done and starts
    // with its own comma.
    const auto one = [&](const QByteArray& text, const QByteArray& rest = {}) {
        return QByteArray(R"([{"id":")" + id + R"(","text":")" + text + R"(","done":false)" + rest + "}]");
    };
    QTest::newRow("as written") << writeTodoFile({{QUuid::fromString(kA), QStringLiteral("a\nb"), true, kNow},
                                                  {QUuid::fromString(kB), QStringLiteral("c"), false, std::nullopt}})
                                << true;
    QTest::newRow("spaces everywhere") << QByteArray(" \r\n\t[ { \"id\" : \"" + id
                                                     + "\" ,\n\"text\":\"a\" , \"done\" : true } ] \n")
                                       << true;
    QTest::newRow("keys in another order") << QByteArray(R"([{"done":true,"text":"a","id":")" + id + R"("}])") << true;
    QTest::newRow("every escape") << one(R"(\"\\\/\b\f\n\r\t\u00e9\u00E9\ud83d\ude00\ud800)") << true;
    QTest::newRow("escaped NUL") << one(R"(a\u0000b)") << true;
    QTest::newRow("escaped noncharacter") << one(R"(\uffff\ufdd0)") << true;
    // One character each of one, two, three and four bytes, then F4 8F BF BD, which is U+10FFFD,
    // just below the last code point.
    QTest::newRow("UTF-8 of every length") << one("\x7f\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbd") << true;
    QTest::newRow("UTF-8 noncharacter") << one("\xef\xbf\xbf") << true;
    // C0 AF would decode to a slash, but in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong UTF-8") << one("\xc0\xaf") << false;
    // ED A0 80 would be U+D800. The same half is accepted as an escape above, yet as bytes it is
    // not valid UTF-8.
    QTest::newRow("UTF-8 surrogate") << one("\xed\xa0\x80") << false;
    // These bytes would be U+110000, one past the end.
    QTest::newRow("UTF-8 past the last code point") << one("\xf4\x90\x80\x80") << false;
    // The first two bytes of a three-byte character: the closing quote comes where the third
    // should be, and must not be swallowed.
    QTest::newRow("cut UTF-8") << one("\xe2\x82") << false;
    QTest::newRow("raw tab in a text") << one("a\tb") << true;
    QTest::newRow("raw line break in a text") << one("a\nb") << true;
    QTest::newRow("unknown escape") << one(R"(\x41)") << true;
    QTest::newRow("short \\u escape") << one(R"(\u12)") << false;
    QTest::newRow("escaped key") << QByteArray(R"([{"\u0069d":")" + id + R"(","text":"a","done":false}])") << true;
    // The table says just that this is accepted. Which of the two texts counts is settled by
    // comparing the items of both readers.
    QTest::newRow("text given twice") << one("a", R"(,"text":"b")") << true;
    QTest::newRow("other key twice") << one("a", R"(,"x":1,"x":"y")") << true;
    QTest::newRow("other key nested") << one("a", R"(,"x":{"y":[1,{}]})") << true;
    QTest::newRow("remind integer") << one("a", R"(,"remind":763221920)") << true;
    QTest::newRow("remind negative zero") << one("a", R"(,"remind":-0)") << true;
    QTest::newRow("remind with exponent") << one("a", R"(,"remind":7.6E+8)") << true;
    // Twenty nines are more than a 64-bit integer holds, so a path that reads whole numbers as
    // integers has to go over to a double here.
    QTest::newRow("remind past a long integer") << one("a", R"(,"remind":99999999999999999999)") << true;
    QTest::newRow("remind of many digits") << one("a", R"(,"remind":763221920.12345678901234567890)") << true;
    QTest::newRow("remind tiny") << one("a", R"(,"remind":1e-310)") << true;
    // More than a double can hold, so the file is refused, unlike 1e300, which is a number and
    // merely no date. 1e-310 above is below the smallest normal double but still a number.
    QTest::newRow("remind beyond a double") << one("a", R"(,"remind":1e400)") << false;
    QTest::newRow("remind with a plus") << one("a", R"(,"remind":+1)") << false;
    QTest::newRow("remind with a leading zero") << one("a", R"(,"remind":01)") << false;
    QTest::newRow("remind ending in a point") << one("a", R"(,"remind":1.)") << true;
    QTest::newRow("remind of a bare minus") << one("a", R"(,"remind":-)") << false;
    QTest::newRow("remind of true") << one("a", R"(,"remind":true)") << false;
    QTest::newRow("done misspelt") << QByteArray(R"([{"id":")" + id + R"(","text":"a","done":ture}])") << false;
    QTest::newRow("trailing comma in the list") << QByteArray("[" + item(kA, "a", false) + ",]") << false;
    QTest::newRow("trailing comma in an item") << one("a", ",") << false;
    QTest::newRow("two lists") << QByteArray("[][]") << false;
    QTest::newRow("a byte after the list") << QByteArray("[]x") << false;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[]") << true;
    // JSON takes space, tab, line feed and carriage return between its tokens, and nothing else.
    QTest::newRow("form feed as space") << QByteArray("[\f]") << false;
    QTest::newRow("empty object") << QByteArray("[{}]") << false;
    QTest::newRow("lower-case id") << QByteArray(R"([{"id":")" + id.toLower() + R"(","text":"a","done":false}])")
                                   << true;
    QTest::newRow("bad id") << QByteArray(R"([{"id":"x","text":"a","done":false}])") << false;
    QTest::newRow("a string, not a list") << QByteArray(R"("a")") << false;
    QTest::newRow("nothing but space") << QByteArray(" ") << false;
}

void TestTodoStore::readerAnswersAsTheGeneralReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    // The general reader is held to the table first, so a wrong row fails here and is not mistaken
    // for a difference between the two readers.
    const TodoFileContents general = readTodoFileInGeneral(bytes);
    QCOMPARE(general.ok(), accepted);
    const TodoFileContents contents = readTodoFile(bytes);
    // Both comparisons are made for refused files too: the reason must be the same, and neither
    // reader may leave different items behind.
    QCOMPARE(int(contents.error), int(general.error));
    QCOMPARE(contents.items, general.items);
}

void TestTodoStore::writerRoundTrips()
{
    // The first identifier is made from lower case, so the upper case found below is the writer's
    // doing. Its reminder has a fraction of a second. The third item's reminder lies thirty years
    // back, before 2001, so its number in the file is negative.
    const QList<TodoItem> items{
        {QUuid::fromString(kA.toLower()), QStringLiteral("Milk \"&\" bread\n"), false, kNow.addMSecs(700)},
        {QUuid::fromString(kB), QStringLiteral("Done"), true, std::nullopt},
        {QUuid::createUuid(), QString::fromUtf8("back\\slash\ttab\x01 \xf0\x9f\x98\x80 \xc3\xa9 </script>"), false,
         kNow.addSecs(-86'400 * 365 * 30)},
        // A lone surrogate from a hand-edited file survives the next write.
        {QUuid::createUuid(), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00), false,
         std::nullopt},
    };
    const QByteArray bytes = writeTodoFile(items);
    // The first text ends in a line break, so this shows that it is escaped and that the list is
    // written on one line.
    QVERIFY(!bytes.contains('\n'));
    QVERIFY(bytes.contains(kA.toUtf8()));          // upper case on disk
    QCOMPARE(bytes.count("remind"), 2);            // left out when there is none
    const TodoFileContents back = readTodoFile(bytes);
    QVERIFY(back.ok());
    QCOMPARE(back.items, items);
    // Read with Qt's own JSON reader, so a mistake shared by this program's writer and reader
    // would show. QCOMPARE on doubles allows a small relative difference, here under a thousandth
    // of a second, so the 0.7 still counts.
    QCOMPARE(QJsonDocument::fromJson(bytes).array().at(0).toObject().value(QLatin1String("remind")).toDouble(),
             ref(kNow) + 0.7);
}

void TestTodoStore::withoutAFileTheDefaultsShowUnsaved()
{
    Fixture f;
    auto store = f.store();
    QCOMPARE(texts(store->items()), QStringLiteral("Add your first to do Open Tindelle"));
    QCOMPARE(store->items().at(1).done, true);
    // Showing the defaults is no reason to make a file; the first change is.
    QVERIFY(!QFile::exists(f.file()));

    // A new item goes after the open ones and before the done ones, so it is saved at 1 and the
    // done default moves to 2. The defaults are written with it and are ordinary items from then
    // on.
    store->add(QStringLiteral("Water plants"));
    const QJsonArray saved = f.json();
    QCOMPARE(saved.size(), 3);
    QCOMPARE(saved.at(0).toObject().value(QLatin1String("text")).toString(), QStringLiteral("Add your first to do"));
    QCOMPARE(saved.at(1).toObject().value(QLatin1String("text")).toString(), QStringLiteral("Water plants"));
    QCOMPARE(saved.at(2).toObject().value(QLatin1String("done")).toBool(), true);
    QVERIFY(f.trashed.isEmpty());
}

void TestTodoStore::unreadableFileIsKeptBeforeTheFirstWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("corrupt") << QByteArray("{{{ not json");
    // Good JSON, but done has the wrong type. The file still holds a text the user may want back,
    // so it is kept just like a corrupt one.
    QTest::newRow("wrong types") << QByteArray(R"([{"id":")" + kA.toUtf8() + R"(","text":"Tax return","done":"no"}])");
    QTest::newRow("cut short") << QByteArray(R"([{"id":")" + kA.toUtf8() + R"(","text":"Tax ret)");
    QTest::newRow("second object lacks done")
        << arr({item(kA, "Tax return", false), QByteArray(R"({"id":")" + kB.toUtf8() + R"(","text":"b"})")});
}

void TestTodoStore::unreadableFileIsKeptBeforeTheFirstWrite()
{
    QFETCH(QByteArray, bytes);
    Fixture f;
    f.write(bytes);
    auto store = f.store();
    QCOMPARE(store->items().size(), 2); // the defaults
    QCOMPARE(f.bytes(), bytes);         // untouched until a change

    // The first write would take the name of the unread file, so that file has to be moved away
    // before it.
    store->add(QStringLiteral("New"));
    QCOMPARE(f.trashed.size(), 1);
    QFile kept(f.trashed.constFirst());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QCOMPARE(f.json().size(), 3);

    store->add(QStringLiteral("Newer")); // our own file now: nothing more goes to the Trash
    QCOMPARE(f.trashed.size(), 1);
}

void TestTodoStore::unreadableFileWithoutTrashGetsADatedCopy()
{
    Fixture f;
    f.trashWorks = false;
    f.write("not a list");
    auto store = f.store();
    // Ticking counts as a change as much as adding does. It keeps the list at its two defaults,
    // which is the count expected on disk at the end.
    store->toggle(store->items().constFirst().id);
    const QStringList aside =
        QDir(f.dir.path()).entryList({QStringLiteral("To Do (unreadable *).json")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(f.dir.filePath(aside.constFirst()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("not a list"));
    QCOMPARE(f.json().size(), 2);
}

// The panel opens at once; the list arrives when it is read, and until then
// nothing typed or ticked can write a list over it.
void TestTodoStore::largeListIsReadOnItsOwnThread()
{
    Fixture f;
    // The first number is the most the reader takes, the second the size past which it reads on
    // its own thread. Fifty texts of 500 letters are over 25,000 bytes, between the two.
    f.limits = {1'000'000, 1'000};
    const QByteArray bytes = longList(50, 500);
    f.write(bytes);
    auto store = f.store();
    QVERIFY(store->isLoading());
    QVERIFY(store->items().isEmpty());
    int writes = 0;
    // writeFinished is also sent for a write that failed, so a count of 0 means that none was even
    // tried.
    connect(store.get(), &TodoStore::writeFinished, this, [&writes] { ++writes; });
    // Not kept for later: the list has 50 items once it is read, not 51.
    store->add(QStringLiteral("typed while it is read"));
    store->save();
    QCOMPARE(writes, 0);
    QCOMPARE(f.bytes(), bytes);

    // Set up before the first QTRY lets the event loop run, so the change from loading to ready is
    // counted.
    QSignalSpy ready(store.get(), &TodoStore::readinessChanged);
    QTRY_VERIFY(!store->isLoading());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(store->items().size(), 50);
    QCOMPARE(f.bytes(), bytes);
    // With the list in, a change is written again at once, and all 50 items must be in the file.
    store->toggle(store->items().constFirst().id);
    QCOMPARE(f.json().size(), 50);
}

// A list larger than the reader takes is the user's all the same: it is not
// stood in for by the defaults, not written over, not moved to the Trash;
// once it is small enough again it is read.
void TestTodoStore::listOverTheReadersLimitIsNeverWrittenOver()
{
    Fixture f;
    // Thirty texts of 500 letters are over 15,000 bytes, more than the 10,000 allowed. The size is
    // enough to tell, so the store is in this state at once and does not pass through loading.
    f.limits = {10'000, 1'000};
    const QByteArray large = longList(30, 500);
    f.write(large);
    auto store = f.store();
    QVERIFY(store->isTooLarge());
    QVERIFY(!store->isLoading());
    QVERIFY(store->items().isEmpty());
    int writes = 0;
    connect(store.get(), &TodoStore::writeFinished, this, [&writes] { ++writes; });
    store->add(QStringLiteral("New"));
    store->save();
    QCOMPARE(writes, 0);
    QCOMPARE(f.bytes(), large);
    QVERIFY(f.trashed.isEmpty());
    // One name beginning with To Do means that no copy was put beside the list either.
    QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("To Do*")}, QDir::Files).size(), 1);

    f.write(arr({item(kA, "small again", false)}));
    // The store goes on watching a file it would not read, so making the file smaller is enough to
    // bring the list in.
    QTRY_VERIFY(store->isReady());
    store->add(QStringLiteral("after"));
    QVERIFY(store->isReady());
    QCOMPARE(texts(store->items()), QStringLiteral("small again after"));
    QCOMPARE(f.json().size(), 2);

    // Grown past the limit by another program while open: the list leaves
    // the screen and nothing is written over the file.
    f.write(large);
    QTRY_VERIFY(store->isTooLarge());
    QVERIFY(store->items().isEmpty());
    store->add(QStringLiteral("lost?"));
    QCOMPARE(f.bytes(), large);
}

// A change that would make the list larger than its reader takes is not
// written: the file stays as it was, and the failure is told.
void TestTodoStore::listTheReaderWouldRefuseIsNotWritten()
{
    Fixture f;
    f.limits = {3'000, 1'000};
    const QByteArray bytes = arr({item(kA, "small", false)});
    f.write(bytes);
    auto store = f.store();
    QList<SafeFile::WriteError> writes;
    connect(store.get(), &TodoStore::writeFinished, this,
            [&writes](const QString&, const QString&, const SafeFile::WriteResult& result) { writes << result.error; });
    // The list on disk is under a hundred bytes; 4,000 letters take the new one past the limit of
    // 3,000.
    store->add(QString(4'000, u'y'));
    // One entry in all: the refused write is reported and not tried again by itself.
    QCOMPARE(writes, QList<SafeFile::WriteError> {SafeFile::WriteError::tooLarge});
    QCOMPARE(f.bytes(), bytes);
    // A refused write does not undo the change, so both items stay on screen while the file has
    // one.
    QCOMPARE(store->items().size(), 2);
}

void TestTodoStore::openItemsComeFirstWithoutARewrite()
{
    Fixture f;
    const QByteArray bytes = arr({item(kA, "done one", true), item(kB, "open one", false)});
    f.write(bytes);
    auto store = f.store();
    QCOMPARE(texts(store->items()), QStringLiteral("open one done one"));
    QCOMPARE(store->open().size(), 1);
    // The done item comes first in the file and second on screen. Order alone is no reason to
    // write at load, so the file waits for a real change.
    QCOMPARE(f.bytes(), bytes);
}

void TestTodoStore::dueRemindersAreClearedAtLoad()
{
    Fixture f;
    // Fixed notation with three decimals keeps the seconds whole; the default notation would round
    // a number this large.
    const QString past = QStringLiteral(",\"remind\":%1").arg(ref(kNow.addSecs(-60)), 0, 'f', 3);
    const QString exactlyNow = QStringLiteral(",\"remind\":%1").arg(ref(kNow), 0, 'f', 3);
    const QString future = QStringLiteral(",\"remind\":%1").arg(ref(kNow.addSecs(3600)), 0, 'f', 3);
    f.write(arr({item(kA, "past", false, past), item(kB, "future", false, future)}));
    auto store = f.store();
    QVERIFY(!store->items().at(0).remind);
    QCOMPARE(store->items().at(1).remind, std::optional<QDateTime>(kNow.addSecs(3600)));
    QCOMPARE(f.bytes().count("remind"), 1); // rewritten once without the due one

    Fixture g;
    g.write(arr({item(kA, "now", false, exactlyNow)}));
    // The very moment counts as due: a reminder has to lie after now to be kept.
    QVERIFY(!g.store()->items().constFirst().remind);

    // null reads as no reminder and is no reason to write.
    Fixture h;
    const QByteArray nulled = arr({item(kA, "a", false, QStringLiteral(",\"remind\":null"))});
    h.write(nulled);
    // The store is made and destroyed in one statement, so a needless write at either end would
    // change the bytes.
    h.store();
    QCOMPARE(h.bytes(), nulled);
}

void TestTodoStore::repeatedIdentifiersAreMadeUnique()
{
    Fixture f;
    // One identifier three times, once in lower case, so comparing the identifiers as text would
    // not see that the first two are the same.
    f.write(arr({item(kA.toLower(), "first", false), item(kA, "second", false), item(kA, "third", true)}));
    auto store = f.store();
    const QList<TodoItem> items = store->items();
    QCOMPARE(items.at(0).id, QUuid::fromString(kA));
    QVERIFY(items.at(1).id != items.at(0).id && items.at(2).id != items.at(0).id && items.at(1).id != items.at(2).id);

    // No change has been made yet. Mending repeats is itself a reason to write at load, since
    // otherwise the new identifiers would be different at each launch.
    const QJsonArray saved = f.json();
    QCOMPARE(saved.size(), 3);
    for (const QJsonValue& v : saved) {
        const QString id = v.toObject().value(QLatin1String("id")).toString();
        QCOMPARE(id, id.toUpper());
    }
    // Ticking the second row ticks the second item, not the first.
    store->toggle(items.at(1).id);
    // The second item goes behind the third, which was done already: an item just ticked goes to
    // the end of the list.
    QCOMPARE(texts(store->items()), QStringLiteral("first third second"));
    QCOMPARE(store->items().at(0).done, false);
    QCOMPARE(store->items().at(2).done, true);
}

void TestTodoStore::addAndRename()
{
    Fixture f;
    f.withBell();
    auto store = f.store();
    store->add(QStringLiteral("  word \n"));
    QCOMPARE(texts(store->items()), QStringLiteral("Add your first to do word Open Tindelle"));

    QFile::remove(f.file());
    store->add(QStringLiteral("   \n\t"));
    // Still three items: a text that is nothing but space is empty once trimmed, and an empty text
    // makes no item.
    QCOMPARE(store->items().size(), 3);
    QVERIFY(!QFile::exists(f.file())); // nothing written

    const QUuid id = store->items().at(1).id;
    store->setReminder(id, kNow.addSecs(600));
    // Removed from outside: changes wait until it stayed gone.
    QFile::remove(f.file());
    // None of these three changes anything: the text is the same once trimmed, an empty text is
    // not taken, and the last identifier is not in the list.
    store->rename(id, QStringLiteral(" word "));
    store->rename(id, QStringLiteral(""));
    store->rename(QUuid::createUuid(), QStringLiteral("stranger"));
    QVERIFY(!QFile::exists(f.file()));
    QCOMPARE(store->items().at(1).text, QStringLiteral("word"));
    // The list is not lost with its file. Once the file has stayed gone for long enough, the store
    // writes the list back.
    QTRY_VERIFY(QFile::exists(f.file()));

    store->rename(id, QStringLiteral(" Word, renamed "));
    QCOMPARE(store->items().at(1).text, QStringLiteral("Word, renamed"));
    QCOMPARE(f.json().at(1).toObject().value(QLatin1String("text")).toString(), QStringLiteral("Word, renamed"));
    // The pending request now shows the new text at the same moment.
    const auto pending = f.centre->pendingRequests();
    // One request and not two: renaming replaces the pending one, which goes by the item's
    // identifier.
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.constFirst().identifier, DocumentId::text(id));
    QCOMPARE(pending.constFirst().body, QStringLiteral("Word, renamed"));
    QCOMPARE(pending.constFirst().when, kNow.addSecs(600));
}

void TestTodoStore::toggleMovesAndClearsTheReminder()
{
    Fixture f;
    f.withBell();
    auto store = f.store();
    store->add(QStringLiteral("b"));
    store->add(QStringLiteral("c"));
    const QUuid first = store->items().at(0).id;
    store->setReminder(first, kNow.addSecs(3600));
    QCOMPARE(f.centre->pendingRequests().size(), 1);

    store->toggle(first);
    // Ticked, the item goes behind the one that was done before it, and both its reminder and the
    // pending request are gone.
    QCOMPARE(texts(store->items()), QStringLiteral("b c Open Tindelle Add your first to do"));
    QVERIFY(!store->items().constLast().remind);
    QVERIFY(f.centre->pendingRequests().isEmpty());

    store->toggle(first);
    // Open again, it goes to the end of the open items, not back to the top where it began, and
    // its old reminder does not return.
    QCOMPARE(texts(store->items()), QStringLiteral("b c Add your first to do Open Tindelle"));
    QVERIFY(!store->items().at(2).remind);
    QCOMPARE(f.json().size(), 4);
    QCOMPARE(f.json().at(2).toObject().value(QLatin1String("done")).toBool(), false);

    QFile::remove(f.file());
    // Ticking an identifier the list does not have does nothing, so no write is due.
    store->toggle(QUuid::createUuid());
    QVERIFY(!QFile::exists(f.file()));
}

void TestTodoStore::deleteAlwaysWithdrawsAndWrites()
{
    Fixture f;
    f.withBell();
    auto store = f.store();
    const QUuid id = store->items().at(0).id;
    store->setReminder(id, kNow.addSecs(600));
    // A request the list has no item for (left over by a rename race) is withdrawn too.
    const QUuid stranger = QUuid::createUuid();
    f.centre->add({DocumentId::text(stranger), QStringLiteral("To Do"), QStringLiteral("x"), kNow.addSecs(60)});

    QFile::remove(f.file());
    store->deleteItem(stranger);
    // Unlike a rename or a tick, deleting an unknown identifier still leads to a write. It waits
    // until the removed file has stayed gone, hence the QTRY.
    QTRY_VERIFY(QFile::exists(f.file()));
    // The stranger's request is gone; the one left belongs to the item still in the list.
    QCOMPARE(f.centre->pendingRequests().size(), 1);

    store->deleteItem(id);
    QCOMPARE(texts(store->items()), QStringLiteral("Open Tindelle"));
    QVERIFY(f.centre->pendingRequests().isEmpty());
    QCOMPARE(f.json().size(), 1);
}

void TestTodoStore::move_data()
{
    // The list: a b c open, D E done.
    QTest::addColumn<QList<int>>("sources");
    QTest::addColumn<int>("destination");
    QTest::addColumn<QString>("expected");
    // The destination is a position in the list before the move: 2 means in front of c. With a
    // taken out, it lands between b and c.
    QTest::newRow("one down among the open") << QList<int>{0} << 2 << QStringLiteral("b a c D E");
    QTest::newRow("one up among the open") << QList<int>{2} << 0 << QStringLiteral("c a b D E");
    // The order of the sources makes no difference: a and c are moved in list order to the place
    // in front of the old position 2, giving b a c.
    QTest::newRow("several keep their order") << QList<int>{2, 0} << 2 << QStringLiteral("b a c D E");
    QTest::newRow("several to the end of the open") << QList<int>{0, 1} << 3 << QStringLiteral("c a b D E");
    // Put first, E would stand above a. The open items then go before the done ones, which leaves
    // E first among the done: a b c E D.
    QTest::newRow("done item to the top stays below the open") << QList<int>{4} << 0 << QStringLiteral("a b c E D");
    QTest::newRow("open item among the done goes back above") << QList<int>{0} << 5 << QStringLiteral("b c a D E");
    QTest::newRow("within the done") << QList<int>{3} << 5 << QStringLiteral("a b c E D");
    // At the end the moved pair gives b c E a D. Splitting that into open and done gives b c a and
    // E D, each part in the order it had.
    QTest::newRow("open and done together") << QList<int>{0, 3} << 5 << QStringLiteral("b c a E D");
    QTest::newRow("out-of-range positions are ignored") << QList<int>{-1, 9} << 99 << QStringLiteral("a b c D E");
}

void TestTodoStore::move()
{
    QFETCH(QList<int>, sources);
    QFETCH(int, destination);
    QFETCH(QString, expected);
    Fixture f;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("D"),
                            QStringLiteral("E")};
    QByteArrayList elements;
    // The last two of the five are done and have capital names, so the expected texts show where
    // the done items begin.
    for (int i = 0; i < names.size(); ++i)
        elements << item(QUuid::createUuid().toString(QUuid::WithoutBraces), names.at(i), i >= 3);
    f.write("[" + elements.join(',') + "]");
    auto store = f.store();
    store->move(sources, destination);
    QCOMPARE(texts(store->items()), expected);
    // The file must hold the order that is shown. In the row that moves nothing this is still the
    // list written at the start.
    QCOMPARE(texts(readTodoFile(f.bytes()).items), expected);
}

void TestTodoStore::setReminder_data()
{
    QTest::addColumn<qint64>("aheadMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("an hour ahead") << qint64(3'600'000) << true;
    // Together with the next row this marks the edge: one millisecond after now is kept, now
    // itself is not.
    QTest::newRow("a millisecond ahead") << qint64(1) << true;
    QTest::newRow("the current moment") << qint64(0) << false;
    QTest::newRow("an earlier moment") << qint64(-60'000) << false;
}

void TestTodoStore::setReminder()
{
    QFETCH(qint64, aheadMs);
    QFETCH(bool, kept);
    Fixture f;
    f.withBell();
    auto store = f.store();
    const QUuid id = store->items().at(0).id;
    store->setReminder(id, kNow.addSecs(7200)); // pending before
    store->setReminder(id, kNow.addMSecs(aheadMs));
    QCOMPARE(store->items().at(0).remind.has_value(), kept);
    // A moment that is not ahead clears the reminder, and does not leave the earlier one, two
    // hours ahead, in force.
    QCOMPARE(f.centre->pendingRequests().size(), kept ? 1 : 0);
    if (kept) {
        // Compared in whole seconds, so the request is not held to the exact millisecond.
        QCOMPARE(f.centre->pendingRequests().constFirst().when.toSecsSinceEpoch(),
                 kNow.addMSecs(aheadMs).toSecsSinceEpoch());
        QVERIFY(f.json().at(0).toObject().contains(QLatin1String("remind")));
    } else {
        QVERIFY(!f.json().at(0).toObject().contains(QLatin1String("remind")));
    }
}

void TestTodoStore::launchSchedulesAndShowsMissedOnce()
{
    Fixture f;
    // Both reminders lie in the past at launch; the delivered record is what tells them apart.
    const QDateTime shownWhileRunning = kNow.addSecs(-300);
    const QDateTime missed = kNow.addSecs(-120);
    // The last run showed A's reminder when it fell due; B fell due after it quit.
    f.record->setValue(QStringLiteral("deliveredNotifications"),
                       QJsonObject{{kA, double(shownWhileRunning.toSecsSinceEpoch())}});
    const auto remind = [](const QDateTime& m) { return QStringLiteral(",\"remind\":%1").arg(ref(m), 0, 'f', 3); };
    f.write(arr({item(kA, "shown", false, remind(shownWhileRunning)), item(kB, "missed", false, remind(missed)),
                 item(QUuid::createUuid().toString(QUuid::WithoutBraces), "ahead", false, remind(kNow.addSecs(900)))}));
    f.withBell();
    QSignalSpy presented(f.centre.get(), &NotificationCentre::postFailed); // no bus: every post fails at once
    auto store = f.store();
    // One post, for B. The record says A's was shown when it fell due, so it must not be shown a
    // second time.
    QCOMPARE(presented.count(), 1);
    QCOMPARE(presented.constFirst().constFirst().toString(), QString()); // shown now, outside the table
    QVERIFY(!store->items().at(0).remind);
    QVERIFY(!store->items().at(1).remind);
    const auto pending = f.centre->pendingRequests();
    // The two past reminders are off the list, and the one fifteen minutes ahead is all that is
    // scheduled.
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.constFirst().body, QStringLiteral("ahead"));
    // The record is cleared once the launch has used it.
    QVERIFY(!f.record->contains(QStringLiteral("deliveredNotifications")));
    // How the time is written depends on locale and zone, so the comparison stops just before it.
    QVERIFY(TodoBell::missedBody(TodoItem{QUuid(), QStringLiteral("missed"), false, missed})
                .startsWith(QStringLiteral("missed\nWas due ")));
}

void TestTodoStore::testRunTouchesNoNotification()
{
    Fixture f;
    f.withBell();
    f.write(arr({item(kA, "a", false, QStringLiteral(",\"remind\":%1").arg(ref(kNow.addSecs(600)), 0, 'f', 0))}));
    QSignalSpy presented(f.centre.get(), &NotificationCentre::postFailed);
    // The store of a test run gets no bell.
    TodoStore store(f.dir.path(), {}, nullptr, f.clock());
    // Setting the reminder, renaming the item and ticking it would each reach the centre if this
    // store had a bell.
    store.setReminder(QUuid::fromString(kA), kNow.addSecs(60));
    store.add(QStringLiteral("b"));
    store.rename(QUuid::fromString(kA), QStringLiteral("renamed"));
    store.toggle(QUuid::fromString(kA));
    QVERIFY(f.centre->pendingRequests().isEmpty());
    QCOMPARE(presented.count(), 0);
    QCOMPARE(f.json().size(), 2);
}

void TestTodoStore::observersHearOnlyRealChanges()
{
    Fixture f;
    auto store = f.store();
    QSignalSpy changed(store.get(), &TodoStore::itemsChanged);
    const QUuid id = store->items().at(0).id;
    store->rename(id, store->items().at(0).text);
    // Setting the list to the items it already holds is no change either.
    store->setItems(store->items());
    store->move({0}, 1); // dropped onto its own place
    // The signal speaks of the items shown and not of the file: this call leads to a write, but
    // the list stays the same and nothing is sent.
    store->deleteItem(QUuid::createUuid());
    QCOMPARE(changed.count(), 0);
    store->toggle(id);
    QCOMPARE(changed.count(), 1);
    store->setReminder(store->items().at(0).id, kNow.addSecs(60));
    QCOMPARE(changed.count(), 2);
}

void TestTodoStore::outsideChangesAreKept_data()
{
    QTest::addColumn<bool>("fileAtStart");
    QTest::addColumn<bool>("replacedWhole");
    // When false, the test makes a change of its own straight after the outside write, before that
    // write has settled.
    QTest::addColumn<bool>("waitForTheWatch");
    QTest::newRow("replaced whole, shown once it settles") << true << true << true;
    QTest::newRow("written in place, shown once it settles") << true << false << true;
    QTest::newRow("replaced whole, a change at once") << true << true << false;
    QTest::newRow("written in place, a change at once") << true << false << false;
    QTest::newRow("made where there was none") << false << true << true;
}

// Another program changes the file while the list is open: the list shows
// its version, and the store's next write is made on it, not over it.
void TestTodoStore::outsideChangesAreKept()
{
    QFETCH(bool, fileAtStart);
    QFETCH(bool, replacedWhole);
    QFETCH(bool, waitForTheWatch);
    Fixture f;
    if (fileAtStart)
        f.write(arr({item(kA, "mine", false)}));
    auto store = f.store();
    if (fileAtStart) {
        // The store's own write is not taken for an outside one.
        store->add(QStringLiteral("added here"));
        // Three quiet moments, 300 ms, are enough for the store to take its own write for an
        // outside one if it were going to. The spy is made afterwards, so it counts what follows
        // from the other program.
        QTest::qWait(3 * kTiming.quietMs);
    }
    QSignalSpy changed(store.get(), &TodoStore::itemsChanged);

    // Made on the list as it was before the item added here: that item stays.
    const QString here = fileAtStart ? QStringLiteral(" added here") : QString();
    const qsizetype more = fileAtStart ? 1 : 0;
    const QByteArray outside = arr({item(kA, "edited elsewhere", false), item(kB, "added elsewhere", false)});
    if (replacedWhole) {
        QFile temp(f.dir.filePath(QStringLiteral("sync.tmp")));
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write(outside);
        temp.close();
        // QFile::rename does not overwrite, so the old file goes first. For a moment there is no
        // file at all, which the store must not take for the list being deleted.
        QFile::remove(f.file());
        QVERIFY(QFile::rename(temp.fileName(), f.file()));
    } else {
        f.write(outside);
    }

    if (waitForTheWatch) {
        // In the row that starts without a file the defaults are gone from the result: they were
        // never saved, so the outside list takes their place and is not merged with them.
        QTRY_COMPARE(texts(store->items()), QStringLiteral("edited elsewhere") + here + QStringLiteral(" added elsewhere"));
        // The whole merge is told once, not once for each item it touches.
        QCOMPARE(changed.count(), 1);
    } else {
        // A change made before it settled waits for it, and is made on it.
        store->add(QStringLiteral("at once"));
        // Shown at once though not yet written, and the outside version is still not in the list.
        QCOMPARE(texts(store->items()), QStringLiteral("mine added here at once"));
        QTRY_COMPARE(texts(store->items()), QStringLiteral("edited elsewhere added here at once added elsewhere"));
        QCOMPARE(f.json().size(), 4);
        // Takes out the item added at once, so that both branches go on from the same list.
        store->deleteItem(store->items().at(2).id);
    }
    store->toggle(QUuid::fromString(kB));
    // The ticked item was the last one already, so the order stays as it was and its done flag has
    // to be checked apart.
    QCOMPARE(texts(store->items()), QStringLiteral("edited elsewhere") + here + QStringLiteral(" added elsewhere"));
    QVERIFY(store->items().at(1 + more).done);
    QCOMPARE(f.json().size(), 2 + more);
    QCOMPARE(f.json().at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("edited elsewhere"));
    QCOMPARE(f.json().at(1 + more).toObject().value(QStringLiteral("done")).toBool(), true);

    // Watched still after its own replace: a second outside edit, made on
    // the list as it stands, shows too.
    QList<TodoItem> asItStands = readTodoFile(f.bytes()).items;
    asItStands.first().text = QStringLiteral("edited again");
    asItStands.first().done = true;
    f.write(writeTodoFile(asItStands));
    // The first item was ticked outside and so drops below the open one, but stays ahead of the
    // item done earlier, as in the file. The trimming is for the row with nothing added here,
    // where the text would begin with a space.
    QTRY_COMPARE(texts(store->items()), QString(here + QStringLiteral(" edited again added elsewhere")).trimmed());

    // A damaged outside version leaves the list as it was, is kept beside it
    // under a name of its own (told of once), and the list is written back.
    QSignalSpy aside(store.get(), &TodoStore::outsideVersionKeptAside);
    f.write("[{\"id\": broken");
    QTRY_COMPARE(aside.size(), 1);
    QCOMPARE(texts(store->items()), QString(here + QStringLiteral(" edited again added elsewhere")).trimmed());
    QCOMPARE(f.json().size(), 2 + more);
    // An unreadable file found at load goes to the Trash; an unreadable version that arrives while
    // the list is open stays beside it.
    QVERIFY(f.trashed.isEmpty());
    // The signal's first argument is the path of the copy that was kept.
    QFile kept(aside.first().first().toString());
    QVERIFY(kept.fileName().contains(QStringLiteral("To Do (unreadable ")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("[{\"id\": broken"));
    store->add(QStringLiteral("after the damage"));
    QCOMPARE(f.json().size(), 3 + more);
    // Writing again after the damage makes no second copy and tells nothing new.
    QCOMPARE(aside.size(), 1);
}

void TestTodoStore::outsideRemindersReachTheBell()
{
    Fixture f;
    f.withBell();
    const auto remind = [](const QDateTime& m) { return QStringLiteral(",\"remind\":%1").arg(ref(m), 0, 'f', 3); };
    f.write(arr({item(kA, "a", false, remind(kNow.addSecs(600))), item(kB, "b", false)}));
    auto store = f.store();
    QCOMPARE(f.centre->pendingRequests().size(), 1);

    // Elsewhere A's reminder was dropped and B got one.
    f.write(arr({item(kA, "a", false), item(kB, "b", false, remind(kNow.addSecs(900)))}));
    QTRY_VERIFY(store->items().at(1).remind.has_value());
    const auto pending = f.centre->pendingRequests();
    // Still one request, but for the other item: A's was withdrawn and B's made by taking in the
    // outside version, with no call on the store.
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.constFirst().body, QStringLiteral("b"));
}

void TestTodoStore::outsideWritersDuringAWrite_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("keptAside");
    using Kind = OutsideWriter::Kind;
    const QByteArray added = arr({item(kA, "mine", false), item(kB, "added elsewhere", false)});
    const QByteArray removed = arr({});
    // The exchange is not supported on every file system, so swapping by link has to keep the same
    // promises and runs through the same rows.
    for (const bool byLink : {false, true}) {
        const char* how = byLink ? " (swapped by link)" : "";
        QTest::addRow("renamed over with an item added%s", how)
            << byLink << int(Kind::renameOver) << added << "mine added here added elsewhere" << QByteArray();
        QTest::addRow("rewritten in place with an item added%s", how)
            << byLink << int(Kind::rewriteInPlace) << added << "mine added here added elsewhere" << QByteArray();
        // MINE is as long as mine, so the file's size does not change, and the times are set back.
        // That leaves the bytes as the one sign that another program wrote.
        QTest::addRow("rewritten in place, size and time kept%s", how)
            << byLink << int(Kind::rewriteKeepingTimes) << arr({item(kA, "MINE", false)}) << "MINE added here"
            << QByteArray();
        // An empty list is a valid version and not an emptied file. The item removed there stays
        // removed, while the one being added here was unknown to the other program and is kept.
        QTest::addRow("rewritten in place with an item removed%s", how)
            << byLink << int(Kind::rewriteInPlace) << removed << "added here" << QByteArray();
        // No list any more: kept aside whole, never written over.
        QTest::addRow("appended to%s", how) << byLink << int(Kind::append) << QByteArray() << "mine added here"
                                            << arr({item(kA, "mine", false)}) + "garbage";
        // Emptied: put back for the program to write, ours written once it
        // stayed empty; nothing to keep aside.
        QTest::addRow("cut to nothing%s", how)
            << byLink << int(Kind::truncate) << QByteArray() << "mine added here" << QByteArray();
    }
}

// Another program writes the list in the very moment of the store's write
// (after the store looked, before its file takes the name): its version
// comes out of the swap and is merged, so neither side's items are lost; one
// that is no list is kept beside it, never sent to the Trash.
void TestTodoStore::outsideWritersDuringAWrite()
{
    QFETCH(bool, byLink);
    QFETCH(int, kind);
    QFETCH(QByteArray, theirs);
    QFETCH(QString, shown);
    QFETCH(QByteArray, keptAside);
    Fixture f;
    f.write(arr({item(kA, "mine", false)}));
    auto store = f.store();
    {
        bool done = false;
        const OutsideWriter::DuringWrite during(
            [&](const QString& path) {
                // Taking in their version leads to another write, which may run the hook again.
                // The flag makes the other program write once; the word garbage is used by the
                // append kind alone.
                if (!std::exchange(done, true))
                    QVERIFY(OutsideWriter::write(OutsideWriter::Kind(kind), path, theirs, "garbage"));
            },
            byLink);
        // The write happens inside this call, while the hook is in place. The end of the block
        // takes the hook away, so the writes that follow the merge run undisturbed.
        store->add(QStringLiteral("added here"));
    }
    QTRY_COMPARE(texts(store->items()), shown);
    const auto onDisk = [&] {
        QStringList texts;
        for (const QJsonValue& value : f.json())
            texts << value.toObject().value(QStringLiteral("text")).toString();
        return texts.join(u' ');
    };
    // The merged list may reach the file later than the screen, so the file is waited for as well.
    QTRY_COMPARE(onDisk(), shown);
    QVERIFY(f.trashed.isEmpty());
    QStringList left = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("To Do"));
    // A null array, not merely an empty one, marks the rows in which nothing is kept aside.
    if (!keptAside.isNull()) {
        QCOMPARE(left.size(), 2);
        left.removeOne(QStringLiteral("To Do.json"));
        QVERIFY(left.constFirst().startsWith(QStringLiteral("To Do (unreadable ")));
        QFile kept(f.dir.filePath(left.constFirst()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), keptAside);
        left = QStringList {QStringLiteral("To Do.json")};
    }
    // Nothing hidden is left beside the list.
    QCOMPARE(left, QStringList {QStringLiteral("To Do.json")});
}

// A change the disk refused stays on screen when another program's version
// comes in: both are merged by item, and the next write that succeeds
// writes them together.
void TestTodoStore::unsavedChangesSurviveAnOutsideVersion()
{
    Fixture f;
    f.write(arr({item(kA, "mine", false)}));
    auto store = f.store();
    QList<bool> written;
    connect(store.get(), &TodoStore::writeFinished, this,
            [&](const QString&, const QString&, const SafeFile::WriteResult& result) { written << bool(result); });
    {
        // No list in this test fits in 16 bytes, so writes fail as on a full disk until the block
        // ends.
        const FileSizeLimit full(16);
        QVERIFY(full.isSet());
        store->add(QStringLiteral("unsaved"));
        store->toggle(QUuid::fromString(kA));
    }
    // Two changes, two failed writes. The file still holds the first version, and both changes
    // live in memory alone.
    QCOMPARE(written, QList<bool>({false, false}));
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.file(),
                                 arr({item(kA, "mine", false), item(kB, "added elsewhere", false)})));
    QTRY_COMPARE(texts(store->items()), QStringLiteral("unsaved added elsewhere mine"));
    // Their version has done as false, but that is the old value and not a choice of theirs, so
    // the tick made here stands.
    QVERIFY(store->items().at(2).done);

    store->add(QStringLiteral("next"));
    QCOMPARE(f.json().size(), 4);
    QStringList onDisk;
    for (const QJsonValue& value : f.json())
        onDisk << value.toObject().value(QStringLiteral("text")).toString();
    // The open items come in the order they were merged, the new one after them, and the ticked
    // one last.
    QCOMPARE(onDisk.join(u' '), QStringLiteral("unsaved added elsewhere next mine"));
}

// The same item retold on both sides: ours keeps the item, theirs follows
// it as an item of its own; a field only one side changed takes its value.
void TestTodoStore::itemEditedByBothSidesKeepsBothTexts()
{
    Fixture f;
    f.write(arr({item(kA, "mine", false), item(kB, "b", false)}));
    auto store = f.store();
    {
        // The rename must not reach the file: both sides then start from the same text, and
        // neither has seen the other's.
        const FileSizeLimit full(16);
        store->rename(QUuid::fromString(kA), QStringLiteral("told here"));
    }
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::rewriteInPlace, f.file(),
                                 arr({item(kA, "told elsewhere", false), item(kB, "b", true)})));
    QTRY_COMPARE(texts(store->items()), QStringLiteral("told here told elsewhere b"));
    QCOMPARE(store->items().at(0).id, QUuid::fromString(kA));
    // Two items may not share an identifier, so their text comes in under a new one, and ours
    // keeps the one its reminder goes by.
    QVERIFY(store->items().at(1).id != QUuid::fromString(kA));
    QVERIFY(store->items().at(2).done);
}

void TestTodoStore::aReminderBothSidesSetIsTold_data()
{
    // Hours from now of each side's reminder (0: none set), the texts each
    // side gave the item (empty: left as it was), and whether the user is
    // told of theirs.
    QTest::addColumn<int>("ourHours");
    QTest::addColumn<int>("theirHours");
    QTest::addColumn<QString>("ourText");
    QTest::addColumn<QString>("theirText");
    QTest::addColumn<bool>("told");
    QTest::newRow("set on both sides, to other times") << 1 << 2 << QString() << QString() << true;
    // Here our side changed the text and theirs the reminder. Different fields do not clash, so
    // both are taken and there is nothing to tell.
    QTest::newRow("set there only") << 0 << 2 << QStringLiteral("call Anna today") << QString() << false;
    QTest::newRow("the same time on both sides") << 2 << 2 << QString() << QString() << false;
    // Their text becomes an item of its own and takes their reminder with it. Both times are in
    // the list, so no time is lost that the user would have to hear of.
    QTest::newRow("retold on both sides: theirs is an item of its own")
        << 1 << 2 << QStringLiteral("call Anna here") << QStringLiteral("call Anna there") << false;
}

// Another program sets a reminder the user set to another time at once:
// ours stays, and the user is told of theirs (the item, its time), once.
void TestTodoStore::aReminderBothSidesSetIsTold()
{
    QFETCH(int, ourHours);
    QFETCH(int, theirHours);
    QFETCH(QString, ourText);
    QFETCH(QString, theirText);
    QFETCH(bool, told);
    const QUuid a = QUuid::fromString(kA);
    Fixture f;
    f.write(arr({item(kA, "call Anna", false), item(kB, "b", false)}));
    auto store = f.store();
    QSignalSpy tellings(store.get(), &TodoStore::changedOnBothSides);
    {
        // Keeps our changes out of the file, so the other program's version is made without
        // knowing of them.
        const FileSizeLimit full(16);
        if (!ourText.isEmpty())
            store->rename(a, ourText);
        if (ourHours)
            store->setReminder(a, kNow.addSecs(3600 * ourHours));
    }
    const QDateTime theirMoment = kNow.addSecs(3600 * theirHours);
    // kNow lies on a whole second, so the number needs no decimals to come back as the same
    // moment.
    const QString theirRemind = QStringLiteral(R"(,"remind":%1)").arg(ref(theirMoment), 0, 'f', 0);
    QVERIFY(OutsideWriter::write(
        OutsideWriter::Kind::renameOver, f.file(),
        arr({item(kA, theirText.isEmpty() ? QStringLiteral("call Anna") : theirText, false, theirRemind),
             item(kB, "b", true)})));
    // Item b is ticked in their version alone, so its tick shows that the version is in. It serves
    // for every row, also for the one where the reminders agree.
    QTRY_VERIFY(store->items().constLast().done);
    // One more quiet moment, so that a second telling, if there were one, would be counted.
    QTest::qWait(kTiming.quietMs);
    const TodoItem& ours = store->items().constFirst();
    QCOMPARE(ours.id, a);
    // Our time stands if we set one; otherwise theirs is taken.
    QCOMPARE(ours.remind, std::optional(kNow.addSecs(3600 * (ourHours ? ourHours : theirHours))));
    QCOMPARE(tellings.count(), told ? 1 : 0);
    if (told) {
        const QList<TodoItem> theirs = tellings[0][0].value<QList<TodoItem>>();
        QCOMPARE(theirs.size(), 1);
        // The telling carries our item's identifier with their time, so the two reminders can be
        // set side by side.
        QCOMPARE(theirs[0].id, a);
        QCOMPARE(theirs[0].remind, std::optional(theirMoment));
    }
    if (!theirText.isEmpty()) {
        QCOMPARE(texts(store->items()), QStringLiteral("%1 %2 b").arg(ourText, theirText));
        QCOMPARE(store->items().at(1).remind, std::optional(theirMoment));
    }
}

// A program that read the list two additions ago and wrote its item on that
// version did not remove the items added since: all stay.
void TestTodoStore::outsideListMadeFromAnOlderOneKeepsWhatWasAddedSince()
{
    Fixture f;
    f.write(arr({item(kA, "mine", false)}));
    auto store = f.store();
    store->add(QStringLiteral("one"));
    // What the other program read: mine and one, from before two and three were added.
    const QByteArray read = f.bytes();
    store->add(QStringLiteral("two"));
    store->add(QStringLiteral("three"));
    QJsonArray theirs = QJsonDocument::fromJson(read).array();
    theirs.append(QJsonDocument::fromJson(arr({item(kB, "synced", false)})).array().at(0));
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.file(),
                                 QJsonDocument(theirs).toJson(QJsonDocument::Compact)));
    QTRY_VERIFY(texts(store->items()).contains(QStringLiteral("synced")));
    // Set against the last list written here, two and three are missing from theirs and would look
    // removed. Set against the list theirs was made from, the difference is just the item synced,
    // which is added.
    QCOMPARE(texts(store->items()), QStringLiteral("mine one two three synced"));
    store->add(QStringLiteral("four"));
    QCOMPARE(f.json().size(), 6);
}

namespace {

// How another program's version is encoded.
enum class Encoding { utf8, latin1Item, utf16 };

} // namespace
// Has to stand after the enum and before the first column that uses it.
Q_DECLARE_METATYPE(Encoding)

void TestTodoStore::everyShapeOfOutsideWriteKeepsBothSides_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<Encoding>("encoding");
    // Permission bits, written in octal and turned into a mode_t when the writer is made.
    QTest::addColumn<int>("mode");
    // Pauses longer than the quiet moment (100 ms) and shorter than the
    // while a short version must stay (600 ms); pieces within the moment.
    QTest::newRow("renamed over") << Shape::renameOver << 0 << Encoding::utf8 << 0644;
    QTest::newRow("rewritten in place") << Shape::inPlace << 0 << Encoding::utf8 << 0644;
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite << 250 << Encoding::utf8 << 0644;
    QTest::newRow("written in pieces") << Shape::pieces << 20 << Encoding::utf8 << 0644;
    QTest::newRow("renamed to a backup, then written") << Shape::backupRename << 250 << Encoding::utf8 << 0644;
    QTest::newRow("removed, made again after a pause") << Shape::deleteRecreate << 250 << Encoding::utf8 << 0644;
    QTest::newRow("an item in Latin-1, in place") << Shape::inPlace << 0 << Encoding::latin1Item << 0644;
    QTest::newRow("UTF-16 with a mark, in place") << Shape::inPlace << 0 << Encoding::utf16 << 0644;
    QTest::newRow("renamed over with mode 000") << Shape::renameOver << 0 << Encoding::utf8 << 0;
}

// Another program adds an item to the list in one of the shapes programs
// write in, while items are added here every 20 ms before, during and
// after: the list and its file end up with every item of both sides, the
// file byte for byte the list shown; nothing goes to the Trash. A version
// that can't be read is kept beside the list, told of once, and our file
// keeps a mode we can read.
void TestTodoStore::everyShapeOfOutsideWriteKeepsBothSides()
{
    QFETCH(Shape, shape);
    QFETCH(int, pauseMs);
    QFETCH(Encoding, encoding);
    QFETCH(int, mode);
    Fixture f;
    QByteArrayList start;
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        // The accented letters take two bytes each in UTF-8, so a version decoded in the wrong
        // encoding shows in every one of these items and not just in the added one.
        start << item(DocumentId::text(QUuid::createUuid()), QStringLiteral("item %1 r\u00e9sum\u00e9").arg(i), false);
        expected << QStringLiteral("item %1 r\u00e9sum\u00e9").arg(i);
    }
    f.write("[" + start.join(',') + "]");
    auto store = f.store();
    QSignalSpy aside(store.get(), &TodoStore::outsideVersionKeptAside);
    int added = 0;
    QTimer typist;
    // Five times shorter than the quiet moment, so items are added here while an outside version
    // is still settling.
    typist.setInterval(20);
    // The running number makes each text different, so the expected list can be built afterwards
    // from the count alone.
    connect(&typist, &QTimer::timeout, this, [&] { store->add(QStringLiteral("typed %1").arg(++added)); });
    typist.start();
    // Lets the event loop run, so some typed items are in the file before the other program reads
    // it. Those typed later are missing from its version and must not be taken for removed.
    QTest::qWait(100);

    // What they read, with their item added.
    const QByteArray read = f.bytes();
    // The last character is not in Latin-1, so the Latin-1 row writes the shorter text and expects
    // that one back.
    const QString theirItem = QStringLiteral("their caf\u00e9 \u65e5");
    QByteArray theirs = read;
    // The list ends in its closing bracket. Taking it off lets one more element be added by hand,
    // with the bytes before it left as they were read.
    theirs.chop(1);
    theirs += ',' + item(DocumentId::text(QUuid::createUuid()), theirItem, false) + ']';
    if (encoding == Encoding::latin1Item) {
        // Built from bytes, because item() would encode the text as UTF-8. The byte E9 is an
        // accented e in Latin-1; with a quote after it, it is not valid UTF-8, while the other
        // items of the same file are.
        theirs = read;
        theirs.chop(1);
        theirs += ",{\"id\":\"" + DocumentId::text(QUuid::createUuid()).toUtf8() + "\",\"text\":\"their caf\xe9\",\"done\":false}]";
    } else if (encoding == Encoding::utf16) {
        const QString text = QString::fromUtf8(theirs);
        // FF FE is the byte order mark of little-endian UTF-16. utf16() gives the units in the
        // machine's own order, so this counts on a little-endian machine. The size counts units of
        // two bytes, hence the doubling.
        theirs = QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    {
        OutsideShapes::Writer writer(shape, f.file(), read, theirs, pauseMs, mode_t(mode));
        // Waiting this way keeps the event loop turning, so typing goes on and the store can watch
        // the file while the other thread writes. A plain join would hold up both. The writer's
        // thread is joined at the end of the block.
        QTRY_VERIFY_WITH_TIMEOUT(writer.isDone(), 3'000);
    }
    QTest::qWait(100);
    typist.stop();

    // Root can open a file whatever its mode, so with mode 000 their version is merged when the
    // tests run as root and kept aside otherwise.
    const bool unreadable = mode == 0 && ::geteuid() != 0;
    for (int i = 1; i <= added; ++i)
        expected << QStringLiteral("typed %1").arg(i);
    if (!unreadable)
        expected << (encoding == Encoding::latin1Item ? QStringLiteral("their caf\u00e9") : theirItem);
    // Where typed items and theirs end up among each other depends on the moment of the merge, so
    // both sides are sorted and compared by what they hold.
    expected.sort();
    const auto sorted = [](const QList<TodoItem>& items) {
        QStringList list;
        for (const TodoItem& i : items)
            list << i.text;
        list.sort();
        return list;
    };
    QTRY_COMPARE_WITH_TIMEOUT(sorted(store->items()), expected, 3'000);
    // The writer's output is UTF-8, so this also shows that a list which came in as Latin-1 or
    // UTF-16 was written back in the list's own encoding.
    QTRY_COMPARE(f.bytes(), writeTodoFile(store->items()));
    QVERIFY(f.trashed.isEmpty());
    // Had the store taken over the mode of their file, the last row would leave 000 here and the
    // list could not be opened at the next launch.
    QVERIFY(QFileInfo(f.file()).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(aside.size(), unreadable ? 1 : 0);
    // Time for a late merge or one more write, to show that the list and its file have come to
    // rest and agree.
    QTest::qWait(3 * kTiming.quietMs);
    QCOMPARE(f.bytes(), writeTodoFile(store->items()));
}

// Gives the tests an event loop for timers, signals and file watching without needing a display.
QTEST_GUILESS_MAIN(TestTodoStore)
#include "tst_todostore.moc"
