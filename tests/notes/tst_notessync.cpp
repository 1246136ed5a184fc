#include "core/SettledFile.h"
#include "notes/NotesStore.h"
#include "platform/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Two machines sharing a note through a sync client that copies the newer
// file each way now and then (as `rsync -au` does: a hidden temporary file
// renamed over the older one, the time it was written kept), each with
// someone typing sentences into it. Every sentence ends up in both, whole
// and once.
namespace {

constexpr SettledFile::Timing kTiming {60, 500, 5'000};

struct Machine {
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<NotesStore> store;
    QString name;
    QStringList sentences;
    qsizetype sentence = 0;
    qsizetype typed = 0;
    // The line being typed, as typed so far; empty between sentences.
    QString line;
    // What the caret's line follows: where the same words stand twice (both
    // machines just began a sentence with "b"), the caret's is the one after
    // the line it was after.
    QString above;
    QString lost;

    QString note() const { return dir.filePath(QStringLiteral("Notes/A.md")); }

    void open()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Notes")));
        store = std::make_unique<NotesStore>(dir.path(), defaults, [](const QString&) { return false; });
        store->setCurrentID(QStringLiteral("A"));
    }
    bool done() const { return sentence == sentences.size(); }

    // One key, where the caret is: at the end of the line being typed, or
    // (Return and a new sentence) on a line of its own after the last one.
    void key()
    {
        if (done() || !lost.isEmpty())
            return;
        const QString text = store->current().text;
        const QString next = sentences.at(sentence).left(typed + 1);
        QString changed;
        if (typed == 0) {
            const qsizetype at = sentence == 0 ? text.size() : endOfLine(text, sentences.at(sentence - 1));
            if (at < 0) {
                lost = sentences.at(sentence - 1);
                return;
            }
            if (at == text.size() && (text.isEmpty() || text.endsWith(u'\n')))
                changed = text + next;
            else
                changed = text.first(at) + u'\n' + next + text.sliced(at);
            QString before = text.first(at);
            if (before.endsWith(u'\n'))
                before.chop(1);
            above = before.section(u'\n', -1);
        } else {
            const qsizetype at = endOfLine(text, line);
            if (at < 0) {
                lost = line;
                return;
            }
            changed = text.first(at) + next.back() + text.sliced(at);
        }
        store->setText(QStringLiteral("A"), changed);
        line = next;
        if (++typed == sentences.at(sentence).size()) {
            ++sentence;
            typed = 0;
        }
    }

    // Where the line that holds exactly `wanted` ends in `text`, or -1: of
    // several, the one after `above`; `above` becomes what it follows.
    qsizetype endOfLine(const QString& text, const QString& wanted)
    {
        qsizetype found = -1;
        QStringView foundAbove;
        QStringView previous;
        qsizetype from = 0;
        while (from <= text.size()) {
            qsizetype end = text.indexOf(u'\n', from);
            if (end < 0)
                end = text.size();
            const QStringView here = QStringView(text).sliced(from, end - from);
            if (here == wanted && (found < 0 || (foundAbove != above && previous == above))) {
                found = end;
                foundAbove = previous;
            }
            previous = here;
            from = end + 1;
        }
        if (found >= 0)
            above = foundAbove.toString();
        return found;
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The newer file is copied over the older one, its time kept.
void syncOneWay(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    const QFileInfo target(to);
    if (!source.exists() || (target.exists() && target.lastModified() >= source.lastModified()))
        return;
    const QByteArray bytes = bytesOf(from);
    if (target.exists() && bytesOf(to) == bytes)
        return;
    const QString temp = target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".Xy12Ab"));
    QFile file(temp);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(source.lastModified(), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(QFile::rename(temp, to) || (QFile::remove(to) && QFile::rename(temp, to)));
}

} // namespace

class TestNotesSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void twoMachinesTypingKeepEverySentence_data();
    void twoMachinesTypingKeepEverySentence();
};

