// A program that opened a document's file in the instant before one of our
// writes swapped it out writes into the file swapped out a moment later (a
// shell's `echo x >> note.md`, or a program saving through the descriptor it
// holds): what it wrote is merged in, with every change made here, for every
// kind of document.
#include "support/DocumentChange.h"
#include "support/ModelFixture.h"

#include "canvas/CanvasFile.h"
#include "core/SettledFile.h"
#include "sheet/engine/Sheet.h"
#include "todo/TodoItem.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using DocumentChange::Kind;

namespace {

// How the other program writes through the descriptor it opened.
enum class Writes { append, whole };

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kAdded = QStringLiteral("added \u00e9\u2615 line\n");

QString noteText(int keys)
{
    QString typed;
    for (int i = 0; i < keys; ++i)
        typed += QChar(char16_t(u'a' + i));
    return QStringLiteral("Title") + typed + QStringLiteral("\nline one\nline two\n");
}

QString ours(int n)
{
    return QStringLiteral("ours %1").arg(n);
}

// Our n-th change; the document's file.
QString change(ModelFixture& f, Kind kind, int n)
{
    AppModel& m = *f;
    switch (kind) {
    case Kind::note: m.notes->setText(noteText(n)); return m.notes->notePath(m.notes->currentID());
    case Kind::todo: m.todo->add(ours(n)); return m.todo->file();
    case Kind::sheet:
        m.sheets->set(QStringLiteral("D%1").arg(n), ours(n));
        return m.sheets->filePath(m.sheets->currentID());
    case Kind::canvas:
        m.canvas->update(true, [n](CanvasDoc& doc) { doc.items.append(DocumentChange::textItem(ours(n))); });
        m.canvas->finishWrites();
        return m.canvas->folder() + u'/' + CanvasFile::fileName(m.canvas->currentID());
    case Kind::preferences: break;
    }
    return {};
}

// What the other program writes, having read `read`: their whole version,
// or for an append only what it adds.
QByteArray theirs(Kind kind, Writes writes, const QByteArray& read)
{
    switch (kind) {
    case Kind::note: return (writes == Writes::append ? QByteArray() : read) + kAdded.toUtf8();
    case Kind::todo: {
        QList<TodoItem> items = readTodoFile(read).items;
        items.append({QUuid::createUuid(), kAdded, false, std::nullopt});
        return writeTodoFile(items);
    }
    case Kind::sheet: {
        Sheet sheet = SheetFile::decode(read).value();
        sheet.cells.insert(QStringLiteral("E9"), kAdded);
        return SheetFile::encode(sheet).value();
    }
    case Kind::canvas: {
        CanvasDoc doc = CanvasFile::decode(read).value();
        doc.items.append(DocumentChange::textItem(kAdded));
        return CanvasFile::encode(doc).value();
    }
    case Kind::preferences: break;
    }
    return {};
}

// The texts a version of the document holds: every one of both sides must be
// there. For a note, its whole text.
QStringList texts(Kind kind, const QByteArray& bytes)
{
    QStringList found;
    switch (kind) {
    case Kind::note: found << QString::fromUtf8(bytes); break;
    case Kind::todo:
        for (const TodoItem& item : readTodoFile(bytes).items)
            found << item.text;
        break;
    case Kind::sheet:
        if (const std::optional<Sheet> sheet = SheetFile::decode(bytes))
            found = sheet->cells.values();
        break;
    case Kind::canvas:
        if (const std::optional<CanvasDoc> doc = CanvasFile::decode(bytes)) {
            for (const CanvasItem& item : doc->items)
                found << item.text.value_or(QString());
        }
        break;
    case Kind::preferences: break;
    }
    found.sort();
    return found;
}

QStringList shown(ModelFixture& f, Kind kind)
{
    AppModel& m = *f;
    switch (kind) {
    case Kind::note: return {m.notes->text()};
    case Kind::todo: return texts(kind, writeTodoFile(m.todo->items()));
    case Kind::sheet: return texts(kind, SheetFile::encode(m.sheets->current()).value_or(QByteArray()));
    case Kind::canvas: return texts(kind, CanvasFile::encode(m.canvas->current()).value_or(QByteArray()));
    case Kind::preferences: break;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Writes)

class TestDisplacedWrites : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming({100, 600, 3'000}); }

    // The other program opens the file, our next change swaps it out, and
    // the program then writes into what it holds open and closes it; a
    // change is made here right after. Both sides' every text ends up in
    // the file and in what is shown, and nothing is left beside it.
    void aWriteIntoTheFileSwappedOutIsKept_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Writes>("writes");
        QTest::newRow("note, a line appended") << Kind::note << Writes::append;
        QTest::newRow("note, written whole") << Kind::note << Writes::whole;
        QTest::newRow("to-do list, written whole") << Kind::todo << Writes::whole;
        QTest::newRow("sheet, written whole") << Kind::sheet << Writes::whole;
        QTest::newRow("canvas, written whole") << Kind::canvas << Writes::whole;
    }

    void aWriteIntoTheFileSwappedOutIsKept()
    {
        QFETCH(Kind, kind);
        QFETCH(Writes, writes);
        ModelFixture f;
        const QString file = change(f, kind, 1);
        const QStringList before = texts(kind, contents(file));

        const int fd = ::open(QFile::encodeName(file).constData(),
                              O_WRONLY | O_CLOEXEC | (writes == Writes::append ? O_APPEND : 0));
        QVERIFY(fd >= 0);
        const QByteArray read = contents(file);
        const QByteArray written = theirs(kind, writes, read);
        QCOMPARE(change(f, kind, 2), file);
        // Our change took the file the program holds from its name.
        QVERIFY(contents(file) != read);
        if (writes == Writes::whole)
            QCOMPARE(::ftruncate(fd, 0), 0);
        QCOMPARE(::write(fd, written.constData(), size_t(written.size())), ssize_t(written.size()));
        ::close(fd);
        change(f, kind, 3);

        // All the document held before, both later changes made here, and theirs.
        QStringList all {noteText(3) + kAdded};
        if (kind != Kind::note) {
            all = before;
            all << ours(2) << ours(3) << kAdded;
            all.sort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(texts(kind, contents(file)), all, 3'000);
        QTRY_COMPARE(shown(f, kind), all);
        // Nothing hidden is left beside the document.
        const QString name = QFileInfo(file).fileName();
        const QStringList beside = QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(beside.filter(QRegularExpression(QStringLiteral("^\\.") + QRegularExpression::escape(name))),
                 QStringList());
    }

    // A program empties the file, and writes it only well after the empty
    // file was taken as its version and our change swapped it out: what it
    // writes then is still merged in.
    void aFileEmptiedAndWrittenLongAfterIsKept()
    {
        ModelFixture f;
        const QString file = change(f, Kind::todo, 1);
        const QStringList before = texts(Kind::todo, contents(file));
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const QByteArray written = theirs(Kind::todo, Writes::whole, contents(file));
        QCOMPARE(::ftruncate(fd, 0), 0);
        change(f, Kind::todo, 2);
        // The empty file stayed long enough to count; ours took its place.
        QTRY_VERIFY_WITH_TIMEOUT(!contents(file).isEmpty(), 5'000);
        QTest::qWait(1'500);
        QCOMPARE(::write(fd, written.constData(), size_t(written.size())), ssize_t(written.size()));
        ::close(fd);
        change(f, Kind::todo, 3);
        QStringList all = before;
        all << ours(2) << ours(3) << kAdded;
        all.sort();
        QTRY_COMPARE_WITH_TIMEOUT(texts(Kind::todo, contents(file)), all, 3'000);
        QTRY_COMPARE(shown(f, Kind::todo), all);
    }
};

QTEST_GUILESS_MAIN(TestDisplacedWrites)
#include "tst_displacedwrites.moc"