void TestNotesSync::twoMachinesTypingKeepEverySentence_data()
{
    QTest::addColumn<int>("keyMs");
    QTest::addColumn<int>("syncMs");
    QTest::addColumn<bool>("sameOpenings");
    QTest::newRow("sync slower than a sentence") << 15 << 400 << false;
    QTest::newRow("sync faster than a sentence") << 25 << 150 << false;
    QTest::newRow("same first words, sync faster") << 25 << 150 << true;
}

void TestNotesSync::twoMachinesTypingKeepEverySentence()
{
    QFETCH(int, keyMs);
    QFETCH(int, syncMs);
    QFETCH(bool, sameOpenings);
    Machine here;
    Machine there;
    here.name = QStringLiteral("here");
    there.name = QStringLiteral("there");
    // Ordinary sentences, each machine its own; or both machines beginning
    // their sentences with the same words at the same moment.
    const QStringList ours {QStringLiteral("call the plumber about the sink"), QStringLiteral("buy milk and eggs"),
                            QStringLiteral("all the plumbing is done"), QStringLiteral("e typed here")};
    const QStringList theirs = sameOpenings
                                   ? QStringList {QStringLiteral("call the electrician about the light"),
                                                  QStringLiteral("buy bread and jam"),
                                                  QStringLiteral("all the painting is done"),
                                                  QStringLiteral("e typed there")}
                                   : QStringList {QStringLiteral("send the invoice on Monday"),
                                                  QStringLiteral("book a table for four"),
                                                  QStringLiteral("water the plants"), QStringLiteral("pick up the parcel")};
    for (int i = 0; i < 8; ++i) {
        here.sentences << QStringLiteral("%1 (%2)").arg(ours.at(i % ours.size())).arg(i);
        there.sentences << QStringLiteral("%1 (%2)").arg(theirs.at(i % theirs.size())).arg(i);
    }
    QVERIFY(QDir().mkpath(here.dir.filePath(QStringLiteral("Notes"))));
    QVERIFY(QDir().mkpath(there.dir.filePath(QStringLiteral("Notes"))));
    QFile start(here.note());
    QVERIFY(start.open(QIODevice::WriteOnly));
    start.write("Shared\n");
    start.close();
    syncOneWay(here.note(), there.note());
    QVERIFY(QFileInfo::exists(there.note()));
    here.open();
    there.open();

    QTimer hereKeys;
    QTimer thereKeys;
    QTimer sync;
    QObject::connect(&hereKeys, &QTimer::timeout, [&] { here.key(); });
    QObject::connect(&thereKeys, &QTimer::timeout, [&] { there.key(); });
    QObject::connect(&sync, &QTimer::timeout, [&] {
        syncOneWay(here.note(), there.note());
        syncOneWay(there.note(), here.note());
    });
    hereKeys.start(keyMs);
    thereKeys.start(sameOpenings ? keyMs : keyMs + 7);
    sync.start(syncMs);
    QTRY_VERIFY_WITH_TIMEOUT((here.done() && there.done()) || !here.lost.isEmpty() || !there.lost.isEmpty(), 120'000);
    QCOMPARE(here.lost, QString());
    QCOMPARE(there.lost, QString());
    hereKeys.stop();
    thereKeys.stop();
    // Left alone, both come to hold the same.
    QTRY_VERIFY_WITH_TIMEOUT(bytesOf(here.note()) == bytesOf(there.note())
                                 && here.store->current().text == there.store->current().text
                                 && here.store->current().text.toUtf8() == bytesOf(here.note()),
                             30'000);
    sync.stop();
    QStringList expected = QStringList {QStringLiteral("Shared")} + here.sentences + there.sentences;
    expected.sort();
    QStringList found = here.store->current().text.split(u'\n', Qt::SkipEmptyParts);
    found.sort();
    QCOMPARE(found.join(u'\n'), expected.join(u'\n'));
}

QTEST_GUILESS_MAIN(TestNotesSync)
#include "tst_notessync.moc"
